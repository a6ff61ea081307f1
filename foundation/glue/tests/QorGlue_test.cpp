/*
 * Checks the glue helpers on action and bitmap objects. The action tests take a list of three
 * actions through save, disable and restore; the bitmap tests feed byte buffers to the loader and
 * look at the bitmap afterwards.
 */
#include "foundation/glue/QorGlue.h"

#include <gtest/gtest.h>

#include "foundation/QorExcept.h"

namespace {

struct ActionsFixture : testing::Test {
  TActionList list{nullptr};
  TAction save{nullptr}, print{nullptr}, cancel{nullptr};
  void SetUp() override {
    for (TAction* a : {&save, &print, &cancel}) a->SetActionList(&list);
    // One action starts disabled, so a restore that simply enabled everything would fail the
    // tests.
    print.SetEnabled(false);
  }
};

TEST_F(ActionsFixture, SaveDisableRestoreBringsEachStateBack) {
  QorActionStates states;
  SaveActionStates(&list, states);
  ASSERT_EQ(states.size(), 3u);
  DisableActions(states);
  EXPECT_FALSE(save.Enabled());
  EXPECT_FALSE(cancel.Enabled());
  RestoreActionStates(states);
  EXPECT_TRUE(save.Enabled());
  EXPECT_FALSE(print.Enabled());
  EXPECT_TRUE(cancel.Enabled());
}

TEST_F(ActionsFixture, SavingTwiceKeepsTheFirstStates) {
  QorActionStates states;
  SaveActionStates(&list, states);
  DisableActions(states);
  SaveActionStates(&list, states);  // all disabled now: ignored for recorded actions
  RestoreActionStates(states);
  EXPECT_TRUE(save.Enabled());
  EXPECT_FALSE(print.Enabled());
  // A null list returns at once and leaves the recorded entries alone.
  SaveActionStates(nullptr, states);
  EXPECT_EQ(states.size(), 3u);
}

// A 2 x 1 bitmap file with a 40-byte info header.
std::vector<uint8_t> SmallBitmap() {
  // 62 bytes: 14 of file header, 40 of info header and one row of two 3-byte pixels, 6 bytes
  // padded to 8.
  std::vector<uint8_t> b(62, 0);
  b[0] = 'B';
  b[1] = 'M';
  b[2] = 62;
  b[10] = 54;
  b[14] = 40;
  b[18] = 2;
  b[22] = 1;
  b[26] = 1;
  b[28] = 24;
  return b;
}

TEST(LoadBitmapFromBufTest, LoadsTheBytesAndLeavesTheBitmapForAnEmptyBuffer) {
  TBitmap bitmap;
  QorBuf buf;
  LoadBitmapFromBuf(buf, &bitmap);
  EXPECT_TRUE(bitmap.Empty());
  LoadBitmapFromBuf(buf, nullptr);  // nothing to load: nothing to check
  const auto bytes = SmallBitmap();
  buf.Append(bytes.data(), static_cast<uint32_t>(bytes.size()));
  LoadBitmapFromBuf(buf, &bitmap);
  EXPECT_EQ(bitmap.Width(), 2);
  EXPECT_EQ(bitmap.Height(), 1);
  EXPECT_EQ(bitmap.Data(), bytes);
}

TEST(LoadBitmapFromBufTest, AFailureIsPassedOnAndTheBitmapKept) {
  TBitmap bitmap;
  QorBuf buf;
  const auto bytes = SmallBitmap();
  buf.Append(bytes.data(), static_cast<uint32_t>(bytes.size()));
  LoadBitmapFromBuf(buf, &bitmap);
  QorBuf junk;
  junk.Append("not a bitmap", 12);
  EXPECT_THROW(LoadBitmapFromBuf(junk, &bitmap), EInvalidGraphic);
  // The bitmap loaded before is still there, so the failed load did not clear it.
  EXPECT_EQ(bitmap.Width(), 2);
  try {
    // There are bytes to load this time, so the null bitmap is noticed; FAIL reports a call that
    // returns normally.
    LoadBitmapFromBuf(junk, nullptr);
    FAIL();
  } catch (const QorExceptBase& e) {
    EXPECT_EQ(e.GetCode(), 8);
  }
}

}  // namespace
