/*
 * Tests the table of client library entry points: which pointers get bound, how several names are
 * looked up in one call, and what callers see when the library or one export is absent. A null
 * pointer is harmless until RequireFnc is asked for it, which then throws 10038 with the field's
 * name. The last test makes real calls through a second library that lacks one export, against a
 * server in its own temporary folder.
 */
#include "dbclient/FunctionLoader.h"

#include <gtest/gtest.h>
#include <dlfcn.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <iterator>
#include <string>

#include "platform/qordb/QorDbHost.h"
#include "schema/QDBTEST.h"

namespace {

// Calling through a null field throws DbDescError 10038 naming the field, at the caller's position.
template <class F>
void ExpectMissing(F field, const char* name, const char* function) {
  try {
    RequireFnc(field, name, QOR_POS(function));
    FAIL() << name;
  } catch (const DbDescError& e) {
    EXPECT_EQ(e.GetCode(), 10038);
    ASSERT_EQ(e.GetArgs().size(), 1u);
    EXPECT_EQ(e.GetArgs()[0], name);
    EXPECT_EQ(e.GetPos().function, function);
  }
}

// Expands to one check per table entry: the pointer is non-null exactly when the entry's kind is
// the word CALLED.
#define EXPECT_BOUND(kind, name, bytes) EXPECT_EQ(fnc.pf##name != nullptr, std::strcmp(#kind, "CALLED") == 0) << #name;

TEST(FncLoader, BindsEveryCalledEntryPointByItsDecoratedName) {
  const FncLoader& fnc = Fnc;
  ASSERT_NE(fnc.module, nullptr);
  QOR_FNC_ENTRIES(EXPECT_BOUND)
  EXPECT_EQ(Fnc.pfOpenDbExA, &QdbOpenDbExA);
  EXPECT_EQ(Fnc.pfReadSnapshot, &QdbReadSnapshot);
  EXPECT_EQ(Fnc.pfFindRecByKey, &QdbFindRecByKey);
  EXPECT_EQ(Fnc.pfBeginTransactionNow, &QdbBeginTransactionNow);
  EXPECT_EQ(Fnc.pfLockHeld, &QdbLockHeld);
  EXPECT_EQ(GetProcAddress(fnc.module, "OpenDbExA"), nullptr);
  EXPECT_EQ(GetProcAddress(fnc.module, "_OpenDbExA@12"), nullptr);
}

// Looked up together, names give what each gives alone: from the export table, through dlsym,
// by ordinal, or none.
TEST(FncLoader, EntryPointsLookedUpTogetherAreThoseLookedUpAlone) {
  // The first three names resolve; the bare name, the @12 form, ordinal 1 and the unknown name do
  // not.
  const LPCSTR names[] = {"_FindRec@20",   "_FreePtr@4",        "EcWinExportTable", "OpenDbExA",
                          "_OpenDbExA@12", MAKEINTRESOURCEA(1), "_NoSuchEntry@4"};
  FARPROC together[std::size(names)];
  // Cleared first, so the code read afterwards must come from the joint lookup.
  SetLastError(0);
  GetProcAddresses(Fnc.module, names, together, std::size(names));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PROC_NOT_FOUND));
  for (size_t i = 0; i < std::size(names); ++i) EXPECT_EQ(together[i], GetProcAddress(Fnc.module, names[i])) << i;
  EXPECT_EQ(together[0], reinterpret_cast<FARPROC>(&QdbFindRec));
  EXPECT_EQ(together[1], reinterpret_cast<FARPROC>(&QdbFreePtr));
  EXPECT_EQ(together[2], reinterpret_cast<FARPROC>(dlsym(Fnc.module, "EcWinExportTable")));
  EXPECT_NE(together[2], nullptr);
  // The array starts uninitialised, so null here means that a failed lookup writes its slot
  // instead of skipping it.
  for (size_t i : {3, 4, 5, 6}) EXPECT_EQ(together[i], nullptr) << i;
  GetProcAddresses(nullptr, names, together, 2);
  // This slot still held the address of QdbFindRec; a null module must overwrite it.
  EXPECT_EQ(together[0], nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

TEST(FncLoader, WithoutTheLibraryEveryCallFailsWith10038) {
  FncLoader fnc("no_such_qordbcli.dll");
  EXPECT_EQ(fnc.module, nullptr);
  EXPECT_EQ(fnc.pfDefineKey, nullptr);
  EXPECT_EQ(fnc.pfFreePtr, nullptr);
  ExpectMissing(fnc.pfDefineKey, "pfDefineKey", "DbHandler::DefineKey");
}

TEST(FncLoader, AMissingExportFailsAloneAndUnloadingTwiceIsHarmless) {
  const std::string folder =
      (std::filesystem::temp_directory_path() / ("fncloader_" + std::to_string(getpid()))).string();
  ASSERT_EQ(qordb::OpenServer(folder), 0);
  ASSERT_EQ(qordb::CreateDatabase(QDBTEST::kSchemaText), 0);
  const QdbHandle h = qordb::Connect();
  FncLoader fnc("qordbnb.dll");
  ASSERT_NE(fnc.module, nullptr);
  EXPECT_EQ(fnc.pfFindBetween, nullptr);
  ExpectMissing(fnc.pfFindBetween, "pfFindBetween", "DbDescription::_SelectBetween");
  // The rest work.
  QDBTEST::Kinds k{};
  std::strcpy(k.K_ID, "A");
  void* p = &k;
  // RequireFnc returns the pointer it checked, so the check and the call fit in one expression.
  EXPECT_EQ(RequireFnc(fnc.pfNewRec, "pfNewRec", QorErrPos())(h, QDBTEST::kDbNumber, QDBTEST::REC_Kinds, sizeof k, &p), 0);
  int count = 0;
  EXPECT_EQ(fnc.pfGetCount(h, QDBTEST::kDbNumber, QDBTEST::REC_Kinds, &count), 0);
  EXPECT_EQ(count, 1);
  fnc.Unload();
  EXPECT_EQ(fnc.module, nullptr);
  EXPECT_EQ(fnc.pfNewRec, nullptr);
  fnc.Unload();
  EXPECT_EQ(fnc.module, nullptr);
  // The server works in this folder, so it is closed before the folder is removed.
  qordb::CloseServer();
  std::filesystem::remove_all(folder);
}

}  // namespace
