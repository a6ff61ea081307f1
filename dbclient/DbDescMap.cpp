/*
 * Opens databases over one connection and keeps their parsed descriptions for lookup by name.
 * OpenTablespace makes sure SYSDB is registered, asks it for the number and passes on to
 * _OpenTablespace, which opens on the server only if AddDescriptor cannot fetch a description yet.
 * AddDescriptor ties each description to a dictionary held in a second map and adds the version
 * from SYSDB. The handle has to be set before any of this, since the server calls pass it along.
 */
#include "dbclient/DbDescMap.h"

#include "dbclient/DbDescError.h"
#include "dbclient/ErrorBox.h"
#include "dbclient/FunctionLoader.h"
#include "dbclient/RdmTable.h"
#include "foundation/QorUtils.h"

#include <cstdint>
#include <cstring>

namespace {



}  // namespace

DbDescMap::DbDescMap() : handle(reinterpret_cast<void*>(static_cast<intptr_t>(kDbNoHandle))) {}

DbDescMap::~DbDescMap() {
  // The dictionaries first, then the descriptions (whose destructors do not read them).
  versionReader.reset();
  dictionaries.clear();
  descriptions.clear();
}

bool DbDescMap::OpenTablespace(const char* name, int dbid, char mode, char quiet) {
  const std::string upper = qorutils::ToUpper(name);
  // SYSDB comes first because the number lookup below reads its table. It is opened quietly, so a
  // refusal gives false even when the caller passed quiet as 0.
  if (!HasDescriptor(kSysdbName)) {
    if (!_OpenTablespace(kSysdbName, kSysdbNumber, 0, 1)) return false;
    // SYSDB asked for just as it was opened: it is registered already.
    if (std::strcmp(name, kSysdbName) == 0 && dbid == kSysdbNumber && mode == 0) return true;
  }
  // The row in SYSDB wins over the caller's number: if 7 is passed and the row says 12, 12 is
  // opened. SYSDB itself keeps the number given.
  if (upper != kSysdbName) dbid = SysdbNumber(upper, dbid);
  return _OpenTablespace(name, dbid, mode, quiet);
}

int DbDescMap::SysdbNumber(const std::string& upperName, int dbid) {
  DbDescription sysdb = (*this)[kSysdbName];
  RdmTable table(sysdb, "tablespace");
  table.Select("", rdmBeforeFirst);
  // Names are compared upper-cased on both sides, so the case stored in the row does not matter;
  // the first match wins.
  while (table.Fetch())
    if (qorutils::ToUpper(static_cast<std::string>(table["name"])) == upperName) return static_cast<long>(table["dbid"]);
  return dbid;
}

bool DbDescMap::_OpenTablespace(const char* name, int dbid, char mode, char quiet) {
  const QorErrPos where = QOR_POS("DbDescMap::_OpenTablespace");
  // A description the server already hands out means the database is open. This also renews an
  // existing registration.
  if (AddDescriptor(dbid, name)) return true;
  const int status = QOR_FNC(pfOpenDbExA, where)(Handle(), dbid, name, mode);
  if (status == 0 || status == 10020) return AddDescriptor(dbid, name);
  if (quiet) return false;
  throw DbDescError(status, where, StrVector(name));
}

bool DbDescMap::OpenAllTablespaces() {
  if (!HasDescriptor(kSysdbName) && !_OpenTablespace(kSysdbName, kSysdbNumber, 0, 1)) return false;
  DbDescription sysdb = (*this)[kSysdbName];
  RdmTable table(sysdb, "TABLESPACE");
  if (!table.Select("", rdmBeforeFirst)) return false;
  while (table.Fetch()) {
    const std::string name = qorutils::ToUpper(static_cast<std::string>(table["name"]));
    const long dbid = table["dbid"];
    // The result is dropped on purpose of the quiet mode: a database that is refused stays
    // unregistered and the loop goes on to the next row.
    _OpenTablespace(name.c_str(), static_cast<int>(dbid), 0, 1);
  }
  return true;
}

// The description is declared before the table because members are built in that order and the
// table is made from it.
struct DbDescMap::VersionReader {
  explicit VersionReader(DbDescription sysdb) : tablespace(std::move(sysdb)), table(tablespace, "tablespace") {}
  DbDescription tablespace;
  RdmTable table;
};

void DbDescMap::ReadVersion(RdmTable& table, const char* name, DbDescription& description) {
  table["name"] = name;
  if (!table.Find("name")) return;
  const long build = table["verbuild"];
  const long sub = table["versub"];
  const long minor = table["verminor"];
  const long major = table["vermajor"];
  // Each number in its own field: major, minor, sub, build.
  description.SetVersion(static_cast<int>(major), static_cast<int>(minor), static_cast<int>(sub),
                         static_cast<int>(build));
}

