// The coded settings store reading a settings file of any bytes. The first byte chooses the
// coder: odd, the store's own (the file is coded, as EcKulso.ini is); even, none (the
// parser sees the bytes as they are). The rest is the file.
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>

#include "foundation/IniHandler.h"
#include "testsupport/TempDir.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const TempDir dir;
  static const std::string file = dir.Win("EcKulso.ini");
  if (size == 0) return 0;
  std::ofstream(dir.Linux("EcKulso.ini"), std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(data + 1), static_cast<std::streamsize>(size - 1));
  BaseTextCoder plain;
  try {
    IniHandlerEx store(file, {ihAllowMissing, ihIgnoreCase}, (data[0] & 1) ? nullptr : &plain);
    std::string text;
    store.ToText(&text);
    // Every name read back, then a change in memory and the text again.
    const IniSectionMap sections = *store.GetData();
    for (const auto& [section, keys] : sections) {
      store.SectionExists(section);
      for (const auto& [key, value] : keys) store.Read(section, key, "x");
    }
    store.Write("ALLOMAS", "KOD", text.substr(0, 16).find('\n') == std::string::npos ? text.substr(0, 16) : "");
    store.ToText(&text);
  } catch (const QorExceptBase&) {
    // Refusing a file is a correct answer.
  }
  return 0;
}
