# Run after each test program is linked: lists its GoogleTest suites and writes one CTest
# test per suite (`<label>/<suite>`, the program run with `--gtest_filter=<suite>.*`).
# A process per suite instead of per test, as GoogleTest itself runs a suite: starting a
# sanitized test program with its application object costs about as much as a short test.
# Arguments: TEST_PROGRAM, TEST_FILE (the CTest file written), TEST_LABEL, TEST_DIR.
execute_process(COMMAND ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=offscreen ${TEST_PROGRAM} --gtest_list_tests
  WORKING_DIRECTORY ${TEST_DIR} OUTPUT_VARIABLE listing RESULT_VARIABLE result TIMEOUT 60)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${TEST_PROGRAM} --gtest_list_tests failed (${result}):\n${listing}")
endif()
string(REPLACE "\n" ";" lines "${listing}")
set(script "")
foreach(line IN LISTS lines)
  # Suites stand at the start of a line, ending in a dot (parameterised ones carry a
  # "# TypeParam" comment); their tests are indented under them.
  if(line MATCHES "^([^ #][^ ]*)\\.")
    set(suite ${CMAKE_MATCH_1})
    string(APPEND script
      "add_test([==[${TEST_LABEL}/${suite}]==] [==[${TEST_PROGRAM}]==] [==[--gtest_filter=${suite}.*]==])\n"
      "set_tests_properties([==[${TEST_LABEL}/${suite}]==] PROPERTIES LABELS [==[${TEST_LABEL}]==]"
      " ENVIRONMENT QT_QPA_PLATFORM=offscreen WORKING_DIRECTORY [==[${TEST_DIR}]==])\n")
  endif()
endforeach()
file(WRITE ${TEST_FILE} "${script}")
