# How test and benchmark executables are built and how the collector-stress runs
# are registered.
#
# Test code is compiled for build speed: it is most of the sources, and what it
# exercises lives in the engine libraries, which keep the preset's flags. The
# benchmarks keep the preset's optimisation (the engine's inline code in their
# sources is part of what they measure) and drop debug information.

set(GLIMMERHOP_TEST_FLAGS "-Og;-g0" CACHE STRING "Compile options of test sources (a list)")
set(GLIMMERHOP_BENCH_FLAGS "-g0" CACHE STRING "Compile options of benchmark sources (a list)")
# Test sources compile in batches too, as the libraries do: gtest's and the engine's
# templates are then instantiated once a batch, which nearly halves the tests' build;
# a batch of 32 parses the engine's headers that the precompiled one leaves out half as
# often as one of 16 and takes a fifth less to compile than its two halves; one of 64
# took as long as its two halves of 32, with twice the memory.
# So a name with internal linkage must be unique within its test executable. A batch
# of 1 compiles them one by one, which is quicker while editing one test; 0 puts all of an
# executable's sources in one batch, which shows every clash at once.
set(GLIMMERHOP_TEST_UNITY_BATCH 32 CACHE STRING "Test sources in one batch (1: one by one, 0: all)")

# A batch of tests takes up to 2 GB to compile: as many compile side by side as the
# memory holds, whatever the number of cores.
cmake_host_system_information(RESULT GLIMMERHOP_MEMORY_MB QUERY TOTAL_PHYSICAL_MEMORY)
math(EXPR GLIMMERHOP_TEST_BATCH_JOBS "${GLIMMERHOP_MEMORY_MB} / 2048")
if(GLIMMERHOP_TEST_BATCH_JOBS LESS 1)
  set(GLIMMERHOP_TEST_BATCH_JOBS 1)
endif()
set_property(GLOBAL APPEND PROPERTY JOB_POOLS glimmerhop_test_batches=${GLIMMERHOP_TEST_BATCH_JOBS})

# What nearly every test source includes, precompiled once per test executable.
set(GLIMMERHOP_TEST_PRECOMPILED
  <gtest/gtest.h>
  <algorithm> <atomic> <cmath> <cstdint> <cstring> <functional> <limits> <memory>
  <string> <thread> <vector>)

# glimmerhop_test_executable(<target> [PRECOMPILE <headers...>] [REUSE_PRECOMPILED_FROM <target>])
#
# Gives a test executable the test flags and its precompiled header: the common
# headers above and the engine headers PRECOMPILE names (those most of its sources
# include). REUSE_PRECOMPILED_FROM takes another test executable's header as it is;
# the two must be built with the same options.
function(glimmerhop_test_executable target)
  cmake_parse_arguments(PARSE_ARGV 1 TEST "" "REUSE_PRECOMPILED_FROM" "PRECOMPILE")
  target_compile_options(${target} PRIVATE ${GLIMMERHOP_TEST_FLAGS})
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    # The compiler collects its garbage first at 128 MB, and a batch of tests grows to
    # about a gigabyte: collecting first at 256 MB took a tenth less time to compile a
    # batch, with the same objects and no higher peak.
    target_compile_options(${target} PRIVATE $<$<COMPILE_LANGUAGE:CXX>:--param=ggc-min-heapsize=262144>)
  endif()
  if(NOT GLIMMERHOP_TEST_UNITY_BATCH EQUAL 1)
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON
                                               UNITY_BUILD_BATCH_SIZE ${GLIMMERHOP_TEST_UNITY_BATCH}
                                               JOB_POOL_COMPILE glimmerhop_test_batches)
    # A batch file includes the sources, so the compiler takes their fixtures, whose
    # helpers live in unnamed namespaces, for types of a header.
    target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
  endif()
  # A precompiled header records the paths of the headers it holds, so one built in
  # another checkout of the tree would include them twice here. Naming the tree in
  # the command line keeps a compiler cache from handing it across checkouts.
  target_compile_definitions(${target} PRIVATE GLIMMERHOP_SOURCE_TREE="${CMAKE_SOURCE_DIR}")
  if(TEST_REUSE_PRECOMPILED_FROM)
    target_precompile_headers(${target} REUSE_FROM ${TEST_REUSE_PRECOMPILED_FROM})
  else()
    glimmerhop_share_precompiled(${target} ${GLIMMERHOP_TEST_PRECOMPILED} ${TEST_PRECOMPILE})
  endif()
