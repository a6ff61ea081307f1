// The technical-data parameters and the checker of the technical-data grid's values.
// TMeresItem: one parameter (a measurement type) with the edit masks of its three columns and
// whether its values are numbers that are checked. DataCheck: stateless; parses interval and
// value texts and judges a row's measured values, answering a numbered status that the
// windows turn into a message.
#pragma once

#include <cstdint>
#include <string>

#include "platform/vcl/SysUtils.h"

struct TMeresItem {
  AnsiString Id;            // MTIP_ID, a 23-character zero-padded decimal
  AnsiString FactoryMask;   // factory-limit column
  AnsiString LimitMask;     // limit column
  AnsiString MeasuredMask;  // measured-value columns (with and without gas)
  bool Numeric = false;     // false switches every check of the row off
};

// Statuses of CheckFormat, CheckValue and CheckRow.
enum DataCheckStatus : int {
  dcOk = 0,
  dcFactoryFormat = 1,   // the factory interval (CheckValue: the interval given) is malformed
  dcLimitFormat = 2,     // the limit interval is malformed (CheckFormat)
  dcMeasuredFormat = 3,
  dcGasFormat = 4,
  dcMeasuredBelow = 6,   // below the closed interval's lower bound
  dcMeasuredAbove = 7,   // above its upper bound
  dcGasBelow = 8,
  dcGasAbove = 9,
  dcGasTooHigh = 10,     // above a maximum, or above the measured value
  dcGasTooLow = 11,      // below a minimum
  dcGasNotEqual = 12,
  dcMeasuredTooHigh = 13,
  dcMeasuredTooLow = 14,
  dcMeasuredNotEqual = 15,
  dcUnknownKind = 16,
  dcNoInterval = 17,     // neither a factory nor a limit interval (CheckRow)
};

// Interval kinds of ParseValue.
enum DataCheckKind : int { dkSingle = 0, dkClosed = 1, dkCode = 2 };

// Which measured values CheckValue judges, and how a single value compares.
enum : uint8_t { dmMeasured = 0, dmGas = 1, dmBoth = 2 };
enum : uint8_t { dcmMinimum = 0, dcmExact = 1, dcmMaximum = 2 };

class DataCheck {
 public:
  virtual ~DataCheck() = default;

  // A text as a number: its first "," read as ".", then strtod (0 for no number).
  static double Number(const AnsiString& text);

  // "lo-hi" (first "-"): kind 1, true when lo <= hi (an empty side is 0). Otherwise kind 2
  // (text kept) when the mask has "c" or "L", else kind 0 with the first "," made ".".
  bool ParseValue(const AnsiString& mask, const AnsiString& text, AnsiString& low, AnsiString& high, int& kind) const;
  // 0 for a parameter that is not numeric; 1 for a malformed factory text, else 2 for a
  // malformed limit text, else 0; both parsed with the factory mask.
  int CheckFormat(const AnsiString& factory, const AnsiString& limit, const TMeresItem& item) const;
  // Judges the measured and gas values against the interval (statuses above).
  int CheckValue(const AnsiString& interval, const AnsiString& measured, const AnsiString& gas, TMeresItem item,
                 uint8_t mode, uint8_t comparison, bool gasNotAboveMeasured, bool skipGasLowerBound) const;
  // The factory interval when given (not empty, not "---"), else the limit interval, else 17.
  int CheckRow(const AnsiString& factory, const AnsiString& limit, const AnsiString& measured, const AnsiString& gas,
               TMeresItem item, uint8_t mode, uint8_t comparison, bool gasNotAboveMeasured,
               bool skipGasLowerBound) const;
};
