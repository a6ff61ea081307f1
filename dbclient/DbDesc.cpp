/*
 * Gives access to the tables of a database through a client library's entry points. A dictionary
 * numbers the records from 10000; each table has one record buffer and a list of selected records
 * with a cursor. Finds, selections and writes take their key or data from the record buffer or the
 * list, so these must be filled first, and finds also depend on the index last declared. What the
 * server returns replaces the list or is added to it, and stepping copies the current entry back
 * into the buffer, where field values are read and written as text.
 */
#include "dbclient/DbDesc.h"

#include "base/MadeAtLoad.h"
#include "dbclient/DbDescError.h"
#include "dbclient/FunctionLoader.h"
#include "dbclient/rdmfld.h"
#include "foundation/QorUtils.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>

namespace {

// The dictionary of every description that has not been loaded: every lookup misses.
DbStruct& EmptyDictionary() {
  // Load recognises an unloaded description by the address of this object, so there must be
  // exactly one.
  static DbStruct empty;
  return empty;
}
// Made as the library loads (base/MadeAtLoad.h), with the empty parse every dictionary holds.
[[maybe_unused]] const bool emptyMadeAtLoad = forkfresh::MadeAtLoad([] { EmptyDictionary(); });


// The runtime's atol: blanks, one sign, digits up to the first other character, in 32-bit
// arithmetic that wraps around.
int32_t TextToInt(const std::string& text) {
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  // Unsigned arithmetic keeps the wrap-around well defined: "4294967297" ends as 1. "-12ab" stops
  // at the letter and gives -12.
  uint32_t value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) value = value * 10u + static_cast<uint32_t>(text[i] - '0');
  if (negative) value = 0u - value;
  return static_cast<int32_t>(value);
}

// Copies bytes instead of assigning through a cast pointer, since a field's place in the record
// need not be aligned for T.
template <class T>
void Write(void* at, T value) {
  std::memcpy(at, &value, sizeof value);
}

// Types 'g' and 'k' have no single stored value: FieldAddress skips its range check for them, and
// the text conversions return false.
bool IsValueType(char type) { return type != 'g' && type != 'k'; }

// Bytes a field of this type takes in the record buffer.
int ValueSize(const FIELD_ENTRY_S& entry) {
  switch (entry.type) {
    case 's': return 2;
    case 'i': case 'l': case 'd': case 'f': return 4;
    case 'F': return 8;
    // The length of a text field includes its terminating zero, which is why Str2RdmAs takes at
    // most length - 1 characters.
    case 'c': return entry.length;
    default: return 0;
  }
}

// The selections that differ only in their entry point and their key value.
enum SelectKind { skEqual, skOr, skGreater, skLess, skBetween };
// Indexed by SelectKind, so the two must keep the same order.
const char* const kSelectMethods[] = {"DbDescription::_Select", "DbDescription::_SelectOr", "DbDescription::_SelectGe",
                                      "DbDescription::_SelectLe", "DbDescription::_SelectBetween"};

// A sum or average as text: up to 15 significant digits, never an exponent, the point '.';
// not "%g", whose six digits would turn a sum of 1234567 into "1.23457e+06".
std::string AggregateText(double value) { return qorutils::ToString(value, -1, &qorutils::DefaultLocale(), false); }

// The find entry points' methods, as their errors name them.
const char* const kFindMethods[3] = {"DbDescription::_Find", "DbDescription::_FindNext", "DbDescription::_FindPrev"};

}  // namespace

// Gives a block from the server back through the server's own free function, on a normal return
// and on an exception alike. Memory from the client library must not go to delete[].
FncBlock::~FncBlock() {
  if (p && Fnc.pfFreePtr) Fnc.pfFreePtr(p);
}

// With this default, a fetching find that fails leaves a zeroed record buffer and not the key
// values that were searched for.
RdmTableOptions RdmDefaultTableOptions() { return RdmTableOptions{rtoClearOnFindFail}; }

// dict is never null: it starts at the shared empty dictionary and SetDictionary keeps to that, so
// the query methods call through it without a check.
DbDescription::DbDescription()
    : vermajor(-1),
      verminor(-1),
      versub(-1),
      verbuild(-1),
      recInfo(std::make_shared<RecInfoMap>()),
      handle(kDbNoHandle),
      dict(&EmptyDictionary()) {}

DbDescription::DbDescription(const DbDescription& src) : DbDescription() { *this = src; }

DbDescription::DbDescription(DbDescription&& src) noexcept : DbDescription() { *this = std::move(src); }

DbDescription::~DbDescription() { FreeBuffers(); }

// Both sides share the dictionary by pointer, but the copy gets its own record block and lists, so
// changing a buffer or moving a cursor on one side does not show on the other.
DbDescription& DbDescription::operator=(const DbDescription& src) {
  if (this == &src) return *this;
  FreeBuffers();
  dict = src.dict;
  vermajor = src.vermajor;
  verminor = src.verminor;
  versub = src.versub;
  verbuild = src.verbuild;
  // Shared until either side changes it; copied now when the source handed out a reference.
  recInfo = src.recInfoHeld ? std::make_shared<RecInfoMap>(*src.recInfo) : src.recInfo;
  recInfoHeld = false;
  handle = src.handle;
  if (src.recBlock) {
    recBlock.reset(new unsigned char[src.recBlockSize]);
    recBlockSize = src.recBlockSize;
    std::memcpy(recBlock.get(), src.recBlock.get(), recBlockSize);
  }
  const size_t count = std::min(static_cast<size_t>(dict->GetRecCount()), src.recBuffers.size());
  recBuffers.reserve(count);
  // Record buffers are pointers into one block, so each is moved over by its distance from the
  // start: a buffer 32 bytes into the source's block lies 32 bytes into the new one.
  for (size_t i = 0; i < count; ++i) recBuffers.push_back(recBlock.get() + (src.recBuffers[i] - src.recBlock.get()));
  CopyLists(src.selLists, selLists);
  CopyLists(src.orLists, orLists);
  return *this;
}

// Takes the buffers and lists by swapping, which allocates nothing and so cannot throw. What this
// object held before goes to src and is freed when src is destroyed.
DbDescription& DbDescription::operator=(DbDescription&& src) noexcept {
  if (this == &src) return *this;
  dict = src.dict;
  vermajor = src.vermajor;
  verminor = src.verminor;
  versub = src.versub;
  verbuild = src.verbuild;
  recInfo.swap(src.recInfo);
  recInfoHeld = false;
  handle = src.handle;
  recBlock.swap(src.recBlock);
  std::swap(recBlockSize, src.recBlockSize);
  recBuffers.swap(src.recBuffers);
  selLists.swap(src.selLists);
  orLists.swap(src.orLists);
  return *this;
}

// The assignment copies the data pointers as they are, then each one that is set is replaced by a
// block of its own, so both sides can delete theirs. The old blocks of the target must have been
// freed before, as operator= does with FreeBuffers.
void DbDescription::CopyLists(const QoVector<tRbf>& from, QoVector<tRbf>& to) {
  to = from;
  for (tRbf& list : to)
    if (list.data) {
      const unsigned char* data = list.data;
      list.data = new unsigned char[list.len];
      std::memcpy(list.data, data, list.len);
    }
}

// Null goes back to the empty dictionary instead of being stored.
void DbDescription::SetDictionary(DbStruct* dictionary) { dict = dictionary ? dictionary : &EmptyDictionary(); }

// Parses the description into the dictionary, then sets up for each record a zeroed buffer and two
// empty lists: one for ordinary results and one used between SelectOr_Begin and the selection that
// ends it.
int DbDescription::Load(const void* buffer, int length, const std::string& dbName, int dbNo) {
  // The shared empty dictionary stays empty: a description is loaded into its registry's.
  if (dict == &EmptyDictionary()) throw DbDescError(2011, QOR_POS("DbDescription::Load"), StrVector(dbName));
  FreeBuffers();
  dict->Parse(buffer, length);
  const int count = dict->GetRecCount();
  _RecInfoType info;
  info.options = RdmDefaultTableOptions();
  RecInfoMap& infos = OwnRecInfo();
  infos.reserve(count);
  // emplace leaves an existing entry alone, so a table already known keeps its options and index
  // when a description is loaded again.
  for (int i = 0; i < count; ++i) infos.emplace(dict->GetRecName(10000 + i), info);
  // Each buffer starts on a 16-byte boundary, as one of its own would.
  const auto padded = [](size_t n) { return (n + 15) & ~size_t{15}; };
  // Rounding up to 16 turns a record of 20 bytes into 32 and leaves 32 as it is. The loop that
  // places the buffers rounds the same way, so their offsets add up to exactly this size.
  recBlockSize = 0;
  for (int i = 0; i < count; ++i) recBlockSize += padded(RecLen(10000 + i));
  // The trailing parentheses zero the whole block, so every record buffer starts out empty.
  recBlock.reset(new unsigned char[recBlockSize]());
  recBuffers.reserve(count);
  selLists.reserve(count);
  orLists.reserve(count);
  for (int i = 0, at = 0; i < count; ++i) {
    const int recLen = RecLen(10000 + i);
    recBuffers.push_back(recBlock.get() + at);
    at += static_cast<int>(padded(recLen));
    tRbf list;
    list.recLen = recLen;
    selLists.push_back(list);
    orLists.push_back(list);
  }
  dict->SetDb(dbNo, dbName);
  return 0;
}

// The entries of recBuffers point into recBlock and own nothing, so clearing them is enough. The
// lists own their data, which has to be deleted one by one before the vectors are cleared.
int DbDescription::FreeBuffers() {
  recBuffers.clear();
  recBlock.reset();
  recBlockSize = 0;
  for (tRbf& list : selLists) delete[] list.data;
  selLists.clear();
  for (tRbf& list : orLists) delete[] list.data;
  orLists.clear();
  return 0;
}

int DbDescription::GetDbNo() const { return dict->GetDbNo(); }

const char* DbDescription::GetDbName() const { return dict->GetDbName().c_str(); }

