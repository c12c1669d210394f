# cmake -DABCGEN=<abcgen> -DCOMPILER=<c++> -DSOURCE_DIR=<root> -DIMPORT=<MiniBuiltin.decl>
#       -DWORK=<dir> -P CheckNativeBase.cmake
#
# Generates the native-base fixture block and compiles its record three times: with
# the right C++ bases it compiles; with a class object or an instance class that does
# not derive from what its script base's natives take, it fails at the generated
# check that names the class.
cmake_policy(SET CMP0007 NEW)
set(fixture ${SOURCE_DIR}/tests/tools/gen/nativebase)
file(MAKE_DIRECTORY ${WORK})
execute_process(COMMAND ${ABCGEN} --block NativeBase --kind api --out ${WORK}
                        --import builtin:MiniBuiltin:${IMPORT}
                        --native-header tests/tools/gen/nativebase/NativeBaseFixture.h ${fixture}/NativeBase.decl
                RESULT_VARIABLE status ERROR_VARIABLE errors)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "abcgen failed: ${errors}")
endif()

# Each case: a switch ("" for none) and the text the compiler must report ("" for a clean compile).
set(cases
    "NONE|"
    "WRONG_CLASS_BASE|DerivedFixtureClass, the class object of fixture::Derived, derives from ::Quenvar::ClassClosure"
    "WRONG_INSTANCE_BASE|DerivedFixtureObject, the instances of fixture::Derived, derives from ::Quenvar::BaseFixtureObject")
foreach(case IN LISTS cases)
  string(REPLACE "|" ";" parts "${case}")
  list(GET parts 0 switch)
  list(LENGTH parts count)
  set(expected "")
  if(count GREATER 1)
    list(GET parts 1 expected)
  endif()
  execute_process(COMMAND ${COMPILER} -std=c++20 -fsyntax-only -D${switch} -I${SOURCE_DIR} -I${WORK}
                          ${WORK}/NativeBaseRecord.cpp
                  RESULT_VARIABLE status ERROR_VARIABLE errors)
  if(expected STREQUAL "")
    if(NOT status EQUAL 0)
      message(FATAL_ERROR "${switch}: the record with the right bases does not compile:\n${errors}")
    endif()
  else()
    if(status EQUAL 0)
      message(FATAL_ERROR "${switch}: the record compiles with a wrong C++ base")
    endif()
    string(FIND "${errors}" "${expected}" at)
    if(at EQUAL -1)
      message(FATAL_ERROR "${switch}: the compile failed without naming the base:\n${errors}")
    endif()
  endif()
  message(STATUS "${switch}: as expected")
endforeach()
