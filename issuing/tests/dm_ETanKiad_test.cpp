#include "issuing/dm_ETanKiad.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/tests/InstrumentTestLib.h"
#include "invoices/dm_EcBizPrint.h"
#include "issuing/dm_StatEc.h"
#include "issuing/frm_TanPrintView.h"
#include "platform/qordb/QorDbHost.h"
#include "platform/report/Printers.h"
#include "process/tests/ProcessTestDb.h"

namespace {

using namespace ecknaplo;
using processtest::HostText;
using processtest::Id;
using processtest::SetHostText;

// The journal lines without the pointer arguments of entries 1, 14, 27 and 29.
std::vector<std::string> Calls(const std::vector<std::string>& journal) {
  // Each journal line gives exactly one output line, so indexes into the result also fit the raw
  // journal. Words starting with 0x are dropped because addresses differ from run to run: "14
  // 0x55d0 -> 0" becomes "14 -> 0".
  std::vector<std::string> out;
  for (std::string line : journal) {
    std::string kept;
    size_t at = 0;
    // The bound is inclusive so that the pass after the last separator still runs; substr accepts
    // a start equal to the length and gives an empty word.
    while (at <= line.size()) {
      size_t end = line.find(' ', at);
      if (end == std::string::npos) end = line.size();
      const std::string word = line.substr(at, end - at);
      if (word.rfind("0x", 0) != 0) kept += (kept.empty() ? "" : " ") + word;
      at = end + 1;
    }
    out.push_back(kept);
  }
  return out;
}

// Builds on ProcessDb, which has to be set up first and torn down last, since the modules made
// here work on its database handle.
class ETanKiadTest : public processtest::ProcessDb {
 protected:
  void SetUp() override {
    ProcessDb::SetUp();
    Printer().Configure(TPrinter::PdfPrinterIn(dir.Linux("print")));
    Printer().ClearJobs();
    form = new TForm(nullptr);
    fraETanKiad = new TfraETanKiad(form);
    fraETanKiad->SetParent(form);
    dmETanKiad = new TdmETanKiad(nullptr);
    dmETanKiad->Library = &library;
    dm = dmETanKiad;
    frmTanPrintView = new TfrmTanPrintView(nullptr);
    dmStatEc = new TdmStatEc(nullptr);
    // Init takes the handle as a pointer, so the integer is widened to pointer size before the
    // cast.
    dmStatEc->Init(reinterpret_cast<void*>(static_cast<intptr_t>(handle)));
    dmEcBizPrint = new TdmEcBizPrint(nullptr);
    // The link stands for the host's side of a save. It reads hostAnswer when called, so a test
    // can change the answer after SetUp.
    dm->SaveLink = [this](const Tanusitvany* certificate) {
      linked.push_back(HostText(certificate->TAN_ID));
      return hostAnswer;
    };
  }
  void TearDown() override {
    // Deletion runs against the order of creation. The pointer may already be null here, because
    // one test removes the receipt module itself; deleting null does nothing.
    delete dmEcBizPrint;
    dmEcBizPrint = nullptr;
    delete dmStatEc;
    dmStatEc = nullptr;
    delete frmTanPrintView;
    frmTanPrintView = nullptr;
    delete dm;
    dmETanKiad = nullptr;
    // The form owns the frame and deletes it too, so the frame outlives the data module that works
    // with it.
    delete form;
    ProcessDb::TearDown();
  }
  int Previews() const {
    // Counts from the driver's whole record, so the expected numbers in a test add up over its
    // print calls.
    int n = 0;
    for (const TDriverRecord& r : driver.Records())
      if (r.kind == TDriverRecord::Modal && r.text == "TfrmQorPreview") ++n;
    return n;
  }
  size_t InvoiceLinks(int certificate) {
    std::vector<SZAMLAF_TAN> rows;
    // Reads the table through a handler of its own, so the count comes from the stored rows and
    // not from anything the code under test keeps in memory.
    DbHandler probe(handle);
    probe.GetAllRec(kDbNumber, rows, REC_SZAMLAF_TAN);
    size_t n = 0;
    for (const SZAMLAF_TAN& r : rows) n += HostText(r.TAN_ID) == Id(certificate);
    return n;
  }
  // Rewrites fields of a seeded certificate row.
  void ChangeCertificate(int id, int rating, int reason) {
    // The row is read whole before two fields are replaced, so its other fields survive. A rating
    // or reason of 0 empties that field.
    Tanusitvany t{};
    SetHostText(t.TAN_ID, Id(id));
    ASSERT_EQ(shared->Db->FindRec(kDbNumber, t, REC_Tanusitvany, KEY_Tanusitvany_TAN_ID), 0);
    SetHostText(t.MIN_ID, rating ? Id(rating) : "");
    SetHostText(t.PPO_ID, reason ? Id(reason) : "");
    Replace(kDbNumber, REC_Tanusitvany, KEY_Tanusitvany_TAN_ID, t);
  }

