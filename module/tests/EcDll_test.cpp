// The module library exports its nine entry points and nothing else.
#include <gtest/gtest.h>

#include <cxxabi.h>
#include <dlfcn.h>
#include <elf.h>
#include <fcntl.h>
#include <link.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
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

// Runs the test named (this program run again) in a fresh process started without TZ, with the
// variable marking its child's part set; whether it passed there.
bool PassesInFreshProcess(const char* test, const char* childVariable) {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e)
    if (std::strncmp(*e, "TZ=", 3) != 0) env.emplace_back(*e);
  env.emplace_back(std::string(childVariable) + "=1");
  std::vector<char*> envp;
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::string self = "/proc/self/exe", filter = std::string("--gtest_filter=") + test;
  char* argv[] = {self.data(), filter.data(), nullptr};
  pid_t child = 0;
  if (posix_spawn(&child, "/proc/self/exe", nullptr, nullptr, argv, envp.data()) != 0) return false;
  int status = 0;
  return waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The guard variables (the compiler's, of a static made at its first use) in the symbol table
// of the library file that are still unset where the library is mapped at base: their
// statics' names.
std::vector<std::string> UnsetGuards(const std::string& file, ElfW(Addr) base) {
  std::vector<std::string> unset;
  const int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC);
  struct stat st {};
  if (fd < 0 || fstat(fd, &st) != 0) {
    if (fd >= 0) close(fd);
    return {"cannot read " + file};
  }
  void* const mapped = mmap(nullptr, static_cast<size_t>(st.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
  close(fd);
  if (mapped == MAP_FAILED) return {"cannot map " + file};
  const auto* bytes = static_cast<const char*>(mapped);
  const auto* header = reinterpret_cast<const ElfW(Ehdr)*>(bytes);
  const auto* sections = reinterpret_cast<const ElfW(Shdr)*>(bytes + header->e_shoff);
  bool symbols = false;
  for (int i = 0; i < header->e_shnum; ++i) {
    if (sections[i].sh_type != SHT_SYMTAB) continue;
    symbols = true;
    const char* names = bytes + sections[sections[i].sh_link].sh_offset;
    const auto* symbol = reinterpret_cast<const ElfW(Sym)*>(bytes + sections[i].sh_offset);
    for (size_t n = 0; n < sections[i].sh_size / sizeof(ElfW(Sym)); ++n, ++symbol) {
      const char* name = names + symbol->st_name;
      // A thread's own static (its type STT_TLS) has a guard of its thread's and waits on no
      // other thread.
      // A name with '$' in it ("_ZGV...$got", under the sanitizers) is the slot holding a guard's
      // address, not a guard: its first byte is the address's lowest.
      if (ELF64_ST_TYPE(symbol->st_info) != STT_OBJECT || std::strncmp(name, "_ZGV", 4) != 0 ||
          std::strchr(name, '$') != nullptr || symbol->st_shndx == SHN_UNDEF)
        continue;
      if (*reinterpret_cast<const volatile unsigned char*>(base + symbol->st_value) != 0) continue;
      int failed = 0;
      char* readable = abi::__cxa_demangle(name, nullptr, nullptr, &failed);
      unset.push_back(file + ": " + (failed == 0 && readable ? readable : name));
      std::free(readable);
    }
  }
  munmap(mapped, static_cast<size_t>(st.st_size));
  if (!symbols) return {"no symbol table in " + file};
  return unset;
}

// Every first-use static of the module's libraries (the module, the libraries it links and
// those it loads by name) is made as its library loads: a child forked while another thread
// of the host makes one at its first use would wait on its guard for ever. In a fresh process
// (this test run again), right after the libraries are loaded, no guard of theirs is unset.
TEST(EcDll, EveryFirstUseStaticIsMadeAsItsLibraryLoads) {
  constexpr const char* kChild = "EC_MADE_AT_LOAD_CHILD";
  if (!std::getenv(kChild)) {
    EXPECT_TRUE(PassesInFreshProcess("EcDll.EveryFirstUseStaticIsMadeAsItsLibraryLoads", kChild));
    return;
  }
  const std::filesystem::path folder = std::filesystem::path(EC_MODULE_FILE).parent_path();
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    if (entry.path().extension() != ".so") continue;
    ASSERT_NE(nullptr, dlopen(entry.path().c_str(), RTLD_NOW | RTLD_LOCAL)) << dlerror();
  }
  struct Found {
    std::vector<std::string> unset;
    int ours = 0;
  } found;
  dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void* data) {
        auto& f = *static_cast<Found*>(data);
        if (!info->dlpi_name || std::strncmp(info->dlpi_name, EC_BUILD_ROOT "/", std::strlen(EC_BUILD_ROOT) + 1) != 0)
          return 0;
        ++f.ours;
        for (std::string& s : UnsetGuards(info->dlpi_name, info->dlpi_addr)) f.unset.push_back(std::move(s));
        return 0;
      },
      &found);
  // The module, its stand-in libraries and the platform's shared libraries.
  EXPECT_GE(found.ours, 8);
  EXPECT_EQ(std::vector<std::string>(), found.unset);
  // Left loaded: this process ends here.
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
  EXPECT_TRUE(PassesInFreshProcess("EcDll.LoadingLeavesTheProcessTimeZoneAsItWas", kChild))
      << "the fresh process found TZ set";
}

}  // namespace
