#include "platform/win/WinLibrary.h"

#include <dlfcn.h>
#include <link.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "base/ClassicText.h"

namespace ecwin {

std::string WinLibraryFileName(LPCSTR fileName) {
  std::string name = fileName ? fileName : "";
  if (auto slash = name.find_last_of("\\:"); slash != std::string::npos) name.erase(0, slash + 1);
  for (char& c : name) c = classic::ToLower(c);
  if (name.size() > 4 && name.compare(name.size() - 4, 4, ".dll") == 0) name.resize(name.size() - 4);
  return "lib" + name + ".so";
}

namespace {

// The folder of the shared object holding address, with a trailing slash; empty if unknown.
std::string FolderOf(const void* address) {
  Dl_info info{};
  if (dladdr(address, &info) == 0 || !info.dli_fname) return {};
  std::string path = info.dli_fname;
  const auto slash = path.find_last_of('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// The loaded library whose file is named file, taken by the path it was loaded from (no
// search of the folders); null when none is.
void* LoadedAlready(const std::string& file) {
  struct Search {
    const std::string& file;
    std::string path;
  } search{file, {}};
  dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void* data) {
        auto& s = *static_cast<Search*>(data);
        const char* name = info->dlpi_name;
        if (!name || !*name) return 0;
        const char* slash = std::strrchr(name, '/');
        if (s.file != (slash ? slash + 1 : name)) return 0;
        s.path = name;
        return 1;
      },
      &search);
  return search.path.empty() ? nullptr : dlopen(search.path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD);
}

// Where a bare library name is looked for after the libraries already loaded: the caller's
// folder, then the program's library search path (its run path, LD_LIBRARY_PATH, the system
// folders), as the program itself would find it.
std::vector<std::string> SearchFolders(const void* caller) {
  std::vector<std::string> folders;
  if (std::string own = FolderOf(caller); !own.empty()) folders.push_back(own);
  if (void* program = dlopen(nullptr, RTLD_NOW)) {
    Dl_serinfo size{};
    if (dlinfo(program, RTLD_DI_SERINFOSIZE, &size) == 0 && size.dls_size > 0) {
      std::vector<char> buffer(size.dls_size);
      auto* paths = reinterpret_cast<Dl_serinfo*>(buffer.data());
      *paths = size;
      if (dlinfo(program, RTLD_DI_SERINFO, paths) == 0)
        for (unsigned i = 0; i < paths->dls_cnt; ++i) folders.push_back(std::string(paths->dls_serpath[i].dls_name) + "/");
    }
    dlclose(program);
  }
  return folders;
}

}  // namespace

HMODULE LoadLibraryA(LPCSTR fileName) {
  // This layer is a shared library of its own: look beside the caller, not beside this code.
  const void* caller = __builtin_return_address(0);
  void* module = nullptr;
  if (fileName && std::strchr(fileName, '/')) {
    module = dlopen(fileName, RTLD_NOW | RTLD_LOCAL);
  } else if (fileName && *fileName) {
    const std::string file = WinLibraryFileName(fileName);
    module = LoadedAlready(file);
    for (const std::string& folder : SearchFolders(caller)) {
      if (module) break;
      module = dlopen((folder + file).c_str(), RTLD_NOW | RTLD_LOCAL);
    }
    if (!module) module = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
  }
  if (!module) SetLastError(ERROR_MOD_NOT_FOUND);
  return module;
}

FARPROC GetProcAddress(HMODULE module, LPCSTR procName) {
  FARPROC proc = nullptr;
  GetProcAddresses(module, &procName, &proc, 1);
  return proc;
}

void GetProcAddresses(HMODULE module, const LPCSTR* procNames, FARPROC* procs, size_t count) {
  if (!module) {
    std::fill(procs, procs + count, nullptr);
    SetLastError(ERROR_INVALID_HANDLE);
    return;
  }
  auto table = reinterpret_cast<WinExportTableFn*>(dlsym(module, WIN_EXPORT_TABLE_SYMBOL));
  const WinExport* exports = table ? table() : nullptr;
  for (size_t i = 0; i < count; ++i) {
    const auto value = reinterpret_cast<uintptr_t>(procNames[i]);
    std::string ordinal;
    const std::string_view name =
        value < 0x10000 ? std::string_view(ordinal = "#" + std::to_string(value)) : std::string_view(procNames[i]);
    procs[i] = nullptr;
    for (const WinExport* e = exports; e && e->name && !procs[i]; ++e)
      if (name == e->name) procs[i] = e->proc;
    if (!procs[i] && value >= 0x10000) procs[i] = reinterpret_cast<FARPROC>(dlsym(module, procNames[i]));
    if (!procs[i]) SetLastError(ERROR_PROC_NOT_FOUND);
  }
}

BOOL FreeLibrary(HMODULE module) {
  if (!module) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  return dlclose(module) == 0 ? TRUE : FALSE;
}

}  // namespace ecwin
