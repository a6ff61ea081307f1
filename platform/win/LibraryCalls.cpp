#include "platform/win/LibraryCalls.h"

#include <pthread.h>

#include <atomic>

namespace {

constexpr int kHeldLibraries = 3;
const char* const kHeldLibraryNames[kHeldLibraries] = {"cairo, fontconfig", "libcurl", "a C könyvtár idő- és területi függvényei"};

// The threads inside each library now.
std::atomic<int> threadsInside[kHeldLibraries];
// The libraries a parent's thread was inside at a fork of this process or of an ancestor's.
std::atomic<unsigned> heldAtFork{0};

int LibraryIndex(HeldLibrary library) { return static_cast<int>(library); }

// The forking thread is inside none of them (none calls back into the host).
[[maybe_unused]] const bool heldLibrariesToldInChild = pthread_atfork(nullptr, nullptr, [] {
  unsigned held = heldAtFork.load(std::memory_order_relaxed);
  for (int i = 0; i < kHeldLibraries; ++i)
    if (threadsInside[i].exchange(0, std::memory_order_relaxed) > 0) held |= 1u << i;
  heldAtFork.store(held, std::memory_order_relaxed);
}) == 0;

}  // namespace

inline namespace ecwin {

LibraryCall::LibraryCall(HeldLibrary library) : library_(library) { threadsInside[LibraryIndex(library)].fetch_add(1); }

LibraryCall::~LibraryCall() { threadsInside[LibraryIndex(library_)].fetch_sub(1); }

std::string LibrariesHeldAtFork() {
  const unsigned held = heldAtFork.load();
  std::string names;
  for (int i = 0; i < kHeldLibraries; ++i)
    if (held & (1u << i)) names += (names.empty() ? "" : "; ") + std::string(kHeldLibraryNames[i]);
  return names;
}

}  // namespace ecwin
