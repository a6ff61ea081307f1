/*
 * Opens the library, fills one typed pointer for each entry point and keeps the handle until
 * destruction, so the pointers are valid only while the object lives.
 */
#include "host/EcModule.h"

#include <dlfcn.h>

#include "host/Installation.h"

namespace host {

namespace {

template <class F>
void Bind(void* handle, const char* name, F& fn) {
  fn = reinterpret_cast<F>(dlsym(handle, name));
  if (!fn) throw std::runtime_error(std::string("entry point missing from the module: ") + name);
}

}  // namespace

EcModule::EcModule(const std::string& libraryFile) {
  handle_ = dlopen(libraryFile.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle_) throw std::runtime_error(std::string("cannot load the module: ") + dlerror());
  try {
    // Each index must match the order of kExportNames: Bind casts to the pointer's own type, so a
    // swapped pair would still compile and then call with a wrong signature.
    const char* const* names = ec::kExportNames;
    Bind(handle_, names[0], Init);
    Bind(handle_, names[1], Destroy);
    Bind(handle_, names[2], GetData);
    Bind(handle_, names[3], CallWin);
    Bind(handle_, names[4], SetData);
    Bind(handle_, names[5], GetErrText);
    Bind(handle_, names[6], FreePtr);
    Bind(handle_, names[7], SetSavePtr);
    Bind(handle_, names[8], SetRightPtr);
  } catch (...) {
    // No destructor runs when a constructor throws, so the handle is closed here.
    dlclose(handle_);
    throw;
  }
}

EcModule::~EcModule() {
  Destroy();
  dlclose(handle_);
}

std::string EcModule::ErrText() const {
  char* copy = nullptr;
  GetErrText(&copy);
  std::string text = copy ? copy : "";
  FreePtr(copy);
  return text;
}

std::string DefaultModuleFile() {
  return InBuildTree() ? BuiltModuleFile() : InstalledLibraryFolder() + "/libEcDll.so";
}

}  // namespace host