void DbDescription::SetVersion(int major, int minor, int sub, int build) {
  vermajor = major;
  verminor = minor;
  versub = sub;
  verbuild = build;
}

// ---- dictionary queries

int DbDescription::GetRecType(std::string table) const { return dict->GetRecType(table); }

std::string DbDescription::GetRecName(int recType) const { return dict->GetRecName(recType); }

RECORD_ENTRY_S DbDescription::GetRecEntry(short recType) const { return dict->GetRecEntry(static_cast<int>(recType)); }

RECORD_ENTRY_S DbDescription::GetRecEntry(std::string table) const { return dict->GetRecEntry(table); }

FIELD_ENTRY_S DbDescription::GetFldEntry(int fldNo) const { return dict->GetFldEntry(fldNo); }

FIELD_ENTRY_S DbDescription::GetFldEntry(std::string table, std::string field) const {
  return dict->GetFldEntry(table, field);
}

int DbDescription::GetFldNo(std::string table, std::string field) const { return dict->GetFldNo(table, field); }

std::string DbDescription::GetFldName(int fldNo, std::string* recName) const { return dict->GetFldName(fldNo, recName); }

int DbDescription::GetPrimaryKeyFldNo(std::string table) const {
  const int recType = dict->GetRecType(table);
  return recType == -1 ? -1 : dict->GetPrimaryKeyFldNo(recType);
}

bool DbDescription::IsUniqueKeyFld(std::string table, std::string field) const {
  return dict->IsUniqueKeyFld(table, field);
}

void DbDescription::GetKeyFldNames(int fldNo, QoVector<std::string>& out) const { dict->GetKeyFldNames(fldNo, out); }

void DbDescription::GetCompoundKeyFldNames(std::string table, std::string key, QoVector<std::string>& out) const {
  dict->GetCompoundKeyFldNames(table, key, out);
}

void DbDescription::GetRecFldEntries(int recType, QoVector<FIELD_ENTRY_S>& out, bool withGroups) const {
  dict->GetRecFldEntries(recType, out, withGroups);
}

void DbDescription::GetRecFldNames(int recType, QoVector<std::string>& out, bool withGroups) const {
  dict->GetRecFldNames(recType, out, withGroups);
}

// The throwing form of the table lookup. The error carries the name of the calling method, so it
// points to the operation that failed and not to this helper.
int DbDescription::NeedRecType(const std::string& table, const char* method) const {
  const int recType = dict->GetRecType(table);
  if (recType == -1) throw DbDescError(2002, QorErrPos("DbDesc", method, __LINE__), StrVector(table));
  return recType;
}

// Only the bytes after dataOffset are kept in the buffers: a length of 60 with a dataOffset of 12
// gives 48. A difference below zero counts as 0, so it can never reach an allocation or a memcpy
// as a huge size.
int DbDescription::RecLen(int recType) const {
  const RECORD_ENTRY_S entry = dict->GetRecEntry(recType);
  const int len = entry.length - entry.dataOffset;
  return len > 0 ? len : 0;
}

// An unknown table throws QoMapExcept here, where NeedRecType throws a DbDescError.
const DbDescription::_RecInfoType& DbDescription::GetRecInfo(const std::string& table) const {
  const _RecInfoType* info = FindRecInfo(table);
  if (!info) throw QoMapExcept();
  return *info;
}

// Remembers the last entry found, under the name as the caller spelled it, so repeated calls for
// one table skip both the upper-casing and the search. Returns null for an unknown table.
DbDescription::_RecInfoType* DbDescription::FindRecInfo(const std::string& table) const {
  // When neither owner orders before the other, both refer to the same map. After the map has been
  // replaced by a copy this fails, so a pointer into the old map is not used again.
  const bool sameMap = !infoMemo.map.owner_before(recInfo) && !recInfo.owner_before(infoMemo.map);
  if (infoMemo.info && sameMap && table == infoMemo.name) return infoMemo.info;
  const auto it = recInfo->find(qorutils::ToUpper(table));
  if (it == recInfo->end()) return nullptr;
  infoMemo.map = recInfo;
  infoMemo.name = table;
  infoMemo.info = &it->second;
  return &it->second;
}

// The caller may write through the returned reference at any later time. recInfoHeld records this,
// so that a later copy of the description takes its own map at once and does not share one that
// can change behind its back.
DbDescription::_RecInfoType& DbDescription::RecInfo(const std::string& table) {
  _RecInfoType& info = ChangeRecInfo(table);
  recInfoHeld = true;
  return info;
}

// Copy on write: has to run before any change to the map, or the change would show in every
// description that shares it.
DbDescription::RecInfoMap& DbDescription::OwnRecInfo() {
  if (recInfo.use_count() > 1) recInfo = std::make_shared<RecInfoMap>(*recInfo);
  return *recInfo;
}

DbDescription::_RecInfoType& DbDescription::ChangeRecInfo(const std::string& table) {
  _RecInfoType* info = FindRecInfo(table);
  if (!info) throw QoMapExcept();
  // Shared information is copied first; the entry is then looked up in the copy.
  if (recInfo.use_count() > 1) {
    OwnRecInfo();
    info = FindRecInfo(table);
  }
  return *info;
}

// ---- record buffers

bool DbDescription::SetRecBuffer(const void* src, std::string table) {
  // Record types count from 10000, so subtracting that gives the index of the buffer. Without
  // loaded buffers every table is refused. src must hold at least RecLen(recType) bytes.
  const int recType = GetRecType(table);
  if (recType == -1 || recType - 10000 >= static_cast<int>(recBuffers.size())) return false;
  std::memcpy(recBuffers[recType - 10000], src, RecLen(recType));
  return true;
}

// The caller owns the copy and must release it with delete[]. *block is left alone when the table
// is refused and is null when memory runs out; both return false.
bool DbDescription::CopyRecBuffer(unsigned char** block, std::string table) {
  const int recType = GetRecType(table);
  if (recType == -1 || recType - 10000 >= static_cast<int>(recBuffers.size())) return false;
  const int recLen = RecLen(recType);
  *block = new (std::nothrow) unsigned char[recLen];
  if (!*block) return false;
  std::memcpy(*block, recBuffers[recType - 10000], recLen);
  return true;
}

bool DbDescription::ClearRecBuffer(std::string table) {
  const int recType = GetRecType(table);
  if (recType == -1 || recType - 10000 >= static_cast<int>(recBuffers.size())) return false;
  std::memset(recBuffers[recType - 10000], 0, RecLen(recType));
  return true;
}

// ---- field values as text

unsigned char* DbDescription::FieldAddress(int fldNo, const FIELD_ENTRY_S& entry) {
  // A field number holds the position of its record in the thousands: field 3002 belongs to
  // position 3, which is record type 10003.
  const int recPos = fldNo / 1000;
  if (recPos < 0 || recPos >= static_cast<int>(recBuffers.size())) return nullptr;
  const RECORD_ENTRY_S rec = dict->GetRecEntry(10000 + recPos);
  // Offsets count from the start of the record's layout, the buffer only from its data: offset 58
  // with a dataOffset of 12 is byte 46. A 4-byte value there would end at 50 and is refused in a
  // record of 48 bytes.
  const int at = entry.offset - rec.dataOffset;
  const int recLen = std::max(rec.length - rec.dataOffset, 0);  // as RecLen
  // A value outside its record's buffer is refused like a missing field.
  if (IsValueType(entry.type) && (at < 0 || at + ValueSize(entry) > recLen)) return nullptr;
  // Fields of type 'g' and 'k' get the start of their record's buffer.
  return recBuffers[recPos] + (IsValueType(entry.type) ? at : 0);
}

std::string DbDescription::GetFieldValue(int fldNo) {
  const FIELD_ENTRY_S entry = dict->GetFldEntry(fldNo);
  unsigned char* at = FieldAddress(fldNo, entry);
  if (!at) throw DbDescError(2003, QOR_POS("DbDescription::GetFieldValue"), StrVector());
  std::string text;
  // A type without a text form makes Rdm2Str return false with the text cleared, so the caller
  // gets an empty string and no error.
  Rdm2Str(at, text, fldNo);
  return text;
}

std::string DbDescription::GetFieldValue(std::string table, std::string field) {
  const int fldNo = GetFldNo(table, field);
  if (fldNo == -1) throw DbDescError(2003, QOR_POS("DbDescription::GetFieldValue"), StrVector() << table << field);
  return GetFieldValue(fldNo);
}

bool DbDescription::SetFieldValue(const std::string& text, int fldNo) {
  return SetFieldValue(text, fldNo, dict->GetFldEntry(fldNo));
}

// Returns false when the field has no place in a buffer or its type cannot be written from text;
// text that does not fit the field throws from Str2RdmAs.
bool DbDescription::SetFieldValue(const std::string& text, int fldNo, const FIELD_ENTRY_S& entry) {
  unsigned char* at = FieldAddress(fldNo, entry);
  if (!at) return false;
  return Str2RdmAs(at, text, fldNo, entry);
}

bool DbDescription::SetFieldValue(const std::string& text, std::string table, std::string field) {
  const int fldNo = GetFldNo(table, field);
  if (fldNo == -1) throw DbDescError(2003, QOR_POS("DbDescription::SetFieldValue"), StrVector() << table << field);
  return SetFieldValue(text, fldNo);
}

