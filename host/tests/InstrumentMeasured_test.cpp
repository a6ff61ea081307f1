// Instrument-measured certificates (window 15) end to end: the host opens the window, the
// instrument's program (its library, scripted) stores a certificate and calls the module's
// save, print and close callbacks from the window's message loop, in the order a measuring
// instrument calls them.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "host/tests/CrashPoints.h"
#include "host/tests/JobFixture.h"
#include "platform/instrument/Duvuderedizo.h"
#include "schema/ECK_Qo6.h"

namespace {

using namespace ecknaplo;
using hosttest::Key;

class InstrumentMeasured : public hosttest::JobTest {
 protected:
  // The instrument's program, loaded before the module starts it, plays its script when its
  // window is shown: it has stored the certificate of sheet B2600003, then saves, prints and
  // closes.
  void Configure() override {
    const std::filesystem::path built = std::filesystem::path(host::DefaultModuleFile()).parent_path();
    instrument_ = dlopen((built / "libduvuderedizo.so").c_str(), RTLD_NOW);
    ASSERT_NE(instrument_, nullptr);
    const auto load = reinterpret_cast<InstrumentLoadScriptFn>(dlsym(instrument_, "InstrumentLoadScript"));
    journal_ = reinterpret_cast<InstrumentJournalFn>(dlsym(instrument_, "InstrumentJournal"));
    ASSERT_NE(load, nullptr);
    dir_.Write("instrument.txt", Script());
    ASSERT_EQ(load(dir_.Linux("instrument.txt").c_str()), 0);
  }
  virtual std::string Script() const {
    return "on 2 4\n  save " + Key(1003) + "\n  print " + Key(1003) + "\n  close\n";
  }
  void TearDown() override {
    JobTest::TearDown();
    if (instrument_) {
      reinterpret_cast<InstrumentLoadScriptFn>(dlsym(instrument_, "InstrumentLoadScript"))(nullptr);
      dlclose(instrument_);
    }
  }
  // What the instrument's program stored on the sheet's certificate row.
  void StoreMeasuredCertificate() {
    Tanusitvany t{};
    std::snprintf(t.TAN_ID, sizeof t.TAN_ID, "%s", Key(1003).c_str());
    void* p = &t;
    ASSERT_EQ(QdbDefineKey(Db(), kDbNumber, REC_Tanusitvany, KEY_Tanusitvany_TAN_ID), 0);
    ASSERT_EQ(QdbFindRec(Db(), kDbNumber, REC_Tanusitvany, sizeof t, &p), 0);
    std::snprintf(t.TAN_RENDSZAM, sizeof t.TAN_RENDSZAM, "%s", "ABC-123");
    std::snprintf(t.TAN_UF_NEV, sizeof t.TAN_UF_NEV, "%s", "Kiss Péter");
    std::snprintf(t.MIN_ID, sizeof t.MIN_ID, "%s", Key(1).c_str());
    t.TAN_MUNKALAPSZAM = 4711;
    ASSERT_EQ(QdbModRec(Db(), kDbNumber, REC_Tanusitvany, sizeof t, &p), 0);
  }
  // The states (SZA_ID) of the invoices that name the certificate, in order.
  std::vector<std::string> InvoiceStates() {
    std::vector<std::string> states;
    for (const SZAMLAF_TAN& link : Rows<SZAMLAF_TAN>(REC_SZAMLAF_TAN)) {
      if (std::string(link.TAN_ID) != Key(1003)) continue;
      for (const SZAMLA_FEJ& invoice : Rows<SZAMLA_FEJ>(REC_SZAMLA_FEJ))
        if (std::string(invoice.SZF_ID) == link.SZF_ID) states.push_back(invoice.SZA_ID);
    }
    std::sort(states.begin(), states.end());
    return states;
  }
  // The certificate's invoices as a cancellation leaves them: the invoice cancelled (...5).
  void CancelInvoices() {
    for (SZAMLA_FEJ invoice : Rows<SZAMLA_FEJ>(REC_SZAMLA_FEJ)) {
      std::snprintf(invoice.SZA_ID, sizeof invoice.SZA_ID, "%s", Key(5).c_str());
      void* p = &invoice;
      ASSERT_EQ(QdbDefineKey(Db(), kDbNumber, REC_SZAMLA_FEJ, KEY_SZAMLA_FEJ_SZF_ID), 0);
      ASSERT_EQ(QdbModRec(Db(), kDbNumber, REC_SZAMLA_FEJ, sizeof invoice, &p), 0);
    }
  }
  // The worksheet links: the host's worksheet and the certificate it names.
  std::vector<std::pair<int, std::string>> WorksheetLinks() {
    std::vector<std::pair<int, std::string>> links;
    for (const auto& link : Rows<ECK_Qo6::MunkalapLink>(ECK_Qo6::REC_MunkalapLink, ECK_Qo6::kDbNumber))
      links.emplace_back(link.S_MLAP_ID, link.K_TAN_ID);
    return links;
  }
  size_t InvoiceLinks() {
    size_t n = 0;
    for (const SZAMLAF_TAN& link : Rows<SZAMLAF_TAN>(REC_SZAMLAF_TAN)) n += std::string(link.TAN_ID) == Key(1003);
    return n;
  }
  // The instrument's journal lines of the callbacks it played.
  std::vector<std::string> Played() {
    std::vector<std::string> lines;
    std::istringstream in(journal_());
    for (std::string line; std::getline(in, line);)
      if (line.rfind("save", 0) == 0 || line.rfind("print", 0) == 0 || line.rfind("close", 0) == 0) lines.push_back(line);
    return lines;
  }
  void* instrument_ = nullptr;
  InstrumentJournalFn journal_ = nullptr;
};

TEST_F(InstrumentMeasured, TheInstrumentsCertificateIsInvoicedLinkedPrintedAndTheLibraryClosesTheWindow) {
  StoreMeasuredCertificate();
  PrintPreviews(2);  // the certificate and its receipt
  ASSERT_EQ(Module().CallWin(15, &job, sizeof job), 0) << Module().ErrText();
  EXPECT_EQ(driver.Pending(), 0u);
  EXPECT_TRUE(driver.Boxes().empty());
  const std::string id = "\"" + Key(1003) + "\"";
  EXPECT_EQ(Played(), (std::vector<std::string>{"save " + id + " -> 0", "print " + id + " -> 0", "close -> 0"}));
  EXPECT_EQ(InvoiceLinks(), 1u);
  // The host's save callback came with the job record, and the worksheet names the certificate.
  EXPECT_EQ(saves, std::vector<int>{0});
  const auto links = Rows<ECK_Qo6::MunkalapLink>(ECK_Qo6::REC_MunkalapLink, ECK_Qo6::kDbNumber);
  ASSERT_EQ(links.size(), 1u);
  EXPECT_EQ(links[0].S_MLAP_ID, 12);
  EXPECT_STREQ(links[0].K_TAN_ID, Key(1003).c_str());
  EXPECT_EQ(station_->PrintedFiles().size(), 2u);
  // The user had no turn in the window: the library closed it.
  for (const TDriverRecord& r : driver.Records()) EXPECT_NE(r.text, "TfrmEcMain");
}

TEST_F(InstrumentMeasured, AHostRefusingTheSaveKeepsTheInvoiceAndTheLibraryHearsItsAnswer) {
  StoreMeasuredCertificate();
  answer = 7;
  PrintPreviews(2);
  ASSERT_EQ(Module().CallWin(15, &job, sizeof job), 0) << Module().ErrText();
  EXPECT_EQ(driver.Pending(), 0u);
  const std::string id = "\"" + Key(1003) + "\"";
  EXPECT_EQ(Played(), (std::vector<std::string>{"save " + id + " -> 7", "print " + id + " -> 0", "close -> 0"}));
  EXPECT_EQ(saves, std::vector<int>{0});
  // The invoice was made before the link: it stays; the refused link does not.
  EXPECT_EQ(InvoiceLinks(), 1u);
  EXPECT_TRUE(Rows<ECK_Qo6::MunkalapLink>(ECK_Qo6::REC_MunkalapLink, ECK_Qo6::kDbNumber).empty());
}

// The instrument's program saves the certificate and closes; nothing is printed.
class InstrumentSaving : public InstrumentMeasured {
 protected:
  std::string Script() const override { return "on 2 4\n  save " + Key(1003) + "\n  close\n"; }
};

// The instrument's program may save a certificate again (after an interruption, say): the
// certificate that has its invoice gets no second one, and the worksheet link is written as
// usual; a cancelled invoice is no longer its invoice.
TEST_F(InstrumentSaving, ACertificateSavedAgainIsInvoicedOnce) {
  StoreMeasuredCertificate();
  const std::string issued = Key(2), cancelled = Key(5);
  const struct {
    const char* what;
    std::function<void()> before;
    std::vector<std::string> states;
  } steps[] = {
      {"first save", [] {}, {issued}},
      {"saved again", [] {}, {issued}},
      {"saved again after its invoice was cancelled", [&] { CancelInvoices(); }, {issued, cancelled}},
      {"and again", [] {}, {issued, cancelled}},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.what);
    step.before();
    saves.clear();
    ASSERT_EQ(Module().CallWin(15, &job, sizeof job), 0) << Module().ErrText();
    EXPECT_EQ(driver.Pending(), 0u);
    EXPECT_TRUE(driver.Boxes().empty());
    EXPECT_EQ(InvoiceStates(), step.states);
    EXPECT_EQ(saves, std::vector<int>{0});
    EXPECT_EQ(WorksheetLinks(), (std::vector<std::pair<int, std::string>>{{12, Key(1003)}}));
  }
}

