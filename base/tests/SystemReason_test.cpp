#include "base/SystemReason.h"

#include <gtest/gtest.h>

#include <cerrno>

#include "testsupport/HostLocales.h"

namespace {

// Under a host locale that translates the system's texts (hu_HU.UTF-8 gives UTF-8 Hungarian), the
// reason stays the C locale's: ASCII, never a byte a code page 1250 text would misread.
TEST(SystemReason, TheClassicTextsWhateverTheHostsLocale) {
  EC_NEED_LOCALE("hu_HU.UTF-8");
  const ectest::ThreadLocale hungarian("hu_HU.UTF-8");
  const struct {
    int error;
    const char* text;
  } rows[] = {
      {ENOSPC, "No space left on device"},
      {EACCES, "Permission denied"},
      {EROFS, "Read-only file system"},
      {ENOENT, "No such file or directory"},
      {EIO, "Input/output error"},
      {EDQUOT, "Disk quota exceeded"},
      {99999, "Unknown error 99999"},
  };
  for (const auto& row : rows) {
    const std::string reason = ec::SystemReason(row.error);
    EXPECT_EQ(reason, row.text);
    for (const char c : reason) EXPECT_LT(static_cast<unsigned char>(c), 0x80) << reason;
  }
}

}  // namespace
