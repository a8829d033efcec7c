# Reads the JUnit report of consumer_tests: one suite with both tests, none failed.
file(READ "${REPORT}" report)
foreach(expected
    "<testsuite name=\"ConsumerRunner\" tests=\"2\" failures=\"0\""
    "<testcase classname=\"ConsumerRunner\" name=\"ValueChecks\" time=\""
    "<testcase classname=\"ConsumerRunner\" name=\"PrefixedForms\" time=\"")
  string(FIND "${report}" "${expected}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "The report lacks ${expected}:\n${report}")
  endif()
endforeach()
