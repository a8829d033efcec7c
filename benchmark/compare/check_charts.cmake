# Driven by the charts tests: PYTHON, SCRIPT, REPORT, OUT, and optionally MODE (an argument
# before the report) and CHARTS (the charts it must write; by default bump_compare's four).
# Runs the charts script on a saved report and checks that each chart is a well-formed SVG
# document; no figure is read.
if(NOT DEFINED CHARTS)
  set(CHARTS arenas aligned containers copies)
endif()
file(REMOVE_RECURSE "${OUT}")
execute_process(COMMAND "${PYTHON}" "${SCRIPT}" ${MODE} "${REPORT}" "${OUT}" RESULT_VARIABLE status ERROR_VARIABLE errors)
if(NOT status STREQUAL "0")
  message(FATAL_ERROR "charts.py failed (${status})\n${errors}")
endif()
set(charts "")
foreach(chart IN LISTS CHARTS)
  if(NOT EXISTS "${OUT}/${chart}.svg")
    message(FATAL_ERROR "charts.py wrote no ${chart}.svg")
  endif()
  list(APPEND charts "${OUT}/${chart}.svg")
endforeach()
execute_process(COMMAND "${PYTHON}" -c
  "import sys, xml.etree.ElementTree as tree
for path in sys.argv[1:]:
    root = tree.parse(path).getroot()
    if root.tag != '{http://www.w3.org/2000/svg}svg' or len(root) == 0:
        sys.exit(path + ': not an SVG drawing')"
  ${charts} RESULT_VARIABLE status ERROR_VARIABLE errors)
if(NOT status STREQUAL "0")
  message(FATAL_ERROR "malformed chart (${status})\n${errors}")
endif()
