# Natively GoogleTest comes from Debian's libgtest-dev; for the mingw targets it is
# built from Debian's googletest sources with the cross compiler.
if(CMAKE_CROSSCOMPILING)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
  set(gtest_disable_pthreads OFF CACHE BOOL "" FORCE)
  # Debian's googletest package puts them in /usr/src/googletest; TESSALY_GTEST_SOURCE
  # (or GTEST_SOURCE in the environment) names another place.
  find_path(TESSALY_GTEST_SOURCE NAMES googletest/CMakeLists.txt
    HINTS $ENV{GTEST_SOURCE}
    PATHS /usr/src/googletest /usr/local/src/googletest /usr/src/gtest
    NO_CMAKE_FIND_ROOT_PATH NO_DEFAULT_PATH)
  if(NOT TESSALY_GTEST_SOURCE)
    message(FATAL_ERROR "GoogleTest sources not found (Debian: apt-get install googletest); "
                        "set TESSALY_GTEST_SOURCE to the folder that holds googletest/")
  endif()
  add_subdirectory(${TESSALY_GTEST_SOURCE} ${CMAKE_BINARY_DIR}/_googletest EXCLUDE_FROM_ALL)
  foreach(lib gtest gtest_main gmock)
    if(NOT TARGET GTest::${lib})
      add_library(GTest::${lib} ALIAS ${lib})
    endif()
  endforeach()
else()
  find_package(GTest REQUIRED)
endif()
include(GoogleTest)

# One test executable per area. Natively every case is its own CTest test; under wine64
# a process start costs a second or more, so the whole executable is one CTest test.
function(tessaly_add_test_executable name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS;LABELS" ${ARGN})
  if(NOT T_LABELS)
    set(T_LABELS unit)
  endif()
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} tessaly_test_support GTest::gtest GTest::gmock)
  tessaly_warnings(${name})
  if(CMAKE_CROSSCOMPILING)
    add_test(NAME ${name} COMMAND ${name})
    set_tests_properties(${name} PROPERTIES LABELS "wine;${T_LABELS}" TIMEOUT 1200
      FIXTURES_REQUIRED testdata)
  else()
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60
      PROPERTIES LABELS "${T_LABELS}" FIXTURES_REQUIRED testdata)
  endif()
endfunction()
