#include "dbclient/DbStruct.h"

#include "base/MadeAtLoad.h"
#include "dbclient/DbDescError.h"
#include "foundation/QorUtils.h"

#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <utility>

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

struct DbStruct::Parsed {
  unsigned char header[kDbStructHeaderSize] = {};
  QoVector<V3_FILE_ENTRY_S> files;
  QoVector<RECORD_ENTRY_S> records;
  QoVector<FIELD_ENTRY_S> fields;
  QoVector<KEY_ENTRY_S> keys;
  QoVector<SET_ENTRY_S> sets;
  QoVector<MEMBER_ENTRY_S> members;
  QoVector<SORT_ENTRY_S> sorts;
  QoVector<std::string> recNames;
  std::unordered_map<std::string, int> recIndex;  // position in recNames by name; the first of equal names
  QoVector<std::string> fldNames;
  const std::string* cacheKey = nullptr;  // the key of its cache entry; none for the empty one

  // The parse of no block, held by every empty dictionary: in storage of its own and never
  // destroyed, as dictionaries may be cleared while statics go; nothing of it is allocated.
  static const std::shared_ptr<const Parsed>& Empty() {
    alignas(Parsed) static unsigned char parse[sizeof(Parsed)];
    alignas(std::shared_ptr<const Parsed>) static unsigned char holder[sizeof(std::shared_ptr<const Parsed>)];
    static const auto* empty = new (holder) std::shared_ptr<const Parsed>(std::shared_ptr<const Parsed>(), new (parse) Parsed);
    return *empty;
  }
  // The parse of a valid block of length bytes: the one already held in the process for the
  // same bytes, else a new one, kept (weakly) for the next.
  static std::shared_ptr<const Parsed> Of(const unsigned char* bytes, int length, const int (&counts)[7]);
};

namespace {

// Parses held by some dictionary, by their block's bytes. In storage of its own and never
// destroyed, as dictionaries may parse while statics go; an entry goes with the last dictionary
// holding its parse, so the cache holds nothing once no dictionary is left (a library unloaded
// leaves nothing of it on the heap).
struct ParseCache {
  std::mutex lock;
  std::unordered_map<std::string, std::weak_ptr<const DbStruct::Parsed>> byBlock;
};

// The cache once made (constant-initialised: set before any dictionary can parse).
std::atomic<ParseCache*> madeCache{nullptr};

ParseCache& TheParseCache() {
  alignas(ParseCache) static unsigned char storage[sizeof(ParseCache)];
  static ParseCache* cache = madeCache = new (storage) ParseCache;
  return *cache;
}

// A forked child parses afresh: another thread may have held the cache's lock at the fork. The
// parses its parent's dictionaries hold are forgotten with them (a release of one finds no entry).
[[maybe_unused]] const bool cacheAnewInChild = pthread_atfork(nullptr, nullptr, [] {
  if (ParseCache* made = madeCache.load()) std::construct_at(made);
}) == 0;
// Made as the library loads (base/MadeAtLoad.h).
[[maybe_unused]] const bool cacheMadeAtLoad = forkfresh::MadeAtLoad([] { TheParseCache(); });

}  // namespace

