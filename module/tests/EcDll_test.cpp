// The module library exports its nine entry points and nothing else.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstdio>
#include <set>
#include <string>

#include "core/EcDll.h"

namespace {

// The defined symbols of the library's dynamic symbol table.
std::set<std::string> DynamicSymbols(const std::string& file) {
  std::set<std::string> names;
  FILE* nm = popen(("nm -D --defined-only " + file).c_str(), "r");
  if (!nm) return names;
  char line[1024];
  while (std::fgets(line, sizeof line, nm)) {
    char address[64], type[8], name[900];
    if (std::sscanf(line, "%63s %7s %899s", address, type, name) == 3) names.insert(name);
  }
  pclose(nm);
  return names;
}

TEST(EcDll, ExportsExactlyTheNineEntryPoints) {
  const std::set<std::string> nine(std::begin(ec::kExportNames), std::end(ec::kExportNames));
  EXPECT_EQ(nine, DynamicSymbols(EC_MODULE_FILE));

  void* library = dlopen(EC_MODULE_FILE, RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
  ASSERT_NE(nullptr, library) << dlerror();
  for (const char* name : ec::kExportNames) EXPECT_NE(nullptr, dlsym(library, name)) << name;
  for (const char* hidden : {"_ZN6EcMain4InitEPv", "_ZN2ec17GetModuleRegistryEv", "dmShared"})
    EXPECT_EQ(nullptr, dlsym(library, hidden)) << hidden;
  dlclose(library);
}

}  // namespace
