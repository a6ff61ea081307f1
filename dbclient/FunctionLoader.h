// The client library's function table: every entry point of "qordbcli.dll", bound once by its
// decorated name ("_FindRec@20") when the module is loaded.
#pragma once

#include "dbclient/DbDescError.h"
#include "platform/qordb/QorDbCli.h"
#include "platform/win/WinLibrary.h"

// The 82 entry points in slot order: X(CALLED or UNUSED, name, argument bytes). The module
// calls the CALLED ones; the others keep an untyped field.
#define QOR_FNC_ENTRIES(X) \
  X(CALLED, FreePtr, 4) \
  X(UNUSED, CreateDbHandler, 4) \
  X(UNUSED, InitUserEx, 8) \
  X(UNUSED, SetCode, 12) \
  X(UNUSED, FreeDbHandler, 4) \
  X(UNUSED, ArchiveDb, 4) \
  X(UNUSED, RestoreArchive, 8) \
  X(UNUSED, CreateDatabase, 16) \
  X(UNUSED, Connect, 8) \
  X(UNUSED, DropDatabase, 8) \
  X(UNUSED, CreateTablespace, 8) \
  X(UNUSED, Reindex, 4) \
  X(UNUSED, GetServiceNames, 16) \
  X(CALLED, FindRecNext, 20) \
  X(CALLED, FindRecPrev, 20) \
  X(UNUSED, StepToRelative, 16) \
  X(CALLED, ReadCurrentRec, 20) \
  X(UNUSED, SetEventPtr, 8) \
  X(UNUSED, SetEventCookie, 8) \
  X(UNUSED, SqlGetResult, 24) \
  X(UNUSED, SqlGetResultText, 8) \
  X(UNUSED, OpenExtPackage, 8) \
  X(UNUSED, CloseExtPackage, 8) \
  X(UNUSED, CallExtFnc, 24) \
  X(UNUSED, CloseDb, 8) \
  X(UNUSED, OpenDbEx, 12) \
  X(CALLED, OpenDbExA, 16) \
  X(UNUSED, GetQorVersion, 12) \
  X(CALLED, GetDbDescription, 16) \
  X(CALLED, BeginTransaction, 16) \
  X(CALLED, AddToTransaction, 12) \
  X(CALLED, EndTransaction, 8) \
  X(UNUSED, GetServerParam, 12) \
  X(UNUSED, FindBlob, 16) \
  X(CALLED, NewBlob, 16) \
  X(CALLED, DelBlob, 8) \
  X(CALLED, FirstRec, 20) \
  X(CALLED, PrevRec, 20) \
  X(CALLED, NextRec, 20) \
  X(CALLED, LastRec, 20) \
  X(CALLED, DefineKey, 16) \
  X(CALLED, FindRec, 20) \
  X(CALLED, NewRec, 20) \
  X(CALLED, ModRec, 20) \
  X(CALLED, DelRec, 20) \
  X(CALLED, FindData, 28) \
  X(CALLED, WriteData, 24) \
  X(CALLED, LockRecord, 16) \
  X(CALLED, UnlockRecord, 16) \
  X(UNUSED, WhoMadeLock, 20) \
  X(CALLED, GetNextId, 12) \
  X(CALLED, GetServerTime, 8) \
  X(UNUSED, GetStatuses, 12) \
  X(UNUSED, ServerStatistic, 16) \
  X(UNUSED, KillUser, 8) \
  X(UNUSED, GetMaxuser, 4) \
  X(UNUSED, GetCompanyDataFile, 12) \
  X(UNUSED, CursorCreate, 20) \
  X(UNUSED, CursorDrop, 8) \
  X(UNUSED, CursorOperation, 20) \
  X(CALLED, BookmarkCreate, 16) \
  X(CALLED, BookmarkDrop, 8) \
  X(CALLED, BookmarkOperation, 12) \
  X(CALLED, GetCount, 16) \
  X(UNUSED, GetConditionedCount, 32) \
  X(CALLED, FindList, 28) \
  X(CALLED, FindGreater, 28) \
  X(CALLED, FindLess, 28) \
  X(CALLED, GetAllRec, 20) \
  X(UNUSED, SqlOperation, 12) \
  X(CALLED, FindListOr, 28) \
  X(UNUSED, GetRecLocks, 12) \
  X(UNUSED, RestoreTimestamps, 16) \
  X(UNUSED, GetV3FileInfo, 24) \
  X(UNUSED, GetAllBinaryDescriptor, 16) \
  X(UNUSED, Restructure, 16) \
  X(UNUSED, SetServerParam, 12) \
  X(UNUSED, LockRecords, 12) \
  X(UNUSED, SetUserInfo, 8) \
  X(CALLED, FindBetween, 32) \
  X(CALLED, TruncateFile, 12) \
  X(UNUSED, ServerLog, 8) \
  X(CALLED, GetRecOrder, 16)