bool DbDescription::Rdm2Str(const void* fld, std::string& text, int fldNo) const {
  const FIELD_ENTRY_S entry = dict->GetFldEntry(fldNo);
  const bool isUnsigned = IsUnsignedFld(entry);
  text.clear();
  switch (entry.type) {
    case 'c':
      // A single byte of 0 reads as empty text, matching Hex2Char, which turns empty text into 0.
      // In an unsigned field 0 is an ordinary value and gives a string of one zero byte.
      if (entry.length == 1) {
        const char c = *static_cast<const char*>(fld);
        if (c != 0 || isUnsigned) text.assign(1, c);
      } else {
        const char* s = static_cast<const char*>(fld);
        // The length limits the search for the terminator, so a field filled to its last byte is
        // not read past its end.
        text.assign(s, strnlen(s, entry.length > 0 ? entry.length : 0));
      }
      return true;
    case 's':
      // The same two bytes FF FF read as "65535" in an unsigned field and as "-1" in a signed one.
      text = isUnsigned ? std::to_string(RdmValueAt<uint16_t>(fld)) : std::to_string(RdmValueAt<int16_t>(fld));
      return true;
    case 'i':
      text = std::to_string(RdmValueAt<int32_t>(fld));
      return true;
    case 'l':
      text = isUnsigned ? std::to_string(RdmValueAt<uint32_t>(fld)) : std::to_string(RdmValueAt<int32_t>(fld));
      return true;
    case 'd':
      text = std::to_string(RdmValueAt<uint32_t>(fld));
      return true;
    case 'f':
      text = qorutils::ToString(static_cast<double>(RdmValueAt<float>(fld)), -1);
      return true;
    case 'F':
      text = qorutils::ToString(RdmValueAt<double>(fld), -1);
      return true;
    default:
      return false;
  }
}

bool DbDescription::Str2Rdm(void* fld, const std::string& text, int fldNo) const {
  return Str2RdmAs(fld, text, fldNo, dict->GetFldEntry(fldNo));
}

bool DbDescription::Str2RdmAs(void* fld, const std::string& text, int fldNo, const FIELD_ENTRY_S& entry) const {
  // Called only when an error is about to be thrown, so a good value costs no lookup of names.
  auto names = [&] {
    std::string table;
    const std::string field = dict->GetFldName(fldNo, &table);
    return StrVector() << table << field;
  };
  switch (entry.type) {
    case 'f':
      Write(fld, static_cast<float>(qorutils::ToDouble(text, &qorutils::DefaultLocale(), true)));
      return true;
    case 'F':
      Write(fld, qorutils::ToDouble(text, &qorutils::DefaultLocale(), true));
      return true;
    case 'c':
      if (entry.length == 1) {
        char c;
        try {
          c = Hex2Char(text);
        } catch (const DbDescError& e) {
          // Hex2Char does not know the field, so its error 2004 is thrown again with the table and
          // field names; other codes pass through unchanged.
          if (e.GetCode() != 2004) throw;
          throw DbDescError(2004, QOR_POS("DbDescription::Str2Rdm"), names());
        }
        *static_cast<char*>(fld) = c;
      } else {
        // One byte is needed for the terminator: a field of length 5 takes at most four
        // characters. Longer text is refused, never cut.
        if (static_cast<long>(text.size()) > static_cast<long>(entry.length) - 1)
          throw DbDescError(2006, QOR_POS("DbDescription::Str2Rdm"), names());
        // Copies the terminator too. The bytes after it keep what they held before.
        std::memcpy(fld, text.c_str(), text.size() + 1);
      }
      return true;
    case 's':
      // Keeps the low 16 bits, whatever the sign: "65535" is stored as FF FF and "70000" as 4464.
      Write(fld, static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(TextToInt(text)))));
      return true;
    case 'i':
    case 'l':
    case 'd':
      // One write serves signed and unsigned fields, because the wrap-around keeps the bits:
      // "4294967295" is stored as -1, and an unsigned field reads it back as 4294967295.
      Write(fld, TextToInt(text));
      return true;
    default:
      return false;
  }
}

// Empty text gives 0 and a single character stands for itself, so "4" is the character and not the
// number. Two hex digits, with or without 0x in front, give their value: "41" and "0x41" are both
// 'A'. Any other length or digit throws 2004.
char DbDescription::Hex2Char(std::string text) {
  if (text.empty()) return 0;
  if (text.size() == 1) return text[0];
  const auto bad = [] { return DbDescError(2004, QOR_POS("DbDescription::Hex2Char"), StrVector()); };
  text = qorutils::ToUpper(text);
  if (text.size() == 4) {
    if (text.compare(0, 2, "0X") != 0) throw bad();
    text = text.substr(2);
  }
  if (text.size() != 2) throw bad();
  int value = 0;
  for (const char c : text) {
    int digit;
    if (c >= '0' && c <= '9') digit = c - '0';
    else if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
    else throw bad();
    value = value * 16 + digit;
  }
  return static_cast<char>(value);
}

// ---- keys, navigation and finding

void DbDescription::SetIndex(std::string table, std::string key) { DeclareKey(table, key); }

// The server is told first, and the key is remembered only when it accepts, so a refused key
// leaves GetIndex reporting the former one.
void DbDescription::DeclareKey(const std::string& table, const std::string& key) {
  const int recType = NeedRecType(table, "DbDescription::SetIndex");
  const int keyNo = KeyNo(table, key);
  const auto defineKey = QOR_FNC(pfDefineKey, QOR_POS("DbDescription::SetIndex"));
  const int status = defineKey(Handle(), GetDbNo(), recType, keyNo);
  if (status != 0) throw DbDescError(status, QOR_POS("DbDescription::SetIndex"), StrVector());
  ChangeRecInfo(table).key = keyNo;
}

int DbDescription::KeyNo(const std::string& table, const std::string& key) const {
  // An empty key name is sent as number 1, and GetIndex turns 1 back into an empty string.
  if (key.empty()) return 1;
  const int keyNo = dict->GetFldNo(table, key);
  CheckKeyNo(table, key, keyNo);
  return keyNo;
}

void DbDescription::CheckKeyNo(const std::string& table, const std::string& key, int keyNo) const {
  if (keyNo == -1) throw DbDescError(2003, QOR_POS("DbDescription::SetIndex"), StrVector() << table << key);
  // A field that exists but has keyKind 'n' is refused with its own code, 2009, so it can be told
  // from a missing field, 2003.
  if (dict->GetFldEntry(keyNo).keyKind == 'n')
    throw DbDescError(2009, QOR_POS("DbDescription::SetIndex"), StrVector() << table << key);
}

std::string DbDescription::GetIndex(std::string table) const {
  const _RecInfoType* info = FindRecInfo(table);
  if (!info) throw DbDescError(2002, QOR_POS("DbDescription::GetIndex"), StrVector(table));
  return info->key == 1 ? std::string() : GetFldName(info->key);
}

// Moves the position on the server and fetches the record found there, which becomes a list of one
// and is copied to the record buffer. Returns false when there is no such record. For first and
// last this also empties buffer and list; for the other directions they keep what they held.
bool DbDescription::Go(std::string table, char direction) {
  const int recType = NeedRecType(table, "DbDescription::Go");
  const int pos = recType - 10000;
  // While a table is marked for SelectOr, GetList answers with the other list. The mark is taken
  // off first so that the record goes to the ordinary one.
  MarkOr(recType, false);
  const int recLen = RecLen(recType);
  const QorErrPos where = QOR_POS("DbDescription::Go");
  decltype(Fnc.pfFirstRec) move = nullptr;
  switch (direction) {
    case rdmFirst: move = QOR_FNC(pfFirstRec, where); break;
    case rdmPrev: move = QOR_FNC(pfPrevRec, where); break;
    case rdmNext: move = QOR_FNC(pfNextRec, where); break;
    case rdmLast: move = QOR_FNC(pfLastRec, where); break;
    case rdmCurrent: move = QOR_FNC(pfReadCurrentRec, where); break;
    default: throw DbDescError(2005, where, StrVector(table));
  }
  void* record = nullptr;
  const int status = move(Handle(), GetDbNo(), recType, recLen, &record);
  // Success without a record is an error of its own; otherwise SetList would copy from a null
  // pointer.
  if (status == 0 && !record) throw DbDescError(10050, where, StrVector(table));
  if (status == 0) {
    // SetList takes a copy, so the server's block can be freed before Step reads the list.
    SetList(pos, record, recLen);
    FreePtr(record, where);
    Step(table, rdmFirst);
    return true;
  }
  FreePtr(record, where);
  if (status != 10002) throw DbDescError(status, where, StrVector());
  if (direction == rdmFirst || direction == rdmLast) {
    ClearRecBuffer(table);
    ClearList(pos);
  }
  return false;
}

bool DbDescription::FindWith(int which, const std::string& table, bool fetch) {
  // The table is looked up in any case; an error names it upper-cased.
  int recType = dict->GetRecType(table);
  if (recType == -1) recType = NeedRecType(qorutils::ToUpper(table), kFindMethods[which]);
  // A table can stand in the dictionary while this description has no buffer for it, for example
  // when only SetDictionary was called. That is reported as 10016, apart from an unknown table.
  const int pos = recType - 10000;
  if (pos >= static_cast<int>(recBuffers.size()))
    throw DbDescError(10016, QorErrPos("DbDesc", kFindMethods[which], __LINE__), StrVector(qorutils::ToUpper(table)));
  const auto where = [which] { return QorErrPos("DbDesc", kFindMethods[which], __LINE__); };
  const auto find = which == 0   ? QOR_FNC(pfFindRec, where())
                    : which == 1 ? QOR_FNC(pfFindRecNext, where())
                                 : QOR_FNC(pfFindRecPrev, where());
  return Found(which, table, recType, fetch, [&](int recLen, void** record, _RecInfoType*&) {
    return find(Handle(), GetDbNo(), recType, recLen, record);
  });
}

