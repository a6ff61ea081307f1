/*
 * Checks when a timer fires as TUser::Wait moves the application's clock forward: due handlers run
 * inside the wait, so the assertions after it see their effects. It also covers handlers that
 * process messages or delete their own timer.
 */
#include "platform/vcl/ExtCtrls.h"

#include <gtest/gtest.h>

#include "platform/vcl/Forms.h"
#include "platform/vcl/User.h"

namespace {

TEST(TimerTest, FiresOnlyWhenTheClockPassesItsInterval) {
  TTimer timer(nullptr);
  std::vector<int64_t> fired;
  const int64_t start = Application->Clock();
  timer.SetInterval(500);
  timer.OnTimer = [&](TObject*) { fired.push_back(Application->Clock() - start); };
  TUser::Wait(499);
  EXPECT_TRUE(fired.empty());
  TUser::Wait(1);
  EXPECT_EQ(fired, (std::vector<int64_t>{500}));
  // The wait ends at 1700, yet the handler reads 1000 and 1500, so the clock stands at each due
  // time while it runs.
  TUser::Wait(1200);  // passes 1000 and 1500
  EXPECT_EQ(fired, (std::vector<int64_t>{500, 1000, 1500}));
  timer.SetEnabled(false);
  TUser::Wait(5000);
  EXPECT_EQ(fired.size(), 3u);
  timer.SetEnabled(true);  // a new period from now
  TUser::Wait(499);
  EXPECT_EQ(fired.size(), 3u);
  TUser::Wait(1);
  EXPECT_EQ(fired.size(), 4u);
}

TEST(TimerTest, ProcessMessagesInsideTheHandlerDoesNotRefireIt) {
  TTimer timer(nullptr);
  timer.SetInterval(100);
  int count = 0;
  timer.OnTimer = [&](TObject*) {
    ++count;
    Application->ProcessMessages();
  };
  TUser::Wait(100);
  EXPECT_EQ(count, 1);
}

TEST(TimerTest, ATimerDestroyedInItsOwnHandlerIsSafe) {
  auto* timer = new TTimer(nullptr);
  timer->SetInterval(10);
  int count = 0;
  timer->OnTimer = [&](TObject*) {
    ++count;
    // Counted before the delete, which takes OnTimer along with the timer; the rest of the wait
    // adds no second call.
    delete timer;
  };
  TUser::Wait(100);
  EXPECT_EQ(count, 1);
}

}  // namespace
