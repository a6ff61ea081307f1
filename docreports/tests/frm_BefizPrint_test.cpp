#include "docreports/frm_BefizPrint.h"

#include <gtest/gtest.h>

#include "testsupport/LayoutCheck.h"

namespace {

// The station's values and every line at the longest value it can hold stay whole inside
// their boxes: the site's name (80 characters), identifiers, address on two lines (a
// postcode, a town of 30, a street of 80, a house number of 10), the seeded payer types with
// counts of their 10 characters.
TEST(BefizPrint, EveryDataTextAtItsFullLengthStaysWholeInItsBox) {
  using ectest::LongCode;
  using ectest::LongText;
  TfrmBefizPrint print(nullptr);
  print.qrlName->Caption = LongText(80);
  print.qrlFVHazonosito->Caption = LongCode(2 + 15 + 15);
  print.qrlCim->Caption = LongCode(4) + ", " + LongText(30) + " " + LongText(80) + " " + LongCode(10);
  print.qrlBegin->Caption = "2026.12.01.";
  print.qrlEnd->Caption = "2026.12.31.";
  for (const char* payer : {"Magánszemély", "Saját telephely", "Gazdálkodó szervezet"}) {
    print.cds->Append();
    print.cds->FieldByName("name")->SetAsString(payer);
    print.cds->FieldByName("count")->SetAsString("9999999999");
    print.cds->Post();
  }
  print.QuickRep1->Prepare();
  ectest::ExpectReadableLayout(print.QuickRep1->QRPrinter->Pages);
}

}  // namespace