// The common end of all finds: calls the server and stores the outcome. With fetch the record
// becomes the whole list and the current record. Without it the record is added to the list and
// the buffer keeps the key values. call may fill in info, which saves looking the table up again.
template <class Call>
bool DbDescription::Found(int which, const std::string& table, int recType, bool fetch, Call call) {
  const int pos = recType - 10000;
  const int recLen = RecLen(recType);
  // The server reads the key from the block and writes the record found into it, only when it
  // finds one. A fetch hands it the table's buffer itself; a find adding to the list a copy.
  std::unique_ptr<unsigned char[]> copy;
  if (!fetch) {
    copy.reset(new unsigned char[recLen]);
    std::memcpy(copy.get(), recBuffers[pos], recLen);
  }
  void* record = fetch ? recBuffers[pos] : copy.get();
  _RecInfoType* info = nullptr;
  const int status = call(recLen, &record, info);
  // Taken off after the server call but before the list is touched, so the result goes to the
  // ordinary list.
  MarkOr(recType, false);
  if (status == 0) {
    if (!fetch) {
      AppendList(pos, copy.get(), recLen);
      return true;
    }
    // The found record becomes the list, current (as DetachList, AdoptList): the list's block
    // is reused when it fits, and the list's order is forgotten.
    tRbf& list = GetList(pos);
    if (list.len != recLen || !list.data) {
      // Allocated before the old block is deleted: if memory runs out, the list still owns valid
      // data.
      auto* block = new unsigned char[recLen];
      delete[] list.data;
      list.data = block;
    }
    std::memcpy(list.data, recBuffers[pos], recLen);
    list.len = recLen;
    list.cur = 0;
    if (!info) info = FindRecInfo(table);
    // Changing the information may copy a map shared with other descriptions, so this is done only
    // when there is an order to forget.
    if (info && !info->orderKey.empty()) ChangeRecInfo(table).orderKey.clear();
    return true;
  }
  // The record buffer is cleared only for a fetch and only when the table has the option, whereas
  // the list is emptied after each failed find.
  if (fetch && GetRecInfo(table).options.count(rtoClearOnFindFail)) ClearRecBuffer(table);
  ClearList(pos);
  if (status != 10002)
    throw DbDescError(status, QorErrPos("DbDesc", kFindMethods[which], __LINE__), StrVector(qorutils::ToUpper(table)));
  return false;
}

bool DbDescription::_Find(std::string table, bool fetch) { return FindWith(0, table, fetch); }
bool DbDescription::_FindNext(std::string table, bool fetch) { return FindWith(1, table, fetch); }
bool DbDescription::_FindPrev(std::string table, bool fetch) { return FindWith(2, table, fetch); }

bool DbDescription::FindByKey(const std::string& table, const std::string& key) {
  // A key field's number names its record: the table is looked up apart only without one.
  const int keyNo = key.empty() ? 1 : dict->GetFldNo(table, key);
  // Field 3002 gives record type 10003 by division alone. An empty or unknown key has no usable
  // number, so the table is looked up by name, and an unknown table is then reported before an
  // unknown key.
  const int recType = !key.empty() && keyNo >= 0 ? 10000 + keyNo / 1000 : NeedRecType(table, "DbDescription::SetIndex");
  if (!key.empty()) CheckKeyNo(table, key, keyNo);
  const auto findByKey = Fnc.pfFindRecByKey;
  // Without the server's one call (or without the table's buffer): the key, then the find.
  if (!findByKey || recType - 10000 >= static_cast<int>(recBuffers.size())) {
    DeclareKey(table, key);
    return FindWith(0, table, true);
  }
  return Found(0, table, recType, true, [&](int recLen, void** record, _RecInfoType*& info) {
    int defined = 0;
    const int status = findByKey(Handle(), GetDbNo(), recType, keyNo, recLen, record, &defined);
    // The one server call first declares the key and then searches. If the key was not accepted,
    // the error reads as one from SetIndex, and it leaves Found before buffer or list are changed.
    if (!defined) throw DbDescError(status, QOR_POS("DbDescription::SetIndex"), StrVector());
    info = FindRecInfo(table);
    // The entry is made changeable only when the key differs, since that may copy a shared map.
    // info then points into the copy and stays valid for Found.
    if (!info || info->key != keyNo) info = &ChangeRecInfo(table);
    info->key = keyNo;
    return status;
  });
}
// The Add_ forms put the record they find at the end of the list and leave the record buffer
// alone. The forms without Add_ replace the list with it.
bool DbDescription::Add_FindByKey(std::string table, std::string key) {
  SetIndex(table, key);
  return _Find(table, false);
}
bool DbDescription::Find(std::string table) { return _Find(table, true); }
bool DbDescription::Add_Find(std::string table) { return _Find(table, false); }
bool DbDescription::FindNextByKey(std::string table, std::string key) {
  SetIndex(table, key);
  return _FindNext(table, true);
}
bool DbDescription::Add_FindNextByKey(std::string table, std::string key) {
  SetIndex(table, key);
  return _FindNext(table, false);
}
bool DbDescription::FindNext(std::string table) { return _FindNext(table, true); }
bool DbDescription::Add_FindNext(std::string table) { return _FindNext(table, false); }
bool DbDescription::FindPrevByKey(std::string table, std::string key) {
  SetIndex(table, key);
  return _FindPrev(table, true);
}
bool DbDescription::Add_FindPrevByKey(std::string table, std::string key) {
  SetIndex(table, key);
  return _FindPrev(table, false);
}
bool DbDescription::FindPrev(std::string table) { return _FindPrev(table, true); }
bool DbDescription::Add_FindPrev(std::string table) { return _FindPrev(table, false); }

// Null is allowed, so callers can pass whatever the server left in the pointer.
void DbDescription::FreePtr(void* block, const QorErrPos& where) {
  if (block) QOR_FNC(pfFreePtr, where)(block);
}

// ---- selection lists and stepping

DbDescription::tRbf& DbDescription::GetList(int pos) {
  // From SelectOr_Begin until the mark is removed, every list operation on the table works on the
  // second list. A reference taken before the mark changes still names the former list.
  if (IsOrBegun(pos) && pos < static_cast<int>(orLists.size())) return orLists[pos];
  return selLists[pos];
}

// Besides freeing the data this puts the cursor before the first record and forgets the sort key,
// which would otherwise describe records that are gone.
void DbDescription::ClearList(int pos) {
  tRbf& list = GetList(pos);
  delete[] list.data;
  list.data = nullptr;
  const std::string name = GetRecName(10000 + pos);
  const _RecInfoType* info = FindRecInfo(name);
  if (info && !info->orderKey.empty()) ChangeRecInfo(name).orderKey.clear();
  list.cur = -1;
  list.len = 0;
}

// Empties the list but hands its block to the caller for reuse if it has exactly the wanted size;
// null means that a new one must be allocated. The caller owns the block until AdoptList takes it
// back.
unsigned char* DbDescription::DetachList(int pos, int bytes) {
  tRbf& list = GetList(pos);
  unsigned char* block = list.len == bytes ? list.data : nullptr;
  // Has to be cleared before ClearList, which would delete the block just handed out.
  if (block) list.data = nullptr;
  ClearList(pos);
  return block;
}

// Takes ownership of block, which must come from new[], and makes its first record current.
void DbDescription::AdoptList(int pos, unsigned char* block, int bytes) {
  tRbf& list = GetList(pos);
  delete[] list.data;
  list.data = block;
  list.len = bytes;
  list.cur = 0;
}

// Stores a copy, so the caller keeps ownership of block. It must not point into this same list,
// whose data is freed before the copy is made.
void DbDescription::SetList(int pos, const void* block, int bytes) {
  ClearList(pos);
  tRbf& list = GetList(pos);
  if (bytes > 0) {
    list.data = new unsigned char[bytes];
    std::memcpy(list.data, block, bytes);
  }
  list.len = bytes > 0 ? bytes : 0;
  // An empty list also gets cursor 0, so code that reads the current record has to compare the
  // cursor with the count first.
  list.cur = 0;
}

// Grows the list by a new block holding the old records and then the added ones. The cursor does
// not move: after ClearList it is still -1, so a following Fetch starts with the first record.
void DbDescription::AppendList(int pos, const void* block, int bytes) {
  if (bytes <= 0) return;
  tRbf& list = GetList(pos);
  auto* grown = new unsigned char[list.len + bytes];
  if (list.len > 0) std::memcpy(grown, list.data, list.len);
  std::memcpy(grown + list.len, block, bytes);
  delete[] list.data;
  list.data = grown;
  list.len += bytes;
}

bool DbDescription::MarkOr(int recType, bool begin) {
  const int pos = recType - 10000;
  // Without loaded lists there is nothing to mark, and a type outside them is refused.
  if (pos < 0 || pos >= static_cast<int>(selLists.size())) return false;
  if (begin)
    orBegun.insert(pos);
  else if (!orBegun.empty())
    orBegun.erase(pos);
  return true;
}

bool DbDescription::IsOrBegun(int pos) const { return !orBegun.empty() && orBegun.count(pos) != 0; }

// Moves the cursor inside the list without asking the server and copies the record there to the
// buffer. Previous and next at an end keep the cursor, but clear the buffer and return false.
// rdmBeforeFirst sets the cursor to -1 with a cleared buffer and counts as success unless the list
// is empty.
bool DbDescription::Step(std::string table, char direction) {
  const int recType = NeedRecType(table, "DbDescription::Step");
  tRbf& list = GetList(recType - 10000);
  // The record that becomes current; the buffer is zeroed when none does.
  const unsigned char* current = nullptr;
  bool moved = false;
  if (list.len > 0 && list.recLen > 0) {
    // The list is one run of equal records, so 144 bytes with a record length of 48 are three, and
    // the last has position 2.
    const int count = list.len / list.recLen;
    moved = true;
    switch (direction) {
      case rdmFirst: list.cur = 0; break;
      case rdmPrev:
        if (list.cur < 1) moved = false;
        else --list.cur;
        break;
      case rdmNext:
        if (list.cur >= count - 1) moved = false;
        else ++list.cur;
        break;
      case rdmLast: list.cur = count - 1; break;
      case rdmBeforeFirst: list.cur = -1; break;
      default:
        ClearRecBuffer(table);
        throw DbDescError(2005, QOR_POS("DbDescription::Step"), StrVector(table));
    }
    if (moved && direction != rdmBeforeFirst && list.cur >= 0 && list.cur < count) current = RecordAt(list, list.cur);
  }
  if (current) return SetRecBuffer(current, table);
  ClearRecBuffer(table);
  return moved && direction == rdmBeforeFirst;
}

int DbDescription::GetCursorPos(std::string table) {
  return GetList(NeedRecType(table, "DbDescription::GetCursorPos") - 10000).cur;
}