endfunction()

# glimmerhop_share_precompiled(<target> <headers...>)
#
# Precompiles <headers> for <target>, or takes the header of the first executable that
# precompiled the same ones: each header costs as much to build as a batch takes to
# compile. The executables that share one are built with the same options.
function(glimmerhop_share_precompiled target)
  string(MD5 key "${ARGN}")
  get_property(owner GLOBAL PROPERTY GLIMMERHOP_PRECOMPILED_${key})
  if(owner)
    target_precompile_headers(${target} REUSE_FROM ${owner})
  else()
    target_precompile_headers(${target} PRIVATE ${ARGN})
    set_property(GLOBAL PROPERTY GLIMMERHOP_PRECOMPILED_${key} ${target})
  endif()
endfunction()

# glimmerhop_discover_tests(<target> [DRIVER | DRIVER_TESTS <gtest filter>]
#                           [PROPERTIES <name> <value>...])
#
# Registers each test suite of <target> with CTest, as one test named after the suite
# (cmake/SuiteTests.cmake lists them after each build). PROPERTIES are set on every
# suite. The suites DRIVER_TESTS names (a filter matching whole suites), or with DRIVER
# every suite, make GL contexts on the system's OpenGL ES driver (Mesa's llvmpipe);
# under AddressSanitizer they run without the leak check. The driver leaves allocations
# behind in libraries it unloads again, whose stacks cannot be told from the tests' own,
# and its rasterizer threads are still running when the process exits, where the leak
# checker's tracer stops every thread and has crashed among them after the tests had
# passed. Every other check stays on for them. A suite is on the driver when a process
# running it alone loads Mesa's EGL driver (`strace -f -e trace=openat` shows
# libEGL_mesa): a player of the application shell makes a context through EGL unless
# its test hands it another context source.
function(glimmerhop_discover_tests target)
  cmake_parse_arguments(PARSE_ARGV 1 DISCOVER "DRIVER" "DRIVER_TESTS" "PROPERTIES")
  if(DISCOVER_DRIVER AND GLIMMERHOP_SANITIZER STREQUAL "address")
    glimmerhop_add_suite_tests(${target} ${target}_driver "" ${DISCOVER_PROPERTIES}
                               ENVIRONMENT "ASAN_OPTIONS=detect_leaks=0")
  elseif(DISCOVER_DRIVER_TESTS AND GLIMMERHOP_SANITIZER STREQUAL "address")
    glimmerhop_add_suite_tests(${target} ${target}_others "-${DISCOVER_DRIVER_TESTS}"
                               ${DISCOVER_PROPERTIES})
    glimmerhop_add_suite_tests(${target} ${target}_driver "${DISCOVER_DRIVER_TESTS}"
                               ${DISCOVER_PROPERTIES} ENVIRONMENT "ASAN_OPTIONS=detect_leaks=0")
  else()
    glimmerhop_add_suite_tests(${target} ${target}_suites "" ${DISCOVER_PROPERTIES})
  endif()
endfunction()

