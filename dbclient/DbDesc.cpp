#include "dbclient/DbDesc.h"

#include "dbclient/DbDescError.h"
#include "dbclient/FunctionLoader.h"
#include "foundation/QorUtils.h"

#include <cstring>
#include <memory>

namespace {

// The dictionary of every description that has not been loaded: every lookup misses.
DbStruct& EmptyDictionary() {
  static DbStruct empty;
  return empty;
}

std::string Upper(const std::string& name) { return DbStruct::UpperName(name); }

// The runtime's atol: blanks, one sign, digits up to the first other character, in 32-bit
// arithmetic that wraps around.
int32_t TextToInt(const std::string& text) {
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  uint32_t value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) value = value * 10u + static_cast<uint32_t>(text[i] - '0');
  if (negative) value = 0u - value;
  return static_cast<int32_t>(value);
}

template <class T>
void Write(void* at, T value) {
  std::memcpy(at, &value, sizeof value);
}

bool IsValueType(char type) { return type != 'g' && type != 'k'; }

// Bytes a field of this type takes in the record buffer.
int ValueSize(const FIELD_ENTRY_S& entry) {
  switch (entry.type) {
    case 's': return 2;
    case 'i': case 'l': case 'd': case 'f': return 4;
    case 'F': return 8;
    case 'c': return entry.length;
    default: return 0;
  }
}

}  // namespace

RdmTableOptions RdmDefaultTableOptions() { return RdmTableOptions{rtoClearOnFindFail}; }

DbDescription::DbDescription()
    : vermajor(-1), verminor(-1), versub(-1), verbuild(-1), handle(kDbNoHandle), dict(&EmptyDictionary()) {}

DbDescription::DbDescription(const DbDescription& src) : DbDescription() { *this = src; }

DbDescription::~DbDescription() { FreeBuffers(); }

DbDescription& DbDescription::operator=(const DbDescription& src) {
  if (this == &src) return *this;
  FreeBuffers();
  dict = src.dict;
  vermajor = src.vermajor;
  verminor = src.verminor;
  versub = src.versub;
  verbuild = src.verbuild;
  recInfo = src.recInfo;
  handle = src.handle;
  for (int i = 0; i < dict->GetRecCount() && i < static_cast<int>(src.recBuffers.size()); ++i) {
    const int recLen = RecLen(10000 + i);
    auto* block = new unsigned char[recLen];
    std::memcpy(block, src.recBuffers[i], recLen);
    recBuffers.push_back(block);
  }
  CopyLists(src.selLists, selLists);
  CopyLists(src.orLists, orLists);
  return *this;
}

void DbDescription::CopyLists(const QoVector<tRbf>& from, QoVector<tRbf>& to) {
  for (const tRbf& list : from) {
    tRbf copy = list;
    if (list.data) {
      copy.data = new unsigned char[list.len];
      std::memcpy(copy.data, list.data, list.len);
    }
    to.push_back(copy);
  }
}

void DbDescription::SetDictionary(DbStruct* dictionary) { dict = dictionary ? dictionary : &EmptyDictionary(); }

int DbDescription::Load(const void* buffer, int length, const std::string& dbName, int dbNo) {
  // The shared empty dictionary stays empty: a description is loaded into its registry's.
  if (dict == &EmptyDictionary()) throw DbDescError(2011, QOR_POS("DbDescription::Load"), StrVector(dbName));
  FreeBuffers();
  dict->Parse(buffer, length);
  const int count = dict->GetRecCount();
  for (int i = 0; i < count; ++i) {
    _RecInfoType info;
    info.options = RdmDefaultTableOptions();
    recInfo.emplace(dict->GetRecName(10000 + i), info);
  }
  for (int i = 0; i < count; ++i) {
    const int recLen = RecLen(10000 + i);
    recBuffers.push_back(new unsigned char[recLen]());
    tRbf list;
    list.recLen = recLen;
    selLists.push_back(list);
    orLists.push_back(list);
  }
  dict->SetDb(dbNo, dbName);
  return 0;
}

