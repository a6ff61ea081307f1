/*
 * Checks that entries of a shared library are bound by name into typed function pointers, and what
 * error text a missing entry or library leaves.
 */
#include "platform/win/SystemLibrary.h"

#include <gtest/gtest.h>

#include <string>

using VersionFn = const char* (*)();

TEST(SystemLibrary, BindsEntriesAndNamesTheFirstFailure) {
  SystemLibrary zlib("libz.so.1");
  VersionFn version = nullptr;
  zlib.Bind(version, "zlibVersion");
  ASSERT_NE(version, nullptr);
  EXPECT_EQ(std::string(version()).rfind("1.", 0), 0u);
  EXPECT_EQ(zlib.Error(), "");

  void (*missing)() = nullptr;
  zlib.Bind(missing, "noSuchEntry");
  EXPECT_EQ(missing, nullptr);
  // The second failure must not replace the error, which still names noSuchEntry.
  zlib.Bind(missing, "anotherMissingEntry");
  EXPECT_EQ(zlib.Error(), "libz.so.1 has no entry noSuchEntry");
}

TEST(SystemLibrary, AMissingLibraryBindsNothing) {
  SystemLibrary none("libsurely_not_there.so.7");
  EXPECT_EQ(none.Error().rfind("libsurely_not_there.so.7 cannot be loaded: ", 0), 0u) << none.Error();
  // Starts non-null, so the null seen below can only come from Bind.
  auto version = reinterpret_cast<VersionFn>(1);
  none.Bind(version, "zlibVersion");
  EXPECT_EQ(version, nullptr);
}
