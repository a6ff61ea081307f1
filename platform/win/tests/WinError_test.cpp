/*
 * Checks the system message texts, both as FormatMessageA delivers them and as SystemErrorText
 * shortens them for display. FormatMessageA's output is compared with SystemMessageText, so only
 * the SystemErrorText test pins the wording itself.
 */
#include "platform/win/WinError.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

TEST(WinError, AllocatedBufferHoldsTheSystemText) {
  LPSTR text = nullptr;
  const DWORD flags = FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS | FORMAT_MESSAGE_ALLOCATE_BUFFER;
  // With FORMAT_MESSAGE_ALLOCATE_BUFFER the buffer argument is really the address of the pointer
  // to fill, hence the cast; the caller then owns the text and frees it with LocalFree.
  const DWORD n = FormatMessageA(flags, nullptr, ERROR_FILE_NOT_FOUND, 0x0400, reinterpret_cast<LPSTR>(&text), 0,
                                 nullptr);
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(n, std::strlen(text));
  EXPECT_STREQ(text, SystemMessageText(ERROR_FILE_NOT_FOUND));
  // n leaves out the terminating null, so n - 2 is where the line end starts.
  EXPECT_EQ(std::string(text).substr(n - 2), "\r\n");
  EXPECT_EQ(LocalFree(text), nullptr);
}

TEST(WinError, EveryNumberTheModuleReportsHasAText) {
  const DWORD ids[] = {ERROR_ACCESS_DENIED, ERROR_SHARING_VIOLATION, ERROR_LOCK_VIOLATION, ERROR_DISK_FULL,
                   ERROR_ALREADY_EXISTS, ERROR_DIR_NOT_EMPTY, ERROR_MOD_NOT_FOUND, ERROR_PROC_NOT_FOUND,
                   static_cast<DWORD>(WSAECONNREFUSED), static_cast<DWORD>(WSAETIMEDOUT),
                   static_cast<DWORD>(WSAHOST_NOT_FOUND)};
  for (DWORD id : ids)
    EXPECT_NE(SystemMessageText(id), nullptr) << id;
}

// The text a box shows: the table's text without its line end; a number without one, named.
TEST(WinError, SystemErrorTextIsTheTablesTextWithoutItsLineEnd) {
  EXPECT_EQ(SystemErrorText(ERROR_DISK_FULL), "Nincs elég hely a lemezen.");
  EXPECT_EQ(SystemErrorText(ERROR_ACCESS_DENIED), "A hozzáférés megtagadva.");
  EXPECT_EQ(SystemErrorText(12345), "Hibakód: 12345.");
}

TEST(WinError, Failures) {
  char small[8];
  const DWORD flags = FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS;
  EXPECT_EQ(FormatMessageA(flags, nullptr, 999999, 0, small, sizeof small, nullptr), 0u);
  EXPECT_EQ(GetLastError(), ERROR_MR_MID_NOT_FOUND);
  // The text has 24 characters before its line end, so 8 bytes cannot hold it.
  EXPECT_EQ(FormatMessageA(flags, nullptr, ERROR_ACCESS_DENIED, 0, small, sizeof small, nullptr), 0u);
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  // The buffer is still too small, yet the language error is the one reported: the language is
  // judged before the size.
  EXPECT_EQ(FormatMessageA(flags, nullptr, ERROR_ACCESS_DENIED, 0x040E, small, sizeof small, nullptr), 0u);
  EXPECT_EQ(GetLastError(), ERROR_RESOURCE_LANG_NOT_FOUND);

  char big[256];
  const DWORD n = FormatMessageA(flags, nullptr, ERROR_ACCESS_DENIED, 0, big, sizeof big, nullptr);
  EXPECT_EQ(n, std::strlen(SystemMessageText(ERROR_ACCESS_DENIED)));
  EXPECT_STREQ(big, SystemMessageText(ERROR_ACCESS_DENIED));
}
