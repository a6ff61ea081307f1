// Printed pages read right: every text where a person can read it (qr::LayoutFaults), and
// whole (qr::CutTexts).
#pragma once

#include <gtest/gtest.h>

#include "platform/report/QRLayoutCheck.h"
#include "platform/report/QuickRpt.h"

namespace ectest {

// A failure of the test for each layout fault of the pages and each data text cut to fit its
// box: a test's data fit their boxes.
inline void ExpectReadableLayout(const std::vector<TQRPage>& pages) {
  EXPECT_FALSE(pages.empty());
  for (const std::string& fault : qr::LayoutFaults(pages)) ADD_FAILURE() << fault;
  for (const std::string& cut : qr::CutTexts(pages)) ADD_FAILURE() << cut;
}

// Lays the report out as it prints now and checks its pages.
inline void ExpectReadableLayout(TQuickRep& report) {
  report.Prepare();
  ASSERT_NE(report.QRPrinter, nullptr);
  ExpectReadableLayout(report.QRPrinter->Pages);
}

}  // namespace ectest