void DbDescMap::OpenCopies(const DbDescMap& shared, std::initializer_list<Tablespace> spaces) {
  // Descriptions carry the handle of their registry, so those of another connection cannot be used
  // here.
  bool all = shared.GetHandle() == handle;
  for (const Tablespace& space : spaces) all = all && shared.HasDescriptor(space.name);
  if (all) {
    for (const Tablespace& space : spaces) *space.description = *shared[space.name];
    return;
  }
  for (const Tablespace& space : spaces) OpenTablespace(space.name, space.dbid, 0, 0);
  // An open that returned false above surfaces here as DbDescError 2000, as the name is not
  // registered.
  for (const Tablespace& space : spaces) *space.description = (*this)[space.name];
}

bool DbDescMap::AddDescriptor(int dbid, const char* name) {
  const QorErrPos where = QOR_POS("DbDescMap::AddDescriptor");
  FncBlock buffer;
  int length = 0;
  const int status = QOR_FNC(pfGetDbDescription, where)(Handle(), dbid, &buffer.p, &length);
  if (status != 0) return false;
  DbDescription description;
  description.SetHandle(static_cast<int>(Handle()));
  const std::string upper = qorutils::ToUpper(name);
  // Map elements keep their address when others are added, so the pointer given to the description
  // stays valid. A repeated registration reuses the same element.
  DbStruct& dictionary = dictionaries[upper];
  dictionary = DbStruct();
  description.SetDictionary(&dictionary);
  description.Load(buffer.p, length, name, dbid);
  try {
    if (upper == kSysdbName) {
      // The old reader holds a copy of the previous SYSDB description, so it goes first; the
      // version is read through the new description, which is not registered yet.
      versionReader.reset();
      RdmTable table(description, "tablespace");
      ReadVersion(table, name, description);
    } else {
      if (!versionReader) versionReader = std::make_unique<VersionReader>((*this)[kSysdbName]);
      ReadVersion(versionReader->table, name, description);
    }
  } catch (const QorExceptBase& e) {
    ShowErrorBox(e);
  }
  const std::string key = dictionary.GetDbName();
  // Erased first because emplace would keep an existing entry and drop the new description.
  descriptions.erase(key);
  descriptions.emplace(key, std::move(description));
  QOR_FNC(pfFreePtr, where)(buffer.p);
  buffer.p = nullptr;
  return true;
}

const DbDescription* DbDescMap::Lookup(const std::string& name) const {
  const auto it = descriptions.find(qorutils::ToUpper(name));
  return it == descriptions.end() ? nullptr : &it->second;
}

// The pointer leads into the registry and dies when the same name is registered again, as
// AddDescriptor erases the old entry.
DbDescription* DbDescMap::GetDescriptor(std::string name) {
  const DbDescription* found = Lookup(name);
  if (!found) throw DbDescError(2000, QOR_POS("DbDescMap::GetDescriptor"), StrVector(qorutils::ToUpper(name)));
  return const_cast<DbDescription*>(found);
}

DbDescription DbDescMap::operator[](std::string name) {
  const DbDescription* found = Lookup(name);
  if (!found) throw DbDescError(2000, QOR_POS("DbDescMap::operator []"), StrVector(qorutils::ToUpper(name)));
  return *found;
}

const DbDescription* DbDescMap::operator[](std::string name) const {
  const DbDescription* found = Lookup(name);
  if (!found) throw DbDescError(2000, QOR_POS("DbDescMap::operator []"), StrVector(qorutils::ToUpper(name)));
  return found;
}

bool DbDescMap::HasDescriptor(std::string name) const { return Lookup(name) != nullptr; }

int DbDescMap::TransactionBegin(std::string name, bool giveWay) {
  if (giveWay && Fnc.pfBeginTransactionNow) return Fnc.pfBeginTransactionNow(Handle(), name.c_str(), 0, nullptr);
  return QOR_FNC(pfBeginTransaction, QOR_POS("DbDescMap::TransactionBegin"))(Handle(), name.c_str(), 0, nullptr);
}

int DbDescMap::TransactionEnd(char commit) {
  return QOR_FNC(pfEndTransaction, QOR_POS("DbDescMap::TransactionEnd"))(Handle(), commit);
}

bool DbDescMap::BeginTrans(std::string name, char strict, bool giveWay) {
  const int status = TransactionBegin(name, giveWay);
  if (status == 0) return true;
  // 10023 means a transaction is already active. An inner routine that gets false leaves the
  // ending to the outer one that got true.
  if (status == 10023 && !strict) return false;
  throw DbDescError(status, QOR_POS("DbDescMap::BeginTrans"), StrVector());
}

void DbDescMap::EndTrans(char commit) {
  const int status = TransactionEnd(commit);
  if (status != 0) throw DbDescError(status, QOR_POS("DbDescMap::EndTrans"), StrVector());
}