int DbDescription::FreeBuffers() {
  for (unsigned char* block : recBuffers) delete[] block;
  recBuffers.clear();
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

int DbDescription::NeedRecType(const std::string& table, const char* method) const {
  const int recType = dict->GetRecType(table);
  if (recType == -1) throw DbDescError(2002, QorErrPos("DbDesc", method, __LINE__), StrVector(table));
  return recType;
}

int DbDescription::RecLen(int recType) const {
  const RECORD_ENTRY_S entry = dict->GetRecEntry(recType);
  const int len = entry.length - entry.dataOffset;
  return len > 0 ? len : 0;
}

const DbDescription::_RecInfoType& DbDescription::GetRecInfo(const std::string& table) const {
  return recInfo[Upper(table)];
}

DbDescription::_RecInfoType& DbDescription::RecInfo(const std::string& table) {
  const auto it = recInfo.find(Upper(table));
  if (it == recInfo.end()) throw QoMapExcept();
  return it->second;
}

// ---- record buffers

bool DbDescription::SetRecBuffer(const void* src, std::string table) {
  const int recType = GetRecType(table);
  if (recType == -1 || recType - 10000 >= static_cast<int>(recBuffers.size())) return false;
  std::memcpy(recBuffers[recType - 10000], src, RecLen(recType));
  return true;
}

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
  const int recPos = fldNo / 1000;
  if (recPos < 0 || recPos >= static_cast<int>(recBuffers.size())) return nullptr;
  const RECORD_ENTRY_S rec = dict->GetRecEntry(10000 + recPos);
  const int at = entry.offset - rec.dataOffset;
  // A value outside its record's buffer is refused like a missing field.
  if (IsValueType(entry.type) && (at < 0 || at + ValueSize(entry) > RecLen(10000 + recPos))) return nullptr;
  return recBuffers[recPos] + (IsValueType(entry.type) ? at : 0);
}

std::string DbDescription::GetFieldValue(int fldNo) {
  const FIELD_ENTRY_S entry = dict->GetFldEntry(fldNo);
  unsigned char* at = FieldAddress(fldNo, entry);
  if (!at) throw DbDescError(2003, QOR_POS("DbDescription::GetFieldValue"), StrVector());
  std::string text;
  Rdm2Str(at, text, fldNo);
  return text;
}

std::string DbDescription::GetFieldValue(std::string table, std::string field) {
  const int fldNo = GetFldNo(table, field);
  if (fldNo == -1) throw DbDescError(2003, QOR_POS("DbDescription::GetFieldValue"), StrVector() << table << field);
  return GetFieldValue(fldNo);
}

bool DbDescription::SetFieldValue(const std::string& text, int fldNo) {
  const FIELD_ENTRY_S entry = dict->GetFldEntry(fldNo);
  unsigned char* at = FieldAddress(fldNo, entry);
  if (!at) return false;
  return Str2Rdm(at, text, fldNo);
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
      if (entry.length == 1) {
        const char c = *static_cast<const char*>(fld);
        if (c != 0 || isUnsigned) text.assign(1, c);
      } else {
        const char* s = static_cast<const char*>(fld);
        text.assign(s, strnlen(s, entry.length > 0 ? entry.length : 0));
      }
      return true;
    case 's':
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
  const FIELD_ENTRY_S entry = dict->GetFldEntry(fldNo);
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
          if (e.GetCode() != 2004) throw;
          throw DbDescError(2004, QOR_POS("DbDescription::Str2Rdm"), names());
        }
        *static_cast<char*>(fld) = c;
      } else {
        if (static_cast<long>(text.size()) > static_cast<long>(entry.length) - 1)
          throw DbDescError(2006, QOR_POS("DbDescription::Str2Rdm"), names());
        std::memcpy(fld, text.c_str(), text.size() + 1);
      }
      return true;
    case 's':
      Write(fld, static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(TextToInt(text)))));
      return true;
    case 'i':
    case 'l':
    case 'd':
      Write(fld, TextToInt(text));
      return true;
    default:
      return false;
  }
}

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

void DbDescription::SetIndex(std::string table, std::string key) {
  const int recType = NeedRecType(table, "DbDescription::SetIndex");
  int keyNo = 1;
  if (!key.empty()) {
    keyNo = GetFldNo(table, key);
    if (keyNo == -1) throw DbDescError(2003, QOR_POS("DbDescription::SetIndex"), StrVector() << table << key);
    if (GetFldEntry(keyNo).keyKind == 'n')
      throw DbDescError(2009, QOR_POS("DbDescription::SetIndex"), StrVector() << table << key);
  }
  const auto defineKey = QOR_FNC(pfDefineKey, QOR_POS("DbDescription::SetIndex"));
  const int status = defineKey(Handle(), GetDbNo(), recType, keyNo);
  if (status != 0) throw DbDescError(status, QOR_POS("DbDescription::SetIndex"), StrVector());
  RecInfo(table).key = keyNo;
}

std::string DbDescription::GetIndex(std::string table) const {
  const auto it = recInfo.find(Upper(table));
  if (it == recInfo.end()) throw DbDescError(2002, QOR_POS("DbDescription::GetIndex"), StrVector(table));
  return it->second.key == 1 ? std::string() : GetFldName(it->second.key);
}

