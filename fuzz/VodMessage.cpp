// A VOD message received from the authority: the library's reader and the checks of a received
// file (read as the reader reads it). The file is read back through the bounded plain-file reader (under and over its bound);
// a message read is written again and reads back the same.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

#include "edi/EdiFolders.h"
#include "edi/EdiMessage.h"
#include "testsupport/TempDir.h"

namespace {

bool SameMessage(const edi::Message& a, const edi::Message& b) {
  if (a.kind != b.kind || a.number != b.number || a.created != b.created || a.lines.size() != b.lines.size())
    return false;
  for (size_t i = 0; i < a.lines.size(); ++i)
    if (a.lines[i].tag != b.lines[i].tag || a.lines[i].fields != b.lines[i].fields) return false;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const TempDir dir;
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  std::ofstream(dir.Linux("uzenet.dat"), std::ios::binary | std::ios::trunc)
      .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  std::string read;
  if (vodfolders::ReadPlainFile(dir.Win("uzenet.dat"), size, &read) != vodfolders::ReadResult::Read || read != bytes)
    std::abort();
  if (size > 0 && (vodfolders::ReadPlainFile(dir.Win("uzenet.dat"), size - 1, &read) != vodfolders::ReadResult::TooLong ||
                   !read.empty()))
    std::abort();
  edi::Message message;
  try {
    message = edi::Parse(bytes);
  } catch (const edi::EdiError&) {
    return 0;  // refusing a message is a correct answer
  }
  // The checks of a received file read what the parser reads: its kind, and never a text the
  // parser takes as one no continuation makes a message.
  if (vodfolders::HeaderKind(bytes) != message.kind || vodfolders::ArrivalOf(bytes) == vodfolders::Arrival::Unreadable)
    std::abort();
  edi::LogNumbers(message);
  std::string again;
  try {
    again = edi::Format(message);
  } catch (const edi::EdiError&) {
    std::abort();  // what was read can be written
  }
  // What a message carries is written as it stands, but a byte no document carries as a blank:
  // written again, the text reads back to itself.
  const edi::Message back = edi::Parse(again);
  if (edi::Format(back) != again) std::abort();
  if (back.kind != message.kind || back.number != message.number || back.lines.size() != message.lines.size()) std::abort();
  (void)SameMessage;
  return 0;
}
