# Target helpers. Each source folder's CMakeLists.txt makes one static library of the
# .cpp/.h files directly in it; each test folder one GoogleTest executable with the
# CTest label of the folder it mirrors; each bench folder one Google Benchmark program.

set(DRELK_WARNINGS -Wall -Wextra)
# scripts/test (and so CI) turns warnings into errors, so that the build stays free of them.
option(DRELK_WERROR "Treat compiler warnings as errors" OFF)
if(DRELK_WERROR)
  list(APPEND DRELK_WARNINGS -Werror)
endif()
# Test code compiles without optimisation: it runs once per test, while optimising it
# cost about two fifths of every test unit's compile time. The code under test keeps the
# build type's optimisation, being in the libraries. The test headers' hosts take the
# same flag, as a precompiled header only serves units optimised like it.
set(DRELK_TEST_OPTIONS -O0)
add_custom_target(benchmarks)

# Precompiled headers: the standard library, Qt Core and nlohmann for every target; Qt
# Widgets for targets that link it; GoogleTest for tests. Each kind's header is compiled
# once, by a host target of its own, and every target of that kind reuses it: all
# targets build with the same flags (-fPIC everywhere, as Qt asks), and the macros that
# differ between them (QT_*_LIB, the test folders) are not used by these headers.
set(DRELK_PCH_CORE
  <algorithm> <cmath> <functional> <memory> <optional> <string> <string_view>
  <unordered_map> <utility> <vector>
  <QString> <QStringList> <QDateTime> <QObject> <QByteArray> <QRegularExpression>
  <nlohmann/json.hpp>)
set(DRELK_PCH_UI <QWidget> <QPainter>)
# GoogleMock stays out: no test uses it, and its inline code cost every test unit time.
set(DRELK_PCH_TEST <gtest/gtest.h>)

set(drelk_pch_host_source ${CMAKE_CURRENT_LIST_DIR}/pch_host.cpp)
set(drelk_test_suites_script ${CMAKE_CURRENT_LIST_DIR}/test_suites.cmake)
function(drelk_pch_host name)
  cmake_parse_arguments(H "" "" "HEADERS;LINK;OPTIONS" ${ARGN})
  add_library(${name} OBJECT ${drelk_pch_host_source})
  set_target_properties(${name} PROPERTIES POSITION_INDEPENDENT_CODE ON)
  target_compile_options(${name} PRIVATE ${DRELK_WARNINGS} ${H_OPTIONS})
  target_link_libraries(${name} PRIVATE ${H_LINK})
  target_precompile_headers(${name} PRIVATE ${H_HEADERS})
endfunction()

drelk_pch_host(drelk_pch_core HEADERS ${DRELK_PCH_CORE} LINK Qt6::Core nlohmann_json::nlohmann_json)
drelk_pch_host(drelk_pch_ui HEADERS ${DRELK_PCH_CORE} ${DRELK_PCH_UI}
  LINK Qt6::Widgets nlohmann_json::nlohmann_json)
drelk_pch_host(drelk_pch_test HEADERS ${DRELK_PCH_CORE} ${DRELK_PCH_TEST} OPTIONS ${DRELK_TEST_OPTIONS}
  LINK Qt6::Core nlohmann_json::nlohmann_json GTest::gtest GTest::gmock)
drelk_pch_host(drelk_pch_test_ui HEADERS ${DRELK_PCH_CORE} ${DRELK_PCH_UI} ${DRELK_PCH_TEST}
  OPTIONS ${DRELK_TEST_OPTIONS} LINK Qt6::Widgets nlohmann_json::nlohmann_json GTest::gtest GTest::gmock)

# drelk_pch(<target> [UI] [TEST]): reuse the precompiled header of the target's kind.
function(drelk_pch target)
  cmake_parse_arguments(P "UI;TEST" "" "" ${ARGN})
  set(host drelk_pch_core)
  if(P_UI AND P_TEST)
    set(host drelk_pch_test_ui)
  elseif(P_UI)
    set(host drelk_pch_ui)
  elseif(P_TEST)
    set(host drelk_pch_test)
  endif()
  target_precompile_headers(${target} REUSE_FROM ${host})
endfunction()

# drelk_unity(<target>): the library's sources compile as units of up to 16 files. Each
# file alone spends most of its time on the same headers and on the same instantiations
# of the JSON, coroutine and function templates; sixteen together take about a third of
# the compile time they take apart. The files of one folder therefore keep their own
# helpers' names apart (names in an anonymous namespace are shared by the unit). GCC
# takes the included files for headers and warns of their anonymous types in coroutine
# frames, a hazard only for a header that several units include.
function(drelk_unity target)
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 16)
  target_compile_options(${target} PRIVATE ${DRELK_WARNINGS} -Wno-subobject-linkage)
