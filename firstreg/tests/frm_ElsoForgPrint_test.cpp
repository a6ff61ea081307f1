// The printed first-registration certificate, from rows on the seeded databases.
#include "firstreg/frm_ElsoForgPrint.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/qordb/QorDbHost.h"
#include "platform/report/Printers.h"
#include "process/tests/ProcessTestDb.h"
#include "testsupport/LayoutCheck.h"

namespace {

using namespace ecknaplo;
using processtest::Id;
using processtest::SetHostText;

class ElsoForgPrintTest : public processtest::ProcessDb {
 protected:
  void SetUp() override {
    ProcessDb::SetUp();
    frmElsoForgPrint = new TfrmElsoForgPrint(nullptr);
    Meres_tipus lambda{};
    SetHostText(lambda.MTIP_ID, Id(9));
    SetHostText(lambda.IGT_ID, Id(1));
    SetHostText(lambda.MTIP_NEV, "ł (lambda-légviszony)");
    Replace(kDbNumber, REC_Meres_tipus, KEY_Meres_tipus_MTIP_ID, lambda);
    jobsBefore = Printer().Jobs().size();
  }
  // Print jobs since the test began.
  size_t Jobs() const { return Printer().Jobs().size() - jobsBefore; }
  size_t jobsBefore = 0;
  void TearDown() override {
    delete frmElsoForgPrint;
    ProcessDb::TearDown();
  }
  void AddCertificate(int id, int32_t validity) {
    Tanusitvany c{};
    SetHostText(c.TAN_ID, Id(id));
    SetHostText(c.PLASZ_ID, Id(1));
    SetHostText(c.KVO_ID, Id(6));
    SetHostText(c.TAN_RENDSZAM, "NEW001");
    SetHostText(c.TAN_GYARTMANY, "Opel");
    SetHostText(c.TAN_TIPUSKIVITEL, "Astra");
    SetHostText(c.TAN_ALVAZSZAM, "VIN0001");
    c.TAN_KIALLITAS = 20260615;
    c.TAN_ERVENYES = validity;
    Insert(kDbNumber, REC_Tanusitvany, c);
  }
  // One result; a factory value when factory is given.
  void AddResult(int id, int tan, int type, char gas, const char* value, const char* factory = nullptr,
                 const char* moId = "") {
    Meresi_eredmeny r{};
    SetHostText(r.MEE_ID, Id(id));
    SetHostText(r.MTIP_ID, Id(type));
    SetHostText(r.TAN_ID, Id(tan));
    SetHostText(r.MEE_EREDMENY, value);
    r.MEE_GAZ = gas;
    SetHostText(r.MO_ID, moId);
    Insert(kDbNumber, REC_Meresi_eredmeny, r);
    if (!factory) return;
    Gyari_adat f{};
    SetHostText(f.GYA_ID, Id(id));
    SetHostText(f.MEE_ID, Id(id));
    SetHostText(f.GYA_ERTEK, factory);
    Insert(kDbNumber, REC_Gyari_adat, f);
  }
  // The table's rows as "name|petrol|gas|lambda label".
  std::vector<std::string> Rows() {
    std::vector<std::string> out;
    TClientDataSet* ds = frmElsoForgPrint->cdsList;
    for (ds->First(); !ds->Eof(); ds->Next())
      out.push_back(ds->FieldByName("ADATSOR")->AsString() + "|" + ds->FieldByName("TIPBIZADAT")->AsString() + "|" +
                    ds->FieldByName("GAZADAT")->AsString() + "|" +
                    (frmElsoForgPrint->qrlL->Enabled ? frmElsoForgPrint->qrlL->Caption : AnsiString("-")));
    return out;
  }
};

TEST_F(ElsoForgPrintTest, PairsMergeIntoRowsAndOnlyLambdaRowsGetTheLabel) {
  AddCertificate(900, 20300615);
  AddResult(901, 900, 4, 0, "900", "800-1000");
  AddResult(902, 900, 4, 1, "---");
  AddResult(903, 900, 9, 0, "1,00", "0,97-1,03");
  AddResult(904, 900, 9, 1, "");  // an empty result writes nothing, factory or not
  AddResult(905, 900, 5, 0, "0,3");
  AddResult(906, 900, 4, 0, "850");            // the type again after another: a new row
  AddResult(907, 900, 10, 0, "1,0");           // not a shown type
  AddResult(908, 900, 5, 0, "0,9", nullptr, Id(3).c_str());  // a result of a measuring mode
  frmElsoForgPrint->Print(Id(900).c_str(), false);
  EXPECT_EQ(Rows(), (std::vector<std::string>{"Alapjárati fordulatszám|800-1000|---|-",
                                              "ł (lambda-légviszony)|0,97-1,03||l", "Alapjárati CO|0,3||-",
                                              "Alapjárati fordulatszám|850||-"}));
  EXPECT_EQ(frmElsoForgPrint->qrlErvIdo->Caption, "2030.06.15.");
  EXPECT_EQ(frmElsoForgPrint->qrlDatum->Caption, "2026.06.15.");
  EXPECT_EQ(frmElsoForgPrint->qrlAlvazszam->Caption, "VIN0001");
  ASSERT_FALSE(frmElsoForgPrint->qrtRichDisp->Runs.empty());
  EXPECT_EQ(frmElsoForgPrint->qrtRichDisp->Runs[7].Text, "Opel");
  EXPECT_EQ(frmElsoForgPrint->qrtRichDisp->Runs[9].Text, "Astra");
  EXPECT_EQ(Jobs(), 1u);
  ectest::ExpectReadableLayout(*frmElsoForgPrint->qRep);
}

// Every data text at the longest value it can hold stays whole inside its box: the
// certificate's vehicle texts and the certifier's identifier at their widths, values and
// limits of 20 characters; the code names and the station's identifiers are the seeded ones.
TEST_F(ElsoForgPrintTest, EveryDataTextAtItsFullLengthStaysWholeInItsBox) {
  using ectest::LongCode;
  using ectest::LongNumber;
  using ectest::LongText;
  Tanusitvany c{};
  SetHostText(c.TAN_ID, Id(920));
  SetHostText(c.PLASZ_ID, Id(2));
  SetHostText(c.KVO_ID, Id(6));
  SetHostText(c.TAN_RENDSZAM, LongCode(7));
  SetHostText(c.TAN_GYARTMANY, LongText(15));
  SetHostText(c.TAN_TIPUSKIVITEL, LongText(30));
  SetHostText(c.TAN_ALVAZSZAM, LongCode(30));
  SetHostText(c.TAN_MOTORSZAM, LongCode(30));
  SetHostText(c.TAN_MOTORKOD, LongCode(30));
  SetHostText(c.TAN_TANADO, LongCode(30));
  c.TAN_KIALLITAS = 20261231;
  c.TAN_ERVENYES = 20301231;
  Insert(kDbNumber, REC_Tanusitvany, c);
  int id = 920;
  for (int type : {4, 5, 6, 7, 8, 9, 13, 15, 16})
    for (char gas : {0, 1}) AddResult(++id, 920, type, gas, LongNumber(20).c_str(), LongNumber(20).c_str());
  frmElsoForgPrint->Print(Id(920).c_str(), false);
  EXPECT_EQ(frmElsoForgPrint->qrlAlvazszam->Caption, LongCode(30));
  ectest::ExpectReadableLayout(*frmElsoForgPrint->qRep);
}

TEST_F(ElsoForgPrintTest, NoSheetAndNoValidityPrintWithoutFailing) {
  AddCertificate(910, 0);
  EXPECT_NO_THROW(frmElsoForgPrint->Print(Id(910).c_str(), false));
  EXPECT_EQ(frmElsoForgPrint->qrlErvIdo->Caption, "");
  EXPECT_EQ(frmElsoForgPrint->qrlIglapSzam->Caption, "");
  EXPECT_EQ(frmElsoForgPrint->qrlTitle->Caption, "DÍZELES TANÚSÍTVÁNY ELSŐ FORGALOMBA HELYEZÉSHEZ");
  EXPECT_EQ(Jobs(), 1u);
}

TEST_F(ElsoForgPrintTest, AnUnknownCertificatePrintsNothing) {
  frmElsoForgPrint->Print(Id(999).c_str(), false);
  EXPECT_EQ(Jobs(), 0u);
}

// A read of the print that fails (a status returned, or the handler's error state after a
// failed call) is told and nothing prints, never a certificate with rows or values missing
// nor a print skipped without a word; once it has passed, the certificate prints.
TEST_F(ElsoForgPrintTest, AFailedReadIsToldAndNothingPrints) {
  AddCertificate(900, 20300615);
  AddResult(901, 900, 4, 0, "900", "800-1000");
  const struct {
    const char* name;
    std::function<void()> fail;
    const char* told;
  } cases[] = {
      {"the certificate", [] { qordb::SetFault("FindRec", 10000, 1); }, "Hiba!: Lockolási hiba!"},
      {"the sheet links", [] { qordb::SetFault("FindList", 10000, 1); }, "Hiba!: Lockolási hiba!"},
      {"the results", [] { qordb::SetFault("FindList", 10000, 1, 1); }, "Hiba!: Lockolási hiba!"},
      {"the error state",
       [this] {
         qordb::SetFault("GetAllRec", 10011, 1);
         std::vector<Meres_tipus> rows;
         EXPECT_THROW(shared->Db->GetAllRec(kDbNumber, rows, REC_Meres_tipus), QorExceptBase);
       },
       "Hiba!: Hibás kapcsolat!"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    c.fail();
    driver.ClearRecords();
    frmElsoForgPrint->Print(Id(900).c_str(), false);
    std::vector<std::string> boxes;
    for (const TDriverRecord& r : driver.Boxes()) boxes.push_back(r.caption + ": " + r.text);
    EXPECT_EQ(boxes, std::vector<std::string>{c.told});
    EXPECT_EQ(Jobs(), 0u);
    qordb::ClearFaults();
    DbHandler::EndPieceOfWork();
  }
  driver.ClearRecords();
  frmElsoForgPrint->Print(Id(900).c_str(), false);
  EXPECT_TRUE(driver.Boxes().empty());
  EXPECT_EQ(Jobs(), 1u);
}

}  // namespace
