#include "dbclient/DbStruct.h"

#include "dbclient/DbDescError.h"
#include "foundation/QorUtils.h"

#include <algorithm>
#include <cstring>

namespace {

int16_t ReadShort(const unsigned char* at) {
  return static_cast<int16_t>(at[0] | (at[1] << 8));
}

// Appends count entries of T from block at pos, advancing pos.
template <class T>
void ReadTable(const unsigned char* block, int& pos, int count, QoVector<T>& out) {
  out.resize(count);
  if (count > 0) std::memcpy(out.data(), block + pos, sizeof(T) * count);
  pos += static_cast<int>(sizeof(T)) * count;
}

}  // namespace

DbStruct::DbStruct() : header{}, dbNo(-1) {}

DbStruct::DbStruct(const DbStruct& other) : DbStruct() { *this = other; }

DbStruct& DbStruct::operator=(const DbStruct& other) {
  if (this == &other) return *this;
  Clear();
  std::memcpy(header, other.header, sizeof header);
  files = other.files;
  records = other.records;
  fields = other.fields;
  keys = other.keys;
  sets = other.sets;
  members = other.members;
  sorts = other.sorts;
  recNames = other.recNames;
  recIndex = other.recIndex;
  fldNames = other.fldNames;
  dbNo = other.dbNo;
  dbName = other.dbName;
  return *this;
}

void DbStruct::Clear() {
  std::memset(header, 0, sizeof header);
  files.clear();
  records.clear();
  fields.clear();
  keys.clear();
  sets.clear();
  members.clear();
  sorts.clear();
  recNames.clear();
  recIndex.clear();
  lastRecName_.clear();
  lastRecType_ = kNoMemo;
  fldNames.clear();
  dbName.clear();
  dbNo = -1;
}

std::string DbStruct::UpperName(const std::string& name) { return qorutils::ToUpper(name); }

void DbStruct::SetDb(int number, const std::string& name) {
  dbNo = number;
  dbName = UpperName(name);
}

void DbStruct::Parse(const void* block, int length) {
  Clear();
  const auto* bytes = static_cast<const unsigned char*>(block);
  // Entry sizes in header order: files, records, fields, sets, members, sorts, keys.
  static const int kSizes[7] = {60, 12, 20, 12, 8, 4, 8};
  int counts[7] = {};
  long need = kDbStructHeaderSize;
  bool valid = bytes != nullptr && length >= kDbStructHeaderSize;
  for (int t = 0; valid && t < 7; ++t) {
    counts[t] = ReadShort(bytes + 8 + 2 * t);
    valid = counts[t] >= 0;
    need += static_cast<long>(counts[t]) * kSizes[t];
  }
  if (!valid || need > length) throw DbDescError(10070, QOR_POS("DbStruct::Parse"), StrVector());

  std::memcpy(header, bytes, sizeof header);
  int pos = kDbStructHeaderSize;
  ReadTable(bytes, pos, counts[0], files);
  ReadTable(bytes, pos, counts[1], records);
  ReadTable(bytes, pos, counts[2], fields);
  ReadTable(bytes, pos, counts[3], sets);
  ReadTable(bytes, pos, counts[4], members);
  ReadTable(bytes, pos, counts[5], sorts);
  ReadTable(bytes, pos, counts[6], keys);

  auto readName = [&](QoVector<std::string>& out) {
    std::string name;
    while (pos < length && bytes[pos] != '\n') name += static_cast<char>(bytes[pos++]);
    ++pos;
    out.push_back(UpperName(name));
  };
  for (size_t i = 0; i < records.size(); ++i) readName(recNames);
  for (size_t i = 0; i < recNames.size(); ++i) recIndex.emplace(recNames[i], static_cast<int>(i));
  for (size_t i = 0; i < fields.size(); ++i) readName(fldNames);
}

RECORD_ENTRY_S DbStruct::GetRecEntry(short recPos) const {
  if (recPos < 0 || recPos >= GetRecCount())
    throw DbDescError(2002, QOR_POS("DbStruct::GetRecEntry"), StrVector());
  return records[recPos];
}

RECORD_ENTRY_S DbStruct::GetRecEntry(int recType) const {
  const int pos = recType - 10000;
  if (pos < 0 || pos >= GetRecCount()) throw DbDescError(2002, QOR_POS("DbStruct::GetRecEntry"), StrVector());
  return records[pos];
}

RECORD_ENTRY_S DbStruct::GetRecEntry(const std::string& recName) const {
  try {
    return GetRecEntry(GetRecType(recName));
  } catch (const QorExceptBase& e) {
    throw QorExceptBaseArg(e.GetCode(), StrVector(recName));
  }
}

int DbStruct::GlobalIndex(int fldNo) const {
  const int recPos = fldNo / 1000;
  if (fldNo < 0 || recPos >= GetRecCount()) return -1;
  const int index = records[recPos].firstField + (fldNo - recPos * 1000);
  if (index < 0 || index >= static_cast<int>(fields.size())) return -1;
  return index;
}

