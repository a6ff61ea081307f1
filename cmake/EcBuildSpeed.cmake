# What makes a build of the whole tree cheaper, each switchable for a developer who needs one
# source at a time:
# - EC_UNITY: each target compiles its sources in batches of 8 (one translation unit a batch).
#   File-local names must then be unique within a folder, which the tree keeps.
# - EC_TEST_PCH: one precompiled GoogleTest header, made once and used by every test program.
# - mold links when it is installed.
option(EC_UNITY "Compile each target's sources in batches" ON)
option(EC_TEST_PCH "Precompile GoogleTest's headers once for all test programs" ON)

if(EC_UNITY)
  set(CMAKE_UNITY_BUILD ON)
  set(CMAKE_UNITY_BUILD_BATCH_SIZE 8)
endif()

find_program(EC_MOLD mold)
if(EC_MOLD AND (CMAKE_CXX_COMPILER_ID STREQUAL "Clang" OR CMAKE_CXX_COMPILER_VERSION VERSION_GREATER_EQUAL 12.1))
  add_link_options(-fuse-ld=mold)
endif()