// The host's save callback answers otherwise on each save, the last time 0: the instrument's
// program hears each answer as it was given, the clerk is told nothing here, the certificate
// keeps its one invoice and the worksheet is linked only once the host answers 0.
TEST_F(InstrumentSaving, TheLibraryHearsEveryHostAnswerAsGiven) {
  StoreMeasuredCertificate();
  const std::string id = "\"" + Key(1003) + "\"";
  for (int given : {1, 3, 4, 5, 255, 0}) {
    SCOPED_TRACE(given);
    answer = given;
    ASSERT_EQ(Module().CallWin(15, &job, sizeof job), 0) << Module().ErrText();
    EXPECT_EQ(driver.Pending(), 0u);
    EXPECT_TRUE(driver.Boxes().empty());
    ASSERT_FALSE(Played().empty());
    EXPECT_EQ(Played()[Played().size() - 2], "save " + id + " -> " + std::to_string(given));
    EXPECT_EQ(InvoiceLinks(), 1u);
    EXPECT_EQ(WorksheetLinks().size(), given == 0 ? 1u : 0u);
  }
}

// The window's save by a host process that ends at each write to a file in turn (the
// invoice committed and the link not, among them), then the host started again and the
// instrument's program saving the certificate again: one invoice, and the worksheet link.
TEST_F(InstrumentSaving, ACrashAtEachWriteOfTheSaveThenTheSaveAgainLeavesOneInvoice) {
  StoreMeasuredCertificate();
  module_.reset();
  station_.reset();
  namespace fs = std::filesystem;
  const fs::path kept = dir_.Linux("kept"), live = dir_.Linux("station");
  const std::string moduleFile = hosttest::KeepStation(live, kept, dir_.Linux("fresh"), host::DefaultModuleFile());
  // crashAt 0: to the end.
  const auto save = [&](int crashAt) {
    station_ = std::make_unique<host::Station>(live.string());
    module_ = std::make_unique<host::EcModule>(moduleFile);
    if (Init() != 0 || Module().SetSavePtr(this, &OnSave) != 0 || Module().SetData(0, &header, sizeof header) != 0)
      _exit(2);
    if (crashAt > 0) hosttest::CrashBeforeWrite(crashAt);
    if (Module().CallWin(15, &job, sizeof job) != 0 || saves != std::vector<int>{0}) _exit(3);
  };
  bool completed = false;
  int invoicedBeforeTheLink = 0, points = 0;
  for (int n = 1; !completed && n < 100; ++n) {
    SCOPED_TRACE("crash before write " + std::to_string(n));
    fs::remove_all(live);
    fs::copy(kept, live, fs::copy_options::recursive);
    completed = !hosttest::CrashedAt(n, save);
    ++points;
    station_ = std::make_unique<host::Station>(live.string());
    invoicedBeforeTheLink += InvoiceStates().size() == 1 && WorksheetLinks().empty();
    station_.reset();
    EXPECT_FALSE(hosttest::CrashedAt(0, save));
    if (HasFailure()) return;
    station_ = std::make_unique<host::Station>(live.string());
    EXPECT_EQ(InvoiceStates(), std::vector<std::string>{Key(2)});
    EXPECT_EQ(WorksheetLinks(), (std::vector<std::pair<int, std::string>>{{12, Key(1003)}}));
    station_.reset();
  }
  ASSERT_TRUE(completed);
  EXPECT_GT(invoicedBeforeTheLink, 0);
  std::printf("instrument save: %d crash points, %d between the invoice and the link\n", points - 1,
              invoicedBeforeTheLink);
}

}  // namespace
