#include "platform/win/WinLibrary.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

TEST(WinLibrary, FileNames) {
  EXPECT_EQ(WinLibraryFileName("qordbcli.dll"), "libqordbcli.so");
  EXPECT_EQ(WinLibraryFileName("EDI2RDM.DLL"), "libedi2rdm.so");
  EXPECT_EQ(WinLibraryFileName(".\\lib\\XML_Exchange.dll"), "libxml_exchange.so");
  EXPECT_EQ(WinLibraryFileName("C:noext"), "libnoext.so");
}

TEST(WinLibrary, MissingLibraryAndHandle) {
  SetLastError(0);
  EXPECT_EQ(LoadLibraryA("surely_not_there.dll"), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
  EXPECT_EQ(LoadLibraryA(nullptr), nullptr);
  EXPECT_EQ(GetProcAddress(nullptr, "_FindRec@20"), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  EXPECT_EQ(FreeLibrary(nullptr), FALSE);
}

// A library loaded already is given back by its file's name in any case, without loading it
// again from elsewhere; each LoadLibraryA takes a reference FreeLibrary gives back.
TEST(WinLibrary, ALoadedLibraryIsFoundByItsName) {
  Dl_info own{};
  ASSERT_NE(dladdr(reinterpret_cast<const void*>(&LoadLibraryA), &own), 0);
  void* loaded = dlopen(own.dli_fname, RTLD_NOW | RTLD_NOLOAD);
  ASSERT_NE(loaded, nullptr);
  for (const char* name : {"platform_win.dll", "PLATFORM_WIN.DLL", "platform_win"}) {
    HMODULE module = LoadLibraryA(name);
    EXPECT_EQ(module, loaded) << name;
    EXPECT_EQ(FreeLibrary(module), TRUE);
  }
  dlclose(loaded);
}
