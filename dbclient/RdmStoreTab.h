// RdmStoreTab: a table cursor that keeps the rows it has read. A server move (Go, Find,
// GoCursor, GoBookmark) or selection fills a local row store; stepping, counting, locating,
// ordering and aggregating then work on that store. Store tables form a master/detail tree:
// a detail is linked to its master by (master field, detail field) pairs and holds, per
// master row, the detail rows whose link fields match, grouped under the master row's id.
// Moving the master moves each dependent detail (master dependency mode 1) to that row's
// group. Append, Update and Delete write to the server at once and then mirror the change.
//
// The list and position: in mode 1 the rows of the current group and the group position
// (no list when the store has no such group); in mode 0 all rows and the store position.
// Directions: 0 first, 1 previous, 2 next, 3 last, 5 before the first row; as a child
// direction only 0 and 5 (else DbDescError 2005).
#pragma once

#include "dbclient/RdmTable.h"
#include "dbclient/RecHandler.h"

#include <functional>
#include <memory>
#include <string>
#include <utility>

class RdmStoreTab : public RdmTable {
 public:
  using RowList = RecHandler::RowList;
  using Link = std::pair<std::string, std::string>;  // (master field, detail field)

  // Binds the base (2002 for an unknown table) and, with a master, enters this table among
  // the master's details under its alias (2017 when taken). independent: 1 for a table its
  // creator owns and positions, 0 for a detail its master owns and drives.
  RdmStoreTab(RdmStoreTab* master, DbDescription* database, std::string tableName, std::string alias,
              char independent);
  RdmStoreTab(const RdmStoreTab&) = delete;
  RdmStoreTab& operator=(const RdmStoreTab&) = delete;
  // Clears the store and deletes the details with independent flag 0; an independent table
  // leaves its master's tree, and its own independent details forget it.
  ~RdmStoreTab() override;

  // ---- the tree
  // An empty name stands for the detail's alias; DbDescError 2017 [name] when taken.
  void AddDetail(RdmStoreTab* detail, std::string name);
  void AddLink(std::string masterField, std::string detailField, std::string detailKey);
  // This table when its alias is prefix + alias, else the first table depth first whose alias
  // matches (details with independent flag 1 are not searched); null when none.
  RdmStoreTab* FindDetail(std::string alias, std::string prefix);
  const char* GetAlias() const { return alias.c_str(); }
  bool IsIndependent() const { return independent != 0; }
  RdmStoreTab* GetMaster() const { return master; }
  const QoVector<Link>& GetLinks() const { return links; }
  const std::string& GetDetailKey() const { return detailKey; }
  int GetCurrentGroup() const { return currentGroup; }
  const RecHandler& GetStore() const { return store; }
  virtual char GetMasterDepMode();
  virtual void SetMasterDepMode(char mode);

  // ---- server moves: the store holds the record reached, the tree below is reloaded and
  // the table is on it, its details on their first rows (child 0) or before them (5). A
  // detail answers from its store (independent 1) or refuses with 2012 (independent 0).
  virtual bool Go(char direction, char childDirection);
  bool Go(char direction) override { return Go(direction, rdmFirst); }
  virtual bool Find(std::string key, char childDirection);
  virtual bool Find(char childDirection);
  bool Find(std::string key) override { return Find(std::move(key), rdmFirst); }
  bool Find() override { return Find(rdmFirst); }
  virtual bool FindNext(std::string key, char childDirection);
  virtual bool FindNext(char childDirection);
  bool FindNext(std::string key) override { return FindNext(std::move(key), rdmFirst); }
  bool FindNext() override { return FindNext(rdmFirst); }
  virtual bool FindPrev(std::string key, char childDirection);
  virtual bool FindPrev(char childDirection);
  bool FindPrev(std::string key) override { return FindPrev(std::move(key), rdmFirst); }
  bool FindPrev() override { return FindPrev(rdmFirst); }
  // The finds on the current key; clearFirst 0 skips the (redundant) clearing of the tree.
  virtual bool _Find(char childDirection, char clearFirst);
  virtual bool _FindNext(char childDirection, char clearFirst);
  virtual bool _FindPrev(char childDirection, char clearFirst);
  // 2012 on any table with a master.
  virtual bool GoCursor(std::string name, char direction, char childDirection);
  bool GoCursor(std::string name, char direction) override { return GoCursor(std::move(name), direction, rdmFirst); }
  // Returns to the bookmark and reads the record there.
  virtual bool GoBookmark(std::string name, char childDirection);