// Position -1 stands before the first record and clears the buffer. A position at or past the
// count is refused and leaves both cursor and buffer as they were.
bool DbDescription::SetCursorPos(std::string table, int position) {
  if (position < -1) return false;
  const int recType = NeedRecType(table, "DbDescription::SetCursorPos");
  tRbf& list = GetList(recType - 10000);
  const int count = list.recLen > 0 ? list.len / list.recLen : 0;
  if (position >= count) return false;
  list.cur = position;
  if (position == -1)
    ClearRecBuffer(table);
  else
    SetRecBuffer(list.data + static_cast<size_t>(position) * list.recLen, table);
  return true;
}

// ---- writing records

int DbDescription::SendRecord(decltype(&QdbNewRec) call, const std::string& table, int recType, bool copyBack,
                              const QorErrPos& where) {
  // The server works on a copy, so the table's buffer changes only when the call succeeds and the
  // caller wants the record back. The unique_ptr below frees the copy on every way out.
  unsigned char* raw = nullptr;
  if (!CopyRecBuffer(&raw, table)) throw DbDescError(10016, where, StrVector(table));
  const std::unique_ptr<unsigned char[]> copy(raw);
  void* record = copy.get();
  const int status = call(Handle(), GetDbNo(), recType, RecLen(recType), &record);
  if (status == 0 && copyBack) SetRecBuffer(copy.get(), table);
  return status;
}

void DbDescription::Append(std::string table) {
  const QorErrPos where = QOR_POS("DbDescription::Append");
  const int recType = NeedRecType(table, "DbDescription::Append");
  // Cached large objects go first, because writing them puts their ids into the record buffer that
  // is sent next.
  FlushLobCache(table);
  const int status = SendRecord(QOR_FNC(pfNewRec, where), table, recType, true, where);
  if (status != 0) throw DbDescError(status, where, StrVector(table));
}

// Update and Delete differ only in the entry point and in whether the record comes back. The index
// decides which record the server touches, so with rtoPrimaryKeyWrite the primary key is declared
// for the one call.
bool DbDescription::Rewrite(bool update, std::string table, bool mustExist) {
  const char* method = update ? "DbDescription::Update" : "DbDescription::Delete";
  const QorErrPos where("DbDesc", method, __LINE__);
  table = qorutils::ToUpper(std::move(table));
  const bool viaPrimary = GetRecInfo(table).options.count(rtoPrimaryKeyWrite) != 0;
  const std::string kept = GetIndex(table);
  if (viaPrimary && !SetPrimaryIndex(table)) throw DbDescError(10028, where, StrVector(table));
  const int recType = NeedRecType(table, method);
  FlushLobCache(table);
  const auto call = update ? QOR_FNC(pfModRec, where) : QOR_FNC(pfDelRec, where);
  const int status = SendRecord(call, table, recType, update, where);
  // Put back before the status is looked at, so the caller's index also returns when the server
  // reports an error.
  if (viaPrimary) SetIndex(table, kept);
  if (status == 0) return true;
  // A missing record is an ordinary false only when the caller allows it; with mustExist it throws
  // like any other status.
  if (status == 10002 && !mustExist) return false;
  throw DbDescError(status, where, StrVector(table));
}

bool DbDescription::Update(std::string table, bool mustExist) { return Rewrite(true, table, mustExist); }
bool DbDescription::Delete(std::string table, bool mustExist) { return Rewrite(false, table, mustExist); }

void DbDescription::TruncateTable(std::string table) {
  const QorErrPos where = QOR_POS("DbDescription::TruncateTable");
  // An empty table name skips the lookup and sends -1 in place of a record type.
  int recType = -1;
  if (!table.empty()) recType = NeedRecType(qorutils::ToUpper(table), "DbDescription::TruncateTable");
  const int status = QOR_FNC(pfTruncateFile, where)(Handle(), GetDbNo(), recType);
  if (status != 0) throw DbDescError(status, where, StrVector());
}

int DbDescription::GetRecOrder(std::string table) {
  const QorErrPos where = QOR_POS("DbDescription::GetRecOrder");
  const int recType = NeedRecType(qorutils::ToUpper(table), "DbDescription::GetRecOrder");
  int order = 0;
  const int status = QOR_FNC(pfGetRecOrder, where)(Handle(), GetDbNo(), recType, &order);
  if (status != 0) throw DbDescError(status, where, StrVector(table));
  return order;
}

bool DbDescription::LockRecord(std::string table, int recNo) {
  const QorErrPos where = QOR_POS("DbDescription::LockRecord");
  const int recType = NeedRecType(qorutils::ToUpper(table), "DbDescription::LockRecord");
  const int status = QOR_FNC(pfLockRecord, where)(Handle(), GetDbNo(), recType, recNo);
  // A lock refused with 10005 comes back as false, so the caller can try again; every other
  // failure throws.
  if (status == 10005) return false;
  if (status != 0) throw DbDescError(status, where, StrVector(table));
  return true;
}

std::vector<DbDescription::LinkedRow> DbDescription::SelectLinked(std::string table, std::string key,
                                                                   std::string joinField, DbDescription& linkDb,
                                                                   std::string linkTable, std::string linkKey,
                                                                   std::string outField) {
  // Lets the server follow a link between two tables in a single call and returns the rows
  // directly, without touching a list or cursor. The key value is taken from this table's record
  // buffer. linkDb supplies the numbers for its own side, while the call runs on this
  // description's handle.
  const QorErrPos where = QOR_POS("DbDescription::SelectLinked");
  const auto findLinked = QOR_FNC(pfFindLinked, where);
  QOR_FNC(pfFreePtr, where);
  table = qorutils::ToUpper(table);
  linkTable = qorutils::ToUpper(linkTable);
  const int recType = NeedRecType(table, "DbDescription::SelectLinked");
  const int linkType = linkDb.NeedRecType(linkTable, "DbDescription::SelectLinked");
  const int keyNo = GetFldNo(table, key), joinNo = GetFldNo(table, joinField);
  const int linkKeyNo = linkDb.GetFldNo(linkTable, linkKey), outNo = linkDb.GetFldNo(linkTable, outField);
  if (keyNo == -1 || joinNo == -1) throw DbDescError(2003, where, StrVector() << table << key << joinField);
  if (linkKeyNo == -1 || outNo == -1) throw DbDescError(2003, where, StrVector() << linkTable << linkKey << outField);
  unsigned char* raw = nullptr;
  if (!CopyRecBuffer(&raw, table)) throw DbDescError(10016, where, StrVector(table));
  const std::unique_ptr<unsigned char[]> keyRec(raw);
  FncBlock block;
  int length = 0;
  int status = findLinked(Handle(), GetDbNo(), recType, keyNo, keyRec.get(), joinNo, linkDb.GetDbNo(), linkType,
                          linkKeyNo, outNo, &block.p, &length);
  // Finding nothing is an empty result here, not an error.
  if (status == 10002) return {};
  // A result that is no whole number of entries is refused like a failed call.
  if (status == 0 && (length < 0 || length % sizeof(LinkedRow) != 0 || (length > 0 && !block.p))) status = 10036;
  if (status != 0) throw DbDescError(status, where, StrVector() << table << linkTable);
  // The rows are copied out while block still holds the server's memory, which is freed on return.
  std::vector<LinkedRow> rows(static_cast<size_t>(length) / sizeof(LinkedRow));
  if (!rows.empty()) std::memcpy(rows.data(), block.p, rows.size() * sizeof(LinkedRow));
  return rows;
}

bool DbDescription::LockHeld(std::string table, int recNo) {
  const QorErrPos where = QOR_POS("DbDescription::LockHeld");
  const int recType = NeedRecType(qorutils::ToUpper(table), "DbDescription::LockHeld");
  // Where the client library lacks this entry point the question cannot be asked, and the lock
  // counts as held. An unknown table still throws, because it is looked up first.
  if (!Fnc.pfLockHeld) return true;
  int held = 1;
  const int status = Fnc.pfLockHeld(Handle(), GetDbNo(), recType, recNo, &held);
  if (status != 0) throw DbDescError(status, where, StrVector(table));
  return held != 0;
}

// ---- large objects

bool DbDescription::WriteLob(int& id, const void* data, int length, bool dropFirst) {
  const QorErrPos where = QOR_POS("DbDescription::WriteLob");
  // Fetched before the old object is dropped, so that a missing entry point does not cost the
  // caller the existing data.
  const auto newBlob = QOR_FNC(pfNewBlob, where);
  // The result is ignored: an old object that is already gone must not stop the new one from being
  // written.
  if (dropFirst) DropLob(id);
  const int status = newBlob(Handle(), &id, length, data);
  if (status != 0) throw DbDescError(status, where, StrVector());
  return true;
}

bool DbDescription::DropLob(int& id) {
  // An id of -1 means that there is no object, so dropping it twice does no harm. When the server
  // does not find the object, the result is false and id keeps its value.
  if (id == -1) return true;
  const QorErrPos where = QOR_POS("DbDescription::DropLob");
  const int status = QOR_FNC(pfDelBlob, where)(Handle(), id);
  if (status == 0) {
    id = -1;
    return true;
  }
  if (status == 10002) return false;
  throw DbDescError(status, where, StrVector());
}

bool DbDescription::WriteLobField(std::string table, std::string field, const void* data, int length, bool replace) {
  table = qorutils::ToUpper(std::move(table));
  // With rtoCacheLobs nothing is sent yet. The data waits under code 4, replace, or 2, write,
  // until FlushLobCache runs before the next write of the record.
  if (GetRecInfo(table).options.count(rtoCacheLobs)) return CacheLob(table, field, data, length, replace ? 4 : 2);
  // The field holds the object's id, not its content.
  RdmFld idField(this, table, field);
  int id = static_cast<int>(static_cast<long>(idField));
  const bool done = WriteLob(id, data, length, replace);
  // Puts the new id into the record buffer only; the record itself still has to be written by
  // Append or Update.
  idField = static_cast<long>(id);
  return done;
}

