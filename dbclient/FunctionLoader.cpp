#include "dbclient/FunctionLoader.h"

FncLoader Fnc(true);

FncLoader::FncLoader(bool load) {
  if (load) Load("qordbcli.dll");
}

FncLoader::FncLoader(const char* library) { Load(library); }

FncLoader::~FncLoader() { Unload(); }

void FncLoader::Load(const char* library) {
  module = LoadLibraryA(library);
  if (!module) return;
#define QOR_FNC_BIND(kind, name, bytes) \
  pf##name = reinterpret_cast<decltype(pf##name)>(GetProcAddress(module, "_" #name "@" #bytes));
  QOR_FNC_ENTRIES(QOR_FNC_BIND)
#undef QOR_FNC_BIND
}

void FncLoader::Unload() {
  if (module) FreeLibrary(module);
  module = nullptr;
#define QOR_FNC_CLEAR(kind, name, bytes) pf##name = nullptr;
  QOR_FNC_ENTRIES(QOR_FNC_CLEAR)
#undef QOR_FNC_CLEAR
}
