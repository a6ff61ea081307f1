/*
 * Puts one table of a DbDescription behind an object: calls check the binding, translate the
 * caller's names and go on to the description with the table name. The map fields holds the field
 * objects under their own names; aliases leads from the name in use to that own name. A field name
 * must resolve or the call throws 2003, while an unknown key name passes through unchanged, since
 * it may name a compound key. The memo keeps the last field and key resolved and has to be reset
 * when aliases changes. Bookmarks and cursors are kept here by name and must be created before
 * use.
 */
#include "dbclient/RdmTable.h"

#include "dbclient/DbDescError.h"
#include "foundation/QorUtils.h"

#include <tuple>

namespace {
}  // namespace

// The bound description, checked at the calling method's position (built only when unbound).
#define RDM_DESC(method) (database ? database : Validator(QOR_POS(method)))
// A slot taking a key: resolves it, checks the binding and calls the description's member with
// the table name, the key and the remaining arguments.
#define RDM_KEYED(method, call, ...) \
  return RDM_DESC(method)->call(tableName, ResolveKey(key) __VA_OPT__(, ) __VA_ARGS__)

// An unbound table has a null database and empty name maps. Calls that reach Validator throw 2011,
// but those that resolve a field first, such as Locate or OrderBy, throw 2003 before they get that
// far.
RdmTable::RdmTable() : database(nullptr), recEntry{} {}

// The record type is looked up before any binding, so an unknown table leaves with 2002 and
// nothing half set up.
RdmTable::RdmTable(DbDescription& description, std::string table) : database(nullptr), recEntry{} {
  const int recType = description.GetRecType(table);
  if (recType == -1)
    throw DbDescError(2002, QOR_POS("RdmTable::RdmTable"), StrVector() << description.GetDbName() << table);
  // database and tableName must both be set before the loop below, because every field object is
  // constructed with them.
  database = &description;
  tableName = table;
  // Uses the name as passed, ahead of the upper-casing on the next line: table "orders" in a
  // database named "Shop" gives Shop_orders_NextID, while tableName becomes ORDERS.
  nextIdName = std::string(description.GetDbName()) + "_" + table + "_NextID";
  tableName = qorutils::ToUpper(std::move(tableName));
  recEntry = description.GetRecEntry(static_cast<short>(recType));
  description.GetRecFldNames(recType, fieldNames, false);
  // Built in place: a field is not copied into the map.
  for (const std::string& name : fieldNames) {
    fields.emplace(std::piecewise_construct, std::forward_as_tuple(name),
                   std::forward_as_tuple(database, tableName, name, 0));
    // Each field starts out as its own alias, so plain and renamed fields resolve along one path.
    // Lookups upper-case what they are asked for, so a name entered here is found only if it is in
    // upper case.
    aliases.emplace(name, name);
  }
}

// The caller passes its own position, so that error 2011 points at the method that was called and
// not at this check.
DbDescription* RdmTable::Validator(const QorErrPos& position) const {
  if (!database) throw DbDescError(2011, position, StrVector());
  return database;
}

// With inFields the own names are searched, otherwise the names in use. Once CUSTNO has taken the
// alias CUST, HasName("CUSTNO", true) still holds, but HasName("CUSTNO", false) does not.
bool RdmTable::HasName(std::string name, bool inFields) const {
  name = qorutils::ToUpper(std::move(name));
  return inFields ? fields.count(name) != 0 : aliases.count(name) != 0;
}

const char* RdmTable::GetDescName() const { return RDM_DESC("RdmTable::GetDescName")->GetDbName(); }

// Options are not kept in this object: they are read from the description by table name on each
// call, and AddTableOption writes them there.
RdmTableOptions RdmTable::GetTableOptions() const {
  return RDM_DESC("RdmTable::GetTableOptions")->GetTableOptions(tableName);
}

void RdmTable::AddTableOption(tagRdmTableOption option) {
  RDM_DESC("RdmTable::AddTableOption")->AddTableOption(tableName, option);
}

