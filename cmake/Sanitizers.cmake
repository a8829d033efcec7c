# BUMP_SANITIZED is true when the build runs under AddressSanitizer/UBSan; Valgrind
# tests and other checks that cannot share a process with a sanitizer skip themselves.
if(CMAKE_CXX_FLAGS MATCHES "-fsanitize=")
  set(BUMP_SANITIZED TRUE)
else()
  set(BUMP_SANITIZED FALSE)
endif()
