/*
 * Pins the record's layout, its rule tables and the helper functions behind them with literal
 * expectations, without filling a record. The first two tests compare field offsets, widths and
 * rule rows with fixed numbers, so a changed width or an added row has to be matched here. The
 * others call the text and selection helpers directly, one table row per case, and share no state.
 */
#include "exchange/ExchangeRecordRules.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "exchange/XmlExchangeRecord.h"

namespace {

using xmlrec::Reading;

TEST(ExchangeRecordRules, LayoutFromTheWidthTable) {
  EXPECT_EQ(7026u, xmlrec::FieldOffset(352));
  // One past field 352 gives that field's end, so its 19 bytes are 7026 to 7044.
  EXPECT_EQ(7045u, xmlrec::FieldOffset(353));
  // The remark fields, each 1001 wide.
  for (auto [field, offset] : {std::pair{102, 832}, {154, 2072}, {205, 3308}, {261, 4570}, {350, 6006}}) {
    EXPECT_EQ(static_cast<size_t>(offset), xmlrec::FieldOffset(field)) << field;
    // The width table counts from 0 and fields from 1.
    EXPECT_EQ(1001, xmlrec::kFieldWidths[field - 1]) << field;
  }
}

TEST(ExchangeRecordRules, EveryFieldHasOneRowExceptTheUnwrittenOnes) {
  // Fields that no rule writes; 30 is written by the name split of 29, 286-294 by the fault
  // codes of 285, and 261 twice in block 4.
  const std::set<int> unwritten = {32,  54,  55,  56,  69,  78,  89,  90,  101, 103, 104, 117, 153, 155,
                                   156, 202, 204, 206, 207, 208, 230, 297, 298, 313, 351, 352};
  // A multiset, because a plain set would hide a field that two rows write.
  std::multiset<int> rows;
  for (const auto& row : xmlrec::HeaderRules()) rows.insert(row.field);
  for (int block = 1; block <= 5; ++block)
    for (const auto& row : xmlrec::BlockRules(block)) rows.insert(row.field);
  // Fields filled through another field's row are added by hand; giving one a row of its own would
  // make its count 2.
  rows.insert(30);
  for (int f = 286; f <= 294; ++f) rows.insert(f);
  for (int f = 1; f <= xmlrec::kFieldCount; ++f) {
    const size_t expected = unwritten.count(f) ? 0 : f == 261 ? 2 : 1;
    EXPECT_EQ(expected, rows.count(f)) << "field " << f;
  }
}

TEST(ExchangeRecordRules, ShortFieldDecimals) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"75,5", "75.5"}, {"75,", "75"}, {"100.", "100"}, {"1,2,3", "1.2.3"}, {"12..", "12."}, {".", ""}, {"", ""},
  };
  for (const auto& c : cases) {
    std::string text = c.in;
    // Works in place. A comma at the end counts as a point, so "75," becomes "75", but only one
    // point is dropped: "12.." keeps the other.
    xmlrec::ShortFieldDecimals(text);
    EXPECT_EQ(c.out, text) << c.in;
  }
}

// WholeTruncated cuts each limit before halving: 30.5 and 45.5 read as 30 and 45, and 37.5 becomes
// 37. DecimalTruncated cuts only the result: 76 / 2 is 38. Both cut toward zero, and text without
// a leading number reads as 0.
TEST(ExchangeRecordRules, Midpoints) {
  const struct {
    const char* a;
    const char* b;
    Reading reading;
    const char* out;
  } cases[] = {
      {"30.5", "45.5", Reading::WholeTruncated, "37"},
      {"30.5", "45.5", Reading::DecimalTruncated, "38"},
      {"45.5", "50.5", Reading::WholeTruncated, "47"},
      {"45.5", "50.5", Reading::DecimalTruncated, "48"},
      {"0.5", "1.0", Reading::Decimal, "0.75"},
      {"0.3", "0.45", Reading::Decimal, "0.375"},
      {"0.5", "1.5", Reading::Decimal, "1"},
      {"", "45", Reading::WholeTruncated, "22"},
      {"", "", Reading::Decimal, "0"},
      {"", "", Reading::WholeTruncated, "0"},
      {"abc", "4", Reading::Decimal, "2"},
      {" +3", "5x", Reading::Decimal, "4"},
      {"-1", "-2", Reading::WholeTruncated, "-1"},
      {"-1", "0", Reading::DecimalTruncated, "0"},
      {"1e3", "0", Reading::Decimal, "500"},
      {"1e3", "0", Reading::WholeTruncated, "0"},
      // Beyond 32 bits: clamped before the truncation, never converted out of range.
      {"9e99", "1", Reading::DecimalTruncated, "2147483647"},
      {"-9e99", "0", Reading::DecimalTruncated, "-2147483648"},
      {"9e999", "0", Reading::DecimalTruncated, "2147483647"},
      {"99999999999999999999", "0", Reading::WholeTruncated, "2147483647"},
      {"9e99", "0", Reading::Decimal, "4.5e+99"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(c.out, xmlrec::MidpointText(c.a, c.b, c.reading)) << c.a << " " << c.b << " " << int(c.reading);
}

// Either kind can select a block, so 13 with 3 gives blocks 1 and 3. Kind 13 selects block 1 only
// as the map kind.
TEST(ExchangeRecordRules, BlockSelection) {
  const auto id = xmlrec::KindId;
  // map kind, fuel-and-class kind, the blocks selected as bits 1-5.
  const struct {
    int mapKind, fuelClassKind, blocks;
  } cases[] = {
      {1, 0, 0b00010}, {13, 0, 0b00010}, {0, 13, 0}, {0, 1, 0b00010}, {2, 2, 0b00100},   {3, 0, 0b01000},
      {4, 0, 0b10000}, {5, 0, 0b100000}, {13, 3, 0b01010}, {4, 5, 0b110000}, {7, 0, 0},  {12, 0, 0},
  };
  for (const auto& c : cases) {
    // 0 means no kind and is passed as empty text, not as an id.
    const std::string m = c.mapKind ? id(c.mapKind) : "";
    const std::string r = c.fuelClassKind ? id(c.fuelClassKind) : "";
    for (int block = 1; block <= 5; ++block)
      EXPECT_EQ(((c.blocks >> block) & 1) != 0, xmlrec::BlockSelected(block, m, r))
          << c.mapKind << "/" << c.fuelClassKind << " block " << block;
  }
  // Ids are matched as text, not by value: a 5 padded to another length or a bare 1 selects
  // nothing.
  EXPECT_FALSE(xmlrec::BlockSelected(5, "0000000000000000000005", ""));
  EXPECT_FALSE(xmlrec::BlockSelected(1, "1", ""));
}

}  // namespace