bool RdmTable::UnlockRecord(int recNo) { return RDM_DESC("RdmTable::UnlockRecord")->UnlockRecord(tableName, recNo); }

// ---- names

RdmFld& RdmTable::operator[](std::string name) {
  // The memo compares the caller's exact spelling, so a repeated name skips the upper-casing and
  // both lookups. Asking for "name" and then "NAME" misses it and resolves again, with the same
  // result.
  if (memo.field && name == memo.name) return *memo.field;
  std::string upper = qorutils::ToUpper(std::string(name));
  const auto alias = aliases.find(upper);
  if (alias != aliases.end()) {
    const auto field = fields.find(alias->second);
    if (field != fields.end()) {
      memo.name = std::move(name);
      // This points into the fields map, so an entry must not be removed or replaced while the
      // memo still refers to it.
      memo.field = &field->second;
      return field->second;
    }
  }
  throw DbDescError(2003, QOR_POS("RdmTable::operator []"), StrVector() << tableName << upper);
}

// Returns a reference into the memo, which the next call with a different key overwrites. Code
// that needs the key for longer takes a copy, as CreateCursor does.
const std::string& RdmTable::ResolveKey(const std::string& key) const {
  if (memo.hasKey && key == memo.key) return memo.resolvedKey;
  const auto alias = aliases.find(qorutils::ToUpper(key));
  // A name without an alias entry is kept in the caller's spelling and is no error here; judging
  // it is left to the description.
  memo.resolvedKey = alias != aliases.end() ? alias->second : key;
  memo.key = key;
  memo.hasKey = true;
  return memo.resolvedKey;
}

// Goes through operator [], so an unknown name throws 2003 and the memo moves to this field.
// Unlike ResolveKey, it lets no unresolved name through.
std::string RdmTable::ResolveField(const std::string& name) { return (*this)[qorutils::ToUpper(name)].GetFieldName(); }

RdmTable::FieldValues RdmTable::ResolveFields(const FieldValues& values) {
  FieldValues resolved;
  for (const auto& [field, value] : values) resolved.emplace_back(ResolveField(field), value);
  return resolved;
}

// Translates own field names in place. A name that belongs to no field throws 2003, and the
// entries before it have then been replaced already.
void RdmTable::ToAliases(StrList& names) {
  for (std::string& name : names) name = AliasByName(name, 1);
}

// ---- moving

bool RdmTable::Go(char direction) { return RDM_DESC("RdmTable::Go")->Go(tableName, direction); }
bool RdmTable::Step(char direction) { return RDM_DESC("RdmTable::Step")->Step(tableName, direction); }
// Calls the virtual SetCursorPos, so a derived table that overrides it is positioned in its own
// list of rows.
bool RdmTable::MoveTo(int position) { return SetCursorPos(position); }

// ---- keys

void RdmTable::SetIndex(std::string key) { RDM_KEYED("RdmTable::SetIndex", SetIndex); }

std::string RdmTable::GetIndex() {
  const std::string key = RDM_DESC("RdmTable::GetIndex")->GetIndex(tableName);
  if (key.empty()) return key;
  // Only a key that is a single field has an alias to report. Any other key, such as a compound
  // one, is returned under the name the description gave.
  if (fields.count(qorutils::ToUpper(key))) return AliasByName(key, 0);
  return key;
}

std::string RdmTable::GetPrimaryIndex() { return RDM_DESC("RdmTable::GetPrimaryIndex")->GetPrimaryIndex(tableName); }
bool RdmTable::SetPrimaryIndex() { return RDM_DESC("RdmTable::SetPrimaryIndex")->SetPrimaryIndex(tableName); }

bool RdmTable::InPrimaryIndex(std::string field) {
  field = ResolveField(field);
  return RDM_DESC("RdmTable::InPrimaryIndex")->InPrimaryIndex(tableName, field);
}

bool RdmTable::IsUniqueIndex(std::string key) { RDM_KEYED("RdmTable::IsUniqueIndex", IsUniqueKeyFld); }

// ---- finding

