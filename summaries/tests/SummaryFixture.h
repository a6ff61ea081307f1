// The summaries on the seeded databases: builders of the log, invoice and stock rows the
// summaries read (written directly, as settlement, invoicing and stock keep them), the server
// clock, and the texts of a prepared report.
#pragma once

#include <ctime>
#include <initializer_list>
#include <string>
#include <vector>

#include "platform/qordb/QorDbHost.h"
#include "platform/report/QuickRpt.h"
#include "platform/vcl/User.h"
#include "schema/ECKRAKT.h"
#include "schema/ecknaplo.h"
#include "summaries/SummaryRows.h"
#include "summaries/tests/ReportRowsFixture.h"
#include "testsupport/LayoutCheck.h"

namespace sumtest {

using reporttest::Id;
using reporttest::SetHostText;
using reporttest::Utc;

// Every text a prepared report printed, page after page.
inline std::vector<std::string> ReportTexts(TQuickRep& report) {
  report.Prepare();
  std::vector<std::string> out;
  for (const TQRPage& page : report.QRPrinter->Pages)
    for (const std::string& t : page.Texts()) out.push_back(t);
  return out;
}

// The station's header values at their full lengths, upper-cased as the header keeps them: the
// site's name (80 characters), its county code and identifiers, its address (a postcode, a
// town of 30 characters, a street of 80, a house number of 10), and a log number.
inline void FullLengthHeader(TPrintHeader& header) {
  using ectest::LongCode;
  using ectest::LongText;
  header.SetValue("NEV", LongText(80));
  header.SetValue("ZUZ_AZON", LongCode(2 + 15 + 15));
  header.SetValue("CIM", LongCode(4) + " " + LongText(30) + " " + LongText(80) + " " + LongCode(10));
  header.SetValue("NAP_SZAM", LongCode(14));
}

// Prints the report once for each group, with the station's header and a row whose every
// column holds the longest value it can: a seeded article and store, amounts and counts of
// their 15 characters, a log number and a settlement time. Every text stays whole in its box.
template <class Report>
void ExpectFullLengthRowsReadable(std::initializer_list<const char*> groups) {
  for (const char* group : groups) {
    SCOPED_TRACE(group);
    Report report(nullptr);
    TPrintHeader header;
    FullLengthHeader(header);
    SummaryRows rows;
    rows["a"] = {{"GROUP", group},           {"Tétel", "Benzines igazolólap"}, {"Ár", "999999999999,99"},
                 {"Mennyiség", "-99999999999999"}, {"Érték", "999999999999,99"}, {"Állapot", "Kiadható készlet"},
                 {"Naplószám", ectest::LongCode(14)}, {"Elszámolva", "2026.12.31. 23:59:59"}};
    report.Fill(header, rows);
    ectest::ExpectReadableLayout(report);
  }
}

// The bands that printed with a height, page after page.
inline std::vector<std::string> ShownBands(TQuickRep& report) {
  report.Prepare();
  std::vector<std::string> out;
  for (const TQRPage& page : report.QRPrinter->Pages)
    for (const TQRPageBand& b : page.Bands)
      if (b.Height > 0 && b.Type != rbPageHeader && b.Type != rbPageFooter) out.push_back(b.Name);
  return out;
}

class SummaryDb : public reporttest::ReportRows {
 protected:
  void SetUp() override {
    ReportRows::SetUp();
    form = new TForm(nullptr);
    form->SetName("frmEcMain");
    qordb::SetClock(Utc(2026, 3, 1, 12));
  }
  void TearDown() override {
    delete form;
    form = nullptr;
    ReportRows::TearDown();
  }