  coretest::InstrumentStandIn standIn{INSTRUMENT_FILE};
  ec::InstrumentLibrary library{INSTRUMENT_FILE};
  TForm* form = nullptr;
  TdmETanKiad* dm = nullptr;
  std::vector<AnsiString> linked;
  int hostAnswer = 0;
};

TEST_F(ETanKiadTest, StartUpAndEachOpeningCallTheLibraryInItsOrder) {
  ASSERT_EQ(dm->Init(true, nullptr, 0, 0, nullptr), 0);
  EXPECT_TRUE(dm->Started);
  EXPECT_EQ(Calls(standIn.Journal()),
            (std::vector<std::string>{"1 0 4 -> 0", "28 4 4 \"0\" -> 0", "28 7 5 \"0\" -> 0", "28 6 5 \"0\" -> 0",
                                      "28 5 5 \"0\" -> 0", "23 4 0 -> 0", "29 -> 0", "14 -> 0"}));
  // The context of both callbacks is the data module.
  const std::vector<std::string> raw = standIn.Journal();
  char self[32];
  std::snprintf(self, sizeof self, "%p", static_cast<void*>(dm));
  // Entries 6 and 7 are the "29" and "14" calls of the list above. The raw lines are needed
  // because Calls strips the very pointers checked here.
  EXPECT_NE(raw[6].find(self), std::string::npos) << raw[6] << " " << self;
  EXPECT_NE(raw[7].find(self), std::string::npos) << raw[7];

  struct Case {
    const char* vehicle;  // null: not handed over
    int worksheet;
    std::vector<std::string> calls;
  };
  const int w = fraETanKiad->Panel1->Width, h = fraETanKiad->Panel1->Height;
  const std::string place = "4 0 0 " + std::to_string(w) + " " + std::to_string(h) + " -> 0";
  // A null vehicle leaves out call 26 and ends with null, while an empty one still makes call 26
  // with "". The worksheet number is passed as unsigned 32-bit text, so -1 arrives as 4294967295,
  // that is 2^32 - 1.
  for (const Case& c : {Case{nullptr, 0, {"25 1 -> 0", "27 -> 0", "28 4 1 \"0\" -> 0", place, "2 4 -> 0",
                                           "28 4 3 null -> 0"}},
                        Case{"", 4711, {"25 1 -> 0", "27 -> 0", "28 4 1 \"4711\" -> 0", place, "26 \"\" -> 0",
                                        "2 4 -> 0", "28 4 3 \"\" -> 0"}},
                        Case{"00000000000000000000201", -1,
                             {"25 1 -> 0", "27 -> 0", "28 4 1 \"4294967295\" -> 0", place,
                              "26 \"00000000000000000000201\" -> 0", "2 4 -> 0",
                              "28 4 3 \"00000000000000000000201\" -> 0"}}}) {
    // The comparison below covers the calls of one opening only, so the journal has to start
    // afresh for each case.
    standIn.Play("");
    EXPECT_EQ(dm->Init(false, c.vehicle, c.worksheet, 0, nullptr), 0);
    EXPECT_EQ(Calls(standIn.Journal()), c.calls) << (c.vehicle ? c.vehicle : "null");
  }
}

// Init is not called here, so the journal holds nothing but the calls caused by the resize and the
// close.
TEST_F(ETanKiadTest, ResizingThePanelPlacesAndLeavingClosesTheLibrarysWindow) {
  fraETanKiad->Panel1->SetBounds(0, 0, 640, 480);
  fraETanKiad->Panel1->SetBounds(0, 0, 640, 480);  // no change in size: no call
  EXPECT_EQ(dm->OnFrameClose(form), 0);
  EXPECT_EQ(Calls(standIn.Journal()), (std::vector<std::string>{"4 0 0 640 480 -> 0", "3 4 -> 0"}));
}

TEST_F(ETanKiadTest, BillableTable) {
  struct Case {
    int rating, reason, logType;
    const char* logNumber;
    bool billable;
  };
  // The cases fix the precedence. Rating 3 is not billable, even with a replacement reason. Log
  // type 3 is billable only with a reason. With no log type the first letter of the log number
  // decides: "P1401231000126" behaves like type 3, "B1401231000126" is billable. A type that is
  // set wins over the letter, so type 3 with a B number is still refused.
  for (const Case& c : {Case{1, 0, 1, "B1401231000126", true}, Case{3, 0, 1, "B1401231000126", false},
                        Case{3, 2, 3, "P1401231000126", false}, Case{1, 0, 3, "P1401231000126", false},
                        Case{1, 2, 3, "P1401231000126", true}, Case{1, 0, 0, "P1401231000126", false},
                        Case{1, 0, 0, "B1401231000126", true}, Case{1, 2, 0, "P1401231000126", true},
                        Case{1, 0, 3, "B1401231000126", false}, Case{0, 0, 2, "D1", true}}) {
    Tanusitvany t{};
    if (c.rating) SetHostText(t.MIN_ID, Id(c.rating));
    if (c.reason) SetHostText(t.PPO_ID, Id(c.reason));
    Naplo log{};
    if (c.logType) SetHostText(log.NAT_ID, Id(c.logType));
    SetHostText(log.NAP_SZAM, c.logNumber);
    EXPECT_EQ(TdmETanKiad::Billable(t, log), c.billable)
        << c.rating << " " << c.reason << " " << c.logType << " " << c.logNumber;
  }
}

TEST_F(ETanKiadTest, TheSaveCallbackInvoicesABillableCertificateThenWritesTheLink) {
  // The callback's second argument is the context; the link is written only when it is the data
  // module itself, as the call with &linked shows further down.
  EXPECT_EQ(TdmETanKiad::SaveCallback(Id(1001).c_str(), dm), 0);
  EXPECT_EQ(InvoiceLinks(1001), 1u);
  EXPECT_EQ(linked, std::vector<AnsiString>{Id(1001)});
  // Rated 3: no invoice, still the link.
  ChangeCertificate(1002, 3, 0);
  EXPECT_EQ(TdmETanKiad::SaveCallback(Id(1002).c_str(), dm), 0);
  EXPECT_EQ(InvoiceLinks(1002), 0u);
  EXPECT_EQ(linked.size(), 2u);
  // Another context, or no link installed: the invoice, no link, success.
  EXPECT_EQ(TdmETanKiad::SaveCallback(Id(1003).c_str(), &linked), 0);
  EXPECT_EQ(InvoiceLinks(1003), 1u);
  EXPECT_EQ(linked.size(), 2u);
  // An unknown certificate: 10002 and nothing made.
  EXPECT_EQ(TdmETanKiad::SaveCallback("00000000000000000000999", dm), 10002);
  EXPECT_EQ(linked.size(), 2u);
  EXPECT_EQ(InfoWindows(), 0);
}

TEST_F(ETanKiadTest, AHostThatRefusesTheLinkKeepsTheInvoice) {
  // The invoice is made before the host is asked, and a refusal does not undo it. The host's code
  // 7 goes back to the library unchanged, with no message to the user.
  hostAnswer = 7;
  EXPECT_EQ(TdmETanKiad::SaveCallback(Id(1001).c_str(), dm), 7);
  EXPECT_EQ(InvoiceLinks(1001), 1u);
  EXPECT_EQ(InfoWindows(), 0);
}

TEST_F(ETanKiadTest, AFailingInvoiceShowsOneMessageAndWritesNoLink) {
  // The fault hits the creation of a record, so the callback fails before it reaches the link, and
  // the database's own code is returned.
  qordb::SetFault("NewRec", 10019, 1);
  EXPECT_EQ(TdmETanKiad::SaveCallback(Id(1001).c_str(), dm), 10019);
  EXPECT_EQ(InfoWindows(), 1);
  EXPECT_EQ(frmInfoWin->Caption(), "Bizonylat mentés");
  EXPECT_EQ(Trim(frmInfoWin->Text->Text()), "A bizonylat létrehozása sikertelen!");
  EXPECT_TRUE(linked.empty());
  EXPECT_EQ(InvoiceLinks(1001), 0u);
}

// The invoice's transaction refused by the server, at its begin or at its commit: the same
// one message, no invoice and no link; the library hears the failure.
TEST_F(ETanKiadTest, ARefusedInvoiceTransactionShowsOneMessageAndWritesNothing) {
  for (const char* point : {"BeginTransaction", "EndTransaction"}) {
    SCOPED_TRACE(point);
    // Both passes expect exactly one message, so the windows recorded in the first must not count
    // in the second. Certificate 1001 can serve twice because a refused transaction leaves no
    // invoice behind.
    driver.ClearRecords();
    qordb::SetFault(point, 10006, 1);
    EXPECT_NE(TdmETanKiad::SaveCallback(Id(1001).c_str(), dm), 0);
    qordb::ClearFaults();
    DbHandler::EndPieceOfWork();  // as the library's next call would
    EXPECT_EQ(InfoWindows(), 1);
    EXPECT_EQ(LastInfo(), "A bizonylat létrehozása sikertelen!");
    EXPECT_TRUE(linked.empty());
    EXPECT_EQ(InvoiceLinks(1001), 0u);
  }
}

// A certificate saved again: the invoice it has is its invoice; the link is written again.
// Its invoices that cannot be read stop the save before anything is written (the database
// error passes to the library, as every one of the callback does).
TEST_F(ETanKiadTest, TheSaveCallbackInvoicesACertificateOnce) {
  ASSERT_EQ(TdmETanKiad::SaveCallback(Id(1001).c_str(), dm), 0);
  EXPECT_EQ(TdmETanKiad::SaveCallback(Id(1001).c_str(), dm), 0);
  EXPECT_EQ(InvoiceLinks(1001), 1u);
  EXPECT_EQ(linked, (std::vector<AnsiString>{Id(1001), Id(1001)}));

  // A failed lookup of existing invoices surfaces as an exception, not as a return code or a
  // message. Certificate 1003 has no invoice yet, so a count of 0 proves that none was made.
  qordb::SetFault("FindList", 10006, 1);
  EXPECT_THROW(TdmETanKiad::SaveCallback(Id(1003).c_str(), dm), QorExceptBase);
  EXPECT_EQ(InvoiceLinks(1003), 0u);
  EXPECT_EQ(linked.size(), 2u);
  EXPECT_EQ(InfoWindows(), 0);
}

TEST_F(ETanKiadTest, ThePrintCallbackPrintsTheReceiptOnlyForABillableCertificate) {
  // Saving first gives certificate 1001 the invoice its receipt is printed from.
  ASSERT_EQ(TdmETanKiad::SaveCallback(Id(1001).c_str(), dm), 0);
  ChangeCertificate(1002, 3, 0);
  EXPECT_EQ(TdmETanKiad::PrintCallback(Id(1001).c_str(), nullptr), 0);
  EXPECT_EQ(Previews(), 2);  // certificate and receipt
  EXPECT_EQ(TdmETanKiad::PrintCallback(Id(1002).c_str(), nullptr), 0);
  EXPECT_EQ(Previews(), 3);  // the certificate only
  EXPECT_EQ(TdmETanKiad::PrintCallback("00000000000000000000999", nullptr), 10002);
  EXPECT_EQ(Previews(), 3);
  // Without the receipt module the certificate alone.
  delete dmEcBizPrint;
  // Cleared at once, since the print callback must find the module absent and TearDown deletes the
  // same pointer again.
  dmEcBizPrint = nullptr;
  EXPECT_EQ(TdmETanKiad::PrintCallback(Id(1001).c_str(), nullptr), 0);
  EXPECT_EQ(Previews(), 4);
}

TEST_F(ETanKiadTest, TheCloseCallbackEndsTheWindowWithCancel) {
  // The callback takes no context, so it can reach the form only through the globals the fixture
  // set.
  EXPECT_EQ(TdmETanKiad::CloseCallback(), 0);
  EXPECT_EQ(form->ModalResult(), mrCancel);
}

// In the real order: the module starts the library, opens the window (Init), installs the save
// link, then shows the form modally; the library's window plays from the form's loop.
TEST_F(ETanKiadTest, AScriptedMeasurementSavesPrintsAndClosesThroughTheCallbacks) {
  // The fixture's link is put aside so that it can be installed after Init, as in real use. A save
  // played too early would find no link and leave linked empty.
  const auto link = dm->SaveLink;
  dm->SaveLink = {};
  // The script waits for call "2 4", which the opening Init makes, then plays the three callbacks.
  // Their effects show only once ShowModal runs the loop.
  standIn.Play("on 2 4\n  save " + Id(1001) + "\n  print " + Id(1001) + "\n  close\n");
  ASSERT_EQ(dm->Init(true, nullptr, 0, 0, nullptr), 0);
  ASSERT_EQ(dm->Init(false, "", 4711, 0, nullptr), 0);
  EXPECT_EQ(Calls(standIn.Journal()).back(), "28 4 3 \"\" -> 0");  // nothing played inside Init
  dm->SaveLink = link;
  EXPECT_EQ(form->ShowModal(), mrCancel);
  const std::vector<std::string> calls = Calls(standIn.Journal());
  // Looks for a line anywhere in the journal, so these checks prove that each callback ran and
  // returned 0, not their order.
  const auto has = [&](const std::string& line) {
    return std::find(calls.begin(), calls.end(), line) != calls.end();
  };
  EXPECT_TRUE(has("save \"" + Id(1001) + "\" -> 0"));
  EXPECT_TRUE(has("print \"" + Id(1001) + "\" -> 0"));
  EXPECT_TRUE(has("close -> 0"));
  EXPECT_EQ(InvoiceLinks(1001), 1u);
  EXPECT_EQ(linked, std::vector<AnsiString>{Id(1001)});
  EXPECT_EQ(Previews(), 2);
  // The library closed the form: the user had no turn in it.
  for (const TDriverRecord& r : driver.Records()) EXPECT_NE(r.text, "TForm");
}

}  // namespace