bool RdmTable::Find(std::string key) { RDM_KEYED("RdmTable::Find", FindByKey); }
bool RdmTable::Find() { return RDM_DESC("RdmTable::Find")->Find(tableName); }
bool RdmTable::FindNext(std::string key) { RDM_KEYED("RdmTable::FindNext", FindNextByKey); }
bool RdmTable::FindNext() { return RDM_DESC("RdmTable::FindNext")->FindNext(tableName); }
bool RdmTable::FindPrev(std::string key) { RDM_KEYED("RdmTable::FindPrev", FindPrevByKey); }
bool RdmTable::FindPrev() { return RDM_DESC("RdmTable::FindPrev")->FindPrev(tableName); }
bool RdmTable::Add_Find(std::string key) { RDM_KEYED("RdmTable::Add_Find", Add_FindByKey); }
bool RdmTable::Add_Find() { return RDM_DESC("RdmTable::Add_Find")->Add_Find(tableName); }
bool RdmTable::Add_FindNext(std::string key) { RDM_KEYED("RdmTable::Add_FindNext", Add_FindNextByKey); }
bool RdmTable::Add_FindNext() { return RDM_DESC("RdmTable::Add_FindNext")->Add_FindNext(tableName); }
bool RdmTable::Add_FindPrev(std::string key) { RDM_KEYED("RdmTable::Add_FindPrev", Add_FindPrevByKey); }
bool RdmTable::Add_FindPrev() { return RDM_DESC("RdmTable::Add_FindPrev")->Add_FindPrev(tableName); }

// ---- selections

void RdmTable::SelectOr_Begin() { RDM_DESC("RdmTable::SelectOr_Begin")->SelectOr_Begin(tableName); }


bool RdmTable::Select(std::string key, char start) { RDM_KEYED("RdmTable::Select", Select, start); }
bool RdmTable::SelectOr(std::string key, char start) { RDM_KEYED("RdmTable::SelectOr", SelectOr, start); }
bool RdmTable::SelectGe(std::string key, char start) { RDM_KEYED("RdmTable::SelectGe", SelectGe, start); }
bool RdmTable::SelectLe(std::string key, char start) { RDM_KEYED("RdmTable::SelectLe", SelectLe, start); }
bool RdmTable::SelectNe(std::string key, char start) { RDM_KEYED("RdmTable::SelectNe", SelectNe, start); }
bool RdmTable::SelectBetween(std::string key, char start) {
  RDM_KEYED("RdmTable::SelectBetween", SelectBetween, start);
}
bool RdmTable::Add_Select(std::string key) { RDM_KEYED("RdmTable::Add_Select", Add_Select); }
bool RdmTable::Add_SelectOr(std::string key) { RDM_KEYED("RdmTable::Add_SelectOr", Add_SelectOr); }
bool RdmTable::Add_SelectGe(std::string key) { RDM_KEYED("RdmTable::Add_SelectGe", Add_SelectGe); }
bool RdmTable::Add_SelectLe(std::string key) { RDM_KEYED("RdmTable::Add_SelectLe", Add_SelectLe); }
bool RdmTable::Add_SelectNe(std::string key) { RDM_KEYED("RdmTable::Add_SelectNe", Add_SelectNe); }
bool RdmTable::Add_SelectBetween(std::string key) { RDM_KEYED("RdmTable::Add_SelectBetween", Add_SelectBetween); }

bool RdmTable::Fetch() { return RDM_DESC("RdmTable::Fetch")->Fetch(tableName); }
void RdmTable::FetchRest(const std::function<void(const unsigned char*)>& take) {
  RDM_DESC("RdmTable::FetchRest")->FetchRest(tableName, take);
}

std::string RdmTable::DoAggregate(std::string field, char operation) {
  field = ResolveField(field);
  return RDM_DESC("RdmTable::DoAggregate")->DoAggregate(tableName, field, operation);
}

// ---- writing

