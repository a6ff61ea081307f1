// The certificate data map read back from a stored blob of any bytes, and from any text packed
// as the writer packs it (the text and its zero byte). A refused blob leaves the tree as it
// was; a packed text always reads; no name or value read holds a line break or a zero byte,
// or starts with a blank, so that the tree writes back line for line.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "certstore/QorTanusBase.h"
#include "foundation/qo_z_stub.h"

namespace {

bool Clean(const std::string& name) {
  return name.find_first_of(std::string("\r\n\0", 3)) == std::string::npos && (name.empty() || name[0] != ' ');
}

void CheckRead(const MuszTree& tree) {
  for (const auto& [section, subsections] : tree) {
    if (!Clean(section)) __builtin_trap();
    for (const auto& [subsection, entries] : subsections) {
      if (!Clean(subsection)) __builtin_trap();
      for (const auto& [key, value] : entries)
        if (!Clean(key) || !Clean(value)) __builtin_trap();
    }
  }
}

// The bytes read as a stored blob into a tree that holds one entry before.
int ReadBlob(const unsigned char* bytes, size_t size) {
  static const MuszTree before = {{"KEEP", {{"X", {{"Y", "z"}}}}}};
  MuszTree tree = before;
  std::string error;
  const int status = QorTanusBase::ReadTreeBlob(tree, bytes, static_cast<int>(size), &error);
  if (status == 0) {
    CheckRead(tree);
  } else if ((status != 10011 && status != 10016) || error.empty() || tree != before) {
    __builtin_trap();
  }
  return status;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ReadBlob(data, size);
  if (size >= 10u * 1024u * 1024u) return 0;  // past what the writer packs
  // The bytes as the text of a map, packed with its zero byte.
  std::string text(reinterpret_cast<const char*>(data), size);
  text += '\0';
  qo_z_stub pack;
  unsigned packed = 0;
  pack.compress(&packed, reinterpret_cast<const unsigned char*>(text.data()), static_cast<unsigned>(text.size()), 9);
  const std::unique_ptr<unsigned char[]> blob(pack.buffer);
  if (ReadBlob(blob.get(), packed) != 0) __builtin_trap();
  return 0;
}