  // ---- ECKNAPLO
  void AddLog(int id, const char* number) {
    ecknaplo::Naplo r{};
    SetHostText(r.NAP_ID, Id(id));
    SetHostText(r.NAP_SZAM, number);
    Insert(ecknaplo::kDbNumber, ecknaplo::REC_Naplo, r);
  }
  // An event of the kind (2: settlement) of a log at a time.
  void AddEvent(int id, int log, int kind, int32_t at) {
    ecknaplo::Naplo_esemeny r{};
    SetHostText(r.NAE_ID, Id(id));
    SetHostText(r.NES_ID, Id(kind));
    SetHostText(r.NAP_ID, Id(log));
    r.NAE_IDOPONT = at;
    Insert(ecknaplo::kDbNumber, ecknaplo::REC_Naplo_esemeny, r);
  }
  void AddCertificate(int id, int log, const char* plate = "", const char* oldSheet = "", int colour = 0) {
    ecknaplo::Tanusitvany r{};
    SetHostText(r.TAN_ID, Id(id));
    SetHostText(r.NAP_ID, Id(log));
    SetHostText(r.TAN_RENDSZAM, plate);
    SetHostText(r.TAN_REGIIGLAP, oldSheet);
    if (colour) SetHostText(r.PLASZ_ID, Id(colour));
    Insert(ecknaplo::kDbNumber, ecknaplo::REC_Tanusitvany, r);
  }
  // An invoice in a state (2 in force, 4 cancelling, 5 cancelled) issued at kelt (yyyymmddhhmmss).
  void AddInvoice(int id, int state, double kelt, const char* number, int cancels = 0) {
    ecknaplo::SZAMLA_FEJ r{};
    SetHostText(r.SZF_ID, Id(id));
    SetHostText(r.SZA_ID, Id(state));
    SetHostText(r.SZF_SZAMLASZAM, number);
    if (cancels) SetHostText(r.SZF_ID_STORIG, Id(cancels));
    r.SZF_KELT = kelt;
    Insert(ecknaplo::kDbNumber, ecknaplo::REC_SZAMLA_FEJ, r);
  }
  // An invoice line carrying one stock item at a value.
  void AddInvoiceLine(int line, int invoice, int stockItem, double value) {
    ecknaplo::SZAMLA_TETEL t{};
    SetHostText(t.SZE_ID, Id(line));
    SetHostText(t.SZF_ID, Id(invoice));
    Insert(ecknaplo::kDbNumber, ecknaplo::REC_SZAMLA_TETEL, t);
    ecknaplo::KESZLEI_SZAMLATET k{};
    SetHostText(k.SZE_ID, Id(line));
    SetHostText(k.KEL_ID, Id(stockItem));
    k.KLST_ERTEK = value;
    Insert(ecknaplo::kDbNumber, ecknaplo::REC_KESZLEI_SZAMLATET, k);
  }

  // ---- ECKRAKT (articles @1 petrol sheet, @3 green sticker; stores @5 used, @7 spoiled)
  // A movement of a type (1 receipt, 2 issue) dated kelt (yyyymmdd).
  void AddMovement(int id, int type, int32_t kelt) {
    ECKRAKT::MOZGAS r{};
    SetHostText(r.MOZ_ID, Id(id));
    SetHostText(r.MTI_ID, Id(type));
    r.MOZ_KELT = kelt;
    Insert(ECKRAKT::kDbNumber, ECKRAKT::REC_MOZGAS, r);
  }
  // A line of a movement; with a stock item, linked to it.
  void AddMovementLine(int id, int movement, int article, int store, double quantity, int stockItem = 0) {
    ECKRAKT::MOZGAS_TETEL r{};
    SetHostText(r.MZT_ID, Id(id));
    SetHostText(r.MOZ_ID, Id(movement));
    SetHostText(r.CIK_ID, Id(article));
    SetHostText(r.RAK_ID, Id(store));
    r.MZT_MENNYI = quantity;
    Insert(ECKRAKT::kDbNumber, ECKRAKT::REC_MOZGAS_TETEL, r);
    if (!stockItem) return;
    ECKRAKT::MOZGTET_KESZLEI l{};
    SetHostText(l.MTKL_ID, Id(id));
    SetHostText(l.MZT_ID, Id(id));
    SetHostText(l.KEL_ID, Id(stockItem));
    Insert(ECKRAKT::kDbNumber, ECKRAKT::REC_MOZGTET_KESZLEI, l);
  }

  // The classes of the modal windows shown.
  std::vector<std::string> Modals() const {
    std::vector<std::string> out;
    for (const TDriverRecord& r : driver.Records())
      if (r.kind == TDriverRecord::Modal) out.push_back(r.text);
    return out;
  }

  TForm* form = nullptr;
};

}  // namespace sumtest
