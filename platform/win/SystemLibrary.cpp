/*
 * Opens a shared library and looks up its entries, keeping the first failure as text instead of
 * throwing.
 */
#include "platform/win/SystemLibrary.h"

#include <dlfcn.h>

namespace ecwin {

SystemLibrary::SystemLibrary(const char* soname) : soname_(soname) {
  handle_ = dlopen(soname, RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
  if (!handle_) {
    // Reading dlerror also clears it, so the result is kept.
    const char* reason = dlerror();
    error_ = soname_ + " cannot be loaded: " + (reason ? reason : "unknown reason");
  }
}

void* SystemLibrary::Symbol(const char* name) {
  if (!handle_) return nullptr;
  void* address = dlsym(handle_, name);
  if (!address && error_.empty()) error_ = soname_ + " has no entry " + name;
  return address;
}

}  // namespace ecwin