# The list of <target>'s suites is written after each build of it; CTest reads it
# through the directory's test include files.
function(glimmerhop_add_suite_tests target name filter)
  set(listFile ${CMAKE_CURRENT_BINARY_DIR}/${name}.cmake)
  set(includeFile ${CMAKE_CURRENT_BINARY_DIR}/${name}_include.cmake)
  list(JOIN ARGN "|" properties)
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -DEXECUTABLE=$<TARGET_FILE:${target}> -DOUTPUT=${listFile}
            "-DFILTER=${filter}" "-DPROPERTIES=${properties}"
            -P ${CMAKE_SOURCE_DIR}/cmake/SuiteTests.cmake
    BYPRODUCTS ${listFile}
    VERBATIM)
  file(WRITE ${includeFile}
       "if(EXISTS \"${listFile}\")\n  include(\"${listFile}\")\nelse()\n"
       "  add_test(${target}_NOT_BUILT ${target}_NOT_BUILT)\nendif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${includeFile})
endfunction()

# A benchmark is left out of the default build: the target `benches` builds them all
# (the test command does so on a machine of 8 or more cores). On two cores their compile
# is about a seventh of a cold build, and nothing in the tests runs them.
function(glimmerhop_bench_executable target)
  target_compile_options(${target} PRIVATE ${GLIMMERHOP_BENCH_FLAGS})
  set_target_properties(${target} PROPERTIES EXCLUDE_FROM_ALL ON)
  if(NOT TARGET benches)
    add_custom_target(benches)
  endif()
  add_dependencies(benches ${target})
endfunction()

# add_gc_stress_test(NAME <name> TARGET <test executable> SHARDS <n> [FILTER <gtest filter>]
#                    [REAP] [DRIVER])
#
# Runs the tests of <target> that FILTER selects (all of them without one) once
# more with the collector's stress configuration, split into <n> shards that
# CTest runs side by side (<name>_0 ... <name>_<n-1>). With REAP, every
# allocation also reaps. The shards are among the longest tests: their seconds belong in
# tests/TestSeconds.txt, so CTest starts them early (glimmerhop_seed_test_costs). DRIVER says some of the tests run on the system's OpenGL ES driver: under
# AddressSanitizer the shards then run without the leak check, for the reason
# glimmerhop_discover_tests gives; the plain run still checks the other suites.
# Under a sanitizer a shard has an hour before it counts as hung, where the preset's
# limit is ten minutes: the sanitizer and the stress collector slow it down together,
# and a shard of the player's script blocks took nine to ten minutes under the thread
# sanitizer with the machine's cores all busy, and 28 with three times as much work as
# cores.
function(add_gc_stress_test)
  cmake_parse_arguments(PARSE_ARGV 0 STRESS "REAP;DRIVER" "NAME;TARGET;SHARDS;FILTER" "")
  if(NOT STRESS_NAME OR NOT STRESS_TARGET OR NOT STRESS_SHARDS)
    message(FATAL_ERROR "add_gc_stress_test needs NAME, TARGET and SHARDS")
  endif()
  set(stress 1)
  if(STRESS_REAP)
    set(stress reap)
  endif()
  set(filter "")
  if(STRESS_FILTER)
    set(filter --gtest_filter=${STRESS_FILTER})
  endif()
  set(leaks "")
  if(STRESS_DRIVER AND GLIMMERHOP_SANITIZER STREQUAL "address")
    set(leaks ";ASAN_OPTIONS=detect_leaks=0")
  endif()
  math(EXPR last "${STRESS_SHARDS} - 1")
  foreach(shard RANGE ${last})
    set(test ${STRESS_NAME}_${shard})
    add_test(NAME ${test} COMMAND ${STRESS_TARGET} ${filter})
    set_tests_properties(${test} PROPERTIES
      ENVIRONMENT "ZUNDER_GC_STRESS=${stress};GTEST_TOTAL_SHARDS=${STRESS_SHARDS};GTEST_SHARD_INDEX=${shard}${leaks}"
      LABELS gc_stress)
    if(GLIMMERHOP_SANITIZER)
      set_tests_properties(${test} PROPERTIES TIMEOUT 3600)
    endif()
  endforeach()
endfunction()

# glimmerhop_seed_test_costs(<list>)
#
# CTest starts the costliest tests first, and knows a test's cost only from an earlier
# run in the same build tree (Testing/Temporary/CTestCostData.txt), or from a COST
# property, which then wins over what the runs measure. A fresh tree, such as CI's
# cold one, starts from <list>: "<test> <seconds>" lines, the tests that took a second
# or more on two pinned cores. Once CTest has run in the tree it keeps its own figures.
# A test missing from the list starts after the listed ones: a new long test adds its
# line, so that it does not start last and run alone at the end.
function(glimmerhop_seed_test_costs list)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${list})
  set(costs ${CMAKE_BINARY_DIR}/Testing/Temporary/CTestCostData.txt)
  if(EXISTS ${costs})
    return()
  endif()
  file(STRINGS ${list} lines REGEX "^[^#]")
  set(text "")
  foreach(line IN LISTS lines)
    if(NOT line MATCHES "^([^ ]+) +([0-9.]+)$")
      message(FATAL_ERROR "${list}: not a \"<test> <seconds>\" line: ${line}")
    endif()
    # The test's name, the runs its cost stands for, its cost.
    string(APPEND text "${CMAKE_MATCH_1} 1 ${CMAKE_MATCH_2}\n")
  endforeach()
  file(WRITE ${costs} "${text}")
endfunction()
