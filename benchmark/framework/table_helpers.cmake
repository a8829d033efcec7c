# Column and ratio helpers shared by the scripts that print fixture_compare's build and
# instruction tables. CMake's arithmetic is integral, so ratios are kept in hundredths.

# Left-aligns `text` in a column of `width` characters.
function(pad out text width)
  string(LENGTH "${text}" length)
  set(spaces "")
  if(length LESS width)
    math(EXPR missing "${width} - ${length}")
    string(REPEAT " " ${missing} spaces)
  endif()
  set(${out} "${text}${spaces}" PARENT_SCOPE)
endfunction()

# Sets `out` to numerator/denominator as text with two decimals and an x ("2.35x").
function(ratio_text out numerator denominator)
  math(EXPR hundredths "100 * ${numerator} / ${denominator}")
  math(EXPR whole "${hundredths} / 100")
  math(EXPR fraction "${hundredths} % 100")
  if(fraction LESS 10)
    set(fraction "0${fraction}")
  endif()
  set(${out} "${whole}.${fraction}x" PARENT_SCOPE)
endfunction()