void RdmTable::Append() { RDM_DESC("RdmTable::Append")->Append(tableName); }
// Flags arrive as char and any non-zero value counts as true, so the character '0' (48 in ASCII)
// means true and only the value 0 means false. Delete, UpdateBuffer, ReRead and OrderBy convert
// theirs the same way.
bool RdmTable::Update(char mustExist) { return RDM_DESC("RdmTable::Update")->Update(tableName, mustExist != 0); }
bool RdmTable::Delete(char mustExist) { return RDM_DESC("RdmTable::Delete")->Delete(tableName, mustExist != 0); }
void RdmTable::TruncateTable() { RDM_DESC("RdmTable::TruncateTable")->TruncateTable(tableName); }
int RdmTable::GetRecOrder() { return RDM_DESC("RdmTable::GetRecOrder")->GetRecOrder(tableName); }
bool RdmTable::UpdateBuffer(char mustExist) {
  return RDM_DESC("RdmTable::UpdateBuffer")->UpdateBuffer(tableName, mustExist != 0);
}
bool RdmTable::DeleteBuffer() { return RDM_DESC("RdmTable::DeleteBuffer")->DeleteBuffer(tableName); }

// ---- the selection

int RdmTable::GetCursorPos() { return RDM_DESC("RdmTable::GetCursorPos")->GetCursorPos(tableName); }
bool RdmTable::SetCursorPos(int position) {
  return RDM_DESC("RdmTable::SetCursorPos")->SetCursorPos(tableName, position);
}
bool RdmTable::ClearRecBuffer() { return RDM_DESC("RdmTable::ClearRecBuffer")->ClearRecBuffer(tableName); }
bool RdmTable::ClearBuffer() { return RDM_DESC("RdmTable::ClearBuffer")->ClearBuffer(tableName); }
bool RdmTable::ReRead(char mustExist) { return RDM_DESC("RdmTable::ReRead")->ReRead(tableName, mustExist != 0); }
int RdmTable::Size() { return RDM_DESC("RdmTable::Size")->Size(tableName); }
// Size is virtual, so for a derived table such as RdmStoreTab this asks about the rows it holds
// itself.
bool RdmTable::IsEmpty() { return Size() == 0; }

void RdmTable::OrderBy(std::string field, char descending) {
  field = ResolveField(field);
  RDM_DESC("RdmTable::OrderBy")->OrderBy(tableName, field, descending != 0);
}

std::string RdmTable::Order() { return RDM_DESC("RdmTable::Order")->Order(tableName); }

// ---- compound keys

void RdmTable::GetCompoundKeyFldNames(std::string key, StrList& out) {
  key = ResolveKey(key);
  RDM_DESC("RdmTable::GetCompoundKeyFldNames")->GetCompoundKeyFldNames(tableName, key, out);
  // The description answers in own field names; callers expect the names in use, so the list is
  // translated before it is handed back.
  ToAliases(out);
}

bool RdmTable::IsCompoundKey(std::string key) { RDM_KEYED("RdmTable::IsCompoundKey", IsCompoundKey); }

bool RdmTable::InCompoundKey(std::string key, std::string field) {
  RDM_KEYED("RdmTable::InCompoundKey", InCompoundKey, field);
}

void RdmTable::FieldsInKey(std::string key, StrList& out) {
  key = ResolveKey(key);
  RDM_DESC("RdmTable::FieldsInKey")->FieldsInKey(tableName, key, out);
  ToAliases(out);
}

// ---- field values, locating and dropping

void RdmTable::GetFieldValues(const StrList& names, StrList& values) {
  // All names are resolved into a separate list first. The caller's list stays as it was, and an
  // unknown name throws 2003 before values is touched.
  StrList resolved;
  for (const std::string& name : names) resolved.push_back(ResolveField(name));
  RDM_DESC("RdmTable::GetFieldValues")->GetFieldValues(tableName, resolved, values);
}

bool RdmTable::Locate(std::string field, std::string value, int start) {
  field = ResolveField(field);
  return RDM_DESC("RdmTable::Locate")->Locate(tableName, field, value, start);
}

int RdmTable::LocatePos(std::string field, std::string value, int start) {
  field = ResolveField(field);
  return RDM_DESC("RdmTable::LocatePos")->LocatePos(tableName, field, value, start);
}

