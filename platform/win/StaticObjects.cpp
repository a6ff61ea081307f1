// The static objects of the library this file is built into (each shared library of the
// module's: CMakeLists.txt): the destructors the compiler registers for them are kept here and
// run together, newest first, as the library unloads or the process exits; at an exit while a
// call of the module runs (another thread's, or the exiting thread's own from a callback) none
// is run, since that call still uses them.
#include <dlfcn.h>
#include <pthread.h>

#include <cstddef>
#include <cstdlib>

#include "platform/win/ModuleCalls.h"

extern "C" void* __dso_handle;

namespace {

struct StaticObject {
  void (*destroy)(void*);
  void* object;
};

pthread_mutex_t staticsLock = PTHREAD_MUTEX_INITIALIZER;
StaticObject* statics = nullptr;
size_t staticsCount = 0, staticsCapacity = 0;
bool staticsRegistered = false;
// Set as the library unloads, before its registered destructors run; at the process's exit it
// is set only after them.
bool libraryUnloading = false;

void DestroyStatics(void*) {
  if (!libraryUnloading && ModuleCallRuns()) return;
  for (;;) {
    pthread_mutex_lock(&staticsLock);
    if (staticsCount == 0) {
      std::free(statics);
      statics = nullptr;
      staticsCapacity = 0;
      pthread_mutex_unlock(&staticsLock);
      return;
    }
    const StaticObject last = statics[--staticsCount];
    pthread_mutex_unlock(&staticsLock);
    last.destroy(last.object);
  }
}

__attribute__((destructor)) void LibraryUnloading() { libraryUnloading = true; }

// A forked child makes the lock and the list anew: another thread of the parent may have been
// growing the list (its thread is not in the child), and the parent's objects are not the
// child's to destroy (their destructors would call into libraries whose locks a thread of the
// parent may have held at the fork). Its exit destroys what the child itself made; the parent's
// list is forgotten, never freed (kept in sight of a leak check).
StaticObject* parentsStatics = nullptr;
[[maybe_unused]] const bool forkHandled = pthread_atfork(nullptr, nullptr, [] {
  pthread_mutex_init(&staticsLock, nullptr);
  parentsStatics = statics;
  statics = nullptr;
  staticsCount = 0;
  staticsCapacity = 0;
}) == 0;

}  // namespace

// The C++ runtime's registration of a static object's destructor, for this library's own
// objects only (it binds inside the library). The first registration registers their common
// destructor with the C library's.
extern "C" __attribute__((visibility("hidden"))) int __cxa_atexit(void (*destroy)(void*), void* object, void*) noexcept {
  using Register = int (*)(void (*)(void*), void*, void*);
  pthread_mutex_lock(&staticsLock);
  if (staticsCount == staticsCapacity) {
    const size_t capacity = staticsCapacity == 0 ? 64 : staticsCapacity * 2;
    auto* grown = static_cast<StaticObject*>(std::realloc(statics, capacity * sizeof(StaticObject)));
    if (!grown) {
      pthread_mutex_unlock(&staticsLock);
      return -1;
    }
    statics = grown;
    staticsCapacity = capacity;
  }
  statics[staticsCount++] = {destroy, object};
  const bool first = !staticsRegistered;
  staticsRegistered = true;
  pthread_mutex_unlock(&staticsLock);
  if (!first) return 0;
  const auto libraries = reinterpret_cast<Register>(dlsym(RTLD_NEXT, "__cxa_atexit"));
  return libraries ? libraries(DestroyStatics, nullptr, &__dso_handle) : -1;
}