bool DbDescription::DropLobField(std::string table, std::string field) {
  table = qorutils::ToUpper(std::move(table));
  if (GetRecInfo(table).options.count(rtoCacheLobs)) return CacheLob(table, field, nullptr, 0, 1);
  RdmFld idField(this, table, field);
  int id = static_cast<int>(static_cast<long>(idField));
  const bool done = DropLob(id);
  idField = static_cast<long>(id);
  return done;
}

bool DbDescription::CacheLob(std::string table, std::string field, const void* data, int length, char operation) {
  auto it = blobCache.begin();
  while (it != blobCache.end() && !(it->table == table && it->field == field)) ++it;
  // There is one entry per table and field, so a later operation takes the place of a waiting one
  // and is not queued behind it.
  if (it == blobCache.end()) {
    _DbBlobCacheData entry;
    entry.table = table;
    entry.field = field;
    it = blobCache.insert(blobCache.end(), entry);
  }
  // A write after a waiting drop becomes a replace: 1 followed by 2 is kept as 4. Otherwise the
  // drop would be lost and the old object would stay on the server.
  if (operation == 2 && it->pending == 1) operation = 4;
  it->pending = operation;
  if (data && length > 0) it->buffer.Assign(data, static_cast<uint32_t>(length));
  return true;
}

void DbDescription::FlushLobCache(std::string table) {
  if (blobCache.empty()) return;
  table = qorutils::ToUpper(std::move(table));
  const RdmTableOptions kept = GetRecInfo(table).options;
  // The option has to be off while flushing, or WriteLobField and DropLobField would only put the
  // work back into the cache.
  ChangeRecInfo(table).options.erase(rtoCacheLobs);
  try {
    // After an erase the next entry has moved to position i, so i advances only past entries of
    // other tables.
    for (size_t i = 0; i < blobCache.size();) {
      if (blobCache[i].table != table) {
        ++i;
        continue;
      }
      const _DbBlobCacheData entry = blobCache[i];
      const int length = static_cast<int>(entry.buffer.Size());
      if (entry.pending == 2 || entry.pending == 4)
        WriteLobField(table, entry.field, entry.buffer.Data(), length, entry.pending == 4);
      else if (entry.pending == 1)
        DropLobField(table, entry.field);
      // Erased only after the server call succeeded, so an entry whose write throws stays in the
      // cache for the next flush.
      blobCache.erase(blobCache.begin() + static_cast<long>(i));
    }
  } catch (...) {
    // The table must get its caching option back before the exception leaves, or later writes
    // would go straight to the server.
    ChangeRecInfo(table).options = kept;
    throw;
  }
  ChangeRecInfo(table).options = kept;
}

// ---- selections

bool DbDescription::SelectWith(int kind, std::string table, std::string key, char start, bool fetch) {
  // Resolves the key, calls the server and stores the records it returns. The key values come from
  // the record buffer for equal, greater and less, but from the list for skOr and skBetween, so
  // those two need records collected beforehand.
  const char* method = kSelectMethods[kind];
  const QorErrPos where("DbDesc", method, __LINE__);
  // These calls only ask for the entry points, so that a missing one is reported before the table
  // is looked up or a list changed.
  if (kind == skEqual || kind == skOr) {
    kind == skEqual ? (void)QOR_FNC(pfFindList, where) : (void)QOR_FNC(pfFindListOr, where);
    QOR_FNC(pfFreePtr, where);
    QOR_FNC(pfGetAllRec, where);
  } else if (kind == skBetween) {
    QOR_FNC(pfFindBetween, where);
    QOR_FNC(pfFreePtr, where);
  }
  const int recType = NeedRecType(table, method);
  const int pos = recType - 10000;
  // These three make no sense without a key field. The other two accept an empty key and then read
  // the whole table with pfGetAllRec.
  const bool keyRequired = kind == skGreater || kind == skLess || kind == skBetween;
  int keyNo = 1;
  if (!key.empty() || keyRequired) {
    keyNo = key.empty() ? -1 : GetFldNo(table, key);
    if (keyNo == -1) throw DbDescError(2003, where, StrVector() << table << key);
  }
  const int recLen = RecLen(recType);
  int length = recLen;
  FncBlock block;
  int status;
  if ((kind == skEqual || kind == skOr) && key.empty()) {
    status = Fnc.pfGetAllRec(Handle(), GetDbNo(), recType, &length, &block.p);
  } else if (kind == skOr) {
    tRbf& list = GetList(pos);
    // length goes in as the size of the collected key records and comes back as the size of the
    // result: three keys of 48 bytes go in as 144.
    length = list.len;
    void* records = list.data;
    status = Fnc.pfFindListOr(Handle(), &length, &records, &block.p, GetDbNo(), recType, keyNo);
  } else if (kind == skBetween) {
    const tRbf& list = GetList(pos);
    // The first two records of the list are the bounds, so both must be there: with records of 48
    // bytes, anything under 96 is refused.
    if (list.len < 2 * list.recLen || list.recLen <= 0)
      throw DbDescError(2039, where, StrVector() << table << key);
    status = Fnc.pfFindBetween(Handle(), GetDbNo(), recType, RecordAt(list, 0), RecordAt(list, 1), &block.p, keyNo,
                               &length);
  } else {
    const auto find = kind == skEqual     ? Fnc.pfFindList
                      : kind == skGreater ? QOR_FNC(pfFindGreater, where)
                                          : QOR_FNC(pfFindLess, where);
    if (kind != skEqual) ClearList(pos);
    unsigned char* raw = nullptr;
    if (!CopyRecBuffer(&raw, table)) throw DbDescError(10016, where, StrVector(table));
    const std::unique_ptr<unsigned char[]> copy(raw);
    void* keyRec = copy.get();
    status = find(Handle(), &length, &keyRec, &block.p, GetDbNo(), recType, keyNo);
  }
  // The mark could not be removed earlier, since GetList needed it to find the collected keys.
  // From here on the ordinary list is meant.
  MarkOr(recType, false);
  if (status == 10002) {
    // Only a fetching selection clears what was there; an adding one keeps the records collected
    // so far.
    if (fetch) {
      ClearList(pos);
      ClearRecBuffer(table);
    }
    return false;
  }
  // A result that is no whole number of records is refused like a failed call.
  if (status == 0 && (length < 0 || length % recLen != 0 || (length > 0 && !block.p))) status = 10036;
  if (status != 0) {
    ClearList(pos);
    ClearRecBuffer(table);
    throw DbDescError(status, where, StrVector() << table << key);
  }
  QOR_FNC(pfFreePtr, where);
  // Copies the records, after which block frees the server's memory on return.
  StoreSelection(pos, table, block.p, length, start, fetch);
  return true;
}

void DbDescription::StoreSelection(int pos, const std::string& table, const void* block, int bytes, char start,
                                   bool fetch) {
  // With fetch the records become the list and start chooses the current one. Without it they are
  // added at the end, start is not used, and the cursor stays.
  if (fetch) {
    SetList(pos, block, bytes);
    Step(table, start);
  } else {
    AppendList(pos, block, bytes);
  }
}

bool DbDescription::_Select(std::string table, std::string key, char start, bool fetch) {
  return SelectWith(skEqual, table, key, start, fetch);
}
bool DbDescription::_SelectOr(std::string table, std::string key, char start, bool fetch) {
  return SelectWith(skOr, table, key, start, fetch);
}
bool DbDescription::_SelectGe(std::string table, std::string key, char start, bool fetch) {
  return SelectWith(skGreater, table, key, start, fetch);
}
bool DbDescription::_SelectLe(std::string table, std::string key, char start, bool fetch) {
  return SelectWith(skLess, table, key, start, fetch);
}
bool DbDescription::_SelectBetween(std::string table, std::string key, char start, bool fetch) {
  return SelectWith(skBetween, table, key, start, fetch);
}

bool DbDescription::_SelectNe(std::string table, std::string field, char start, bool fetch) {
  const QorErrPos where = QOR_POS("DbDescription::_SelectNe");
  // bound reads the table's record buffer, so its value changes with every record loaded there.
  // The filter below works through this.
  RdmFld bound(this, table, field);
  const int recType = NeedRecType(table, "DbDescription::_SelectNe");
  const int pos = recType - 10000;
  const int recLen = RecLen(recType);
  int length = recLen;
  const auto getAll = QOR_FNC(pfGetAllRec, where);
  FncBlock block;
  int status = getAll(Handle(), GetDbNo(), recType, &length, &block.p);
  MarkOr(recType, false);
  if (status == 10002) {
    if (fetch) {
      ClearList(pos);
      ClearRecBuffer(table);
    }
    return false;
  }
  if (status == 0 && (length < 0 || length % recLen != 0 || (length > 0 && !block.p))) status = 10036;
  if (status != 0) {
    ClearList(pos);
    ClearRecBuffer(table);
    throw DbDescError(status, where, StrVector() << table << field);
  }
  QOR_FNC(pfFreePtr, where);
  // Has to be read before the loop, which overwrites the buffer that holds the unwanted value.
  const std::string value = static_cast<std::string>(bound);
  const std::unique_ptr<unsigned char[]> kept(new unsigned char[length > 0 ? length : 1]);
  int keptBytes = 0;
  for (int at = 0; at < length; at += recLen) {
    const unsigned char* record = static_cast<const unsigned char*>(block.p) + at;
    SetRecBuffer(record, table);
    // Reads the whole table and filters here: with A, B, A in the table and A in the buffer, only
    // B is kept. The result is true even when nothing is left; false means that the server
    // returned no records.
    if (!(bound == value)) {
      std::memcpy(kept.get() + keptBytes, record, recLen);
      keptBytes += recLen;
    }
  }
  StoreSelection(pos, table, kept.get(), keptBytes, start, fetch);
  return true;
}

