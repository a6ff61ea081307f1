// schema_gen <out folder> <list name> <file.schema>...
// Writes, for each definition, <out>/schema/<stem>.h (packed record structs, number constants)
// and <stem>.cpp (the definition text), and <out>/schema/<list>.h/.cpp listing them all,
// SYSDB first. Files whose content would not change are left alone.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/qordb/QdbSchema.h"

namespace fs = std::filesystem;
using qordb::SchemaDatabase;
using qordb::SchemaField;
using qordb::SchemaRecord;

namespace {

// Binary mode keeps line ends as they are, so WriteIfChanged compares, and Source puts out,
// exactly the bytes on disk.
std::string ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + p.string());
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// An untouched file keeps its modification time, so a build that goes by time stamps does not
// recompile everything that includes it.
void WriteIfChanged(const fs::path& p, const std::string& text) {
  std::error_code ec;
  // When exists itself fails it gives false, so the write is tried and reports the trouble.
  if (fs::exists(p, ec) && ReadFile(p) == text) return;
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out << text;
  if (!out) throw std::runtime_error("cannot write " + p.string());
}

// Covers the element type alone: 'c', like a letter not listed, gives char, and Header adds the
// array length.
std::string CType(const SchemaField& f) {
  switch (f.type) {
    case 's': return f.isUnsigned ? "uint16_t" : "int16_t";
    case 'i':
    case 'l': return f.isUnsigned ? "uint32_t" : "int32_t";
    case 'd': return "uint32_t";
    case 'f': return "float";
    case 'F': return "double";
    default: return "char";
  }
}

std::string Header(const std::string& stem, const SchemaDatabase& db) {
  std::ostringstream h;
  h << "// Generated from " << stem << ".schema by schema_gen; edit the definition, not this file.\n"
    << "#pragma once\n\n#include <cstddef>\n#include <cstdint>\n\n"
    << "namespace " << stem << " {\n\n"
    << "constexpr int kDbNumber = " << db.number << ";\n"
    << "constexpr const char kDbName[] = \"" << db.name << "\";\n"
    << "// The definition text, as qordb::CreateDatabase takes it.\n"
    << "extern const char* const kSchemaText;\n\n";
  // Numbers come from places, not from the definition's text: record rp gets 10000 + rp, its field
  // fp gets rp * 1000 + fp. Record 24 is thus 10024 and its field 16 is 24016. A record put in the
  // middle moves the numbers of all records behind it.
  for (size_t rp = 0; rp < db.records.size(); ++rp) {
    const SchemaRecord& r = db.records[rp];
    const std::string& n = r.name;
    h << "#pragma pack(push, 1)\nstruct " << n << " {\n";
    for (const SchemaField& f : r.fields) {
      // A 'g' or 'k' field has no member in the struct, yet it keeps its place in the numbering
      // below, so fp must go on counting it.
      if (f.type == 'g' || f.type == 'k') continue;
      h << "  " << CType(f) << " " << f.name;
      if (f.type == 'c' && f.length > 1) h << "[" << f.length << "]";
      h << ";\n";
    }
    h << "};\n#pragma pack(pop)\n";
    // A record of length 0 gets no check, since an empty C++ struct still has size 1.
    if (r.length > 0) h << "static_assert(sizeof(" << n << ") == " << r.length << ");\n";
    for (const SchemaField& f : r.fields)
      if (f.type != 'g' && f.type != 'k')
        h << "static_assert(offsetof(" << n << ", " << f.name << ") == " << f.offset << ");\n";
    h << "constexpr int REC_" << n << " = " << 10000 + rp << ";\n";
    for (size_t fp = 0; fp < r.fields.size(); ++fp)
      h << "constexpr int FLD_" << n << "_" << r.fields[fp].name << " = " << rp * 1000 + fp << ";\n";
    // keyKind 'n' means no key; for the others the KEY constant has the same number as the FLD
    // constant.
    for (size_t fp = 0; fp < r.fields.size(); ++fp)
      if (r.fields[fp].keyKind != 'n')
        h << "constexpr int KEY_" << n << "_" << r.fields[fp].name << " = " << rp * 1000 + fp << ";\n";
    h << "\n";
  }
  h << "}  // namespace " << stem << "\n";
  return h.str();
}