endfunction()

# drelk_library(<name> [UI] [SOURCES extra...] [LINK libs...])
# Collects the folder's own sources (not those of subfolders).
function(drelk_library name)
  cmake_parse_arguments(L "UI" "" "SOURCES;LINK" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS
    ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  add_library(${name} STATIC ${sources} ${L_SOURCES})
  set_target_properties(${name} PROPERTIES AUTOMOC ON AUTORCC ON POSITION_INDEPENDENT_CODE ON)
  drelk_unity(${name})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${L_LINK})
  if(L_UI)
    drelk_pch(${name} UI)
  else()
    drelk_pch(${name})
  endif()
endfunction()

# drelk_test([UI] [LINK libs...]) in tests/<path>/: executable test_<path> labelled <path>.
# Headless tests get a QCoreApplication (event loop for coroutines and timers); UI tests
# a QApplication on the offscreen platform.
function(drelk_test)
  cmake_parse_arguments(T "UI" "" "LINK" ${ARGN})
  file(RELATIVE_PATH label ${PROJECT_SOURCE_DIR}/tests ${CMAKE_CURRENT_SOURCE_DIR})
  string(REPLACE "/" "_" name "test_${label}")
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  add_executable(${name} ${sources})
  # One unit per folder's tests: the test files of a folder share their headers and the
  # instantiations of the test, JSON and coroutine templates, which each file otherwise
  # compiled again.
  set_target_properties(${name} PROPERTIES AUTOMOC ON AUTORCC ON UNITY_BUILD ON
    UNITY_BUILD_BATCH_SIZE 0)
  # GCC takes the included test files for headers and warns of their fixtures in
  # anonymous namespaces, a hazard only for a header that several units include.
  target_compile_options(${name} PRIVATE ${DRELK_WARNINGS} ${DRELK_TEST_OPTIONS} -Wno-subobject-linkage)
  target_compile_definitions(${name} PRIVATE
    DRELK_TEST_DATA="${PROJECT_SOURCE_DIR}/tests/data"
    DRELK_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    DRELK_BINARY_DIR="${PROJECT_BINARY_DIR}"
    DRELK_ARTEFACTS="${PROJECT_BINARY_DIR}/artefacts")
  if(T_UI)
    target_link_libraries(${name} PRIVATE test_support_ui Qt6::Widgets Qt6::Test)
    drelk_pch(${name} UI TEST)
  else()
    target_link_libraries(${name} PRIVATE test_support)
    drelk_pch(${name} TEST)
  endif()
  target_link_libraries(${name} PRIVATE ${T_LINK} GTest::gtest GTest::gmock)
  set(suites_file ${CMAKE_CURRENT_BINARY_DIR}/${name}_suites.cmake)
  add_custom_command(TARGET ${name} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -D TEST_PROGRAM=$<TARGET_FILE:${name}> -D TEST_FILE=${suites_file}
      -D TEST_LABEL=${label} -D TEST_DIR=${CMAKE_CURRENT_BINARY_DIR} -P ${drelk_test_suites_script}
    BYPRODUCTS ${suites_file} VERBATIM)
  # CTest reads the suites once the program is built; before, the test says it is missing.
  set(include_file ${CMAKE_CURRENT_BINARY_DIR}/${name}_include.cmake)
  file(WRITE ${include_file} "if(EXISTS [==[${suites_file}]==])\n  include([==[${suites_file}]==])\n"
    "else()\n  add_test([==[${label}/NOT_BUILT]==] [==[${name}_NOT_BUILT]==])\nendif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${include_file})
endfunction()

# drelk_bench([LINK libs...]) in bench/<area>/: executable bench_<area>, outside the
# default build: the target `benchmarks` builds them all (the test script does, after the
# tests); run by hand.
function(drelk_bench)
  cmake_parse_arguments(B "" "" "LINK" ${ARGN})
  file(RELATIVE_PATH area ${PROJECT_SOURCE_DIR}/bench ${CMAKE_CURRENT_SOURCE_DIR})
  string(REPLACE "/" "_" name "bench_${area}")
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  add_executable(${name} EXCLUDE_FROM_ALL ${sources})
  add_dependencies(benchmarks ${name})
  target_compile_options(${name} PRIVATE ${DRELK_WARNINGS})
  target_compile_definitions(${name} PRIVATE DRELK_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
  target_link_libraries(${name} PRIVATE ${B_LINK} benchmark::benchmark)
  drelk_pch(${name})
endfunction()