bool DbDescription::Select(std::string table, std::string key, char start) { return _Select(table, key, start, true); }
bool DbDescription::SelectOr(std::string table, std::string key, char start) {
  return _SelectOr(table, key, start, true);
}
bool DbDescription::SelectGe(std::string table, std::string key, char start) {
  return _SelectGe(table, key, start, true);
}
bool DbDescription::SelectLe(std::string table, std::string key, char start) {
  return _SelectLe(table, key, start, true);
}
bool DbDescription::SelectNe(std::string table, std::string field, char start) {
  return _SelectNe(table, field, start, true);
}
bool DbDescription::SelectBetween(std::string table, std::string key, char start) {
  return _SelectBetween(table, key, start, true);
}
// The adding forms pass rdmBeforeFirst only to fill the parameter, as StoreSelection ignores it
// without fetch.
bool DbDescription::Add_Select(std::string table, std::string key) { return _Select(table, key, rdmBeforeFirst, false); }
bool DbDescription::Add_SelectOr(std::string table, std::string key) {
  return _SelectOr(table, key, rdmBeforeFirst, false);
}
bool DbDescription::Add_SelectGe(std::string table, std::string key) {
  return _SelectGe(table, key, rdmBeforeFirst, false);
}
bool DbDescription::Add_SelectLe(std::string table, std::string key) {
  return _SelectLe(table, key, rdmBeforeFirst, false);
}
bool DbDescription::Add_SelectNe(std::string table, std::string field) {
  return _SelectNe(table, field, rdmBeforeFirst, false);
}
bool DbDescription::Add_SelectBetween(std::string table, std::string key) {
  return _SelectBetween(table, key, rdmBeforeFirst, false);
}

void DbDescription::SelectOr_Begin(std::string table) {
  const int recType = NeedRecType(table, "DbDescription::SelectOr_Begin");
  // Marked before ClearList, so that the list for the or-keys is emptied and the ordinary one
  // keeps its records. The mark lasts until Go, a find or a selection on the table removes it.
  MarkOr(recType, true);
  ClearList(recType - 10000);
}

bool DbDescription::Fetch(std::string table) {
  const int recType = NeedRecType(table, "DbDescription::Fetch");
  ClearRecBuffer(table);
  tRbf& list = GetList(recType - 10000);
  // Moves first and reads afterwards, so a cursor at -1 gives record 0. With three records the
  // fourth call puts the cursor at 3 and returns false with a cleared buffer.
  ++list.cur;
  if (list.cur >= CountOf(list) || list.cur < 0) return false;
  return SetRecBuffer(RecordAt(list, list.cur), table);
}

// Does the work of a loop over Fetch but hands out pointers into the list instead of copying each
// record to the buffer. take must not change the list, since the pointers and the count belong to
// it. The cursor ends past the last record.
void DbDescription::FetchRest(std::string table, const std::function<void(const unsigned char*)>& take) {
  const int recType = NeedRecType(table, "DbDescription::FetchRest");
  ClearRecBuffer(table);
  tRbf& list = GetList(recType - 10000);
  const int count = CountOf(list);
  ++list.cur;
  for (; list.cur >= 0 && list.cur < count; ++list.cur) take(RecordAt(list, list.cur));
}

// Empties the list of selected records; the record buffer is not touched.
bool DbDescription::ClearBuffer(std::string table) {
  const int recType = GetRecType(table);
  if (recType == -1 || recType - 10000 >= static_cast<int>(selLists.size())) return false;
  ClearList(recType - 10000);
  return true;
}

bool DbDescription::HasFindListOr() const { return Fnc.pfFindListOr != nullptr; }

// ---- aggregates, ordering and counting

std::string DbDescription::DoAggregate(std::string table, std::string field, char operation) {
  const QorErrPos where = QOR_POS("DbDescription::DoAggregate");
  const int recType = NeedRecType(table, "DbDescription::DoAggregate");
  // Operation 0 counts, 1 sums, 2 averages, 3 takes the largest and 4 the smallest value of the
  // list. Only the count accepts "*", because the others need a field to read.
  const bool wholeRecord = operation == 0 && field == "*";
  int fldNo = -1;
  if (!wholeRecord) {
    fldNo = GetFldNo(table, field);
    if (fldNo == -1) throw DbDescError(2003, where, StrVector() << table << field);
  }
  const tRbf& list = GetList(recType - 10000);
  const int count = CountOf(list);
  if (operation == 0) return std::to_string(count);
  if (operation < 0 || operation > 4) throw DbDescError(2007, where, StrVector(table));
  RdmFld current(this, table, field, 1);
  RdmFld kept(this, table, field, 1);
  // The value's place within a list record, which like the buffer starts at dataOffset.
  const int at = GetFldEntry(fldNo).offset - GetRecEntry(static_cast<short>(recType)).dataOffset;
  const auto valueAt = [&](int i) { return RdmFldBytes{RecordAt(list, i) + at}; };
  if (operation == 1 || operation == 2) {
    // Also keeps the average from dividing by zero.
    if (count == 0) return "0";
    double sum = 0.0;
    for (int i = 0; i < count; ++i) {
      current = valueAt(i);
      sum += static_cast<double>(current);
    }
    return AggregateText(operation == 1 ? sum : sum / count);
  }
  // An empty list gives zero written in the field's own type.
  if (count == 0) {
    kept = 0;
    return static_cast<std::string>(kept);
  }
  kept = valueAt(0);
  for (int i = 1; i < count; ++i) {
    current = valueAt(i);
    // Replaces the kept value only when the new one is strictly better, so among equal values the
    // first stays.
    if (operation == 3 ? kept < current : kept > current) kept = current;
  }
  return static_cast<std::string>(kept);
}

void DbDescription::OrderBy(std::string table, std::string field, bool descending) {
  const QorErrPos where = QOR_POS("DbDescription::OrderBy");
  // An empty field name sorts again by the key of the last OrderBy.
  if (field.empty()) field = GetRecInfo(table).orderKey;
  field = qorutils::ToUpper(std::move(field));
  const int recType = NeedRecType(table, "DbDescription::OrderBy");
  const int fldNo = GetFldNo(table, field);
  if (fldNo == -1) throw DbDescError(2003, where, StrVector() << table << field);
  tRbf& list = GetList(recType - 10000);
  const int count = CountOf(list);
  if (count > 0) {
    RdmFld value(this, table, field, 1);
    const auto less = [](const RdmFld& a, const RdmFld& b) { return a < b; };
    // Maps each value to its old position and keeps duplicates in list order. Values 5, 3, 5 come
    // out as positions 1, 0, 2. Descending walks the same map backwards and gives 2, 0, 1, so
    // equal values then change their order.
    std::multimap<RdmFld, int, decltype(less)> sorted(less);
    for (int i = 0; i < count; ++i) {
      // Each record passes through the table's buffer, because GetFieldValue reads only from
      // there.
      SetRecBuffer(RecordAt(list, i), table);
      value = GetFieldValue(fldNo);
      sorted.emplace(value, i);
    }
    const std::unique_ptr<unsigned char[]> reordered(new unsigned char[list.len]);
    int to = 0;
    const auto put = [&](int i) {
      std::memcpy(reordered.get() + static_cast<size_t>(to) * list.recLen, RecordAt(list, i), list.recLen);
      ++to;
    };
    if (descending)
      for (auto it = sorted.rbegin(); it != sorted.rend(); ++it) put(it->second);
    else
      for (const auto& entry : sorted) put(entry.second);
    std::memcpy(list.data, reordered.get(), list.len);
  }
  // The cursor keeps its number, not its record, so after sorting another record may be current.
  // The buffer is loaded again because the loop above used it.
  if (list.cur < 0 || list.cur >= count)
    ClearRecBuffer(table);
  else
    SetRecBuffer(RecordAt(list, list.cur), table);
  ChangeRecInfo(table).orderKey = field;
}

std::string DbDescription::Order(std::string table) {
  const _RecInfoType* info = FindRecInfo(table);
  if (!info) throw DbDescError(2002, QOR_POS("DbDescription::Order"), StrVector(table));
  return info->orderKey;
}

// Counts the records in the list, whereas GetRecCount asks the server about the whole table.
int DbDescription::Size(std::string table) {
  return CountOf(GetList(NeedRecType(table, "DbDescription::Size") - 10000));
}

long DbDescription::GetRecCount(std::string table) {
  const QorErrPos where = QOR_POS("DbDescription::GetRecCount");
  const int recType = NeedRecType(table, "DbDescription::GetRecCount");
  int count = 0;
  const int status = QOR_FNC(pfGetCount, where)(Handle(), GetDbNo(), recType, &count);
  if (status == 0) return count;
  if (status == 10002) return 0;
  throw DbDescError(status, where, StrVector());
}

// ---- re-reading, locating and dropping

bool DbDescription::ReRead(std::string table, bool mustExist) {
  const QorErrPos where = QOR_POS("DbDescription::ReRead");
  const int recType = NeedRecType(table, "DbDescription::ReRead");
  FncBlock block;
  // Refreshes only the record buffer. The entry in the list keeps the old data until UpdateBuffer
  // copies the buffer there.
  const int status = QOR_FNC(pfReadCurrentRec, where)(Handle(), GetDbNo(), recType, RecLen(recType), &block.p);
  if (status == 0 && !block.p) throw DbDescError(10050, where, StrVector(table));
  if (status == 0) {
    SetRecBuffer(block.p, table);
    QOR_FNC(pfFreePtr, where);
    return true;
  }
  if (status == 10002 && !mustExist) return false;
  throw DbDescError(status, where, StrVector(table));
}

int DbDescription::LocatePos(std::string table, std::string field, std::string value, int start) {
  FieldValues values{{field, value}};
  return LocatePos(table, values, start);
}

