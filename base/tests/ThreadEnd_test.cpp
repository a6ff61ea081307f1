/*
 * Runs a worker whose try block ends by pthread_exit, by cancellation or by a thrown exception,
 * and checks what a catch-all that first calls ec::PassThreadEnd lets through. The worker marks
 * each stage it reaches in a struct on the test's stack. The test reads those marks and the
 * thread's result only after the join.
 */
#include "base/ThreadEnd.h"

#include <gtest/gtest.h>

#include <pthread.h>

#include <stdexcept>
#include <string>

namespace {

struct Ran {
  bool frameLetGo = false;  // the destructor of a frame below the catch-all
  bool handled = false;     // the catch-all's own handling after the helper
  bool after = false;       // the code after the try
};

struct LetGo {
  bool& flag;
  ~LetGo() { flag = true; }
};

// How the work inside the catch-all ends.
enum class End { Exit, Cancel, Throw };

struct Played {
  End end;
  Ran ran;
};

void* Work(void* arg) {
  auto* run = static_cast<Played*>(arg);
  try {
    // Declared inside the try, so its destructor runs during the unwinding, before the catch-all
    // is entered.
    const LetGo letGo{run->ran.frameLetGo};
    switch (run->end) {
      case End::Exit: pthread_exit(reinterpret_cast<void*>(7));
      case End::Cancel:
        pthread_setcancelstate(PTHREAD_CANCEL_ENABLE, nullptr);
        // Under the default deferred type this only leaves the request pending; pthread_testcancel
        // acts on it, so the unwinding starts inside the try.
        pthread_cancel(pthread_self());
        pthread_testcancel();
        break;
      case End::Throw: throw std::runtime_error("failed");
    }
  } catch (...) {
    ec::PassThreadEnd();
    run->ran.handled = true;
  }
  run->ran.after = true;
  return nullptr;
}

TEST(PassThreadEnd, TheUnwindingThatEndsAThreadPassesAndAnyOtherExceptionIsHandled) {
  const struct {
    End end;
    void* result;
    Ran expected;
  } cases[] = {
      {End::Exit, reinterpret_cast<void*>(7), {true, false, false}},
      {End::Cancel, PTHREAD_CANCELED, {true, false, false}},
      {End::Throw, nullptr, {true, true, true}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.end));
    Played run{c.end, {}};
    pthread_t thread{};
    ASSERT_EQ(0, pthread_create(&thread, nullptr, Work, &run));
    void* result = nullptr;
    ASSERT_EQ(0, pthread_join(thread, &result));
    EXPECT_EQ(c.result, result);
    EXPECT_EQ(c.expected.frameLetGo, run.ran.frameLetGo);
    EXPECT_EQ(c.expected.handled, run.ran.handled);
    EXPECT_EQ(c.expected.after, run.ran.after);
  }
}

}  // namespace
