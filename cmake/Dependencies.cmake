find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(pugixml REQUIRED)
find_package(EXPAT REQUIRED)
find_package(SDL2 REQUIRED)
find_package(SDL2_ttf REQUIRED)
find_package(SDL2_image REQUIRED)
find_package(OpenSSL REQUIRED COMPONENTS Crypto)
pkg_check_modules(TURBOJPEG REQUIRED IMPORTED_TARGET libturbojpeg)
pkg_check_modules(GST REQUIRED IMPORTED_TARGET gstreamer-1.0 gstreamer-app-1.0 gstreamer-video-1.0)

find_path(ASIO_INCLUDE_DIR asio.hpp REQUIRED)
add_library(asio INTERFACE)
target_include_directories(asio SYSTEM INTERFACE ${ASIO_INCLUDE_DIR})
target_compile_definitions(asio INTERFACE ASIO_STANDALONE ASIO_NO_DEPRECATED)
target_link_libraries(asio INTERFACE Threads::Threads)

if(QV_BUILD_TESTS)
  find_package(GTest REQUIRED)
  include(GoogleTest)
endif()
if(QV_BUILD_BENCH)
  find_package(benchmark REQUIRED)
endif()

# DCMTK for the station's DICOM objects and C-STORE; only the station links it.
find_package(DCMTK REQUIRED CONFIG)
add_library(qv_dcmtk INTERFACE)
target_link_libraries(qv_dcmtk INTERFACE DCMTK::dcmtls DCMTK::dcmnet DCMTK::dcmdata DCMTK::oflog DCMTK::ofstd)

# TLS between tablet and station, and the pairing code's QR code.
find_package(OpenSSL REQUIRED COMPONENTS SSL Crypto)
pkg_check_modules(QRENCODE REQUIRED IMPORTED_TARGET libqrencode)
