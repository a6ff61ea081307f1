/*
 * Judges measured values, with and without gas, against an interval written as text, and answers a
 * status number instead of throwing or showing a message. CheckRow picks the interval and hands it
 * to CheckValue, which parses all three texts through ParseValue before comparing. CheckFormat
 * uses the same parser to test only the interval texts. No state is kept between calls, and the
 * first failing test decides the status.
 */
#include "process/DataCheck.h"

#include "base/ClassicText.h"

namespace {

AnsiString FirstCommaToPoint(AnsiString text) {
  const size_t at = text.find(',');
  if (at != AnsiString::npos) text[at] = '.';
  return text;
}

// Such texts must be caught before parsing: ParseValue would split "---" at its first dash and
// accept it as the closed interval 0 to 0.
bool EmptyInterval(const AnsiString& text) { return text.empty() || text == "---"; }

}  // namespace

double DataCheck::Number(const AnsiString& text) {
  const AnsiString t = FirstCommaToPoint(text);
  return classic::ReadDouble(t);
}

bool DataCheck::ParseValue(const AnsiString& mask, const AnsiString& text, AnsiString& low, AnsiString& high,
                           int& kind) const {
  high.clear();
  // The dash is looked for before the mask, so "2-4" is a closed interval even under a code mask.
  // "2,5-3,5" gives "2.5" and "3.5" and passes; "5-3" fails, with the outputs already overwritten.
  const size_t dash = text.find('-');
  if (dash != AnsiString::npos) {
    kind = dkClosed;
    low = FirstCommaToPoint(text.substr(0, dash));
    high = FirstCommaToPoint(text.substr(dash + 1));
    return Number(low) <= Number(high);
  }
  if (mask.find('c') != AnsiString::npos || mask.find('L') != AnsiString::npos) {
    kind = dkCode;
    low = text;
    return true;
  }
  kind = dkSingle;
  low = FirstCommaToPoint(text);
  return true;
}

int DataCheck::CheckFormat(const AnsiString& factory, const AnsiString& limit, const TMeresItem& item) const {
  if (!item.Numeric) return dcOk;
  AnsiString lo, hi;
  int kind = 0;
  if (!ParseValue(item.FactoryMask, factory, lo, hi, kind)) return dcFactoryFormat;
  if (!ParseValue(item.FactoryMask, limit, lo, hi, kind)) return dcLimitFormat;
  return dcOk;
}

int DataCheck::CheckValue(const AnsiString& interval, const AnsiString& measured, const AnsiString& gas,
                          TMeresItem item, uint8_t mode, uint8_t comparison, bool gasNotAboveMeasured,
                          bool skipGasLowerBound) const {
  if (!item.Numeric) return dcOk;
  AnsiString lo, hi, m, g, unused;
  int kind = 0, valueKind = 0;
  if (!ParseValue(item.FactoryMask, interval, lo, hi, kind)) return dcFactoryFormat;
  if (!ParseValue(item.MeasuredMask, measured, m, unused, valueKind)) return dcMeasuredFormat;
  // Both values are parsed whatever the mode, so a malformed gas text is reported even when only
  // the measured value is judged.
  if (!ParseValue(item.MeasuredMask, gas, g, unused, valueKind)) return dcGasFormat;

  const bool judgeMeasured = mode == dmMeasured || mode == dmBoth;
  const bool judgeGas = mode == dmGas || mode == dmBoth;
  const double nm = Number(m), ng = Number(g);
  // Held back until the interval tests pass: with 1-5, measured 2 and gas 3, both are within
  // bounds and the answer is still dcGasTooHigh.
  const bool gasAboveMeasured = mode == dmBoth && gasNotAboveMeasured && ng > nm;

  switch (kind) {
    case dkClosed: {
      const double nlo = Number(lo), nhi = Number(hi);
      // Both bounds are inclusive.
      if (judgeMeasured) {
        if (nm < nlo) return dcMeasuredBelow;
        if (nm > nhi) return dcMeasuredAbove;
      }
      if (judgeGas) {
        if (!skipGasLowerBound && ng < nlo) return dcGasBelow;
        if (ng > nhi) return dcGasAbove;
      }
      return gasAboveMeasured ? dcGasTooHigh : dcOk;
    }
    case dkSingle: {
      const double v = Number(lo);
      if (judgeMeasured) {
        if (comparison == dcmMinimum && nm < v) return dcMeasuredTooLow;
        if (comparison == dcmMaximum && nm > v) return dcMeasuredTooHigh;
        // Compared as numbers, so "1,50" equals "1.5".
        if (comparison == dcmExact && nm != v) return dcMeasuredNotEqual;
      }
      if (judgeGas) {
        if (comparison == dcmMinimum && ng < v) return dcGasTooLow;
        if (comparison == dcmMaximum && ng > v) return dcGasTooHigh;
        if (comparison == dcmExact && ng != v) return dcGasNotEqual;
      }
      return gasAboveMeasured ? dcGasTooHigh : dcOk;
    }
    case dkCode:
      // Codes have no order, so a minimum or maximum comparison accepts them. An exact one
      // compares the raw texts, where "1,5" and "1.5" differ.
      if (comparison != dcmExact) return dcOk;
      if (judgeMeasured && interval != measured) return dcMeasuredNotEqual;
      if (judgeGas && interval != gas) return dcGasNotEqual;
      return dcOk;
    default:
      return dcUnknownKind;
  }
}

int DataCheck::CheckRow(const AnsiString& factory, const AnsiString& limit, const AnsiString& measured,
                        const AnsiString& gas, TMeresItem item, uint8_t mode, uint8_t comparison,
                        bool gasNotAboveMeasured, bool skipGasLowerBound) const {
  // Tested ahead of the intervals so that an unchecked row without any answers dcOk, not
  // dcNoInterval.
  if (!item.Numeric) return dcOk;
  if (!EmptyInterval(factory))
    return CheckValue(factory, measured, gas, item, mode, comparison, gasNotAboveMeasured, skipGasLowerBound);
  if (EmptyInterval(limit)) return dcNoInterval;
  return CheckValue(limit, measured, gas, item, mode, comparison, gasNotAboveMeasured, skipGasLowerBound);
}