bool RdmTable::Locate(const FieldValues& values, int start) {
  FieldValues resolved = ResolveFields(values);
  return RDM_DESC("RdmTable::Locate")->Locate(tableName, resolved, start);
}

int RdmTable::LocatePos(const FieldValues& values, int start) {
  FieldValues resolved = ResolveFields(values);
  return RDM_DESC("RdmTable::LocatePos")->LocatePos(tableName, resolved, start);
}

bool RdmTable::Drop(int position) { return RDM_DESC("RdmTable::Drop")->Drop(tableName, position); }

// The field is resolved before the description is called, so an unknown name throws 2003 with no
// row dropped. LocateAndDropAll works in the same order.
int RdmTable::LocateAndDrop(std::string field, std::string value, int start) {
  field = ResolveField(field);
  return RDM_DESC("RdmTable::LocateAndDrop")->LocateAndDrop(tableName, field, value, start);
}

void RdmTable::LocateAndDropAll(std::string field, std::string value, int start) {
  field = ResolveField(field);
  RDM_DESC("RdmTable::LocateAndDropAll")->LocateAndDropAll(tableName, field, value, start);
}

// ---- next ids and counting

std::string& RdmTable::GetNextIdName() { return nextIdName; }
void RdmTable::SetNextIdName(std::string name) { nextIdName = name; }
// Only the counter name is passed, not the table, so two tables given the same name through
// SetNextIdName ask the description for the same counter.
long RdmTable::GetNextId() { return RDM_DESC("RdmTable::GetNextId")->GetNextId(nextIdName); }
long RdmTable::GetRecCount() { return RDM_DESC("RdmTable::GetRecCount")->GetRecCount(tableName); }

// ---- aliases

bool RdmTable::SetAlias(std::string alias, std::string field) {
  alias = qorutils::ToUpper(std::move(alias));
  field = qorutils::ToUpper(std::move(field));
  // Naming a field after itself changes nothing and is accepted without a lookup.
  if (alias == field) return true;
  const auto known = aliases.find(alias);
  if (known != aliases.end()) {
    // Repeating a rename already made is accepted; a name in use for another field is refused with
    // 2015. With fields A and B, A cannot become B while B still goes by its own name.
    if (known->second == field) return true;
    throw DbDescError(2015, QOR_POS("RdmTable::SetAlias"), StrVector(alias));
  }
  // Only a field known under its own name takes an alias (a second name of an alias is refused).
  const auto own = aliases.find(field);
  // Finding the name is not enough, as it may by now stand for another field. After CUSTNO became
  // CUST, NAME may take the free name CUSTNO; a request to rename CUSTNO then finds NAME behind it
  // and is refused.
  if (own == aliases.end() || own->second != field)
    throw DbDescError(2003, QOR_POS("RdmTable::SetAlias"), StrVector(field));
  // The old name goes away, so a field has one name in use at a time, which AliasByName and
  // GetAliases rely on. After CUSTNO becomes CUST, operator [] throws 2003 for CUSTNO.
  aliases.erase(own);
  // Without this reset the memo would go on answering for the name just removed.
  memo = NameMemo();
  return aliases.emplace(alias, field).second;
}

bool RdmTable::SetAliases(const AliasPairs& pairs) {
  // Pairs take effect one by one, and a pair that throws leaves the earlier renames in place.
  for (const auto& [alias, field] : pairs)
    if (!SetAlias(alias, field)) return false;
  return true;
}

std::string RdmTable::AliasByName(std::string field, char mustExist) {
  field = qorutils::ToUpper(std::move(field));
  // The map is keyed by alias, so the way back from a field is a scan over its values. The
  // argument must be an own field name; a name that is only an alias is not found.
  for (const auto& [alias, name] : aliases)
    if (name == field) return alias;
  if (mustExist) throw DbDescError(2003, QOR_POS("RdmTable::AliasByName"), StrVector() << tableName << field);
  return "";
}

