#include "platform/win/LibraryCalls.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <string>

#include "testsupport/ForkedChild.h"
#include "testsupport/ThreadInsideLibrary.h"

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
  for (const auto& c : ectest::kNamedLibraries) {
    SCOPED_TRACE(c.named);
    {
      const ectest::ThreadInsideLibrary inside(c.library);
      EXPECT_EQ(HeldInChildAndGrandchild(), std::string(c.named) + " | " + c.named);
    }
    EXPECT_EQ(HeldInChildAndGrandchild(), " | ");
    EXPECT_EQ(LibrariesHeldAtFork(), "");
  }
  // Two at once, named in their order.
  const ectest::ThreadInsideLibrary sending(HeldLibrary::Http), printing(HeldLibrary::Print);
  EXPECT_EQ(HeldInChildAndGrandchild(), "cairo, fontconfig; libcurl | cairo, fontconfig; libcurl");
}

}  // namespace
