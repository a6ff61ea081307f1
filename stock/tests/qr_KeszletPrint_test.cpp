#include "stock/qr_KeszletPrint.h"

#include <gtest/gtest.h>

#include "testsupport/LayoutCheck.h"

namespace {

// The station's values and every line at the longest value it can hold stay whole inside
// their boxes: the site's name (80 characters), identifiers and address on two lines (a
// postcode, a town of 30, a street of 80, a house number of 10), seeded articles and stores
// with amounts of their 20 characters.
TEST(KeszletPrint, EveryDataTextAtItsFullLengthStaysWholeInItsBox) {
  using ectest::LongCode;
  using ectest::LongText;
  TPrintHeader header;
  header.SetValue("TITLE", "KÉSZLETKIMUTATÁS");
  header.SetValue("NEV", LongText(80));
  header.SetValue("ZUZ_AZON", LongCode(2 + 15 + 15));
  header.SetValue("CIM", LongCode(4) + " " + LongText(30) + " " + LongText(80) + " " + LongCode(10));
  KeszletRows issuable, used;
  issuable[1] = {{"CIK_NEV", "Benzines igazolólap"}, {"KESZ_MENNYISEG", "99999999999999999999"}};
  used[1] = {{"CIK_NEV", "Sárga plakett"}, {"RAK_NEV", "Kiadható készlet"}, {"KESZ_MENNYISEG", "-9999999999999999999"}};
  TqrKeszletPrint report(nullptr);
  report.Fill(&issuable, &used, &header);
  report.Prepare();
  ectest::ExpectReadableLayout(report.QRPrinter->Pages);
}

}  // namespace
