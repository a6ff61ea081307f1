/*
 * Fills the one global table of client library entry points when the module is loaded and empties
 * it when the library is released. A failed load is silent here: the fields keep their null
 * initialisers, and a caller learns of it only when QOR_FNC finds the field null and throws.
 */
#include "dbclient/FunctionLoader.h"

#include <iterator>

FncLoader Fnc(true);

FncLoader::FncLoader(bool load) {
  if (load) Load("qordbcli.dll");
}

FncLoader::FncLoader(const char* library) { Load(library); }

FncLoader::~FncLoader() { Unload(); }

void FncLoader::Load(const char* library) {
  module = LoadLibraryA(library);
  if (!module) return;
  // FindRec with 20 argument bytes becomes "_FindRec@20". The same entry list builds the names
  // here and assigns the fields below, so position alone pairs each address with its field.
  static const LPCSTR kNames[] = {
#define QOR_FNC_NAME(kind, name, bytes) "_" #name "@" #bytes,
      QOR_FNC_ENTRIES(QOR_FNC_NAME)
#undef QOR_FNC_NAME
  };
  FARPROC procs[std::size(kNames)];
  GetProcAddresses(module, kNames, procs, std::size(kNames));
  const FARPROC* next = procs;
#define QOR_FNC_BIND(kind, name, bytes) pf##name = reinterpret_cast<decltype(pf##name)>(*next++);
  QOR_FNC_ENTRIES(QOR_FNC_BIND)
#undef QOR_FNC_BIND
  pfReadSnapshot = reinterpret_cast<decltype(pfReadSnapshot)>(GetProcAddress(module, "_ReadSnapshot@8"));
  pfFindRecByKey = reinterpret_cast<decltype(pfFindRecByKey)>(GetProcAddress(module, "_FindRecByKey@28"));
  pfBeginTransactionNow =
      reinterpret_cast<decltype(pfBeginTransactionNow)>(GetProcAddress(module, "_BeginTransactionNow@16"));
  pfLockHeld = reinterpret_cast<decltype(pfLockHeld)>(GetProcAddress(module, "_LockHeld@20"));
  pfServerFileProblem =
      reinterpret_cast<decltype(pfServerFileProblem)>(GetProcAddress(module, "_ServerFileProblem@8"));
  pfFindLinked = reinterpret_cast<decltype(pfFindLinked)>(GetProcAddress(module, "_FindLinked@48"));
  pfTakeNotes = reinterpret_cast<decltype(pfTakeNotes)>(GetProcAddress(module, "_TakeNotes@8"));
}

// Clearing module makes a second call, such as the destructor's after an explicit one, skip
// FreeLibrary.
void FncLoader::Unload() {
  if (module) FreeLibrary(module);
  module = nullptr;
#define QOR_FNC_CLEAR(kind, name, bytes) pf##name = nullptr;
  QOR_FNC_ENTRIES(QOR_FNC_CLEAR)
#undef QOR_FNC_CLEAR
  pfReadSnapshot = nullptr;
  pfFindRecByKey = nullptr;
  pfBeginTransactionNow = nullptr;
  pfLockHeld = nullptr;
  pfServerFileProblem = nullptr;
  pfFindLinked = nullptr;
  pfTakeNotes = nullptr;
}