bool DbDescription::Go(std::string table, char direction) {
  const int recType = NeedRecType(table, "DbDescription::Go");
  const int pos = recType - 10000;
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
  if (status == 0 && !record) throw DbDescError(10050, where, StrVector(table));
  if (status == 0) {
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

bool DbDescription::FindWith(int which, std::string table, bool fetch) {
  static const char* const kMethods[3] = {"DbDescription::_Find", "DbDescription::_FindNext", "DbDescription::_FindPrev"};
  table = Upper(table);
  const int recType = NeedRecType(table, kMethods[which]);
  const int pos = recType - 10000;
  const QorErrPos where("DbDesc", kMethods[which], __LINE__);
  unsigned char* raw = nullptr;
  if (!CopyRecBuffer(&raw, table)) throw DbDescError(10016, where, StrVector(table));
  const std::unique_ptr<unsigned char[]> copy(raw);
  const auto find = which == 0   ? QOR_FNC(pfFindRec, where)
                    : which == 1 ? QOR_FNC(pfFindRecNext, where)
                                 : QOR_FNC(pfFindRecPrev, where);
  const int recLen = RecLen(recType);
  void* record = copy.get();
  const int status = find(Handle(), GetDbNo(), recType, recLen, &record);
  MarkOr(recType, false);
  if (status == 0) {
    if (fetch) {
      SetList(pos, copy.get(), recLen);
      Step(table, rdmFirst);
    } else {
      AppendList(pos, copy.get(), recLen);
    }
    return true;
  }
  if (fetch && RecInfo(table).options.count(rtoClearOnFindFail)) ClearRecBuffer(table);
  ClearList(pos);
  if (status != 10002) throw DbDescError(status, where, StrVector(table));
  return false;
}

bool DbDescription::_Find(std::string table, bool fetch) { return FindWith(0, table, fetch); }
bool DbDescription::_FindNext(std::string table, bool fetch) { return FindWith(1, table, fetch); }
bool DbDescription::_FindPrev(std::string table, bool fetch) { return FindWith(2, table, fetch); }

bool DbDescription::FindByKey(std::string table, std::string key) {
  SetIndex(table, key);
  return _Find(table, true);
}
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

void DbDescription::FreePtr(void* block, const QorErrPos& where) {
  if (block) QOR_FNC(pfFreePtr, where)(block);
}

// ---- selection lists and stepping

DbDescription::tRbf& DbDescription::GetList(int pos) {
  if (IsOrBegun(pos) && pos < static_cast<int>(orLists.size())) return orLists[pos];
  return selLists[pos];
}

void DbDescription::ClearList(int pos) {
  tRbf& list = GetList(pos);
  delete[] list.data;
  list.data = nullptr;
  const auto it = recInfo.find(GetRecName(10000 + pos));
  if (it != recInfo.end()) it->second.orderKey.clear();
  list.cur = -1;
  list.len = 0;
}

void DbDescription::SetList(int pos, const void* block, int bytes) {
  ClearList(pos);
  tRbf& list = GetList(pos);
  if (bytes > 0) {
    list.data = new unsigned char[bytes];
    std::memcpy(list.data, block, bytes);
  }
  list.len = bytes > 0 ? bytes : 0;
  list.cur = 0;
}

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
  if (pos < 0 || pos >= static_cast<int>(selLists.size())) return false;
  if (begin)
    orBegun.insert(pos);
  else
    orBegun.erase(pos);
  return true;
}

bool DbDescription::IsOrBegun(int pos) const { return orBegun.count(pos) != 0; }

bool DbDescription::Step(std::string table, char direction) {
  const int recType = NeedRecType(table, "DbDescription::Step");
  ClearRecBuffer(table);
  tRbf& list = GetList(recType - 10000);
  if (list.len == 0 || list.recLen <= 0) return false;
  const int count = list.len / list.recLen;
  switch (direction) {
    case rdmFirst: list.cur = 0; break;
    case rdmPrev:
      if (list.cur < 1) return false;
      --list.cur;
      break;
    case rdmNext:
      if (list.cur >= count - 1) return false;
      ++list.cur;
      break;
    case rdmLast: list.cur = count - 1; break;
    case rdmBeforeFirst: list.cur = -1; return true;
    default: throw DbDescError(2005, QOR_POS("DbDescription::Step"), StrVector(table));
  }
  if (list.cur < 0 || list.cur >= count) return false;
  return SetRecBuffer(list.data + static_cast<size_t>(list.cur) * list.recLen, table);
}

int DbDescription::GetCursorPos(std::string table) {
  return GetList(NeedRecType(table, "DbDescription::GetCursorPos") - 10000).cur;
}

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