  // ---- selections: the store holds every selected record (reset) or gains them (Add_),
  // the tree below is reloaded; the plain forms then Step with the direction as both
  // directions, the Add_ forms leave the table before its first row.
  bool Select(std::string key, char direction) override;
  bool SelectOr(std::string key, char direction) override;
  bool SelectGe(std::string key, char direction) override;
  bool SelectLe(std::string key, char direction) override;
  bool SelectNe(std::string key, char direction) override;
  bool SelectBetween(std::string key, char direction) override;
  bool Add_Select(std::string key) override;
  bool Add_SelectOr(std::string key) override;
  bool Add_SelectGe(std::string key) override;
  bool Add_SelectLe(std::string key) override;
  bool Add_SelectNe(std::string key) override;
  bool Add_SelectBetween(std::string key) override;
  virtual bool _Select(const std::string& key, char direction, char reset);
  virtual bool _SelectOr(const std::string& key, char direction, char reset);
  virtual bool _SelectGe(const std::string& key, char direction, char reset);
  virtual bool _SelectLe(const std::string& key, char direction, char reset);
  virtual bool _SelectNe(const std::string& key, char direction, char reset);
  virtual bool _SelectBetween(const std::string& key, char direction, char reset);

  // ---- moves inside the store
  virtual bool Step(char direction, char childDirection);
  bool Step(char direction) override { return Step(direction, rdmFirst); }
  virtual bool MoveTo(int position, char childDirection);
  bool MoveTo(int position) override { return MoveTo(position, rdmFirst); }
  // The next row of the list, its details before their first rows.
  bool Fetch() override;
  int GetCursorPos() override;
  // Makes a row of the list current (-1: none, buffer cleared); the details stay.
  bool SetCursorPos(int position) override;
  int Size() override;

  // ---- questions answered from the store
  // 0 count, 1 sum, 2 average, 3 greatest, 4 smallest (2007 otherwise).
  std::string DoAggregate(std::string field, char operation) override;
  virtual void OrderBy(std::string field, char descending, char allGroups);
  void OrderBy(std::string field, char descending) override { OrderBy(std::move(field), descending, 0); }
  std::string Order() override;
  bool Locate(std::string field, std::string value, int start) override;
  int LocatePos(std::string field, std::string value, int start) override;
  bool Locate(const FieldValues& values, int start) override;
  int LocatePos(const FieldValues& values, int start) override;

  // ---- writing and the store
  // Server insert, then the row joins the current group and becomes current (details
  // before their first rows). 2013 on a dependent detail whose master has no current row.
  void Append() override;
  // Update and Delete address the current row on the server through the table's primary key
  // (when it has one) and put the current key back afterwards.
  bool Update(char mustExist) override;
  // Refused (2012, or false without mustExist) while dependent details hold rows under a
  // non-unique detail key.
  bool Delete(char mustExist) override;
  bool ClearBuffer() override;
  // Re-reads the current row (root) or the current group (detail) and the levels below.
  bool ReRead(char mustExist) override;
  // Removes rows from the stores only, with their descendants.
  bool Drop(int position) override;
  int LocateAndDrop(std::string field, std::string value, int start) override;
  void LocateAndDropAll(std::string field, std::string value, int start) override;
  // The base alias, then the details' links follow the new name.
  bool SetAlias(std::string alias, std::string field) override;
  // Nothing is ever pending: checks keys (option 0) and answers whether the current group
  // exists.
  bool WriteCache() override;

