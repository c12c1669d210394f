# cmake -DEXECUTABLE=<test executable> -DOUTPUT=<file> [-DFILTER=<gtest filter>]
#       [-DPROPERTIES=<name|value|...>] -P SuiteTests.cmake
#
# Lists the tests of a GoogleTest executable and writes, into OUTPUT, one CTest test
# per test suite: the suite's name running `<executable> --gtest_filter=<suite>.*`.
# A test process costs a start of the executable and of CTest's bookkeeping, about as
# much as a typical test itself, so one process per suite rather than per test takes a
# fifth of the processes. A FILTER lists only the suites with tests it selects; its
# negative part (after "-") also applies when each suite runs. Suites whose tests are
# all disabled are left out.
cmake_policy(SET CMP0057 NEW)
foreach(var EXECUTABLE OUTPUT)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "SuiteTests.cmake needs -D${var}=...")
  endif()
endforeach()

set(listFilter "")
set(exclude "")
if(FILTER)
  set(listFilter --gtest_filter=${FILTER})
  string(FIND "${FILTER}" "-" dash)
  if(dash GREATER_EQUAL 0)
    string(SUBSTRING "${FILTER}" ${dash} -1 exclude)
  endif()
endif()
execute_process(COMMAND ${EXECUTABLE} --gtest_list_tests ${listFilter}
                OUTPUT_VARIABLE listing ERROR_VARIABLE errors RESULT_VARIABLE status
                TIMEOUT 60)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${EXECUTABLE} could not list its tests (${status}):\n${errors}")
endif()

# A suite line ends in "." (a typed or parameterised suite adds a "# ..." comment);
# the tests follow it, indented.
string(REPLACE ";" "\\;" listing "${listing}")
string(REPLACE "\n" ";" lines "${listing}")
set(suites "")
set(suite "")
set(enabled FALSE)
foreach(line IN LISTS lines)
  if(line MATCHES "^([A-Za-z_][A-Za-z0-9_/]*)\\.( +#.*)?$")
    if(suite AND enabled)
      list(APPEND suites ${suite})
    endif()
    set(suite ${CMAKE_MATCH_1})
    set(enabled FALSE)
    if(suite MATCHES "^DISABLED_|/DISABLED_")
      set(suite "")
    endif()
  elseif(suite AND line MATCHES "^  ([A-Za-z0-9_/]+)")
    if(NOT CMAKE_MATCH_1 MATCHES "^DISABLED_")
      set(enabled TRUE)
    endif()
  endif()
endforeach()
if(suite AND enabled)
  list(APPEND suites ${suite})
endif()

set(propertyText "")
string(REPLACE "|" ";" PROPERTIES "${PROPERTIES}")
foreach(item IN LISTS PROPERTIES)
  string(APPEND propertyText " [==[${item}]==]")
endforeach()
set(script "")
foreach(suite IN LISTS suites)
  string(APPEND script "add_test([==[${suite}]==] [==[${EXECUTABLE}]==] [==[--gtest_filter=${suite}.*${exclude}]==])\n")
  if(propertyText)
    string(APPEND script "set_tests_properties([==[${suite}]==] PROPERTIES${propertyText})\n")
  endif()
endforeach()
file(WRITE ${OUTPUT} "${script}")
