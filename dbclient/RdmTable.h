// RdmTable: the cursor over one table of a described database. The record buffer, current
// key, selection and options live in the description; the table keeps its upper-cased name,
// its fields by name, their aliases, its next-id counter name and its named bookmarks and
// cursors. Every record operation is virtual (the store table replaces many); each checks the
// binding (DbDescError 2011), resolves key and field names through the aliases and forwards
// to the description's operation of the same role.
#pragma once

#include "dbclient/DbDesc.h"
#include "dbclient/RdmSrvObject.h"
#include "dbclient/rdmfld.h"
#include "foundation/QoContainers.h"

#include <cstdint>
#include <functional>
#include <string>
#include <utility>

class RdmTable {
 public:
  using FieldValues = DbDescription::FieldValues;
  using AliasPairs = QoVector<std::pair<std::string, std::string>>;
  using StrList = QoVector<std::string>;

  RdmTable();
  // DbDescError 2002 [database, table as given] when the dictionary lacks the table.
  RdmTable(DbDescription& description, std::string table);
  RdmTable(const RdmTable& other) = default;
  RdmTable& operator=(const RdmTable& other) = default;

  // [0]
  virtual ~RdmTable() = default;
  // [1] - [3] moving along the current key and within the selection
  virtual bool Go(char direction);
  virtual bool Step(char direction);
  virtual bool MoveTo(int position);
  // [4] - [9] keys
  virtual void SetIndex(std::string key);
  virtual std::string GetIndex();
  virtual std::string GetPrimaryIndex();
  virtual bool SetPrimaryIndex();
  virtual bool InPrimaryIndex(std::string field);
  virtual bool IsUniqueIndex(std::string key);
  // [10] - [21] finding; the key forms make the key current
  virtual bool Find(std::string key);
  virtual bool Find();
  virtual bool FindNext(std::string key);
  virtual bool FindNext();
  virtual bool FindPrev(std::string key);
  virtual bool FindPrev();
  virtual bool Add_Find(std::string key);
  virtual bool Add_Find();
  virtual bool Add_FindNext(std::string key);
  virtual bool Add_FindNext();
  virtual bool Add_FindPrev(std::string key);
  virtual bool Add_FindPrev();
  // [22] - [35] selections
  virtual void SelectOr_Begin();
  virtual bool Select(std::string key, char start);
  virtual bool SelectOr(std::string key, char start);
  virtual bool SelectGe(std::string key, char start);
  virtual bool SelectLe(std::string key, char start);
  virtual bool SelectNe(std::string key, char start);
  virtual bool SelectBetween(std::string key, char start);
  virtual bool Add_Select(std::string key);
  virtual bool Add_SelectOr(std::string key);
  virtual bool Add_SelectGe(std::string key);
  virtual bool Add_SelectLe(std::string key);
  virtual bool Add_SelectNe(std::string key);
  virtual bool Add_SelectBetween(std::string key);
  virtual bool Fetch();
  // The rest of the selection, record by record, as Fetch would step through it.
  void FetchRest(const std::function<void(const unsigned char*)>& take);
  // [36]
  virtual std::string DoAggregate(std::string field, char operation);
  // [37] - [42] writing
  virtual void Append();
  virtual bool Update(char mustExist);
  virtual bool Delete(char mustExist);
  virtual void TruncateTable();
  // The insertion number of the record at the server's position (DbDescription::GetRecOrder).
  int GetRecOrder();
  virtual bool UpdateBuffer(char mustExist);
  virtual bool DeleteBuffer();
  // [43] - [51]
  virtual int GetCursorPos();
  virtual bool SetCursorPos(int position);
  virtual bool ClearRecBuffer();
  virtual bool ClearBuffer();
  virtual bool ReRead(char mustExist);
  virtual int Size();
  virtual bool IsEmpty();
  virtual void OrderBy(std::string field, char descending);
  virtual std::string Order();
  // [52] - [55] compound keys; the lists come back under the fields' aliases
  virtual void GetCompoundKeyFldNames(std::string key, StrList& out);
  virtual bool IsCompoundKey(std::string key);
  virtual bool InCompoundKey(std::string key, std::string field);
  virtual void FieldsInKey(std::string key, StrList& out);
  // [56] - [63] field values, locating and dropping in the selection
  virtual void GetFieldValues(const StrList& names, StrList& values);
  virtual bool Locate(std::string field, std::string value, int start);
  virtual int LocatePos(std::string field, std::string value, int start);
  virtual bool Locate(const FieldValues& values, int start);
  virtual int LocatePos(const FieldValues& values, int start);
  virtual bool Drop(int position);
  virtual int LocateAndDrop(std::string field, std::string value, int start);
  virtual void LocateAndDropAll(std::string field, std::string value, int start);
  // [64] - [67] the next-id counter ("<database>_<table as given>_NextID") and counting
  virtual std::string& GetNextIdName();
  virtual void SetNextIdName(std::string name);
  virtual long GetNextId();
  virtual long GetRecCount();
  // [68] - [73] aliases: a field takes one second name and is then reached only under it
  virtual bool SetAlias(std::string alias, std::string field);
  virtual bool SetAliases(const AliasPairs& pairs);
  virtual std::string AliasByName(std::string field, char mustExist);
  // Only the store table has a write cache: DbDescError 10038.
  virtual bool WriteCache();
  // field name -> alias into out; keys already there keep their values.
  virtual void GetAliases(QoMap<std::string, std::string>& out);
  // The field's place among the table's field names in byte order (not its record place).
  virtual int16_t GetFldPos(std::string name);
  // [74] - [80] named bookmarks and cursors (names compared exactly)
  virtual bool CreateBookmark(std::string name);
  virtual void DropBookmark(std::string name);
  virtual bool GetBookmark(std::string name);
  virtual bool SetBookmark(std::string name);
  virtual void CreateCursor(std::string name, std::string key);
  virtual void DropCursor(std::string name);
  virtual bool GoCursor(std::string name, char direction);

