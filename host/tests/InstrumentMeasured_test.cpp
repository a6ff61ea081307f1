// Instrument-measured certificates (window 15) end to end: the host opens the window, the
// instrument's program (its library, scripted) stores a certificate and calls the module's
// save, print and close callbacks from the window's message loop, in the order a measuring
// instrument calls them.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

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
    dir_.Write("instrument.txt", "on 2 4\n  save " + Key(1003) + "\n  print " + Key(1003) + "\n  close\n");
    ASSERT_EQ(load(dir_.Linux("instrument.txt").c_str()), 0);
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

}  // namespace
