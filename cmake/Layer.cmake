# qv_layer(NAME DIR ...): a static library of every .cpp below DIR except
# main.cpp files, with the repository root as include root.
function(qv_layer name dir)
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${dir}/*.cpp)
  list(FILTER sources EXCLUDE REGEX "/main\\.cpp$")
  if(NOT sources)
    set(sources ${CMAKE_SOURCE_DIR}/cmake/empty.cpp)
  endif()
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR})
endfunction()

# qv_tests(NAME DIR LIBS...): one test executable for every *.cpp below DIR,
# each case registered with CTest so they run in parallel.
function(qv_tests name dir)
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${dir}/*.cpp)
  if(NOT sources)
    return()
  endif()
  add_executable(${name} ${sources})
  target_link_libraries(${name} PRIVATE ${ARGN} qv_test_support GTest::gtest GTest::gmock GTest::gtest_main)
  # Every test file starts with GoogleTest: parse it once per executable.
  target_precompile_headers(${name} PRIVATE <gtest/gtest.h> <string> <vector> <memory> <functional>)
  gtest_discover_tests(${name}
    WORKING_DIRECTORY ${CMAKE_BINARY_DIR}/bin
    DISCOVERY_MODE PRE_TEST
    PROPERTIES ENVIRONMENT "QV_RESOURCES=${CMAKE_SOURCE_DIR}/resources;XDG_DATA_HOME=${CMAKE_BINARY_DIR}/test-data-home")
endfunction()