  // The field of that name or alias; DbDescError 2003 [table, upper-cased name].
  RdmFld& operator[](std::string name);
  const char* GetTableName() const { return tableName.c_str(); }
  // DbDescError 2011 when unbound.
  const char* GetDescName() const;
  DbDescription* GetDesc() const { return database; }
  RdmTableOptions GetTableOptions() const;
  void AddTableOption(tagRdmTableOption option);
  bool UnlockRecord(int recNo);
  // The bound description, or DbDescError 2011 at position.
  DbDescription* Validator(const QorErrPos& position) const;
  // The field map (fields true) or the alias map holds the upper-cased name.
  bool HasName(std::string name, bool fields) const;
  const RECORD_ENTRY_S& GetRecEntry() const { return recEntry; }

 protected:
  // The field name an alias stands for, else the key name as given.
  const std::string& ResolveKey(const std::string& key) const;
  // The dictionary name of a field or alias (2003 when unknown).
  std::string ResolveField(const std::string& name);
  FieldValues ResolveFields(const FieldValues& values);
  // Every element replaced by its alias (2003 for a name without one).
  void ToAliases(StrList& names);

 private:
  std::string tableName;
  DbDescription* database;
  QoMap<std::string, RdmFld> fields;
  RECORD_ENTRY_S recEntry;
  StrList fieldNames;
  std::string nextIdName;
  QoMap<std::string, std::string> aliases;
  // The last name operator[] was given and the field it reached, and the last key ResolveKey
  // was given and its answer: a cursor names the same field and key call after call. Valid
  // while the aliases stay as they are; a copy of the table starts without them.
  struct NameMemo {
    std::string name;
    RdmFld* field = nullptr;
    std::string key, resolvedKey;
    bool hasKey = false;
    NameMemo() = default;
    NameMemo(const NameMemo&) {}
    NameMemo& operator=(const NameMemo&) {
      *this = NameMemo();
      return *this;
    }
    NameMemo& operator=(NameMemo&&) = default;
  };
  mutable NameMemo memo;
  QoMap<std::string, RdmBookmark> bookmarks;
  QoMap<std::string, RdmCursor> cursors;
};