  // ---- store and tree operations
  virtual void LoadFetched();
  virtual void StoreCurrent();
  void ClearStore();
  void ClearTree();
  void ClearRecBufferTree();
  void LoadDetailsTree();
  void LoadDetailRows();
  // Puts the dependent details on the group of rowId (child direction 0 or 5, else 2005).
  bool SetChilds(char childDirection, int rowId);
  void ClearGroup(int groupKey, bool removeRows, bool withDescendants);
  void FClearByThisBuffer(RowList& rows, bool removeRows, bool withDescendants);
  void ClearChildGroups(int rowId);
  bool DropGroup(int groupKey);
  // The link fields of the record buffer take the master's current values.
  void CopyLinkValues();

 private:
  friend class RecSentry;
  enum SelectKind { kSelect, kSelectOr, kSelectGe, kSelectLe, kSelectNe, kSelectBetween };

  // The list and its position field; both null when the list is missing.
  std::pair<RowList*, int*> CurrentList();
  bool SetRowPos(RowList& list, int& position, int newPosition);
  bool MoveToRow(RowList& list, int& position, int newPosition, char childDirection);
  bool _Step(char direction, char childDirection, RowList& list, int& position);
  int LocateRow(const std::string& field, const std::string& value, RowList& list, int start);
  int LocateRow(const FieldValues& values, RowList& list, int start);
  void SortRows(const std::string& field, RowList& list, char descending);
  std::string _DoAggregate(const std::string& field, char operation, RowList& list);
  bool ReReadRecord(char mustExist);
  void ReloadGroup(int groupKey);
  bool RefreshChildren(char mustExist, int rowId);
  // Drops a row of list with its descendants; the positions stay inside their lists.
  bool _Drop(int position, RowList& list);
  void RenameMasterField(const std::string& field, const std::string& newName);
  bool ImplicitProcessCacheList(int rowId);
  bool CanWrite();
  // call with the primary key current (when the table has one), the current key put back
  // afterwards: the server addresses exactly the current row.
  bool ThroughPrimaryKey(const std::function<bool()>& call);
  bool HasDependentRows();

  // What the server moves share after the base move succeeded.
  void AfterServerMove(char childDirection, bool clearFirst);
  // The master check of the moves and selections: true when a detail answers from its store
  // (independent), 2012 at where for a dependent one, false for a table without a master.
  bool AnswersFromStore(const QorErrPos& where);
  bool FindWith(int which, char childDirection, char clearFirst);
  bool SelectWith(SelectKind kind, const std::string& key, char direction, char reset);
  bool BaseSelect(SelectKind kind, const std::string& key);
  // A copy of the record buffer (released by the pointer).
  std::unique_ptr<unsigned char[]> CopyBuffer();
  void LoadImage(const _RecItemType* row);
  // Takes every record of the base selection into the store under groupKey.
  void TakeFetched(int groupKey);
  // Without a current row: the dependent details (and theirs) have no list either.
  void ReleaseDetails();
  // ClearGroup whatever the mode.
  void ClearGroupRows(int groupKey, bool removeRows, bool withDescendants);
  // ClearStore and the base ClearBuffer on this table and every table below.
  void ClearStoresAndBuffers();
  // Keeps both positions inside their lists after rows left the store.
  void ClampPositions();
  bool HasOption(tagRdmTableOption option) { return GetTableOptions().count(option) != 0; }

  int rowLength;
  int storePos;
  int groupPos;
  int currentGroup;
  char masterDepMode;
  RecHandler store;
  RecHandler backupStore;
  RdmStoreTab* master;
  QoMap<std::string, RdmStoreTab*> details;
  std::string alias;
  QoVector<Link> links;
  std::string detailKey;
  std::string storeOrderField;
  CacheHandler cache;
  char independent;
};

// Keeps a table's current row across an operation that rebuilds or reorders its store
// (active with table option 2 and a current row): afterwards the row with the same primary
// key values is current again, or the position is -1 when it is gone.
class RecSentry {
 public:
  explicit RecSentry(RdmStoreTab* table);
  RecSentry(const RecSentry&) = delete;
  RecSentry& operator=(const RecSentry&) = delete;
  ~RecSentry() noexcept(false);

 private:
  void Restore();

  RdmStoreTab* table;
  bool active;
  QoVector<std::string> names;
  QoVector<std::string> values;
  int exceptions;
};