class FncLoader {
 public:
  // Loads "qordbcli.dll" and binds every entry point when load is true.
  explicit FncLoader(bool load);
  // Loads the named library instead (tests).
  explicit FncLoader(const char* library);
  ~FncLoader();
  FncLoader(const FncLoader&) = delete;
  FncLoader& operator=(const FncLoader&) = delete;

  // Frees the library and clears every field; a second call does nothing.
  void Unload();

#define QOR_FNC_FIELD_CALLED(name) decltype(&Qdb##name) pf##name = nullptr;
#define QOR_FNC_FIELD_UNUSED(name) FARPROC pf##name = nullptr;
#define QOR_FNC_FIELD(kind, name, bytes) QOR_FNC_FIELD_##kind(name)
  QOR_FNC_ENTRIES(QOR_FNC_FIELD)
#undef QOR_FNC_FIELD
#undef QOR_FNC_FIELD_UNUSED
#undef QOR_FNC_FIELD_CALLED

  // The server's read snapshot ("_ReadSnapshot@8", no slot of the table above): bound when the
  // library has it, else null.
  decltype(&QdbReadSnapshot) pfReadSnapshot = nullptr;
  // The key's definition and the find in one call ("_FindRecByKey@28", no slot either): bound
  // when the library has it, else null (the two calls are made instead).
  decltype(&QdbFindRecByKey) pfFindRecByKey = nullptr;
  // A begin that waits for nobody ("_BeginTransactionNow@16", no slot either): bound when the
  // library has it, else null (the begin that waits is made instead).
  decltype(&QdbBeginTransactionNow) pfBeginTransactionNow = nullptr;
  // Whether anyone holds a record lock ("_LockHeld@20", no slot either): bound when the library
  // has it, else null.
  decltype(&QdbLockHeld) pfLockHeld = nullptr;
  // What is wrong with the server's own files ("_ServerFileProblem@8", no slot either): bound
  // when the library has it, else null (a server error carries no such text then).
  decltype(&QdbServerFileProblem) pfServerFileProblem = nullptr;
  // What the server did on its own that nobody was told ("_TakeNotes@8", no slot either).
  decltype(&QdbTakeNotes) pfTakeNotes = nullptr;
  // Records and the records linked to them in one call ("_FindLinked@48", no slot either): bound
  // when the library has it, else null.
  decltype(&QdbFindLinked) pfFindLinked = nullptr;

  // The loaded library, null when none.
  HMODULE module = nullptr;

 private:
  void Load(const char* library);
};

// The table of the module: built when the module is loaded.
extern FncLoader Fnc;

// The entry point in field pf (of Fnc), or DbDescError 10038 naming the field at the caller's
// position: QOR_FNC(pfFindRec, QOR_POS("DbHandler::FindRec<T>"))(handle, ...).
template <class F>
F RequireFnc(F field, const char* name, const QorErrPos& position) {
  if (!field) throw DbDescError(10038, position, StrVector(name));
  return field;
}
// The position is built only when the entry is missing.
#define QOR_FNC(field, position) (Fnc.field ? Fnc.field : RequireFnc(Fnc.field, #field, (position)))