// Returns the position of the first record from start on in which every given field has the wanted
// value, or -1. The cursor does not move. With no values given, the record at start matches.
int DbDescription::LocatePos(std::string table, FieldValues& values, int start) {
  if (start < 0) return -1;
  const int recType = NeedRecType(table, "DbDescription::LocatePos");
  ClearRecBuffer(table);
  const tRbf& list = GetList(recType - 10000);
  const int count = CountOf(list);
  if (count == 0 || start >= count) return -1;
  QoVector<std::pair<RdmFld, RdmFld>> pairs;
  // The first of each pair holds the wanted value itself, the second reads the record buffer, so
  // loading the next record is enough to compare it.
  for (const auto& [field, value] : values) {
    RdmFld wanted(this, table, field, 1);
    wanted = value;
    pairs.emplace_back(wanted, RdmFld(this, table, field));
  }
  int found = -1;
  for (int i = start; i < count && found == -1; ++i) {
    SetRecBuffer(RecordAt(list, i), table);
    bool match = true;
    for (auto it = pairs.begin(); match && it != pairs.end(); ++it) match = it->first == it->second;
    if (match) found = i;
  }
  // The search used the buffer, so the current record is put back.
  if (list.cur >= 0 && list.cur < count) SetRecBuffer(RecordAt(list, list.cur), table);
  return found;
}

bool DbDescription::Locate(std::string table, std::string field, std::string value, int start) {
  const int pos = LocatePos(table, field, value, start);
  return pos != -1 && SetCursorPos(table, pos);
}

bool DbDescription::Locate(std::string table, FieldValues& values, int start) {
  const int pos = LocatePos(table, values, start);
  return pos != -1 && SetCursorPos(table, pos);
}

// Removes one record from the list in memory; the server is not told. Returns false when the
// position does not exist.
bool DbDescription::Drop(std::string table, int position) {
  if (position < 0) return false;
  const int recType = NeedRecType(table, "DbDescription::Drop");
  tRbf& list = GetList(recType - 10000);
  int count = CountOf(list);
  if (count == 0 || position >= count) return false;
  unsigned char* rest = nullptr;
  if (count > 1) {
    rest = new unsigned char[list.len - list.recLen];
    // Copies what lies before and after the record: dropping position 1 of four 10-byte records
    // takes 10 bytes and then 20. When the only record goes, nothing is allocated and the list's
    // data becomes null.
    const size_t before = static_cast<size_t>(position) * list.recLen;
    std::memcpy(rest, list.data, before);
    std::memcpy(rest + before, list.data + before + list.recLen, list.len - before - list.recLen);
  }
  delete[] list.data;
  list.data = rest;
  list.len -= list.recLen;
  count = CountOf(list);
  // When the current record is dropped and others follow it, the next one has moved into its
  // place, so the cursor keeps its number and the buffer is loaded from there.
  if (count == 0)
    ClearRecBuffer(table);
  else if (list.cur == count)
    SetRecBuffer(RecordAt(list, count - 1), table);
  else if (list.cur == position)
    SetRecBuffer(RecordAt(list, position), table);
  if (list.cur > count)
    list.cur = count;
  else if (list.cur < count && list.cur > position)
    --list.cur;
  return true;
}

int DbDescription::LocateAndDrop(std::string table, std::string field, std::string value, int start) {
  const int pos = LocatePos(table, field, value, start);
  if (pos != -1) Drop(table, pos);
  return pos;
}

void DbDescription::LocateAndDropAll(std::string table, std::string field, std::string value, int start) {
  // The search goes on at pos and not behind it, because the record after the dropped one has
  // moved there; two matches side by side are both removed.
  for (int pos = LocatePos(table, field, value, start); pos != -1; pos = LocatePos(table, field, value, pos))
    Drop(table, pos);
}

bool DbDescription::UpdateBuffer(std::string table, bool mustExist) {
  const int recType = NeedRecType(table, "DbDescription::UpdateBuffer");
  tRbf& list = GetList(recType - 10000);
  if (list.cur < 0 || list.cur >= CountOf(list)) {
    if (mustExist) throw DbDescError(10002, QOR_POS("DbDescription::UpdateBuffer"), StrVector(table));
    return false;
  }
  // Writes the record buffer into the current list entry, in memory only. Update is what sends a
  // record to the server.
  std::memcpy(RecordAt(list, list.cur), recBuffers[recType - 10000], list.recLen);
  return true;
}

// With the cursor before the first or past the last record, Drop refuses the position and nothing
// changes.
bool DbDescription::DeleteBuffer(std::string table) { return Drop(table, GetCursorPos(table)); }

// ---- file blobs, next ids, unlocking and bookmarks

void DbDescription::ReadFileBlob(int number, int length, void* buffer, char type, int db) {
  const QorErrPos where = QOR_POS("DbDescription::ReadFileBlob");
  const auto findData = QOR_FNC(pfFindData, where);
  // Type 2 needs its database named by the caller; for other types -1 means this description's
  // own.
  if (type == 2 && db == -1) throw DbDescError(2003, where, StrVector("-1"));
  if (db == -1) db = GetDbNo();
  int size = 0;
  FncBlock block;
  const int status = findData(Handle(), &size, &block.p, length, number, db, type);
  if (status != 0) throw DbDescError(status, where, StrVector());
  // The caller's buffer holds length bytes: a larger blob is refused, never copied past it.
  if (size < 0 || size > length || (size > 0 && !block.p)) throw DbDescError(10036, where, StrVector());
  if (size > 0) std::memcpy(buffer, block.p, size);
  QOR_FNC(pfFreePtr, where);
}

void DbDescription::WriteFileBlob(const void* data, int length, int* number, char type, int db) {
  const QorErrPos where = QOR_POS("DbDescription::WriteFileBlob");
  const auto writeData = QOR_FNC(pfWriteData, where);
  if (type == 2 && db == -1) throw DbDescError(2003, where, StrVector("-1"));
  if (db == -1) db = GetDbNo();
  // The entry point takes the address of a non-const pointer, so the const has to be cast away for
  // the call.
  void* bytes = const_cast<void*>(data);
  const int status = writeData(Handle(), length, &bytes, number, db, type);
  if (status != 0) throw DbDescError(status, where, StrVector());
}

long DbDescription::GetNextId(std::string counter) {
  const QorErrPos where = QOR_POS("DbDescription::GetNextId");
  int value = 0;
  const int status = QOR_FNC(pfGetNextId, where)(Handle(), counter.c_str(), &value);
  if (status != 0) throw DbDescError(status, where, StrVector(counter));
  return value;
}

bool DbDescription::UnlockRecord(std::string table, int recNo) {
  const QorErrPos where = QOR_POS("DbDescription::UnlockRecord");
  const int status = QOR_FNC(pfUnlockRecord, where)(Handle(), GetDbNo(), GetRecType(table), recNo);
  if (status == 0) return true;
  if (status == 10002) return false;
  throw DbDescError(status, where, StrVector(table));
}

// *number is set to -1 before anything can throw, so the caller is not left with an old number.
// The server's status is returned rather than thrown, as in the other two bookmark methods.
int DbDescription::CreateBookmark(int* number, std::string table) {
  *number = -1;
  const int recType = NeedRecType(table, "DbDescription::CreateBookmark");
  return QOR_FNC(pfBookmarkCreate, QOR_POS("DbDescription::CreateBookmark"))(Handle(), GetDbNo(), recType, number);
}

int DbDescription::DropBookmark(int number) {
  return QOR_FNC(pfBookmarkDrop, QOR_POS("DbDescription::DropBookmark"))(Handle(), number);
}

int DbDescription::BookmarkOperation(int number, char operation) {
  return QOR_FNC(pfBookmarkOperation, QOR_POS("DbDescription::BookmarkOperation"))(Handle(), number,
                                                                                   static_cast<int>(operation));
}

// ---- key queries, field values and table options

std::string DbDescription::GetPrimaryIndex(std::string table) const {
  const int pk = GetPrimaryKeyFldNo(table);
  return pk == -1 ? std::string() : GetFldName(pk);
}

// Returns false for a table without a primary key and leaves the index alone; Rewrite turns that
// into error 10028.
bool DbDescription::SetPrimaryIndex(std::string table) {
  const int pk = GetPrimaryKeyFldNo(table);
  if (pk == -1) return false;
  SetIndex(table, GetFldName(pk));
  return true;
}

bool DbDescription::InPrimaryIndex(std::string table, std::string field) const {
  const int pk = GetPrimaryKeyFldNo(table);
  // A primary key is either one field, compared by name, or a compound key whose members are
  // searched. The names must match in case here, whereas InCompoundKey converts its field to
  // capitals first.
  if (!IsCompoundKeyFld(pk)) return GetFldName(pk) == field;
  return IsInCompoundKey(pk, field);
}

bool DbDescription::IsCompoundKey(std::string table, std::string field) const {
  return GetFldEntry(table, field).type == 'k';
}

bool DbDescription::IsCompoundKeyFld(int fldNo) const { return GetFldEntry(fldNo).type == 'k'; }

bool DbDescription::IsInCompoundKey(int keyFldNo, std::string field) const {
  if (!IsCompoundKeyFld(keyFldNo)) return false;
  QoVector<std::string> members;
  GetKeyFldNames(keyFldNo, members);
  for (const std::string& member : members)
    if (member == field) return true;
  return false;
}

bool DbDescription::InCompoundKey(std::string table, std::string key, std::string field) const {
  field = qorutils::ToUpper(std::move(field));
  table = qorutils::ToUpper(std::move(table));
  const int keyNo = GetFldNo(table, key);
  return keyNo != -1 && IsInCompoundKey(keyNo, field);
}

// Adds to out without clearing it. A key that is a plain field is its own only member.
void DbDescription::FieldsInKey(std::string table, std::string key, QoVector<std::string>& out) const {
  const int keyNo = GetFldNo(table, key);
  if (!IsCompoundKeyFld(keyNo))
    out.push_back(key);
  else
    GetKeyFldNames(keyNo, out);
}

void DbDescription::GetFieldValues(std::string table, const QoVector<std::string>& names,
                                   QoVector<std::string>& values) {
  // values ends up parallel to names. A field that does not exist throws, leaving the values read
  // before it.
  values.clear();
  for (const std::string& name : names) values.push_back(GetFieldValue(table, name));
}

void DbDescription::AddTableOption(std::string table, tagRdmTableOption option) {
  // Goes through ChangeRecInfo, so a description that shares the information does not get the
  // option as well.
  ChangeRecInfo(table).options.insert(option);
}

RdmTableOptions DbDescription::GetTableOptions(std::string table) const { return GetRecInfo(table).options; }
