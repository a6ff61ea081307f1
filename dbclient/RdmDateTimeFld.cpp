/*
 * Ties a date-time value to a database field through two hooks: Refresh loads the value from the
 * description's record and Changed writes it back as text. Both leave the record alone when
 * detached. Bind sets up the link for the constructors, and the Now overloads end either at the
 * server's clock or at the workstation's.
 */
#include "dbclient/RdmDateTimeFld.h"

#include "dbclient/DbDescMap.h"
#include "dbclient/FunctionLoader.h"
#include "dbclient/dbHandler.h"
#include "base/ClassicText.h"
#include "dbclient/RdmTable.h"

#include <cstdlib>
#include <ctime>

namespace {
// 5 March 2024, 14:07:09 is written as 20240305140709.
const char* const kFieldFormat = "%Y%m%d%H%M%S";
}

RdmDateTimeFld::RdmDateTimeFld() : description(nullptr), fieldNo(-1), detached(1), writing(0) {}

RdmDateTimeFld::RdmDateTimeFld(RdmFld& field, char detached) : RdmDateTimeFld() {
  Bind(field);
  // Bind has just copied the field's own flag, so the caller's choice must be assigned after it.
  this->detached = detached;
}

RdmDateTimeFld::RdmDateTimeFld(DbDescription* description, std::string table, std::string field, char detached)
    : RdmDateTimeFld() {
  RdmFld bound(description, table, field, 0);
  Bind(bound);
  this->detached = detached;
}

RdmDateTimeFld::RdmDateTimeFld(RdmTable& table, std::string fieldName, char detached) : RdmDateTimeFld() {
  Bind(table[fieldName]);
  this->detached = detached;
}

void RdmDateTimeFld::Bind(RdmFld& field) {
  description = field.GetDescription();
  tableName = field.GetTableName();
  fieldName = field.GetFieldName();
  fieldNo = field.GetFieldNo();
  detached = field.IsDetached();
  __FromDouble(static_cast<double>(field), false, false, true);
}

bool RdmDateTimeFld::Refresh() {
  // While Changed is writing, a reload would replace the new value with the old one still in the
  // record.
  if (detached || writing) return true;
  if (!description) return false;
  const std::string text = description->GetFieldValue(fieldNo);
  SetDouble(classic::ReadDouble(text), false, false, true);
  return true;
}

bool RdmDateTimeFld::Changed() {
  writing = 1;
  if (detached) {
    writing = 0;
    return true;
  }
  if (!description) {
    writing = 0;
    return false;
  }
  try {
    description->SetFieldValue(Format(kFieldFormat, false), fieldNo);
  } catch (...) {
    // If the flag stayed set after a failed write, later refreshes would skip the record and
    // report success.
    writing = 0;
    throw;
  }
  writing = 0;
  return true;
}

RdmDateTimeFld& RdmDateTimeFld::Now() {
  // The description is kept even when detached, so a detached value still gets the server's time.
  if (description) return Now(static_cast<QdbHandle>(description->GetHandle()));
  SetUnixTime(std::time(nullptr));
  return *this;
}

RdmDateTimeFld& RdmDateTimeFld::Now(DbDescription* other) {
  if (!other) return Now();
  return Now(static_cast<QdbHandle>(other->GetHandle()));
}

RdmDateTimeFld& RdmDateTimeFld::Now(DbDescMap* registry) {
  if (!registry) return Now();
  return Now(reinterpret_cast<QdbHandle>(registry->GetHandle()));
}

RdmDateTimeFld& RdmDateTimeFld::Now(QdbHandle handle) {
  const QorErrPos where = QOR_POS("RdmDateTimeFld::Now");
  int32_t seconds = 0;
  const int status = DbHandler::ReadServerTime(handle, &seconds, where);
  // A failed call throws before SetUnixTime, so the old value stays.
  if (status != 0) throw DbDescError(status, where, StrVector());
  SetUnixTime(static_cast<time_t>(seconds));
  return *this;
}

bool QorDateTimeLess(qorDate::QorDateTime a, qorDate::QorDateTime b) { return a < b; }
