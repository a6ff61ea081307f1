// RecHandler and CacheHandler: the store table's containers of fixed-length row images.
// RecHandler keeps rows in order and grouped by an integer group key (the id of the master
// row a detail row belongs to); CacheHandler keeps, per row id, an image waiting to be
// written and what is to be done with it. Images are opaque bytes of the container's row
// length, copied in by raw byte copy; the row length is set once, before anything is added.
#pragma once

#include "foundation/QoContainers.h"

#include <cstdint>
#include <string>

// A row: its id, its group key and its image (owned).
struct _RecItemType {
  int id;
  int groupKey;
  unsigned char* image;
};

// A group: its rows in order (owned by the store) and the field it was last ordered by.
struct _MapItemType {
  QoVector<_RecItemType*> rows;
  std::string orderField;
};

class RecHandler {
 public:
  using RowList = QoVector<_RecItemType*>;

  RecHandler();
  RecHandler(const RecHandler&) = delete;
  RecHandler& operator=(const RecHandler&) = delete;
  ~RecHandler();

  void SetRowLength(int length) { rowLength = length; }
  int GetRowLength() const { return rowLength; }

  // A new row (id = next id) with a copy of row-length bytes of image, appended to the rows
  // and to its group (created with an empty order field when new).
  _RecItemType* Add(int groupKey, const void* image);
  // Takes the row with that id out of the rows and its group (the group stays) and frees it;
  // an unknown id does nothing.
  void Remove(int rowId);
  // Takes the rows of which (it may be one of the store's own lists) out of the rows and
  // their groups in one pass and frees them; the groups stay; rows not in the store are
  // ignored.
  void RemoveRows(const RowList& which);
  // The row's position within the group; -1 without such a group or row.
  int IndexInGroup(int groupKey, int rowId) const;
  // The row's position among all rows; -1 when absent.
  int IndexOf(int rowId) const;
  // Frees every row and group; next id 0. The row length stays.
  void Clear();
  // A copy of other: its row length, rows (same ids and group keys), order fields, next id.
  void Assign(const RecHandler& other);

  // Every row, in the order added or last reordered.
  RowList& Rows() { return rows; }
  const RowList& Rows() const { return rows; }
  // The group under that key, or null.
  _MapItemType* Group(int groupKey) const;
  // Every group, in ascending key order.
  const QoMap<int, _MapItemType*>& Groups() const { return groups; }
  // Frees the group and drops it from the map (its rows stay in the store).
  void EraseGroup(int groupKey);
  int GetNextId() const { return nextId; }

 private:
  RowList rows;
  QoMap<int, _MapItemType*> groups;
  int rowLength;
  int nextId;
};

#pragma pack(push, 1)
// A pending write: the row id, the flags (1 delete, 2 append, 4 update, combined by OR) and
// the image (owned).
struct _RecCacheType {
  int32_t id;
  char flags;
  unsigned char* image;
};
#pragma pack(pop)

class CacheHandler {
 public:
  CacheHandler() : rowLength(0) {}
  CacheHandler(const CacheHandler&) = delete;
  CacheHandler& operator=(const CacheHandler&) = delete;
  ~CacheHandler() { Clear(); }

  void SetRowLength(int length) { rowLength = length; }

  // A new entry under an id that has none yet (callers ask Find first).
  _RecCacheType* Add(char flags, long rowId, const void* image);
  // ORs the flags into an existing entry and overwrites its image; null when none.
  _RecCacheType* Merge(char flags, long rowId, const void* image);
  _RecCacheType* Find(long rowId) const;
  bool Contains(long rowId) const { return entries.count(rowId) != 0; }
  void Remove(long rowId);
  void Clear();

 private:
  QoMap<long, _RecCacheType*> entries;
  int rowLength;
};
