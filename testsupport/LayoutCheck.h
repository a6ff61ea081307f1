// Printed pages read right: every text where a person can read it (qr::LayoutFaults).
#pragma once

#include <gtest/gtest.h>

#include "platform/report/QRLayoutCheck.h"
#include "platform/report/QuickRpt.h"

namespace ectest {

// A failure of the test for each layout fault of the pages.
inline void ExpectReadableLayout(const std::vector<TQRPage>& pages) {
  EXPECT_FALSE(pages.empty());
  for (const std::string& fault : qr::LayoutFaults(pages)) ADD_FAILURE() << fault;
}

// Lays the report out as it prints now and checks its pages.
inline void ExpectReadableLayout(TQuickRep& report) {
  report.Prepare();
  ASSERT_NE(report.QRPrinter, nullptr);
  ExpectReadableLayout(report.QRPrinter->Pages);
}

}  // namespace ectest
