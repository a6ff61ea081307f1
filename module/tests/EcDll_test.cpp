// The module library exports its nine entry points and nothing else.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "core/EcDll.h"

namespace {

// The names of the library's dynamic symbol table that nm lists with option (without their
// versions): "--defined-only" what it gives, "--undefined-only" what it takes from others.
std::set<std::string> DynamicSymbols(const std::string& file, const char* option) {
  std::set<std::string> names;
  FILE* nm = popen(("nm -D " + std::string(option) + " " + file).c_str(), "r");
  if (!nm) return names;
  char line[1024];
  while (std::fgets(line, sizeof line, nm)) {
    // "address type name", or "type name" for a symbol without an address.
    char first[64], second[64], name[900];
    const int fields = std::sscanf(line, "%63s %63s %899s", first, second, name);
    const char* symbol = fields == 3 ? name : fields == 2 ? second : nullptr;
    if (symbol) names.insert(std::string(symbol, std::strcspn(symbol, "@")));
  }
  pclose(nm);
  return names;
}

TEST(EcDll, ExportsExactlyTheNineEntryPoints) {
  const std::set<std::string> nine(std::begin(ec::kExportNames), std::end(ec::kExportNames));
  EXPECT_EQ(nine, DynamicSymbols(EC_MODULE_FILE, "--defined-only"));

  void* library = dlopen(EC_MODULE_FILE, RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
  ASSERT_NE(nullptr, library) << dlerror();
  for (const char* name : ec::kExportNames) EXPECT_NE(nullptr, dlsym(library, name)) << name;
  for (const char* hidden : {"_ZN6EcMain4InitEPv", "_ZN2ec17GetModuleRegistryEv", "dmShared"})
    EXPECT_EQ(nullptr, dlsym(library, hidden)) << hidden;
  dlclose(library);
}

// No object of the library is destroyed at a thread's end: such a destructor keeps the library
// loaded, after the host unloads it, until every thread that made one has ended.
TEST(EcDll, DestroysNothingAtAThreadsEnd) {
  const std::set<std::string> imported = DynamicSymbols(EC_MODULE_FILE, "--undefined-only");
  ASSERT_EQ(1u, imported.count("malloc")) << "no list of imports";
  for (const char* pin : {"__cxa_thread_atexit", "__cxa_thread_atexit_impl"}) EXPECT_EQ(0u, imported.count(pin)) << pin;
}

// Loading the library leaves the process's time zone to the host: in a fresh process started
// without TZ (this test run again), TZ stays unset from the start through the load.
TEST(EcDll, LoadingLeavesTheProcessTimeZoneAsItWas) {
  constexpr const char* kChild = "EC_TZ_UNSET_CHILD";
  if (std::getenv(kChild)) {
    EXPECT_EQ(nullptr, std::getenv("TZ")) << "at the start";
    void* library = dlopen(EC_MODULE_FILE, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(nullptr, library) << dlerror();
    EXPECT_EQ(nullptr, std::getenv("TZ")) << "after the load";
    // Left loaded: this process ends here, and an unloaded library's start-up blocks would
    // read as leaks to the sanitizer.
    return;
  }
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e)
    if (std::strncmp(*e, "TZ=", 3) != 0) env.emplace_back(*e);
  env.emplace_back("EC_TZ_UNSET_CHILD=1");
  std::vector<char*> envp;
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::string self = "/proc/self/exe", filter = "--gtest_filter=EcDll.LoadingLeavesTheProcessTimeZoneAsItWas";
  char* argv[] = {self.data(), filter.data(), nullptr};
  pid_t child = 0;
  ASSERT_EQ(0, posix_spawn(&child, "/proc/self/exe", nullptr, nullptr, argv, envp.data()));
  int status = 0;
  ASSERT_EQ(child, waitpid(child, &status, 0));
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the fresh process found TZ set";
}

}  // namespace
