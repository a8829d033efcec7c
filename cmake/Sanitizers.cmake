# BUMP_SANITIZED is true when the build runs under AddressSanitizer/UBSan; Valgrind
# tests and other checks that cannot share a process with a sanitizer skip themselves.
if(CMAKE_CXX_FLAGS MATCHES "-fsanitize=")
  set(BUMP_SANITIZED TRUE)
else()
  set(BUMP_SANITIZED FALSE)
endif()

# BUMP_TSAN: the build runs under ThreadSanitizer, whose runtime defines the global allocation
# functions itself.
if(CMAKE_CXX_FLAGS MATCHES "-fsanitize=thread")
  set(BUMP_TSAN TRUE)
else()
  set(BUMP_TSAN FALSE)
endif()
