#include "platform/win/WinLibrary.h"

#include <gtest/gtest.h>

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
