// RdmDateTimeFld: a date-time kept in one field of a described database as the number
// yyyymmddhhmmss. Attached, every read reloads the value from the record buffer and every
// change writes it back; detached, the value stays here. Now takes the database server's
// clock (universal time), or the workstation's when no database is at hand.
#pragma once

#include "dbclient/rdmfld.h"

class DbDescMap;
class RdmTable;
#include "foundation/QorDateTime.h"
#include "platform/qordb/QorDbCli.h"

#include <string>

class RdmDateTimeFld : public qorDate::QorDateTime {
 public:
  RdmDateTimeFld();
  RdmDateTimeFld(RdmFld& field, char detached);
  // DbDescError 2003 when the dictionary lacks the field.
  RdmDateTimeFld(DbDescription* description, std::string table, std::string field, char detached);
  // The table's field of that name or alias; DbDescError 2003 when the table has none.
  RdmDateTimeFld(RdmTable& table, std::string fieldName, char detached);
  ~RdmDateTimeFld() override = default;

  using QorDateTime::operator=;

  // Server time of the bound database, else local time.
  RdmDateTimeFld& Now();
  // Server time through the description's connection; null: as Now ().
  RdmDateTimeFld& Now(DbDescription* description);
  // Server time through the registry's connection; null: as Now ().
  RdmDateTimeFld& Now(DbDescMap* registry);
  // Server time through a connection handle.
  RdmDateTimeFld& Now(QdbHandle handle);

  DbDescription* GetDescription() const { return description; }
  int GetFieldNo() const { return fieldNo; }
  char IsDetached() const { return detached; }

 protected:
  bool Changed() override;
  bool Refresh() override;

 private:
  void Bind(RdmFld& field);

  DbDescription* description;
  std::string tableName;
  std::string fieldName;
  int fieldNo;
  char detached;
  char writing;
};

// a < b by date number, then time number; the arguments are copies.
bool QorDateTimeLess(qorDate::QorDateTime a, qorDate::QorDateTime b);
