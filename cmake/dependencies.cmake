# Every outside library, found once. Targets link the imported names below.
find_package(PkgConfig REQUIRED)
find_package(Qt6 6.4 REQUIRED COMPONENTS Core Gui Widgets Network Svg Concurrent Test)
find_package(QCoro6 REQUIRED COMPONENTS Core Network)
find_package(Qt6Keychain REQUIRED)
find_package(nlohmann_json 3.10 REQUIRED)
find_package(SQLiteCpp REQUIRED)
find_package(TIFF REQUIRED)
find_package(GTest REQUIRED)
find_package(benchmark REQUIRED)
find_package(OpenSSL REQUIRED)
# The server's HTTP stack: Boost.Beast over Boost.Asio, header-only (Debian 12: libboost1.81-dev).
find_package(Boost 1.81 REQUIRED CONFIG)

pkg_check_modules(CAIRO REQUIRED IMPORTED_TARGET cairo cairo-ft cairo-pdf)
pkg_check_modules(QPDF REQUIRED IMPORTED_TARGET libqpdf)
pkg_check_modules(POPPLER REQUIRED IMPORTED_TARGET poppler-qt6)
# cpp-httplib: the tests' HTTPS client and the program's scripted fake server.
pkg_check_modules(HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
pkg_check_modules(LIBZIP REQUIRED IMPORTED_TARGET libzip)
pkg_check_modules(FREETYPE REQUIRED IMPORTED_TARGET freetype2)

find_path(GEOTIFF_INCLUDE_DIR geotiff.h PATH_SUFFIXES geotiff REQUIRED)
find_library(GEOTIFF_LIBRARY geotiff REQUIRED)
add_library(drelk_geotiff INTERFACE)
target_include_directories(drelk_geotiff INTERFACE ${GEOTIFF_INCLUDE_DIR})
target_link_libraries(drelk_geotiff INTERFACE ${GEOTIFF_LIBRARY} TIFF::TIFF)

# qpdf's headers want the pointer-holder transition level stated.
target_compile_definitions(PkgConfig::QPDF INTERFACE POINTERHOLDER_TRANSITION=4)

# Test-only: PROJ, the independent reference for map grid conversions.
pkg_check_modules(PROJ REQUIRED IMPORTED_TARGET proj)
