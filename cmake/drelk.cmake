# Target helpers. Each source folder's CMakeLists.txt makes one static library of the
# .cpp/.h files directly in it; each test folder one GoogleTest executable with the
# CTest label of the folder it mirrors; each bench folder one Google Benchmark program.

set(DRELK_WARNINGS -Wall -Wextra)

# Precompiled headers: the standard library, Qt Core and nlohmann for every target;
# Qt Widgets only for targets that link it.
set(DRELK_PCH_CORE
  <algorithm> <cmath> <functional> <memory> <optional> <string> <string_view>
  <unordered_map> <utility> <vector>
  <QString> <QStringList> <QDateTime> <QObject> <QByteArray> <QRegularExpression>
  <nlohmann/json.hpp>)
set(DRELK_PCH_UI <QWidget> <QPainter>)

function(drelk_pch target)
  cmake_parse_arguments(P "UI" "" "" ${ARGN})
  set(headers ${DRELK_PCH_CORE})
  if(P_UI)
    list(APPEND headers ${DRELK_PCH_UI})
  endif()
  target_precompile_headers(${target} PRIVATE ${headers})
endfunction()

# drelk_library(<name> [UI] [SOURCES extra...] [LINK libs...])
# Collects the folder's own sources (not those of subfolders).
function(drelk_library name)
  cmake_parse_arguments(L "UI" "" "SOURCES;LINK" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS
    ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  add_library(${name} STATIC ${sources} ${L_SOURCES})
  set_target_properties(${name} PROPERTIES AUTOMOC ON AUTORCC ON POSITION_INDEPENDENT_CODE ON)
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_compile_options(${name} PRIVATE ${DRELK_WARNINGS})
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
  set_target_properties(${name} PROPERTIES AUTOMOC ON AUTORCC ON)
  target_compile_options(${name} PRIVATE ${DRELK_WARNINGS})
  target_compile_definitions(${name} PRIVATE
    DRELK_TEST_DATA="${PROJECT_SOURCE_DIR}/tests/data"
    DRELK_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    DRELK_BINARY_DIR="${PROJECT_BINARY_DIR}"
    DRELK_ARTEFACTS="${PROJECT_BINARY_DIR}/artefacts")
  if(T_UI)
    target_link_libraries(${name} PRIVATE test_support_ui Qt6::Widgets Qt6::Test)
    drelk_pch(${name} UI)
  else()
    target_link_libraries(${name} PRIVATE test_support)
    drelk_pch(${name})
  endif()
  target_link_libraries(${name} PRIVATE ${T_LINK} GTest::gtest GTest::gmock)
  gtest_discover_tests(${name}
    PROPERTIES LABELS ${label} ENVIRONMENT "QT_QPA_PLATFORM=offscreen"
    DISCOVERY_TIMEOUT 60)
endfunction()

# drelk_bench([LINK libs...]) in bench/<area>/: executable bench_<area>. Built by the
# test script, run by hand.
function(drelk_bench)
  cmake_parse_arguments(B "" "" "LINK" ${ARGN})
  file(RELATIVE_PATH area ${PROJECT_SOURCE_DIR}/bench ${CMAKE_CURRENT_SOURCE_DIR})
  string(REPLACE "/" "_" name "bench_${area}")
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  add_executable(${name} ${sources})
  target_compile_options(${name} PRIVATE ${DRELK_WARNINGS})
  target_compile_definitions(${name} PRIVATE DRELK_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
  target_link_libraries(${name} PRIVATE ${B_LINK} benchmark::benchmark)
  drelk_pch(${name})
endfunction()

include(GoogleTest)
