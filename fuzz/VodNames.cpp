// The name rules of the VOD folders on a name read from a medium: the first byte chooses the
// length of the folder it would join, the rest is the name. A name let through holds nothing
// that leaves its folder, and the name shown is bounded and holds no byte no document carries.
#include <cstddef>
#include <cstdint>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

#include "base/DataText.h"
#include "edi/EdiFolders.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::string folder = "C:\\" + std::string(data[0], 'v');
  const std::string name(reinterpret_cast<const char*>(data + 1), size - 1);
  const std::string fault = vodfolders::NameFault(name, {folder});
  if (fault.empty()) {
    if (name.empty() || name.find_first_of("\\/:") != std::string::npos || name.find("..") != std::string::npos)
      std::abort();
    if (folder.size() + 1 + name.size() >= WIN_PATH_MAX) std::abort();
    if (name.size() + kWinUniqueTailMax + std::strlen(kWinCopySuffix) > NAME_MAX) std::abort();
    for (const char c : name)
      if (static_cast<unsigned char>(c) < 0x20) std::abort();
  }
  const std::string shown = vodfolders::ShownName(name);
  // At most 100 bytes of the name, each at most "[0xNN]", and the count after them.
  if (shown.size() > vodfolders::kShownName * 6 + 32) std::abort();
  for (const char c : shown)
    if (datatext::IsForeign(c)) std::abort();
  return 0;
}
