/*
 * Keeps copies of record images, rowLength bytes each, in two containers. RecHandler holds its
 * rows in one list in order of addition and again in a list per group key; both point to the same
 * row objects, which are freed through the main list, so a removal takes a row out of both before
 * freeing it. Row ids come from a counter that Clear resets. CacheHandler instead keeps one entry
 * per row id.
 */
#include "dbclient/RecHandler.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <set>
#include <unordered_set>

namespace {

// A new image holding a copy of length bytes of source.
std::unique_ptr<unsigned char[]> CopyImage(const void* source, int length) {
  // A length of zero still allocates one byte, so the image pointer is never null.
  std::unique_ptr<unsigned char[]> image(new unsigned char[length > 0 ? length : 1]);
  if (length > 0) std::memcpy(image.get(), source, static_cast<size_t>(length));
  return image;
}

void FreeRow(_RecItemType* row) {
  delete[] row->image;
  delete row;
}

// Room for one more row, growing geometrically so that adding n rows costs O(n).
void MakeRoom(RecHandler::RowList& list) {
  if (list.size() < list.capacity()) return;
  list.reserve(std::max<size_t>(16, list.capacity() * 2));
}

}  // namespace

RecHandler::RecHandler() : rowLength(0), nextId(0) {}

RecHandler::~RecHandler() { Clear(); }

_RecItemType* RecHandler::Add(int groupKey, const void* image) {
  auto copy = CopyImage(image, rowLength);
  auto row = std::make_unique<_RecItemType>(_RecItemType{nextId, groupKey, nullptr});
  std::unique_ptr<_MapItemType> newGroup;
  _MapItemType* group = Group(groupKey);
  if (!group) {
    newGroup = std::make_unique<_MapItemType>();
    group = newGroup.get();
  }
  // Reserve first so that no push below can fail halfway.
  MakeRoom(rows);
  MakeRoom(group->rows);
  // The new group enters the map after both lists have room. If emplace throws, newGroup still
  // owns the group and no list has gained a row.
  if (newGroup) {
    groups.emplace(groupKey, newGroup.get());
    newGroup.release();
  }
  row->image = copy.release();
  rows.push_back(row.get());
  group->rows.push_back(row.get());
  ++nextId;
  return row.release();
}

void RecHandler::Remove(int rowId) {
  const auto it = std::find_if(rows.begin(), rows.end(), [rowId](const _RecItemType* r) { return r->id == rowId; });
  if (it == rows.end()) return;
  _RecItemType* row = *it;
  rows.erase(it);
  // Reads the row's group key, so it has to precede FreeRow. A group left without rows stays in
  // the map until EraseGroup or Clear.
  if (_MapItemType* group = Group(row->groupKey)) {
    auto& members = group->rows;
    members.erase(std::remove(members.begin(), members.end(), row), members.end());
  }
  FreeRow(row);
}

void RecHandler::RemoveRows(const RowList& which) {
  if (which.empty()) return;
  // which may be one of the lists changed below: take what it names first.
  const std::unordered_set<const _RecItemType*> named(which.begin(), which.end());
  std::set<int> groupKeys;
  RowList removed;
  auto kept = rows.begin();
  // Compacts in place and keeps the order: with rows A B C D and B, D named, A and C move to the
  // front and the tail is erased. Pointers that match no row here are ignored and duplicates count
  // once, so no row is freed twice.
  for (_RecItemType* row : rows) {
    if (named.count(row)) {
      removed.push_back(row);
      groupKeys.insert(row->groupKey);
    } else {
      *kept++ = row;
    }
  }
  rows.erase(kept, rows.end());
  const std::unordered_set<const _RecItemType*> gone(removed.begin(), removed.end());
  for (int key : groupKeys)
    if (_MapItemType* group = Group(key)) {
      auto& members = group->rows;
      members.erase(std::remove_if(members.begin(), members.end(), [&](const _RecItemType* r) { return gone.count(r); }),
                    members.end());
    }
  for (_RecItemType* row : removed) FreeRow(row);
}

int RecHandler::IndexInGroup(int groupKey, int rowId) const {
  const _MapItemType* group = Group(groupKey);
  if (!group) return -1;
  for (size_t i = 0; i < group->rows.size(); ++i)
    if (group->rows[i]->id == rowId) return static_cast<int>(i);
  return -1;
}

int RecHandler::IndexOf(int rowId) const {
  for (size_t i = 0; i < rows.size(); ++i)
    if (rows[i]->id == rowId) return static_cast<int>(i);
  return -1;
}

void RecHandler::Clear() {
  for (_RecItemType* row : rows) FreeRow(row);
  rows.clear();
  for (auto& entry : groups) delete entry.second;
  groups.clear();
  nextId = 0;
}

void RecHandler::Assign(const RecHandler& other) {
  // Clear would otherwise destroy the source before it is copied.
  if (this == &other) return;
  Clear();
  rowLength = other.rowLength;
  for (const _RecItemType* row : other.rows) {
    // Add takes the id from nextId, so setting it first preserves gaps: source ids 0, 2, 5 stay 0,
    // 2, 5 instead of becoming 0, 1, 2.
    nextId = row->id;
    Add(row->groupKey, row->image);
  }
  auto mine = groups.begin();
  for (auto theirs = other.groups.begin(); theirs != other.groups.end() && mine != groups.end(); ++theirs, ++mine)
    mine->second->orderField = theirs->second->orderField;
  nextId = other.nextId;
}

_MapItemType* RecHandler::Group(int groupKey) const {
  const auto it = groups.find(groupKey);
  return it == groups.end() ? nullptr : it->second;
}

// Deletes the group record but not its rows, which stay in the main list.
void RecHandler::EraseGroup(int groupKey) {
  const auto it = groups.find(groupKey);
  if (it == groups.end()) return;
  delete it->second;
  groups.erase(it);
}

// ---- CacheHandler

_RecCacheType* CacheHandler::Add(char flags, long rowId, const void* image) {
  auto copy = CopyImage(image, rowLength);
  auto entry = std::make_unique<_RecCacheType>(_RecCacheType{static_cast<int32_t>(rowId), flags, nullptr});
  entry->image = copy.get();
  // For a duplicate rowId emplace inserts nothing; the two unique_ptrs then free the new image and
  // entry, and the existing entry stays unchanged.
  if (!entries.emplace(rowId, entry.get()).second) return nullptr;
  copy.release();
  return entry.release();
}

_RecCacheType* CacheHandler::Merge(char flags, long rowId, const void* image) {
  _RecCacheType* entry = Find(rowId);
  if (!entry) return nullptr;
  // Flags accumulate while the image is replaced: flags 1 merged with 4 give 5. The bytes go into
  // the existing buffer, so pointers to it remain valid.
  entry->flags = static_cast<char>(entry->flags | flags);
  if (rowLength > 0) std::memcpy(entry->image, image, static_cast<size_t>(rowLength));
  return entry;
}

_RecCacheType* CacheHandler::Find(long rowId) const {
  const auto it = entries.find(rowId);
  return it == entries.end() ? nullptr : it->second;
}

void CacheHandler::Remove(long rowId) {
  const auto it = entries.find(rowId);
  if (it == entries.end()) return;
  delete[] it->second->image;
  delete it->second;
  entries.erase(it);
}

void CacheHandler::Clear() {
  for (auto& entry : entries) {
    delete[] entry.second->image;
    delete entry.second;
  }
  entries.clear();
}