FIELD_ENTRY_S DbStruct::GetFldEntry(int fldNo) const {
  const int index = GlobalIndex(fldNo);
  if (index < 0) throw DbDescError(2003, QOR_POS("DbStruct::GetFldEntry"), StrVector());
  return fields[index];
}

FIELD_ENTRY_S DbStruct::GetFldEntry(const std::string& recName, const std::string& fldName) const {
  const int fldNo = GetFldNo(recName, fldName);
  if (fldNo == -1) throw DbDescError(2003, QOR_POS("DbStruct::GetFldEntry"), StrVector() << recName << fldName);
  return GetFldEntry(fldNo);
}

int DbStruct::GetRecType(const std::string& recName) const {
  // A cursor asks for its own table several times a call: the last answer is kept.
  if (lastRecType_ != kNoMemo && recName == lastRecName_) return lastRecType_;
  // Names mostly come upper-cased already: looked up as they are, without a copy.
  const bool upper = std::none_of(recName.begin(), recName.end(), [](char c) { return c >= 'a' && c <= 'z'; });
  const auto it = recIndex.find(upper ? recName : UpperName(recName));
  const int recType = it == recIndex.end() ? -1 : 10000 + it->second;
  lastRecName_ = recName;
  lastRecType_ = recType;
  return recType;
}

std::string DbStruct::GetRecName(int recType) const {
  const int pos = recType - 10000;
  if (pos < 0 || pos >= static_cast<int>(recNames.size())) return std::string();
  return recNames[pos];
}

template <class Fn>
void DbStruct::WalkFields(int recPos, Fn fn) const {
  if (recPos < 0 || recPos >= GetRecCount()) return;
  const int first = records[recPos].firstField;
  if (first < 0) return;
  for (int i = first; i < static_cast<int>(fields.size()) && fields[i].record == recPos; ++i)
    if (!fn(i, i - first)) return;
}

int DbStruct::GetFldNo(const std::string& recName, const std::string& fldName) const {
  const int recType = GetRecType(recName);
  if (recType == -1) return -1;
  const int recPos = recType - 10000;
  int found = -1;
  WalkFields(recPos, [&](int index, int fldPos) {
    if (index < static_cast<int>(fldNames.size()) && SameName(fldNames[index], fldName)) found = recPos * 1000 + fldPos;
    return found == -1;
  });
  return found;
}

std::string DbStruct::GetFldName(int fldNo, std::string* recName) const {
  const int index = GlobalIndex(fldNo);
  if (index < 0 || index >= static_cast<int>(fldNames.size())) return std::string();
  if (recName) *recName = GetRecName(10000 + fldNo / 1000);
  return fldNames[index];
}

void DbStruct::GetKeyEntries(int fldNo, QoVector<KEY_ENTRY_S>& out) const {
  out.clear();
  const int index = GlobalIndex(fldNo);
  if (index < 0 || fields[index].type != 'k') return;
  for (int k = fields[index].offset; k >= 0 && k < static_cast<int>(keys.size()) && keys[k].keyField == index; ++k)
    out.push_back(keys[k]);
}

void DbStruct::GetKeyFldNames(int fldNo, QoVector<std::string>& out) const {
  QoVector<KEY_ENTRY_S> entries;
  GetKeyEntries(fldNo, entries);
  for (const KEY_ENTRY_S& e : entries) {
    if (e.memberField < 0 || e.memberField >= static_cast<int>(fldNames.size())) {
      out.clear();
      return;
    }
    out.push_back(fldNames[e.memberField]);
  }
}

void DbStruct::GetCompoundKeyFldNames(const std::string& recName, const std::string& keyName,
                                      QoVector<std::string>& out) const {
  const int fldNo = GetFldNo(recName, keyName);
  if (fldNo == -1)
    throw DbDescError(2003, QOR_POS("DbStruct::GetCompoundKeyFldNames"), StrVector() << recName << keyName);
  GetKeyFldNames(fldNo, out);
}

int DbStruct::GetPrimaryKeyFldNo(int recType) const {
  const int recPos = recType - 10000;
  int found = -1;
  WalkFields(recPos, [&](int index, int fldPos) {
    if (fields[index].keyKind == 'u') found = recPos * 1000 + fldPos;
    return found == -1;
  });
  return found;
}

bool DbStruct::IsUniqueKeyFld(const std::string& recName, const std::string& fldName) const {
  if (fldName.empty()) return false;
  return GetFldEntry(recName, fldName).keyKind == 'u';
}

void DbStruct::GetRecFldEntries(int recType, QoVector<FIELD_ENTRY_S>& out, bool withGroups) const {
  out.clear();
  WalkFields(recType - 10000, [&](int index, int) {
    const char type = fields[index].type;
    if (withGroups || (type != 'g' && type != 'k')) out.push_back(fields[index]);
    return true;
  });
}

void DbStruct::GetRecFldNames(int recType, QoVector<std::string>& out, bool withGroups) const {
  out.clear();
  WalkFields(recType - 10000, [&](int index, int) {
    const char type = fields[index].type;
    if ((withGroups || (type != 'g' && type != 'k')) && index < static_cast<int>(fldNames.size()))
      out.push_back(fldNames[index]);
    return true;
  });
}