// The base table has no cache to write, so this throws 10038 whether bound or not; a derived table
// with a store overrides it.
bool RdmTable::WriteCache() { throw DbDescError(10038, QOR_POS("RdmTable::WriteCache"), StrVector()); }

void RdmTable::GetAliases(QoMap<std::string, std::string>& out) {
  for (const auto& [alias, field] : aliases) out.emplace(field, alias);
}

int16_t RdmTable::GetFldPos(std::string name) {
  name = qorutils::ToUpper(std::move(name));
  const auto alias = aliases.find(name);
  if (alias == aliases.end()) throw DbDescError(2003, QOR_POS("RdmTable::GetFldPos"), StrVector(name));
  // Counts from 0 in the iteration order of the fields map, which need not be the order of
  // fieldNames. A rename does not shift positions, because the map stays keyed by own names.
  int16_t pos = 0;
  for (const auto& entry : fields) {
    if (entry.first == alias->second) return pos;
    ++pos;
  }
  throw DbDescError(2003, QOR_POS("RdmTable::GetFldPos"), StrVector(name));
}

// ---- bookmarks and cursors

bool RdmTable::CreateBookmark(std::string name) {
  const QorErrPos where = QOR_POS("RdmTable::CreateBookmark");
  // Bookmark names are compared exactly as given, without the upper-casing that field names get.
  if (bookmarks.count(name)) throw DbDescError(2036, where, StrVector(name));
  RdmBookmark bookmark;
  const int status = bookmark.Open(Validator(where), tableName);
  if (status != 0) throw DbDescError(status, where, StrVector(name));
  // Entered only after Open succeeded, so a failed attempt leaves the name free. The map keeps a
  // copy and the local object ends on return, so a copied RdmBookmark has to outlive its source;
  // CreateCursor relies on the same for RdmCursor.
  bookmarks.emplace(name, bookmark);
  return true;
}

// An unknown name is ignored. Dropping is also how a name becomes free again, since CreateBookmark
// refuses one in use with 2036.
void RdmTable::DropBookmark(std::string name) { bookmarks.erase(name); }

bool RdmTable::GetBookmark(std::string name) {
  const QorErrPos where = QOR_POS("RdmTable::GetBookmark");
  const auto it = bookmarks.find(name);
  if (it == bookmarks.end()) throw DbDescError(2034, where, StrVector(name));
  // A non-zero status is thrown as the error number itself, so this method and SetBookmark either
  // return true or throw.
  const int status = it->second.Get();
  if (status != 0) throw DbDescError(status, where, StrVector(name));
  return true;
}

bool RdmTable::SetBookmark(std::string name) {
  const QorErrPos where = QOR_POS("RdmTable::SetBookmark");
  const auto it = bookmarks.find(name);
  if (it == bookmarks.end()) throw DbDescError(2034, where, StrVector(name));
  const int status = it->second.Set();
  if (status != 0) throw DbDescError(status, where, StrVector(name));
  return true;
}

void RdmTable::CreateCursor(std::string name, std::string key) {
  const QorErrPos where = QOR_POS("RdmTable::CreateCursor");
  if (cursors.count(name)) throw DbDescError(2038, where, StrVector(name));
  key = ResolveKey(key);
  RdmCursor cursor;
  const int status = cursor.Open(Validator(where), tableName, key);
  if (status != 0) throw DbDescError(status, where, StrVector(name));
  cursors.emplace(name, cursor);
}

void RdmTable::DropCursor(std::string name) { cursors.erase(name); }

bool RdmTable::GoCursor(std::string name, char direction) {
  const QorErrPos where = QOR_POS("RdmTable::GoCursor");
  const auto it = cursors.find(name);
  if (it == cursors.end()) throw DbDescError(2037, where, StrVector(name));
  const int status = it->second.Go(direction);
  if (status == 0) return true;
  // Status 10002 is the one failure reported as false instead of thrown, so callers must test the
  // result as well as expect DbDescError for other statuses.
  if (status == 10002) return false;
  throw DbDescError(status, where, StrVector());
}
