# ec_add_library(<name> [SHARED] [SOURCES ...] [LIBS ...])
# A folder's library. Without SOURCES it takes every *.cpp of the folder.
# The repository root is the include root: #include "foundation/QorExcept.h".
function(ec_add_library name)
  cmake_parse_arguments(A "SHARED" "" "SOURCES;LIBS" ${ARGN})
  if(NOT A_SOURCES)
    file(GLOB A_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  endif()
  if(NOT A_SOURCES)
    # Header-only so far.
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} INTERFACE ${A_LIBS})
    return()
  elseif(A_SHARED)
    add_library(${name} SHARED ${A_SOURCES})
  else()
    add_library(${name} STATIC ${A_SOURCES})
  endif()
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${A_LIBS})
endfunction()

# The compile options every test program shares.
function(ec_test_options name)
  # A fixture in an unnamed namespace is one file's own; in a batch GCC no longer sees it as the
  # main file's and warns of every test deriving from it.
  target_compile_options(${name} PRIVATE -Wno-subobject-linkage)
  # A test program is never shipped: its sources keep their paths (the failures name them, and
  # testsupport/SourceDir.h finds the tree from its own), this map tried before the build's.
  target_compile_options(${name} PRIVATE "-ffile-prefix-map=${PROJECT_SOURCE_DIR}/=${PROJECT_SOURCE_DIR}/")
  # A test's own code needs little optimisation and only line tables; the code under test keeps
  # the build's level.
  target_compile_options(${name} PRIVATE "$<$<CONFIG:RelWithDebInfo>:-O1;-g1>")
  if(EC_SANITIZE)
    # Under the sanitizers the test's own code is not optimised at all: the checks are the point.
    target_compile_options(${name} PRIVATE -O0)
    # GoogleTest takes the compared values by reference, and the tests compare fields of the
    # byte-packed host and database records: the alignment check stays on for the code itself.
    target_compile_options(${name} PRIVATE -fno-sanitize=alignment)
    # GCC 12 with the sanitizers warns falsely inside std::regex's std::function copies.
    target_compile_options(${name} PRIVATE -Wno-maybe-uninitialized)
  endif()
endfunction()

# ec_add_tests(<name> [SOURCES ...] [LIBS ...])
# A folder's test program: every tests/*_test.cpp unless SOURCES are given.
function(ec_add_tests name)
  cmake_parse_arguments(A "" "" "SOURCES;LIBS" ${ARGN})
  if(NOT A_SOURCES)
    file(GLOB A_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*_test.cpp)
  endif()
  if(NOT A_SOURCES)
    return()  # no tests yet
  endif()
  add_executable(${name} ${A_SOURCES})
  target_link_libraries(${name} PRIVATE ${A_LIBS} GTest::gmock GTest::gtest_main)
  ec_test_options(${name})
  if(EC_TEST_PCH)
    if(NOT TARGET ec_test_pch)
      # The precompiled header's own program: built with the test programs' options, as its
      # users must be.
      add_executable(ec_test_pch ${PROJECT_SOURCE_DIR}/cmake/TestPch.cpp)
      target_link_libraries(ec_test_pch PRIVATE GTest::gmock GTest::gtest_main)
      ec_test_options(ec_test_pch)
      target_precompile_headers(ec_test_pch PRIVATE <gtest/gtest.h> <gmock/gmock.h>)
    endif()
    target_precompile_headers(${name} REUSE_FROM ec_test_pch)
  endif()
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
    PROPERTIES ENVIRONMENT "EC_SOURCE_DIR=${PROJECT_SOURCE_DIR}")
endfunction()