std::shared_ptr<const DbStruct::Parsed> DbStruct::Parsed::Of(const unsigned char* bytes, int length,
                                                             const int (&counts)[7]) {
  std::string key(reinterpret_cast<const char*>(bytes), static_cast<size_t>(length));
  ParseCache& cache = TheParseCache();
  {
    std::lock_guard<std::mutex> guard(cache.lock);
    const auto it = cache.byBlock.find(key);
    if (it != cache.byBlock.end())
      if (auto held = it->second.lock()) return held;
  }
  auto parsed = std::make_shared<Parsed>();
  std::memcpy(parsed->header, bytes, sizeof parsed->header);
  int pos = kDbStructHeaderSize;
  ReadTable(bytes, pos, counts[0], parsed->files);
  ReadTable(bytes, pos, counts[1], parsed->records);
  ReadTable(bytes, pos, counts[2], parsed->fields);
  ReadTable(bytes, pos, counts[3], parsed->sets);
  ReadTable(bytes, pos, counts[4], parsed->members);
  ReadTable(bytes, pos, counts[5], parsed->sorts);
  ReadTable(bytes, pos, counts[6], parsed->keys);

  // Names, one a line, upper-cased.
  auto readNames = [&](size_t count, QoVector<std::string>& out) {
    out.reserve(count);
    for (size_t i = 0; i < count; ++i) {
      const void* newline = pos < length ? std::memchr(bytes + pos, '\n', static_cast<size_t>(length - pos)) : nullptr;
      const int end = newline ? static_cast<int>(static_cast<const unsigned char*>(newline) - bytes) : std::max(pos, length);
      qorutils::MakeUpper(out.emplace_back(reinterpret_cast<const char*>(bytes + pos), static_cast<size_t>(end - pos)));
      pos = end + 1;
    }
  };
  readNames(parsed->records.size(), parsed->recNames);
  parsed->recIndex.reserve(parsed->recNames.size());
  for (size_t i = 0; i < parsed->recNames.size(); ++i) parsed->recIndex.emplace(parsed->recNames[i], static_cast<int>(i));
  readNames(parsed->fields.size(), parsed->fldNames);

  std::lock_guard<std::mutex> guard(cache.lock);
  // Another thread's parse of the same bytes wins.
  const auto slot = cache.byBlock.try_emplace(std::move(key)).first;
  if (auto held = slot->second.lock()) return held;
  slot->second = parsed;
  parsed->cacheKey = &slot->first;
  return parsed;
}

DbStruct::DbStruct() : parsed_(Parsed::Empty()), dbNo(-1) {}

DbStruct::DbStruct(const DbStruct& other) : DbStruct() { *this = other; }

DbStruct::~DbStruct() { ReleaseParse(); }

DbStruct& DbStruct::operator=(const DbStruct& other) {
  if (this == &other) return *this;
  Clear();
  parsed_ = other.parsed_;
  dbNo = other.dbNo;
  dbName = other.dbName;
  return *this;
}

void DbStruct::ReleaseParse() {
  const std::shared_ptr<const Parsed> held = std::exchange(parsed_, Parsed::Empty());
  if (!held->cacheKey) return;
  ParseCache& cache = TheParseCache();
  std::lock_guard<std::mutex> guard(cache.lock);
  // Only the cache hands out more holders, under its lock.
  if (held.use_count() != 1) return;
  if (const auto it = cache.byBlock.find(*held->cacheKey); it != cache.byBlock.end()) cache.byBlock.erase(it);
  if (cache.byBlock.empty()) decltype(cache.byBlock)().swap(cache.byBlock);
}

void DbStruct::Clear() {
  ReleaseParse();
  lastRecName_.clear();
  lastRecType_ = kNoMemo;
  lastFldNo_ = kNoMemo;
  dbName.clear();
  dbNo = -1;
}

int DbStruct::GetRecCount() const { return static_cast<int>(parsed_->records.size()); }

std::string DbStruct::UpperName(std::string name) { return qorutils::ToUpper(std::move(name)); }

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
  parsed_ = Parsed::Of(bytes, length, counts);
}

RECORD_ENTRY_S DbStruct::GetRecEntry(short recPos) const {
  if (recPos < 0 || recPos >= GetRecCount())
    throw DbDescError(2002, QOR_POS("DbStruct::GetRecEntry"), StrVector());
  return parsed_->records[recPos];
}

RECORD_ENTRY_S DbStruct::GetRecEntry(int recType) const {
  const int pos = recType - 10000;
  if (pos < 0 || pos >= GetRecCount()) throw DbDescError(2002, QOR_POS("DbStruct::GetRecEntry"), StrVector());
  return parsed_->records[pos];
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
  const int index = parsed_->records[recPos].firstField + (fldNo - recPos * 1000);
  if (index < 0 || index >= static_cast<int>(parsed_->fields.size())) return -1;
  return index;
}