// The text as bytes, so that no character set conversion touches it.
std::string Source(const std::string& stem, const std::string& text) {
  std::ostringstream c;
  // The include matters: a const at namespace scope is local to its file unless an extern
  // declaration, here the header's, comes first.
  c << "// Generated from " << stem << ".schema by schema_gen.\n"
    << "#include \"schema/" << stem << ".h\"\n\nnamespace " << stem << " {\nnamespace {\n"
    << "const unsigned char kBytes[] = {";
  for (size_t i = 0; i < text.size(); ++i) {
    if (i % 20 == 0) c << "\n   ";
    // Without the step through unsigned char, a byte such as 0xC1 could come out as -63, which a
    // braced list of unsigned char refuses.
    c << " " << static_cast<int>(static_cast<unsigned char>(text[i])) << ",";
  }
  // The closing 0 ends the bytes as a C string and keeps the array from being empty when the text
  // is.
  c << "\n    0};\n}  // namespace\n"
    << "const char* const kSchemaText = reinterpret_cast<const char*>(kBytes);\n}  // namespace " << stem << "\n";
  return c.str();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::cerr << "usage: schema_gen <out folder> <list name> <file.schema>...\n";
    return 2;
  }
  const fs::path out = fs::path(argv[1]) / "schema";
  const std::string list = argv[2];
  std::vector<fs::path> files(argv + 3, argv + argc);
  // All files but SYSDB compare as equal, so it is the stable sort that keeps them in command line
  // order.
  std::stable_sort(files.begin(), files.end(), [](const fs::path& a, const fs::path& b) {
    return a.stem() == "SYSDB" && b.stem() != "SYSDB";
  });
  std::vector<std::string> stems;
  try {
    fs::create_directories(out);
    for (const fs::path& file : files) {
      const std::string text = ReadFile(file);
      SchemaDatabase db;
      try {
        db = qordb::ParseSchema(text);
        // The block itself is dropped; the call lets a SchemaError from building it stop the run
        // here, with the file named.
        qordb::BuildDescriptionBlock(db);
        for (const std::string& w : qordb::SchemaWarnings(db)) std::cerr << file.string() << ": warning: " << w << "\n";
      } catch (const qordb::SchemaError& e) {
        std::cerr << file.string() << ": " << e.what() << "\n";
        return 1;
      }
      // The stem becomes a file name and also a C++ namespace, so it has to be a valid identifier.
      const std::string stem = file.stem().string();
      WriteIfChanged(out / (stem + ".h"), Header(stem, db));
      WriteIfChanged(out / (stem + ".cpp"), Source(stem, text));
      stems.push_back(stem);
    }
    std::ostringstream h, c;
    // SchemaEntry has its own guard because each list header defines it, and two lists may be
    // included together.
    h << "// Generated by schema_gen: every database definition, SYSDB first.\n#pragma once\n\n"
      << "namespace schema {\n\n#ifndef EC_SCHEMA_ENTRY\n#define EC_SCHEMA_ENTRY\n"
      << "struct SchemaEntry {\n  const char* name;  // the file's stem\n  const char* text;\n};\n#endif\n\n"
      << "extern const SchemaEntry k" << list << "[];\nextern const int k" << list << "Count;\n\n}  // namespace schema\n";
    c << "// Generated by schema_gen.\n#include \"schema/" << list << ".h\"\n\n";
    for (const std::string& s : stems) c << "#include \"schema/" << s << ".h\"\n";
    c << "\nnamespace schema {\n\nconst SchemaEntry k" << list << "[] = {\n";
    for (const std::string& s : stems) c << "    {\"" << s << "\", " << s << "::kSchemaText},\n";
    // The null pair ends the list for a reader that walks it without the count; the count leaves
    // it out.
    c << "    {nullptr, nullptr},\n};\nconst int k" << list << "Count = " << stems.size() << ";\n\n}  // namespace schema\n";
    WriteIfChanged(out / (list + ".h"), h.str());
    WriteIfChanged(out / (list + ".cpp"), c.str());
  } catch (const std::exception& e) {
    std::cerr << "schema_gen: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
