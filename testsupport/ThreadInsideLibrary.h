// A thread of the test held inside a library, as a print, a send or a call of the C library's
// time functions holds it, for the object's life; and each library by the name a child forked
// meanwhile is told.
#pragma once

#include <atomic>
#include <thread>

#include "platform/win/LibraryCalls.h"

namespace ectest {

struct NamedLibrary {
  HeldLibrary library;
  const char* named;
};
inline const NamedLibrary kNamedLibraries[] = {{HeldLibrary::Print, "cairo, fontconfig"},
                                               {HeldLibrary::Http, "libcurl"},
                                               {HeldLibrary::TimeLocale, "a C könyvtár idő- és területi függvényei"}};

class ThreadInsideLibrary {
 public:
  // Returns once the thread is inside.
  explicit ThreadInsideLibrary(HeldLibrary library)
      : thread_([this, library] {
          const LibraryCall call(library);
          inside_ = true;
          inside_.notify_all();
          done_.wait(false);
        }) {
    inside_.wait(false);
  }
  // The thread leaves the library and ends.
  ~ThreadInsideLibrary() {
    done_ = true;
    done_.notify_all();
    thread_.join();
  }
  ThreadInsideLibrary(const ThreadInsideLibrary&) = delete;
  ThreadInsideLibrary& operator=(const ThreadInsideLibrary&) = delete;

 private:
  std::atomic<bool> inside_{false}, done_{false};
  std::thread thread_;
};

}  // namespace ectest
