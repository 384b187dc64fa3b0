# Read by ctest before it runs anything (through the test directory's
# TEST_INCLUDE_FILES): lists the tests of one test executable and registers
# ctest tests that each run a group of whole test suites in one process,
# instead of paying a process start (in the sanitizer build two seconds of
# shadow memory, global registration and the leak check for the largest
# executables) per test or per suite. Suites named in
# VANTIS_ISOLATED_SUITES keep one process per test. The variables below come
# from a small generated file that includes this one.
#   VANTIS_SUITE_LAYER     prefix of the ctest names ("port" gives "port:Suite")
#   VANTIS_SUITE_EXE       the test executable
#   VANTIS_SUITE_EMULATOR  the program that runs it (one X server per process)
#   VANTIS_ISOLATED_SUITES suites whose tests each need a process of their own
#   VANTIS_RELEASE_ONLY_TESTS tests of those suites this build lists but does
#                          not run (the release build runs them)
#   VANTIS_FIRST_TESTS     ctest names (with the layer prefix) of this
#                          build's longest tests, longest first: they start
#                          first, in that order, so that two cores are not
#                          left with one long test at the end
#   VANTIS_SUITE_GROUP     tests a group gathers before it closes (0: one
#                          suite a group); a group is named after its first
#                          suite and the number of suites after it
#                          ("port:Startup+12"), and carries each of its
#                          suites as a label (ctest -L Startup runs it)
if(NOT EXISTS "${VANTIS_SUITE_EXE}")
  # Not built: one test that fails and says so, rather than none at all.
  add_test("${VANTIS_SUITE_LAYER}:not-built" "${VANTIS_SUITE_EXE}")
  return()
endif()

execute_process(COMMAND "${VANTIS_SUITE_EXE}" --gtest_list_tests
  OUTPUT_VARIABLE listing ERROR_VARIABLE listing_error RESULT_VARIABLE listing_result)
if(NOT listing_result EQUAL 0)
  # The listing itself fails: a test that runs it shows why.
  add_test("${VANTIS_SUITE_LAYER}:listing" "${VANTIS_SUITE_EXE}" --gtest_list_tests)
  return()
endif()

# GoogleTest prints "Suite." lines, each followed by "  Test" lines; either may
# carry a "  # TypeParam = ..." comment. Semicolons would split CMake lists.
string(REPLACE ";" "," listing "${listing}")
string(REPLACE "\n" ";" lines "${listing}")
set(suites "")
set(suite "")
foreach(line IN LISTS lines)
  string(REGEX REPLACE " *#.*$" "" line "${line}")
  if(line MATCHES "^([^ ]+)\\.$")
    set(suite "${CMAKE_MATCH_1}")
    list(APPEND suites "${suite}")
    set("tests_of_${suite}" "")
  elseif(line MATCHES "^  ([^ ]+)$" AND NOT suite STREQUAL "")
    list(APPEND "tests_of_${suite}" "${CMAKE_MATCH_1}")
  endif()
endforeach()

set(group_suites "")
set(group_tests 0)
# The COST ctest orders the tests by (highest first) when it has no times of
# its own from an earlier run, as in a clean clone: a test of
# VANTIS_FIRST_TESTS above every other, in the list's order, else `default`.
function(vantis_test_cost name default out)
  list(FIND VANTIS_FIRST_TESTS "${name}" rank)
  if(rank EQUAL -1)
    set(${out} ${default} PARENT_SCOPE)
  else()
    math(EXPR cost "10000 - ${rank}")
    set(${out} ${cost} PARENT_SCOPE)
  endif()
endfunction()
function(vantis_add_group suites tests)
  list(LENGTH suites count)
  list(GET suites 0 first)
  if(count EQUAL 1)
    set(name "${VANTIS_SUITE_LAYER}:${first}")
  else()
    math(EXPR others "${count} - 1")
    set(name "${VANTIS_SUITE_LAYER}:${first}+${others}")
  endif()
  list(TRANSFORM suites APPEND ".*" OUTPUT_VARIABLE patterns)
  list(JOIN patterns ":" filter)
  add_test("${name}" "${VANTIS_SUITE_EMULATOR}" "${VANTIS_SUITE_EXE}" "--gtest_filter=${filter}")
  # Bigger groups start first, so the last test to finish is a short one.
  vantis_test_cost("${name}" ${tests} cost)
  set_tests_properties("${name}" PROPERTIES ENVIRONMENT "SDL_AUDIO_DRIVER=dummy" COST ${cost} LABELS "${suites}")
endfunction()

foreach(suite IN LISTS suites)
  set(tests "${tests_of_${suite}}")
  list(LENGTH tests count)
  if(count EQUAL 0)
    continue()
  endif()
  list(FIND VANTIS_ISOLATED_SUITES "${suite}" isolated)
  if(NOT isolated EQUAL -1)
    foreach(test IN LISTS tests)
      # A disabled test is an open fault kept as its judgement: it has no
      # process to start.
      if(test MATCHES "^DISABLED_")
        continue()
      endif()
      set(name "${VANTIS_SUITE_LAYER}:${suite}.${test}")
      add_test("${name}" "${VANTIS_SUITE_EMULATOR}" "${VANTIS_SUITE_EXE}" "--gtest_filter=${suite}.${test}")
      # Isolated suites hold the longest tests: they start first, and get
      # more time than the run's limit for one test (a battle in the
      # Direct3D mode on the software driver takes minutes under the
      # sanitizers, longer still on a machine with two cores).
      vantis_test_cost("${name}" 1000 cost)
      set_tests_properties("${name}" PROPERTIES ENVIRONMENT "SDL_AUDIO_DRIVER=dummy" COST ${cost} TIMEOUT 900)
      list(FIND VANTIS_RELEASE_ONLY_TESTS "${suite}.${test}" release_only)
      if(NOT release_only EQUAL -1)
        set_tests_properties("${name}" PROPERTIES DISABLED TRUE)
      endif()
    endforeach()
  else()
    list(APPEND group_suites "${suite}")
    math(EXPR group_tests "${group_tests} + ${count}")
    if(group_tests GREATER_EQUAL VANTIS_SUITE_GROUP)
      vantis_add_group("${group_suites}" ${group_tests})
      set(group_suites "")
      set(group_tests 0)
    endif()
  endif()
endforeach()
if(group_suites)
  vantis_add_group("${group_suites}" ${group_tests})
endif()

# A release-only entry whose suite this executable holds but whose test it
# does not (renamed or removed) fails as a test of its own, so the list
# cannot go stale unnoticed.
foreach(entry IN LISTS VANTIS_RELEASE_ONLY_TESTS)
  string(FIND "${entry}" "." dot)
  string(SUBSTRING "${entry}" 0 ${dot} entry_suite)
  math(EXPR after "${dot} + 1")
  string(SUBSTRING "${entry}" ${after} -1 entry_test)
  list(FIND suites "${entry_suite}" known_suite)
  if(known_suite EQUAL -1)
    continue()
  endif()
  list(FIND "tests_of_${entry_suite}" "${entry_test}" known_test)
  if(known_test EQUAL -1)
    add_test("${VANTIS_SUITE_LAYER}:release-only:${entry}" sh -c
             "echo 'tests/CMakeLists.txt names ${entry} as release-only, and there is no such test'; exit 1")
  endif()
endforeach()
