// A sweep over the points of a piece of work (point n: the work interrupted at its nth write,
// say; n = 1, 2, ... until the work runs to its end) split into test entries over ranges of its
// points, which ctest runs side by side. The ranges follow one another from point 1; an entry
// whose range is not the last fails when the work ends inside it, and the last fails when the
// work does not end inside it, so together they sweep every point once.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <initializer_list>
#include <ostream>
#include <string>
#include <vector>

#include "testsupport/Sanitized.h"

namespace ectest {

struct SweepRange {
  int first = 1, end = 1;  // the points first .. end - 1
  bool last = false;
};

inline void PrintTo(const SweepRange& range, std::ostream* os) {
  *os << "points " << range.first << " to " << range.end - 1 << (range.last ? " (the last)" : "");
}

// The ranges between bounds, which start at point 1 and grow: {1, 12, 30} gives 1-11, 12-29.
inline std::vector<SweepRange> SweepRanges(std::initializer_list<int> bounds) {
  std::vector<SweepRange> ranges;
  const std::vector<int> b(bounds);
  for (size_t i = 0; i + 1 < b.size(); ++i) ranges.push_back({b[i], b[i + 1], i + 2 == b.size()});
  return ranges;
}

// An entry's name by its points: "Points1To11".
inline std::string SweepRangeName(const ::testing::TestParamInfo<SweepRange>& info) {
  return "Points" + std::to_string(info.param.first) + "To" + std::to_string(info.param.end - 1);
}

// Under the sanitizers a sweep takes every third point of a range, its first and its last
// always (Sanitized.h); the plain build takes them all. A work that ran to its end at a point
// does so at every later one, so the checks below hold as they do for the whole sweep.
constexpr int kSweepStep = kSanitized ? 3 : 1;

// point(n) for the points of range in turn until one answers that the work ran to its end, or
// the test failed; the point where the work ran to its end (0: none of this range). Fails the
// test where the ranges no longer fit the sweep, as said above.
inline int SweepPoints(const SweepRange& range, const std::function<bool(int)>& point) {
  const int lastPoint = range.end - 1;
  for (int n = range.first; n < range.end; n = n < lastPoint ? std::min(n + kSweepStep, lastPoint) : range.end) {
    const bool ranToItsEnd = point(n);
    if (::testing::Test::HasFailure()) return 0;
    if (!ranToItsEnd) continue;
    EXPECT_TRUE(range.last) << "the work ran to its end at point " << n << ", before the last range: the ranges after "
                            << range.end - 1 << " sweep nothing (move their bounds)";
    return n;
  }
  EXPECT_FALSE(range.last) << "the work went on past point " << range.end - 1
                           << ", the end of the last range (widen it)";
  return 0;
}

}  // namespace ectest
