#include "platform/win/LibraryCalls.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>

#include "testsupport/ForkedChild.h"

namespace {

// What a child forked now tells, and what a child it forks in turn tells: "child | grandchild".
std::string HeldInChildAndGrandchild() {
  return ectest::InForkedChild([] {
    return LibrariesHeldAtFork() + " | " + ectest::InForkedChild([] { return LibrariesHeldAtFork(); });
  });
}

// A child forked while another thread is inside a library names it, and so does the child's own
// child; once the thread has left, a child forked names none; the parent names none.
TEST(LibraryCalls, AChildForkedWhileAnotherThreadIsInsideALibraryNamesItAsDoItsChildren) {
  const struct {
    HeldLibrary library;
    const char* named;
  } cases[] = {{HeldLibrary::Print, "cairo, fontconfig"},
               {HeldLibrary::Http, "libcurl"},
               {HeldLibrary::TimeLocale, "a C könyvtár idő- és területi függvényei"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.named);
    std::atomic<bool> inside{false}, done{false};
    std::thread caller([&] {
      const LibraryCall call(c.library);
      inside = true;
      inside.notify_all();
      done.wait(false);
    });
    inside.wait(false);
    EXPECT_EQ(HeldInChildAndGrandchild(), std::string(c.named) + " | " + c.named);
    done = true;
    done.notify_all();
    caller.join();
    EXPECT_EQ(HeldInChildAndGrandchild(), " | ");
    EXPECT_EQ(LibrariesHeldAtFork(), "");
  }
  // Two at once, named in their order.
  std::atomic<bool> inside{false}, done{false};
  std::thread caller([&] {
    const LibraryCall sending(HeldLibrary::Http), printing(HeldLibrary::Print);
    inside = true;
    inside.notify_all();
    done.wait(false);
  });
  inside.wait(false);
  EXPECT_EQ(HeldInChildAndGrandchild(), "cairo, fontconfig; libcurl | cairo, fontconfig; libcurl");
  done = true;
  done.notify_all();
  caller.join();
}

}  // namespace
