# Read by ctest before it runs anything (through the test directory's
# TEST_INCLUDE_FILES): lists the tests of one test executable and registers
# one ctest test per test suite, so a suite runs in one process instead of
# paying a process start (and, in the sanitizer build, shadow memory and the
# leak check) per test. Suites named in VANTIS_ISOLATED_SUITES keep one
# process per test. The variables below come from a small generated file
# that includes this one.
#   VANTIS_SUITE_LAYER     prefix of the ctest names ("port" gives "port:Suite")
#   VANTIS_SUITE_EXE       the test executable
#   VANTIS_SUITE_EMULATOR  the program that runs it (one X server per process)
#   VANTIS_ISOLATED_SUITES suites whose tests each need a process of their own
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

foreach(suite IN LISTS suites)
  set(tests "${tests_of_${suite}}")
  list(LENGTH tests count)
  if(count EQUAL 0)
    continue()
  endif()
  list(FIND VANTIS_ISOLATED_SUITES "${suite}" isolated)
  if(NOT isolated EQUAL -1)
    foreach(test IN LISTS tests)
      set(name "${VANTIS_SUITE_LAYER}:${suite}.${test}")
      add_test("${name}" "${VANTIS_SUITE_EMULATOR}" "${VANTIS_SUITE_EXE}" "--gtest_filter=${suite}.${test}")
      # Isolated suites hold the longest tests: they start first, and get
      # more time than the run's limit for one test (a battle in the
      # Direct3D mode on the software driver takes minutes under the
      # sanitizers, longer still on a machine with two cores).
      set_tests_properties("${name}" PROPERTIES ENVIRONMENT "SDL_AUDIO_DRIVER=dummy" COST 1000 TIMEOUT 900)
    endforeach()
  else()
    set(name "${VANTIS_SUITE_LAYER}:${suite}")
    add_test("${name}" "${VANTIS_SUITE_EMULATOR}" "${VANTIS_SUITE_EXE}" "--gtest_filter=${suite}.*")
    # Bigger suites start first, so the last test to finish is a short one.
    set_tests_properties("${name}" PROPERTIES ENVIRONMENT "SDL_AUDIO_DRIVER=dummy" COST ${count})
  endif()
endforeach()
