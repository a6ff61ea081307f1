// The library's export table: every entry point under its decorated name.
#include "platform/qordb/QorDbCli.h"
#include "platform/qordb/QorDbHost.h"
#include "platform/win/WinLibrary.h"

namespace {

// Builds one table row from a bare name and its argument byte count: FindRec with 20 gives the
// string "_FindRec@20" and the address of QdbFindRec. The cast drops the function's signature, so
// a wrong byte count still compiles and only changes the name. The comma is part of the macro, so
// rows are listed without one.
#define QDB_EXPORT(name, bytes) {"_" #name "@" #bytes, reinterpret_cast<FARPROC>(&Qdb##name)},

// Handed out as a bare pointer with no length, so the null pair is the only end mark and new rows
// must go before it.
const WinExport kExports[] = {
    QDB_EXPORT(FreePtr, 4)
    QDB_EXPORT(FindRecNext, 20)
    QDB_EXPORT(FindRecPrev, 20)
    QDB_EXPORT(ReadCurrentRec, 20)
    QDB_EXPORT(OpenDbExA, 16)
    QDB_EXPORT(GetDbDescription, 16)
    QDB_EXPORT(BeginTransaction, 16)
    QDB_EXPORT(AddToTransaction, 12)
    QDB_EXPORT(EndTransaction, 8)
    QDB_EXPORT(NewBlob, 16)
    QDB_EXPORT(DelBlob, 8)
    QDB_EXPORT(FirstRec, 20)
    QDB_EXPORT(PrevRec, 20)
    QDB_EXPORT(NextRec, 20)
    QDB_EXPORT(LastRec, 20)
    QDB_EXPORT(DefineKey, 16)
    QDB_EXPORT(FindRec, 20)
    QDB_EXPORT(NewRec, 20)
    QDB_EXPORT(ModRec, 20)
    QDB_EXPORT(DelRec, 20)
    QDB_EXPORT(FindData, 28)
    QDB_EXPORT(WriteData, 24)
    QDB_EXPORT(LockRecord, 16)
    QDB_EXPORT(UnlockRecord, 16)
    QDB_EXPORT(GetNextId, 12)
    QDB_EXPORT(GetServerTime, 8)
    QDB_EXPORT(BookmarkCreate, 16)
    QDB_EXPORT(BookmarkDrop, 8)
    QDB_EXPORT(BookmarkOperation, 12)
    QDB_EXPORT(GetRecOrder, 16)
    QDB_EXPORT(GetCount, 16)
    QDB_EXPORT(FindList, 28)
    QDB_EXPORT(FindGreater, 28)
    QDB_EXPORT(FindLess, 28)
    QDB_EXPORT(GetAllRec, 20)
    QDB_EXPORT(FindListOr, 28)
    QDB_EXPORT(FindBetween, 32)
    QDB_EXPORT(TruncateFile, 12)
    QDB_EXPORT(ReadSnapshot, 8)
    QDB_EXPORT(FindRecByKey, 28)
    QDB_EXPORT(BeginTransactionNow, 16)
    QDB_EXPORT(LockHeld, 20)
    QDB_EXPORT(ServerFileProblem, 8)
    QDB_EXPORT(TakeNotes, 8)
    QDB_EXPORT(FindLinked, 48)
    {nullptr, nullptr},
};

}  // namespace

const WinExport* qordb::ExportTable() { return kExports; }

// C linkage keeps the name unmangled for lookup by string, and default visibility exports it even
// in a build that hides symbols.
extern "C" __attribute__((visibility("default"))) const WinExport* EcWinExportTable() { return kExports; }
