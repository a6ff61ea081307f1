// Printed pages read right: every text where a person can read it (qr::LayoutFaults), and
// whole (qr::CutTexts).
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/report/QRLayoutCheck.h"
#include "platform/report/QuickRpt.h"

namespace ectest {

// pattern repeated and cut to exactly n characters.
inline std::string Repeated(const std::string& pattern, size_t n) {
  std::string text;
  while (text.size() < n) text += pattern;
  text.resize(n);
  return text;
}

// A text of exactly n characters (CP1250) as people write long names, towns, streets and
// vehicle texts: words of mixed case with accented letters; n up to any length.
inline std::string LongText(size_t n) {
  const std::string words =
      "Környezetvédelmi Felülvizsgáló és Gépjárműszerviz Korlátolt Felelősségű Társaság "
      "Székesfehérvári Telephelye Mezőgazdasági Szolgáltató Szövetkezet ";
  std::string text = Repeated(words, n);
  if (!text.empty() && text.back() == ' ') text.back() = 'k';
  return text;
}

// A code of exactly n characters: capitals and digits, as plates, chassis and sheet numbers.
inline std::string LongCode(size_t n) { return Repeated("WVWZZZ1KZ9W000123TMBAA41Z0820001", n); }

// A measured value or limit of exactly n characters: digits with decimal commas and a range dash.
inline std::string LongNumber(size_t n) { return Repeated("12345,678-12345,678", n); }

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
