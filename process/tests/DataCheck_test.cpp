/*
 * Pins down how DataCheck reads typed measurements and which status it gives them. The tests climb
 * from one text to a whole row: ParseValue and Number read a text, CheckFormat judges the two
 * intervals, CheckValue holds measured and gas values against one interval, and CheckRow first
 * chooses between factory and limit interval. Statuses are compared exactly, so cases with several
 * faults also fix which one is reported first.
 */
#include "process/DataCheck.h"

#include <gtest/gtest.h>

namespace {

// The parameters differ in their masks and final flag: with false, as in kNotNumeric, CheckFormat
// and CheckRow answer dcOk even for texts that fail under kRange.
const TMeresItem kRange{"00000000000000000000005", "0,00-0,00;1;_", "0,00-0,00;1;_", "0,00;1;_", true};
const TMeresItem kCode{"00000000000000000000017", ">L<;1;_", ">L<;1;_", ">L<;1;_", true};
const TMeresItem kNotNumeric{"00000000000000000000002", "00-00;1;_", "00-00;1;_", "a0;1;_", false};

TEST(DataCheckParse, IntervalsValuesAndCodes) {
  struct Case {
    const char* mask;
    const char* text;
    bool ok;
    int kind;
    const char* low;
    const char* high;
  };
  // Order is judged on numbers, so "5-" becomes 5 to 0 and fails, while "-5" becomes 0 to 5 and
  // passes. The returned text of a missing side stays empty all the same.
  const Case cases[] = {
      {"0,00-0,00;1;_", "1,5-2,5", true, dkClosed, "1.5", "2.5"},
      {"0,00-0,00;1;_", "1,5-0,5", false, dkClosed, "1.5", "0.5"},  // reversed
      {"0000;1;_", "-5", true, dkClosed, "", "5"},                  // empty side reads 0
      {"0000;1;_", "5-", false, dkClosed, "5", ""},
      {"0,00;1;_", "3,25", true, dkSingle, "3.25", ""},
      {">L<;1;_", "A", true, dkCode, "A", ""},
      {">L<;1;_", "B-A", true, dkClosed, "B", "A"},                 // both sides read 0
      {"0,00;1;_", "", true, dkSingle, "", ""},
  };
  DataCheck check;
  for (const Case& c : cases) {
    // Starting values that no case expects show that all three outputs are written, even when
    // parsing fails.
    AnsiString lo = "x", hi = "x";
    int kind = -1;
    EXPECT_EQ(check.ParseValue(c.mask, c.text, lo, hi, kind), c.ok) << c.text;
    EXPECT_EQ(kind, c.kind) << c.text;
    EXPECT_EQ(lo, c.low) << c.text;
    EXPECT_EQ(hi, c.high) << c.text;
  }
  // Number takes a decimal comma, skips a leading blank, stops at the first character that does
  // not fit and gives 0 when no number leads.
  EXPECT_DOUBLE_EQ(DataCheck::Number("1,5"), 1.5);
  EXPECT_DOUBLE_EQ(DataCheck::Number("abc"), 0.0);
  EXPECT_DOUBLE_EQ(DataCheck::Number(" 12x"), 12.0);
}

TEST(DataCheckFormat, FactoryThenLimitBothWithTheFactoryMask) {
  DataCheck check;
  EXPECT_EQ(check.CheckFormat("1-2", "3-4", kRange), dcOk);
  // Both intervals are reversed here, and the factory one is reported.
  EXPECT_EQ(check.CheckFormat("2-1", "4-3", kRange), dcFactoryFormat);
  EXPECT_EQ(check.CheckFormat("1-2", "4-3", kRange), dcLimitFormat);
  EXPECT_EQ(check.CheckFormat("2-1", "4-3", kNotNumeric), dcOk);
}

// One call of CheckValue with its expected status; mode is a plain uint8_t, so a case can also
// pass a bare 3.
struct ValueCase {
  const char* interval;
  const char* measured;
  const char* gas;
  uint8_t mode;
  uint8_t comparison;
  bool gasNotAbove;
  bool skipGasLower;
  int status;
};

TEST(DataCheckValue, EveryStatus) {
  // The gas text's format is checked even when only the measured value is judged: "3-2" gives
  // dcGasFormat under dmMeasured. With gasNotAbove the gas value must not exceed the measured one,
  // so 2 and 4 give dcGasTooHigh though both lie within 1-5. A single limit is compared as a
  // number, so 5 meets "5,0".
  const ValueCase cases[] = {
      {"1-5", "3", "3", dmBoth, dcmExact, true, false, dcOk},
      {"1,5-0,5", "1", "1", dmMeasured, dcmExact, false, false, dcFactoryFormat},
      {"1-5", "3-2", "1", dmMeasured, dcmExact, false, false, dcMeasuredFormat},
      {"1-5", "3", "3-2", dmMeasured, dcmExact, false, false, dcGasFormat},
      {"1-5", "0,5", "", dmMeasured, dcmExact, false, false, dcMeasuredBelow},
      {"1-5", "6", "", dmMeasured, dcmExact, false, false, dcMeasuredAbove},
      {"1-5", "", "0", dmGas, dcmExact, false, false, dcGasBelow},
      {"1-5", "", "0", dmGas, dcmExact, false, true, dcOk},  // lower bound skipped
      {"1-5", "", "6", dmGas, dcmExact, false, true, dcGasAbove},
      {"1-5", "2", "4", dmBoth, dcmExact, true, false, dcGasTooHigh},
      {"1-5", "2", "4", dmBoth, dcmExact, false, false, dcOk},
      {"1-5", "6", "6", 3, dcmExact, true, false, dcOk},  // another mode judges nothing
      {"5", "4", "6", dmBoth, dcmMaximum, false, false, dcGasTooHigh},
      {"5", "4", "4,5", dmBoth, dcmMaximum, true, false, dcGasTooHigh},
      {"5", "4", "4,5", dmBoth, dcmMaximum, false, false, dcOk},
      {"5", "6", "4", dmMeasured, dcmMaximum, false, false, dcMeasuredTooHigh},
      {"5", "4", "4", dmMeasured, dcmMinimum, false, false, dcMeasuredTooLow},
      {"5", "5", "4", dmBoth, dcmMinimum, false, false, dcGasTooLow},
      {"5", "5,01", "5", dmMeasured, dcmExact, false, false, dcMeasuredNotEqual},
      {"5", "5", "5,1", dmBoth, dcmExact, false, false, dcGasNotEqual},
      {"5,0", "5", "5", dmBoth, dcmExact, false, false, dcOk},
      {"1-5", "", "", dmMeasured, dcmExact, false, false, dcMeasuredBelow},     // empty reads 0
      {"1-5", "---", "", dmMeasured, dcmExact, false, false, dcMeasuredBelow},  // both sides 0
  };
  DataCheck check;
  for (const ValueCase& c : cases)
    EXPECT_EQ(check.CheckValue(c.interval, c.measured, c.gas, kRange, c.mode, c.comparison, c.gasNotAbove,
                               c.skipGasLower),
              c.status)
        << c.interval << " / " << c.measured << " / " << c.gas << " mode " << int(c.mode);
}

TEST(DataCheckValue, CodesCompareExactTextsOnlyForEquality) {
  // Letter case counts for codes, so "a" differs from "A". Codes have no order to judge, so "B"
  // passes against "A" under dcmMinimum, and a differing gas code matters under dmBoth but not
  // under dmMeasured.
  const ValueCase cases[] = {
      {"A", "B", "A", dmMeasured, dcmExact, false, false, dcMeasuredNotEqual},
      {"A", "B", "A", dmMeasured, dcmMinimum, false, false, dcOk},
      {"A", "a", "A", dmMeasured, dcmExact, false, false, dcMeasuredNotEqual},
      {"A", "A", "B", dmBoth, dcmExact, false, false, dcGasNotEqual},
      {"A", "A", "B", dmMeasured, dcmExact, false, false, dcOk},
      {"A", "A", "A", dmBoth, dcmExact, false, false, dcOk},
  };
  DataCheck check;
  for (const ValueCase& c : cases)
    EXPECT_EQ(check.CheckValue(c.interval, c.measured, c.gas, kCode, c.mode, c.comparison, c.gasNotAbove,
                               c.skipGasLower),
              c.status)
        << c.interval << " / " << c.measured << " / " << c.gas;
}

TEST(DataCheckRow, FactoryWinsOverLimitAndNeitherIs17) {
  DataCheck check;
  // Dashes alone count as no interval, just like an empty text.
  EXPECT_EQ(check.CheckRow("---", "", "3", "", kRange, dmMeasured, dcmExact, false, false), dcNoInterval);
  EXPECT_EQ(check.CheckRow("", "---", "3", "", kRange, dmMeasured, dcmExact, false, false), dcNoInterval);
  EXPECT_EQ(check.CheckRow("", "1-5", "6", "", kRange, dmMeasured, dcmExact, false, false), dcMeasuredAbove);
  EXPECT_EQ(check.CheckRow("", "1-5", "3", "", kRange, dmMeasured, dcmExact, false, false), dcOk);
  // The dashed factory text gives way to the limit 1-5, and 0 lies below 1.
  EXPECT_EQ(check.CheckRow("---", "1-5", "0", "", kRange, dmMeasured, dcmExact, false, false), dcMeasuredBelow);
  // The factory interval is judged, not the limit.
  EXPECT_EQ(check.CheckRow("1-2", "1-5", "3", "", kRange, dmMeasured, dcmExact, false, false), dcMeasuredAbove);
  // A reversed factory interval is reported; the valid limit does not step in for it.
  EXPECT_EQ(check.CheckRow("2-1", "1-5", "3", "", kRange, dmMeasured, dcmExact, false, false), dcFactoryFormat);
  // A parameter that is not numeric passes whatever the texts.
  EXPECT_EQ(check.CheckRow("", "", "x", "y", kNotNumeric, dmBoth, dcmExact, true, false), dcOk);
}

}  // namespace