FIELD_ENTRY_S DbStruct::GetFldEntry(int fldNo) const {
  const int index = GlobalIndex(fldNo);
  if (index < 0) throw DbDescError(2003, QOR_POS("DbStruct::GetFldEntry"), StrVector());
  return parsed_->fields[index];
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
  const auto it = parsed_->recIndex.find(upper ? recName : UpperName(recName));
  const int recType = it == parsed_->recIndex.end() ? -1 : 10000 + it->second;
  lastRecName_ = recName;
  lastRecType_ = recType;
  return recType;
}

std::string DbStruct::GetRecName(int recType) const {
  const int pos = recType - 10000;
  if (pos < 0 || pos >= static_cast<int>(parsed_->recNames.size())) return std::string();
  return parsed_->recNames[pos];
}

template <class Fn>
void DbStruct::WalkFields(int recPos, Fn fn) const {
  if (recPos < 0 || recPos >= GetRecCount()) return;
  const int first = parsed_->records[recPos].firstField;
  if (first < 0) return;
  for (int i = first; i < static_cast<int>(parsed_->fields.size()) && parsed_->fields[i].record == recPos; ++i)
    if (!fn(i, i - first)) return;
}

int DbStruct::GetFldNo(const std::string& recName, const std::string& fldName) const {
  if (lastFldNo_ != kNoMemo && fldName == lastFldName_ && recName == lastFldRec_) return lastFldNo_;
  const int found = FindFldNo(recName, fldName);
  lastFldRec_ = recName;
  lastFldName_ = fldName;
  lastFldNo_ = found;
  return found;
}

int DbStruct::FindFldNo(const std::string& recName, const std::string& fldName) const {
  const int recType = GetRecType(recName);
  if (recType == -1) return -1;
  const int recPos = recType - 10000;
  int found = -1;
  WalkFields(recPos, [&](int index, int fldPos) {
    if (index < static_cast<int>(parsed_->fldNames.size()) && SameName(parsed_->fldNames[index], fldName)) found = recPos * 1000 + fldPos;
    return found == -1;
  });
  return found;
}

std::string DbStruct::GetFldName(int fldNo, std::string* recName) const {
  const int index = GlobalIndex(fldNo);
  if (index < 0 || index >= static_cast<int>(parsed_->fldNames.size())) return std::string();
  if (recName) *recName = GetRecName(10000 + fldNo / 1000);
  return parsed_->fldNames[index];
}

void DbStruct::GetKeyEntries(int fldNo, QoVector<KEY_ENTRY_S>& out) const {
  out.clear();
  const int index = GlobalIndex(fldNo);
  if (index < 0 || parsed_->fields[index].type != 'k') return;
  for (int k = parsed_->fields[index].offset; k >= 0 && k < static_cast<int>(parsed_->keys.size()) && parsed_->keys[k].keyField == index; ++k)
    out.push_back(parsed_->keys[k]);
}

void DbStruct::GetKeyFldNames(int fldNo, QoVector<std::string>& out) const {
  QoVector<KEY_ENTRY_S> entries;
  GetKeyEntries(fldNo, entries);
  for (const KEY_ENTRY_S& e : entries) {
    if (e.memberField < 0 || e.memberField >= static_cast<int>(parsed_->fldNames.size())) {
      out.clear();
      return;
    }
    out.push_back(parsed_->fldNames[e.memberField]);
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
    if (parsed_->fields[index].keyKind == 'u') found = recPos * 1000 + fldPos;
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
    const char type = parsed_->fields[index].type;
    if (withGroups || (type != 'g' && type != 'k')) out.push_back(parsed_->fields[index]);
    return true;
  });
}

void DbStruct::GetRecFldNames(int recType, QoVector<std::string>& out, bool withGroups) const {
  out.clear();
  WalkFields(recType - 10000, [&](int index, int) {
    const char type = parsed_->fields[index].type;
    if ((withGroups || (type != 'g' && type != 'k')) && index < static_cast<int>(parsed_->fldNames.size()))
      out.push_back(parsed_->fldNames[index]);
    return true;
  });
}
