// DbDescMap: the registry of the open databases of one client connection. It opens databases
// on the server (SYSDB, number 19, first), parses each description into a dictionary it owns
// and a DbDescription, reads the version numbers from SYSDB's "TABLESPACE" and hands out
// descriptions by name (any letter case). It also begins and ends the connection's
// transaction. It never closes a database; it must outlive every description taken from it.
#pragma once

#include "dbclient/DbDesc.h"

#include <initializer_list>
#include "dbclient/DbStruct.h"

#include <map>
#include <memory>
#include <string>

class RdmTable;

// The data dictionary's tablespace, opened first.
inline constexpr const char* kSysdbName = "SYSDB";
inline constexpr int kSysdbNumber = 19;

class DbDescMap {
 public:
  DbDescMap();
  DbDescMap(const DbDescMap&) = delete;
  DbDescMap& operator=(const DbDescMap&) = delete;
  ~DbDescMap();

  void SetHandle(void* newHandle) { handle = newHandle; }
  void* GetHandle() const { return handle; }

  // Opens SYSDB when needed, takes the number from SYSDB's "TABLESPACE" row of that name
  // (else dbid), then opens and registers the database. quiet: false instead of an exception.
  bool OpenTablespace(const char* name, int dbid, char mode, char quiet);
  // Registers without opening when the connection has the database open; else opens it
  // (0 and 10020 both count as open) and registers.
  bool _OpenTablespace(const char* name, int dbid, char mode, char quiet);
  // Opens every database SYSDB lists; false when SYSDB cannot be opened or lists nothing.
  bool OpenAllTablespaces();
  // A database to open (OpenTablespace, not quiet) and the copy of its description to fill.
  struct Tablespace {
    const char* name;
    int dbid;
    DbDescription* description;
  };
  // Fills each description: copied from shared when it has them all over this registry's
  // connection, else after opening them all here (their status is not examined).
  void OpenCopies(const DbDescMap& shared, std::initializer_list<Tablespace> spaces);
  // Fetches, parses and registers the description; false (nothing registered) when the
  // server gives none. A failed version lookup shows a message box and leaves -1.
  bool AddDescriptor(int dbid, const char* name);

  // DbDescError 2000 [upper-cased name] when not registered.
  DbDescription* GetDescriptor(std::string name);
  DbDescription operator[](std::string name);
  const DbDescription* operator[](std::string name) const;
  bool HasDescriptor(std::string name) const;

  // giveWay: a begin that waits for nobody (10001 at once while another process writes) where
  // the library has one, else the begin that waits.
  int TransactionBegin(std::string name, bool giveWay = false);
  // commit nonzero commits, 0 rolls back.
  int TransactionEnd(char commit);
  // true when this call opened the transaction; false when one is open already and strict is
  // 0 (the caller then must not end it); any other refusal raises DbDescError.
  bool BeginTrans(std::string name, char strict, bool giveWay = false);
  void EndTrans(char commit);

 private:
  QdbHandle Handle() const { return reinterpret_cast<QdbHandle>(handle); }
  // The registered description or null.
  const DbDescription* Lookup(const std::string& name) const;
  // The number SYSDB's "TABLESPACE" gives the database, else dbid.
  int SysdbNumber(const std::string& upperName, int dbid);
  // Reads the version numbers of name from SYSDB's "TABLESPACE" row of that name (table)
  // into description.
  static void ReadVersion(RdmTable& table, const char* name, DbDescription& description);

  // A copy of the registered SYSDB description with its "TABLESPACE" table, which reads the
  // versions of the databases registered after SYSDB; made when first needed, again after
  // SYSDB is registered anew.
  struct VersionReader;

  std::map<std::string, DbDescription> descriptions;
  std::map<std::string, DbStruct> dictionaries;
  std::unique_ptr<VersionReader> versionReader;
  void* handle;
};
