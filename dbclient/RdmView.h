// RdmView: a named view joining tables of one or more open databases into a master/detail
// tree of store tables. The first table added is the main table; each later one is a detail
// of a table already in the view, linked by a master field and a detail field and selected
// through a key of the detail table. The view owns the main table (the details belong to
// their masters) and one copy of each database description it uses, shared by its tables
// on that database, so its record buffers do not disturb the registry's descriptions. The
// copies work on the view's own copies of the dictionaries: the registry may go first.
#pragma once

#include "dbclient/DbDescMap.h"
#include "dbclient/RdmStoreTab.h"

#include <map>
#include <memory>
#include <string>

class RdmView {
 public:
  RdmView();
  RdmView(DbDescMap* registry, const std::string& name, QoSet<tagRdmTableOption> options);
  RdmView(const RdmView&) = delete;
  RdmView& operator=(const RdmView&) = delete;
  virtual ~RdmView();

  // false when already created; the option set is accepted and not kept.
  bool Create(DbDescMap* registry, const std::string& name, QoSet<tagRdmTableOption> options);
  // The first call adds the main table (only alias, database and table matter); later ones
  // a detail of masterAlias. An empty alias is the table name, an empty keyName the detail
  // field. DbDescError 2002 for a detail without a master alias, an unknown master alias or
  // an alias already in the view; 2000 for a database the registry has not registered.
  RdmView& AddTable(std::string alias, std::string database, std::string table, std::string detailField,
                    std::string masterAlias, std::string masterField, std::string keyName);
  // The table with that alias (any letter case), or null; 2011 without tables, 2002 for a
  // missing alias with mustExist. An empty position file stands for the view's own.
  RdmStoreTab* FindTable(const std::string& alias, char mustExist, QorErrPos position);
  RdmStoreTab& operator[](const std::string& alias);
  // The main table's Find and Select (2008 without tables).
  bool Find(const std::string& keyName, char flag);
  bool Select(const std::string& keyName, char flag);
  void SetMasterDepMode(const std::string& alias, char mode);

  const std::string& GetName() const { return name; }
  RdmStoreTab* GetMainTable() const { return mainTable; }
  // The view's own copy of a database's description (upper-cased name), or null.
  DbDescription* GetDescription(const std::string& database) const;

 private:
  // The view's copy of the description of database (upper-cased), made on first use.
  DbDescription* Description(const std::string& database);

  std::string name;
  RdmStoreTab* mainTable;
  std::map<std::string, DbDescription*> descriptions;
  std::map<std::string, std::unique_ptr<DbStruct>> dictionaries;
  char created;
  DbDescMap* registry;
};
