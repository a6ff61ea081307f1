// Database definitions (schema/README.md): the parser, the record layout and the description
// block the server hands out. Shared by the server and the schema generator.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace qordb {

// A definition that cannot be read: "line N: what is wrong".
class SchemaError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Bytes of the stored record before the record buffer (the record entry's dataOffset).
constexpr int kRecordHeader = 8;
// Bit of a field entry's flags that marks an unsigned number.
constexpr int kFlagUnsigned = 4;

struct SchemaField {
  std::string name;
  char type = 'c';           // c s i l f F d g k
  int length = 0;            // bytes; 0 for g, the members' sum for k
  char keyKind = 'n';        // 'u' unique, 'i' index, 'n' not a key
  bool isUnsigned = false;
  bool nocase = false;       // c key compared without regard to letter case
  int offset = -1;           // offset in the record buffer; for g and k the running offset
  std::vector<int> members;  // k: positions of the member fields in the record
  bool ours = false;
  int line = 0;
};

// A row of a record's conversion table: how a field of an earlier layout of the record (the
// layout whose rows were earlierLength bytes long) comes into today's layout.
struct SchemaConversion {
  int earlierLength = 0;
  SchemaField earlier;  // the field as that layout held it: name, type, length, offset, unsigned
  char how = 't';       // 't' text: a number becomes its decimal text, 0 an empty text, in
                        // today's field of that name, and its earlier bytes are cleared;
                        // 'k' keep: its bytes stay where they lie, inside today's field of that name
  int line = 0;
};

struct SchemaRecord {
  std::string name;
  int length = 0;  // record buffer length
  std::vector<SchemaField> fields;
  std::vector<SchemaConversion> conversions;
  bool ours = false;
  int line = 0;

  // Position of a field by name (any letter case), -1 when none.
  int FieldPos(const std::string& fieldName) const;
};

struct SchemaCounter {
  std::string name;
  int start = 1;
};

struct SchemaDatabase {
  std::string name;
  int number = 0;
  std::vector<SchemaRecord> records;
  std::vector<SchemaCounter> counters;

  // Position of a record by name (any letter case), -1 when none.
  int RecordPos(const std::string& recordName) const;
};

// Reads a definition text; throws SchemaError.
SchemaDatabase ParseSchema(const std::string& text);

// What a valid definition still gets wrong ("line N: ..."): the first record's second field
// as a key (its number, 1, means "no key").
std::vector<std::string> SchemaWarnings(const SchemaDatabase& db);

// The description block of a database: header, file, record, field and key tables, names.
std::vector<uint8_t> BuildDescriptionBlock(const SchemaDatabase& db);

// Upper-cases the letters a to z.
std::string AsciiUpper(std::string s);

}  // namespace qordb
