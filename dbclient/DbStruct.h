// DbStruct: the dictionary of one open database, parsed from the server's description block.
// The parsed block is immutable and shared: every dictionary parsed from the same bytes in
// the process, and every copy, holds the one parse; only the number and name are its own.
// Record type = 10000 + record position; field number = record position * 1000 + field
// position; a field's global index = its record's firstField + field position.
#pragma once

#include "foundation/QoString.h"
#include "foundation/QoVector.h"

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>

#pragma pack(push, 1)
struct V3_FILE_ENTRY_S {
  char bytes[60];
};

struct RECORD_ENTRY_S {
  int16_t reserved0;
  int16_t length;      // stored record length, header included
  int16_t dataOffset;  // the record buffer starts here; its length is length - dataOffset
  int16_t firstField;  // global index of the record's first field
  int16_t reserved8;
  int16_t reserved10;
};

struct FIELD_ENTRY_S {
  char keyKind;  // 'u' unique key
  char type;     // c s i l f F d g k
  int16_t length;
  char reserved4[10];
  int16_t offset;  // data field: offset in the stored record; 'k': first entry in the key table
  int16_t record;  // record position
  int16_t flags;   // kFldUnsigned
};

struct SET_ENTRY_S {
  char bytes[12];
};

struct MEMBER_ENTRY_S {
  char bytes[8];
};

struct SORT_ENTRY_S {
  char bytes[4];
};

struct KEY_ENTRY_S {
  int16_t keyField;     // global index of the compound key
  int16_t memberField;  // global index of one member
  char reserved4[4];
};
#pragma pack(pop)

static_assert(sizeof(V3_FILE_ENTRY_S) == 60);
static_assert(sizeof(RECORD_ENTRY_S) == 12);
static_assert(sizeof(FIELD_ENTRY_S) == 20);
static_assert(sizeof(SET_ENTRY_S) == 12);
static_assert(sizeof(MEMBER_ENTRY_S) == 8);
static_assert(sizeof(SORT_ENTRY_S) == 4);
static_assert(sizeof(KEY_ENTRY_S) == 8);

// Flag bit of FIELD_ENTRY_S::flags: an unsigned number.
constexpr int16_t kFldUnsigned = 4;
inline bool IsUnsignedFld(const FIELD_ENTRY_S& entry) { return (entry.flags & kFldUnsigned) != 0; }
// Size of the description block's header: 8 bytes, then seven 16-bit counts.
constexpr int kDbStructHeaderSize = 22;

class DbStruct {
 public:
  DbStruct();
  DbStruct(const DbStruct& other);
  DbStruct& operator=(const DbStruct& other);
  ~DbStruct();

  // Clears, then fills the dictionary from a description block of length bytes. A block
  // shorter than its header's counts throws DbDescError 10070 and leaves the dictionary empty.
  void Parse(const void* block, int length);

  // By record position (short) or record type (int): DbDescError 2002 out of range. By name:
  // a plain QorExceptBaseArg with code 2002 and the name.
  RECORD_ENTRY_S GetRecEntry(short recPos) const;
  RECORD_ENTRY_S GetRecEntry(int recType) const;
  RECORD_ENTRY_S GetRecEntry(const std::string& recName) const;
  // DbDescError 2003 for a number outside the tables, or unknown names (with the names).
  FIELD_ENTRY_S GetFldEntry(int fldNo) const;
  FIELD_ENTRY_S GetFldEntry(const std::string& recName, const std::string& fldName) const;

  // Misses give -1 or an empty text.
  int GetRecType(const std::string& recName) const;
  std::string GetRecName(int recType) const;
  int GetFldNo(const std::string& recName, const std::string& fldName) const;
  std::string GetFldName(int fldNo, std::string* recName = nullptr) const;

  // Members of a compound key ('k') in key order; nothing for other fields or bad numbers.
  void GetKeyEntries(int fldNo, QoVector<KEY_ENTRY_S>& out) const;
  void GetKeyFldNames(int fldNo, QoVector<std::string>& out) const;
  void GetCompoundKeyFldNames(const std::string& recName, const std::string& keyName,
                              QoVector<std::string>& out) const;
  int GetPrimaryKeyFldNo(int recType) const;
  bool IsUniqueKeyFld(const std::string& recName, const std::string& fldName) const;
  void GetRecFldEntries(int recType, QoVector<FIELD_ENTRY_S>& out, bool withGroups) const;
  void GetRecFldNames(int recType, QoVector<std::string>& out, bool withGroups) const;

  int GetRecCount() const;
  int GetDbNo() const { return dbNo; }
  const std::string& GetDbName() const { return dbName; }
  // Set by the description's load: the number as given, the name upper-cased.
  void SetDb(int number, const std::string& name);

  // Stored names and every name looked up are upper-cased alike (only a..z change), as every
  // other name map of the client does.
  static std::string UpperName(std::string name);
  // name equals upper (an UpperName) once upper-cased; allocates nothing.
  static bool SameName(const std::string& upper, const std::string& name) {
    if (upper.size() != name.size()) return false;
    for (size_t i = 0; i < name.size(); ++i) {
      const char c = name[i];
      if (upper[i] != (c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c)) return false;
    }
    return true;
  }

  // A parsed block (DbStruct.cpp).
  struct Parsed;

 private:
  void Clear();
  // Lets go of the parse (the empty one in its place); the last dictionary holding a parse
  // takes it out of the process's cache.
  void ReleaseParse();
  // Global index of a field number; -1 when its record or the index is out of range.
  int GlobalIndex(int fldNo) const;
  // Calls fn(global index, field position) for each field of the record at recPos.
  template <class Fn>
  void WalkFields(int recPos, Fn fn) const;
  // GetFldNo without its memo.
  int FindFldNo(const std::string& recName, const std::string& fldName) const;

  // The block's tables and names; the shared empty one before a parse.
  std::shared_ptr<const Parsed> parsed_;
  // GetRecType's last name and answer (the names are fixed until the next Clear).
  mutable std::string lastRecName_;
  static constexpr int kNoMemo = -2;
  mutable int lastRecType_ = kNoMemo;
  // GetFldNo's last names and answer, kept the same way.
  mutable std::string lastFldRec_, lastFldName_;
  mutable int lastFldNo_ = kNoMemo;
  int dbNo;
  std::string dbName;
};
