/*
 * Checks QorBuf's byte storage and the cursor that belongs to it. Changing the bytes can move the
 * cursor, and a cursor may not be put beyond the end; refused calls leave both as they were.
 */
#include "foundation/QorBuf.h"

#include "foundation/QorExcept.h"

#include <gtest/gtest.h>

#include <vector>

namespace {
// An empty buffer has null Data and size 0, which gives an empty vector.
std::vector<uint8_t> Bytes(const QorBuf& buf) { return std::vector<uint8_t>(buf.Data(), buf.Data() + buf.Size()); }
}  // namespace

TEST(QorBuf, AppendGrowsAndResetsTheCursor) {
  QorBuf buf;
  // Null is accepted only with length 0; BadAppendsKeepTheBytes has the refused case.
  buf.Append(nullptr, 0);
  EXPECT_EQ(buf.Size(), 0u);
  EXPECT_EQ(buf.Data(), nullptr);
  const uint8_t abc[] = {'a', 'b', 'c'};
  buf.Append(abc, 3);
  EXPECT_EQ(buf.Size(), 3u);
  EXPECT_EQ(buf.GetCursor().Position(), 0u);
  buf.GetCursor().StepTo(2);
  // Appending puts the cursor back from 2 to the start.
  buf.Append("d", 1);
  EXPECT_EQ(buf.GetCursor().Position(), 0u);
  EXPECT_EQ(Bytes(buf), (std::vector<uint8_t>{'a', 'b', 'c', 'd'}));
  buf.Assign("xy", 2);
  EXPECT_EQ(Bytes(buf), (std::vector<uint8_t>{'x', 'y'}));
  buf.Clear();
  EXPECT_EQ(buf.Data(), nullptr);
  EXPECT_EQ(buf.Size(), 0u);
}

TEST(QorBuf, StepToChecksTheEnd) {
  QorBuf buf;
  buf.Append("abc", 3);
  // The position just after the last byte is allowed, so 3 is valid for three bytes and 4 is not.
  buf.GetCursor().StepTo(3);
  EXPECT_EQ(buf.GetCursor().Position(), 3u);
  try {
    buf.GetCursor().StepTo(4);
    FAIL() << "expected code 10";
  } catch (const QorExceptBaseArg& e) {
    EXPECT_EQ(e.GetCode(), 10);
    EXPECT_EQ(e.GetArgs(), StrVector("4"));
    EXPECT_EQ(e.GetPos().function, "QorBuf::Cursor::StepTo");
  }
  EXPECT_EQ(buf.GetCursor().Position(), 3u);
}

TEST(QorBuf, CopiesOwnTheirBytes) {
  QorBuf buf;
  buf.Append("abcd", 4);
  buf.GetCursor().StepTo(2);
  const QorBuf copy(buf);
  EXPECT_NE(copy.Data(), buf.Data());
  EXPECT_EQ(Bytes(copy), Bytes(buf));
  // Copy construction keeps the cursor's position, while assignment below starts it at 0.
  EXPECT_EQ(copy.GetCursor().Position(), 2u);
  QorBuf assigned;
  assigned.Append("z", 1);
  assigned = buf;
  EXPECT_EQ(Bytes(assigned), Bytes(buf));
  EXPECT_EQ(assigned.GetCursor().Position(), 0u);
  // The copy's cursor checks against its own size.
  assigned.Clear();
  EXPECT_THROW(assigned.GetCursor().StepTo(1), QorExceptBaseArg);
}

TEST(QorBuf, BadAppendsKeepTheBytes) {
  QorBuf buf;
  buf.Append("ab", 2);
  EXPECT_THROW(buf.Append(nullptr, 3), QorExceptBaseArg);
  // In 32 bits 2 + 4294967295 wraps round to 1, so the length must be refused before anything is
  // copied.
  EXPECT_THROW(buf.Append("x", UINT32_MAX), QorExceptBaseArg);
  EXPECT_EQ(Bytes(buf), (std::vector<uint8_t>{'a', 'b'}));
}
