// Instrument-measured certificates (window 15) end to end: the host opens the window, the
// instrument's program (its library, scripted) stores a certificate and calls the module's
// save, print and close callbacks from the window's message loop, in the order a measuring
// instrument calls them.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "host/tests/CrashPoints.h"
#include "host/tests/JobFixture.h"
#include "host/tests/KeptStation.h"
#include "platform/instrument/Duvuderedizo.h"
#include "schema/ECK_Qo6.h"
#include "testsupport/ForkedChild.h"
#include "testsupport/SweepRanges.h"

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
    journal_ = reinterpret_cast<InstrumentJournalFn>(dlsym(instrument_, "InstrumentJournal"));
    ASSERT_EQ(LoadScript(), 0);
  }
  // The script of certificate_ given to the instrument's program.
  int LoadScript() {
    const auto load = reinterpret_cast<InstrumentLoadScriptFn>(dlsym(instrument_, "InstrumentLoadScript"));
    if (!load) return -1;
    const std::string name = "instrument-" + std::to_string(certificate_) + ".txt";
    dir_.Write(name, Script());
    return load(dir_.Linux(name).c_str());
  }
  virtual std::string Script() const {
    return "on 2 4\n  save " + Key(certificate_) + "\n  print " + Key(certificate_) + "\n  close\n";
  }
  int certificate_ = 1003;  // the certificate the instrument's program stored and saves
  void TearDown() override {
    JobTest::TearDown();
    if (instrument_) {
      reinterpret_cast<InstrumentLoadScriptFn>(dlsym(instrument_, "InstrumentLoadScript"))(nullptr);
      dlclose(instrument_);
    }
  }
  // What the instrument's program stored on the sheet's certificate row.
  void StoreMeasuredCertificate(int certificate = 1003) {
    Tanusitvany t{};
    std::snprintf(t.TAN_ID, sizeof t.TAN_ID, "%s", Key(certificate).c_str());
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
  // What the library heard from the module's save callback the last time: its answer, or
  // -1 when it has not called it.
  int LastSaveAnswer() {
    int answer = -1;
    for (const std::string& line : Played())
      if (line.rfind("save", 0) == 0 && line.find(" -> ") != std::string::npos)
        answer = std::atoi(line.substr(line.find(" -> ") + 4).c_str());
    return answer;
  }
  // The station kept aside as the instrument's program left it, for rounds in host processes of
  // their own; the module's copy they load.
  std::string KeepStationForRounds(const std::vector<int>& certificates = {1003}) {
    for (int certificate : certificates) StoreMeasuredCertificate(certificate);
    module_.reset();
    station_.reset();
    return hosttest::KeepStation(live_, kept_, dir_.Linux("fresh"), host::DefaultModuleFile());
  }
  // The kept station back in place.
  void RestoreStation() {
    std::filesystem::remove_all(live_);
    std::filesystem::copy(kept_, live_, std::filesystem::copy_options::recursive);
  }
  // A host process started anew on the station with its callbacks and customer.
  void StartHost(const std::string& moduleFile) {
    StartAnew(live_.string(), moduleFile);
    if (Module().SetSavePtr(this, &OnSave) != 0 || Module().SetData(0, &header, sizeof header) != 0) _exit(2);
  }
  // A host whose save callback, once the link is committed, says so on wrote and answers
  // heldAnswer only when go is written (or closed).
  static int OnSaveHeld(int kind, void* ctx, void*, int, int, int) {
    auto* self = static_cast<InstrumentMeasured*>(ctx);
    self->saves.push_back(kind);
    if (self->forkInSave) {
      std::fflush(nullptr);
      int settled[2];
      if (pipe2(settled, O_CLOEXEC) != 0) _exit(5);
      if (fork() == 0) {  // a child of the host's own (no exec), living until go is closed
        // Told once its fork has returned here: what a fork leaves a child is done by then.
        (void)!write(settled[1], "s", 1);
        char c = 0;
        (void)!read(self->heldGo, &c, 1);
        _exit(0);
      }
      close(settled[1]);
      char s = 0;
      if (read(settled[0], &s, 1) != 1) _exit(5);
      close(settled[0]);
    }
    char c = 0;
    if (write(self->heldWrote, "w", 1) != 1 || read(self->heldGo, &c, 1) < 0) _exit(5);
    return self->heldAnswer;
  }
  int heldAnswer = 0, heldWrote = -1, heldGo = -1;
  bool forkInSave = false;  // the host forks a child in its save callback (OnSaveHeld)
  // Run by each host process of HoldSaves before it starts: it may put the host in a space of
  // its own (false: it cannot).
  std::function<bool()> enterSpace;
  // The certificate's rating made "not qualified": its link reads back with the flag 0.
  void NotQualified(int certificate) {
    Tanusitvany t{};
    std::snprintf(t.TAN_ID, sizeof t.TAN_ID, "%s", Key(certificate).c_str());
    void* p = &t;
    ASSERT_EQ(QdbDefineKey(Db(), kDbNumber, REC_Tanusitvany, KEY_Tanusitvany_TAN_ID), 0);
    ASSERT_EQ(QdbFindRec(Db(), kDbNumber, REC_Tanusitvany, sizeof t, &p), 0);
    std::snprintf(t.MIN_ID, sizeof t.MIN_ID, "%s", Key(3).c_str());
    ASSERT_EQ(QdbModRec(Db(), kDbNumber, REC_Tanusitvany, sizeof t, &p), 0);
  }
  // The station's link of worksheet 12 before the saves: certificate's (0: none).
  void LinkBefore(int certificate) {
    if (certificate == 0) return;
    station_ = std::make_unique<host::Station>(live_.string());
    ECK_Qo6::MunkalapLink link{};
    link.S_MLAP_ID = 12;
    std::snprintf(link.K_TAN_ID, sizeof link.K_TAN_ID, "%s", Key(certificate).c_str());
    link.MUVELET = 6;
    void* p = &link;
    EXPECT_EQ(QdbNewRec(Db(), ECK_Qo6::kDbNumber, ECK_Qo6::REC_MunkalapLink, sizeof link, &p), 0);
    station_.reset();
  }
  // Host processes saving certificates 1003, 1004, ... of worksheet 12 (or worksheets[i]) in
  // turn, each held in its save callback once its link is committed until its go is closed, then
  // answering answers[i]; false when one was never asked.
  bool HoldSaves(const std::string& moduleFile, const std::vector<int>& answers, std::vector<pid_t>& hosts,
                 std::vector<int>& go, const std::vector<int>& worksheets = {}) {
    for (size_t i = 0; i < answers.size(); ++i) {
      int wrote[2], goPipe[2];
      if (pipe(wrote) != 0 || pipe(goPipe) != 0) return false;
      std::fflush(nullptr);
      const pid_t host = fork();
      if (host == 0) {
        // Only its own go: each host hears the close of its own.
        close(goPipe[1]);
        for (const int earlier : go) close(earlier);
        certificate_ = 1003 + static_cast<int>(i);
        if (!worksheets.empty()) job.worksheetId = worksheets[i];
        if (LoadScript() != 0) _exit(2);
        if (enterSpace && !enterSpace()) _exit(9);
        StartHost(moduleFile);
        heldAnswer = answers[i];
        heldWrote = wrote[1];
        heldGo = goPipe[0];
        if (Module().SetSavePtr(this, &OnSaveHeld) != 0) _exit(2);
        const int result = Module().CallWin(15, &job, sizeof job);
        _exit(result == 0 && saves == std::vector<int>{0} && LastSaveAnswer() == answers[i] ? 0 : 4);
      }
      hosts.push_back(host);
      close(goPipe[0]);
      close(wrote[1]);
      go.push_back(goPipe[1]);
      char ch = 0;
      const bool held = read(wrote[0], &ch, 1) == 1;
      close(wrote[0]);
      EXPECT_TRUE(held) << "host " << i << " was never asked";
      if (!held) return false;
    }
    return true;
  }
  // The link of worksheet 12 names certificate's (0: none), and nothing is kept below it.
  void ExpectLinkAlone(int certificate) {
    station_ = std::make_unique<host::Station>(live_.string());
    const std::vector<std::pair<int, std::string>> expected =
        certificate == 0 ? std::vector<std::pair<int, std::string>>{}
                         : std::vector<std::pair<int, std::string>>{{12, Key(certificate)}};
    EXPECT_EQ(WorksheetLinks(), expected);
    EXPECT_TRUE(Rows<ECK_Qo6::MunkalapLinkElozo>(ECK_Qo6::REC_MunkalapLinkElozo, ECK_Qo6::kDbNumber).empty());
    station_.reset();
  }
  // The worksheets of the rows that carry a save's mark (the live links' and those kept below
  // them), in order.
  std::vector<int> MarkedWorksheets() {
    std::vector<int> marked;
    for (const auto& link : Rows<ECK_Qo6::MunkalapLink>(ECK_Qo6::REC_MunkalapLink, ECK_Qo6::kDbNumber))
      if (link.FOLYAMAT[0] != '\0') marked.push_back(link.S_MLAP_ID);
    for (const auto& row : Rows<ECK_Qo6::MunkalapLinkElozo>(ECK_Qo6::REC_MunkalapLinkElozo, ECK_Qo6::kDbNumber))
      if (row.FOLYAMAT[0] != '\0') marked.push_back(row.S_MLAP_ID);
    std::sort(marked.begin(), marked.end());
    return marked;
  }
  // How many times the station's log holds text.
  size_t Logged(const std::string& text) const {
    const std::string log = hosttest::StationLog(live_.string());
    size_t n = 0;
    for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++n;
    return n;
  }
  const std::filesystem::path kept_ = dir_.Linux("kept"), live_ = dir_.Linux("station");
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

// A child the host forks in its save callback, inside the module's call and the instrument
// library's: told "Hibás kapcsolat!" by a read and by window 11, it starts the module anew once
// it has opened the server itself; the host's save goes on whole.
TEST_F(InstrumentMeasured, AChildForkedInTheSaveCallbackIsToldItsConnectionIsClosedAndStartsAnew) {
  StoreMeasuredCertificate();
  PrintPreviews(2);
  std::string child;
  answering = [&] { child = ectest::InForkedChild([&] { return hosttest::ChildsAnswers(Module(), station_->Folder()); }); };
  ASSERT_EQ(Module().CallWin(15, &job, sizeof job), 0) << Module().ErrText();
  EXPECT_EQ(child, hosttest::kChildsAnswers);
  EXPECT_EQ(saves, std::vector<int>{0});
  EXPECT_EQ(InvoiceLinks(), 1u);
  EXPECT_EQ(station_->PrintedFiles().size(), 2u);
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
  // The invoice was committed before the host answered: it stays; the refused link is taken back.
  EXPECT_EQ(InvoiceLinks(), 1u);
  EXPECT_TRUE(WorksheetLinks().empty());
}

// Children forked while another thread of the host has the instrument's certificate saved and
// printed again and again (window 15: its save, invoice and link, its two prints): each ends in
// time, starting the module anew on a server it opened itself, or told why it may not; the
// host's saves go on, the certificate invoiced once.
TEST_F(InstrumentMeasured, AChildForkedWhileTheParentSavesAndPrintsStartsAnewOrIsToldWhy) {
#ifdef __SANITIZE_ADDRESS__
  GTEST_SKIP() << "the sanitizer's allocator is not fork-safe while another thread allocates";
#endif
  StoreMeasuredCertificate();
  host::EcModule& m = Module();
  const std::string folder = station_->Folder();
  std::atomic<bool> stop{false};
  std::atomic<int> rounds{0};
  std::string fault;  // the saving thread's, read once it has ended
  hosttest::BetweenRounds between;
  std::thread saver([&] {
    while (!stop && fault.empty()) {
      between.Pass();
      PrintPreviews(2);
      if (const int status = m.CallWin(15, &job, sizeof job); status != 0)
        fault = std::to_string(status) + " " + m.ErrText();
      ++rounds;
    }
    between.Ended();
  });
  const std::string idle = hosttest::ForkedChildrenStartAnewOrAreToldWhy(m, folder, 30, 4000000, between);
  stop = true;
  saver.join();
  EXPECT_EQ(fault, "");
  EXPECT_GT(rounds.load(), 0);
  EXPECT_EQ(idle, hosttest::kChildsAnswers);
  EXPECT_EQ(InvoiceLinks(), 1u);
}

// The host's save callback throws while the instrument's program saves (each kind of exception
// in turn): the throw stays in the module and is the host's refusal (-1), which the library hears;
// the invoice committed before stays once, the refused link is taken back and the throw is told
// in the station's log. The next save, accepted, links the certificate.
TEST_F(InstrumentMeasured, AThrowingSaveCallbackIsTheHostsRefusalAndTheNextSaveIsLinked) {
  StoreMeasuredCertificate();
  const std::string id = "\"" + Key(1003) + "\"";
  for (const auto& kind : hosttest::kThrownKinds) {
    SCOPED_TRACE(kind.name);
    const std::string log = hosttest::StationLog(station_->Folder());
    const auto linksBefore = WorksheetLinks();
    const size_t printed = station_->PrintedFiles().size();
    saves.clear();
    answering = kind.raise;
    PrintPreviews(2);
    ASSERT_EQ(Module().CallWin(15, &job, sizeof job), 0) << Module().ErrText();
    EXPECT_EQ(driver.Pending(), 0u);
    const std::vector<std::string> played = Played();
    ASSERT_GE(played.size(), 3u);
    EXPECT_EQ(std::vector<std::string>(played.end() - 3, played.end()),
              (std::vector<std::string>{"save " + id + " -> -1", "print " + id + " -> 0", "close -> 0"}));
    EXPECT_EQ(saves, std::vector<int>{0});
    EXPECT_EQ(InvoiceLinks(), 1u);
    EXPECT_EQ(WorksheetLinks(), linksBefore);
    EXPECT_EQ(station_->PrintedFiles().size(), printed + 2);
    const std::string added = hosttest::StationLog(station_->Folder()).substr(log.size());
    EXPECT_NE(added.find(std::string("A gazdaprogram mentési ") + kind.logged), std::string::npos) << added;
    // Accepted, the same save links the worksheet.
    answering = nullptr;
    PrintPreviews(2);
    ASSERT_EQ(Module().CallWin(15, &job, sizeof job), 0) << Module().ErrText();
    EXPECT_EQ(LastSaveAnswer(), 0);
    EXPECT_EQ(InvoiceLinks(), 1u);
    EXPECT_EQ(WorksheetLinks(), (std::vector<std::pair<int, std::string>>{{12, Key(1003)}}));
  }
}

// The instrument's program saves the certificate and closes; nothing is printed.
class InstrumentSaving : public InstrumentMeasured {
 protected:
  std::string Script() const override { return "on 2 4\n  save " + Key(certificate_) + "\n  close\n"; }
  // Workstations save the instrument's certificates at the same moment: one host process each,
  // the certificate and worksheet of its own, all held at a barrier right before the window
  // opens. Whether every host was told the job is saved.
  bool SaveAtOnce(const std::vector<int>& certificates, const std::vector<int>& worksheets,
                  const std::string& moduleFile) {
    int ready[2], go[2];
    if (pipe(ready) != 0 || pipe(go) != 0) return false;
    std::fflush(nullptr);
    std::vector<pid_t> children;
    for (size_t i = 0; i < certificates.size(); ++i) {
      children.push_back(fork());
      if (children.back() == 0) {
        // A script of its own only for another certificate: the loaded one's file stays as it is.
        if (certificate_ != certificates[i]) {
          certificate_ = certificates[i];
          if (LoadScript() != 0) _exit(2);
        }
        StartHost(moduleFile);
        job.worksheetId = worksheets[i];
        char c = 0;
        if (write(ready[1], "r", 1) != 1 || read(go[0], &c, 1) != 1) _exit(3);
        const int answer = Module().CallWin(15, &job, sizeof job);
        _exit(answer == 0 && saves == std::vector<int>{0} && LastSaveAnswer() == 0 ? 0 : 4);
      }
    }
    char c = 0;
    bool told = true;
    for (size_t n = 0; n < children.size(); ++n) told = read(ready[0], &c, 1) == 1 && told;
    for (size_t n = 0; n < children.size(); ++n) told = write(go[1], "g", 1) == 1 && told;
    for (const pid_t child : children) {
      int status = -1;
      told = waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0 && told;
    }
    for (int fd : {ready[0], ready[1], go[0], go[1]}) close(fd);
    return told;
  }
  // The invoices' numbers, in order.
  std::vector<std::string> InvoiceNumbers() {
    std::vector<std::string> numbers;
    for (const SZAMLA_FEJ& invoice : Rows<SZAMLA_FEJ>(REC_SZAMLA_FEJ)) numbers.push_back(invoice.SZF_SZAMLASZAM);
    std::sort(numbers.begin(), numbers.end());
    return numbers;
  }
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

// A host refuses the save and the take-back of the link fails (a full disk at its commit): the
// library hears the host's answer all the same, the station's log says the take-back is tried
// again, and the window's end takes the link back. Where that fails too, the link left behind,
// still marked, is taken back at the start of the next call, whose save writes it again; one
// invoice, and one line in the log however often the take-back was tried.
TEST_F(InstrumentSaving, ALinkThatCannotBeTakenBackIsTakenBackAtTheNextCall) {
  StoreMeasuredCertificate();
  const std::string id = "\"" + Key(1003) + "\"";
  const struct {
    int failing;  // the commits of ECK_Qo6 that fail after the save's own
    std::vector<std::pair<int, std::string>> left;  // the links after the window
  } cases[] = {{1, {}}, {2, {{12, Key(1003)}}}};  // the second over the link the first left
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.failing) + " failing");
    const size_t triedAgain = Logged("most nem vonható vissza");
    answer = 7;
    qordb::SetFault("Commit." + std::to_string(ECK_Qo6::kDbNumber), 10006, c.failing, 1);
    ASSERT_EQ(Module().CallWin(15, &job, sizeof job), 0) << Module().ErrText();
    qordb::ClearFaults();
    EXPECT_EQ(Played()[Played().size() - 2], "save " + id + " -> 7");
    EXPECT_EQ(Logged("most nem vonható vissza"), triedAgain + 1);
    EXPECT_EQ(WorksheetLinks(), c.left);
    EXPECT_EQ(MarkedWorksheets(), c.failing == 2 ? std::vector<int>{12} : std::vector<int>{})
        << "the refused save's row left until the next call";
    answer = 0;
    ASSERT_EQ(Module().CallWin(15, &job, sizeof job), 0) << Module().ErrText();
    EXPECT_EQ(Played()[Played().size() - 2], "save " + id + " -> 0");
    EXPECT_EQ(WorksheetLinks(), (std::vector<std::pair<int, std::string>>{{12, Key(1003)}}));
    EXPECT_EQ(MarkedWorksheets(), std::vector<int>{});
    EXPECT_EQ(Logged("most nem vonható vissza"), triedAgain + 1);
    EXPECT_EQ(InvoiceLinks(), 1u);
  }
}

// Two workstations save the certificate of one worksheet: the first's link is committed and its
// host is still deciding while the second's save runs to its host's answer; then the first's
// host answers. The saves write the same link, and whichever host accepted the job keeps it:
// a refusal takes back only a link no other save has written since.
TEST_F(InstrumentSaving, ARefusedSaveLeavesTheLinkAnotherSaveWroteMeanwhile) {
  const std::string moduleFile = KeepStationForRounds();
  const struct {
    int first, second;
  } answers[] = {{7, 0}, {0, 7}};
  for (const auto& a : answers) {
    SCOPED_TRACE("first " + std::to_string(a.first) + ", second " + std::to_string(a.second));
    RestoreStation();
    int wrote[2], go[2];
    ASSERT_EQ(pipe(wrote), 0);
    ASSERT_EQ(pipe(go), 0);
    std::fflush(nullptr);
    const pid_t first = fork();
    if (first == 0) {
      close(go[1]);
      StartHost(moduleFile);
      heldAnswer = a.first;
      heldWrote = wrote[1];
      heldGo = go[0];
      if (Module().SetSavePtr(this, &OnSaveHeld) != 0) _exit(2);
      const int result = Module().CallWin(15, &job, sizeof job);
      _exit(result == 0 && saves == std::vector<int>{0} && LastSaveAnswer() == a.first ? 0 : 4);
    }
    close(go[0]);
    close(wrote[1]);
    char c = 0;
    const bool held = read(wrote[0], &c, 1) == 1;
    EXPECT_TRUE(held) << "the first host was never asked";
    if (held) {
      const int second = hosttest::InChild([&] {
        StartHost(moduleFile);
        answer = a.second;
        if (Module().CallWin(15, &job, sizeof job) != 0 || saves != std::vector<int>{0} || LastSaveAnswer() != a.second)
          _exit(4);
      });
      EXPECT_EQ(second, 0);
    }
    close(go[1]);  // the first host answers
    int status = -1;
    EXPECT_EQ(waitpid(first, &status, 0), first);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    close(wrote[0]);
    station_ = std::make_unique<host::Station>(live_.string());
    EXPECT_EQ(WorksheetLinks(), (std::vector<std::pair<int, std::string>>{{12, Key(1003)}}));
    EXPECT_EQ(InvoiceStates(), std::vector<std::string>{Key(2)});
    station_.reset();
    // A refusal that leaves the link says so in the station's log.
    std::ifstream logFile(live_ / "EcDll.log", std::ios::binary);
    const std::string log((std::istreambuf_iterator<char>(logFile)), std::istreambuf_iterator<char>());
    EXPECT_EQ(log.find("Munkalap kapcsolat: a(z) 12 munkalap elutasított mentése után a kapcsolat marad") !=
                  std::string::npos,
              a.first != 0)
        << log;
    if (HasFailure()) return;
  }
}

// Three workstations save certificates of their own for one worksheet in turn (1003, 1004,
// 1005), each held in its host's save callback once its link is committed; then the hosts
// answer one by one in every order. The link names the certificate of the save its host
// accepted; with every save refused, none, or the link that stood before them all. Each case
// is an entry of its own.
struct HeldAnswers {
  std::array<int, 3> answers;  // each host's, in the order they saved; -1: the host is killed
  int earlier;                 // the certificate linked before the saves (0: none)
  int linked;                  // the certificate the link names at the end (0: none)
};
std::string HeldAnswersText(const HeldAnswers& c) {
  std::string text = "Answers";
  for (int a : c.answers) text += a < 0 ? std::string("Killed") : std::to_string(a);
  return text + "Earlier" + std::to_string(c.earlier);
}
void PrintTo(const HeldAnswers& c, std::ostream* os) { *os << HeldAnswersText(c); }
class InstrumentSavingOrders : public InstrumentSaving, public ::testing::WithParamInterface<HeldAnswers> {};

TEST_P(InstrumentSavingOrders, WithThreeWorkstationsTheLinkNamesTheAcceptedSaveWhateverTheOrderOfTheAnswers) {
  const std::string moduleFile = KeepStationForRounds({1003, 1004, 1005});
  const HeldAnswers& c = GetParam();
  std::array<int, 3> order = {0, 1, 2};
  do {
    SCOPED_TRACE("released " + std::to_string(order[0]) + std::to_string(order[1]) + std::to_string(order[2]));
    RestoreStation();
    LinkBefore(c.earlier);
    std::vector<pid_t> hosts;
    std::vector<int> go;
    HoldSaves(moduleFile, {c.answers.begin(), c.answers.end()}, hosts, go);
    for (int i : order) {  // each host answers, and its save ends, before the next answers
      if (static_cast<size_t>(i) >= hosts.size()) continue;
      close(go[static_cast<size_t>(i)]);
      int status = -1;
      EXPECT_EQ(waitpid(hosts[static_cast<size_t>(i)], &status, 0), hosts[static_cast<size_t>(i)]);
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "host " << i << ": " << status;
    }
    // Nothing is kept below the link once every host has answered.
    ExpectLinkAlone(c.linked);
    if (HasFailure()) return;
  } while (std::next_permutation(order.begin(), order.end()));
}

INSTANTIATE_TEST_SUITE_P(Cases, InstrumentSavingOrders,
                         ::testing::Values(HeldAnswers{{0, 7, 7}, 0, 1003}, HeldAnswers{{7, 0, 7}, 0, 1004},
                                           HeldAnswers{{7, 7, 0}, 0, 1005}, HeldAnswers{{7, 7, 7}, 0, 0},
                                           HeldAnswers{{7, 7, 7}, 1006, 1006}),
                         [](const ::testing::TestParamInfo<HeldAnswers>& info) { return HeldAnswersText(info.param); });

// A host killed in its save callback (SIGKILL: -1 below) never answers: its save is taken back
// as its own refusal would have been, so that the link names the certificate of a save its host
// accepted, the one that stood before, or none; never a killed save's. Three workstations save
// 1003, 1004 and 1005 in turn and are released (or killed) in turn; then a workstation
// started before the kill saves 1007 and is refused, or reads the worksheet's link, or a
// workstation starts after the kill: each takes the killed saves back first. Each case is an
// entry of its own.
enum class NextAfterKill { Start, Save, Read };  // what takes the killed saves back
struct KilledAnswers {
  HeldAnswers held;
  NextAfterKill next;
};
std::string KilledAnswersText(const KilledAnswers& c) {
  const char* const next[] = {"ThenAStart", "ThenARefusedSave", "ThenARead"};
  return HeldAnswersText(c.held) + next[static_cast<int>(c.next)];
}
void PrintTo(const KilledAnswers& c, std::ostream* os) { *os << KilledAnswersText(c); }
class InstrumentSavingKills : public InstrumentSaving, public ::testing::WithParamInterface<KilledAnswers> {};

TEST_P(InstrumentSavingKills, AHostKilledInItsSaveCallbackNeverLeavesItsSaveAsTheLink) {
  const std::string moduleFile = KeepStationForRounds({1003, 1004, 1005, 1007});
  using Next = NextAfterKill;
  const HeldAnswers& c = GetParam().held;
  const Next then = GetParam().next;
  // Released in the order they saved, and the other way round.
  for (const std::array<int, 3>& order : {std::array{0, 1, 2}, std::array{2, 1, 0}}) {
    SCOPED_TRACE("released " + std::to_string(order[0]) + std::to_string(order[1]) + std::to_string(order[2]));
    RestoreStation();
    LinkBefore(c.earlier);
    // The next workstation is started before the saves, and waits for its turn.
    int ready[2], turn[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(turn), 0);
    std::fflush(nullptr);
    const pid_t next = then == Next::Start ? -1 : fork();
    if (next == 0) {
      close(turn[1]);
      certificate_ = 1007;
      if (LoadScript() != 0) _exit(2);
      StartHost(moduleFile);
      char ch = 0;
      if (write(ready[1], "r", 1) != 1 || read(turn[0], &ch, 1) != 1) _exit(5);
      if (then == Next::Save) {
        answer = 7;
        _exit(Module().CallWin(15, &job, sizeof job) == 0 && LastSaveAnswer() == 7 ? 0 : 4);
      }
      char* out = nullptr;
      int outLen = 0;
      if (Module().GetData(15, &out, &outLen, reinterpret_cast<const char*>(&job), sizeof job) != 0) _exit(4);
      const bool linked = out != nullptr && outLen == static_cast<int>(sizeof(HostJobRecord));
      Module().FreePtr(out);
      _exit(linked == (c.linked != 0) ? 0 : 6);
    }
    close(ready[1]);
    close(turn[0]);
    char ch = 0;
    if (next > 0) {
      EXPECT_EQ(read(ready[0], &ch, 1), 1) << "the next workstation did not start";
    }
    close(ready[0]);
    std::vector<pid_t> hosts;
    std::vector<int> go;
    HoldSaves(moduleFile, {c.answers.begin(), c.answers.end()}, hosts, go);
    for (int i : order) {
      const size_t at = static_cast<size_t>(i);
      if (at >= hosts.size()) continue;
      if (c.answers[at] < 0) kill(hosts[at], SIGKILL);
      close(go[at]);
      int status = -1;
      EXPECT_EQ(waitpid(hosts[at], &status, 0), hosts[at]);
      if (c.answers[at] < 0)
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "host " << i << ": " << status;
      else
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "host " << i << ": " << status;
    }
    if (next > 0) {
      EXPECT_EQ(write(turn[1], "t", 1), 1);
      int status = -1;
      EXPECT_EQ(waitpid(next, &status, 0), next);
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the next workstation: " << status;
    } else {
      EXPECT_EQ(hosttest::InChild([&] { StartHost(moduleFile); }), 0);
    }
    close(turn[1]);
    ExpectLinkAlone(c.linked);
    // A killed save that was still the link is named in the station's log as taken back.
    std::ifstream logFile(live_ / "EcDll.log", std::ios::binary);
    const std::string log((std::istreambuf_iterator<char>(logFile)), std::istreambuf_iterator<char>());
    if (c.answers[2] < 0) {
      EXPECT_NE(log.find("Munkalap kapcsolat: a(z) 12 munkalap félbeszakadt mentésének kapcsolata visszavéve"),
                std::string::npos)
          << log;
    }
    if (HasFailure()) return;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, InstrumentSavingKills,
    ::testing::Values(KilledAnswers{{{-1, 0, 7}, 0, 1004}, NextAfterKill::Save},
                      KilledAnswers{{{0, 7, -1}, 0, 1003}, NextAfterKill::Start},
                      KilledAnswers{{{7, 7, -1}, 1006, 1006}, NextAfterKill::Save},
                      KilledAnswers{{{7, 7, -1}, 0, 0}, NextAfterKill::Read},
                      KilledAnswers{{{7, -1, 7}, 1006, 1006}, NextAfterKill::Read},
                      KilledAnswers{{{-1, 7, 0}, 0, 1005}, NextAfterKill::Read},
                      KilledAnswers{{{-1, -1, 7}, 1006, 1006}, NextAfterKill::Start},
                      KilledAnswers{{{7, -1, -1}, 0, 0}, NextAfterKill::Save}),
    [](const ::testing::TestParamInfo<KilledAnswers>& info) { return KilledAnswersText(info.param); });

// A host killed in its save callback while another workstation holds a transaction (as a save
// waiting for its host does): a workstation that starts and reads the worksheet's link meanwhile
// does both at once and is told the link that stood before the killed save; so it is once that
// transaction has ended, and the killed save is taken back then.
TEST_F(InstrumentSaving, AKilledSaveIsNeverToldWhileAnotherWorkstationHoldsItsTransaction) {
  NotQualified(1006);
  const std::string moduleFile = KeepStationForRounds();
  RestoreStation();
  LinkBefore(1006);
  std::vector<pid_t> hosts;
  std::vector<int> go;
  ASSERT_TRUE(HoldSaves(moduleFile, {-1}, hosts, go));
  kill(hosts[0], SIGKILL);
  close(go[0]);
  int status = -1;
  EXPECT_EQ(waitpid(hosts[0], &status, 0), hosts[0]);
  int held[2], release[2];
  ASSERT_EQ(pipe(held), 0);
  ASSERT_EQ(pipe(release), 0);
  std::fflush(nullptr);
  const pid_t holder = fork();
  if (holder == 0) {
    close(release[1]);
    const int own = qordb::OpenServer(live_.string()) == 0 ? qordb::Connect() : 0;
    char c = own > 0 && QdbBeginTransaction(own, "", 0, nullptr) == 0 ? 'T' : 'E';
    if (write(held[1], &c, 1) != 1 || read(release[0], &c, 1) < 0) _exit(5);
    _exit(QdbEndTransaction(own, 0) == 0 ? 0 : 3);
  }
  close(held[1]);
  close(release[0]);
  char c = 0;
  ASSERT_EQ(read(held[0], &c, 1), 1);
  ASSERT_EQ(c, 'T');
  const auto expectEarlierLink = [&](const char* when) {
    SCOPED_TRACE(when);
    Elsewhere reader(*this, live_.string(), moduleFile);
    reader.Tell();
    // The link that stood (1006, not qualified).
    reader.Told().ExpectToldAtOnce(0);
  };
  expectEarlierLink("while the transaction is held");
  close(release[1]);
  EXPECT_EQ(waitpid(holder, &status, 0), holder);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  close(held[0]);
  expectEarlierLink("after it");
  ExpectLinkAlone(1006);
}

// A host killed in its save callback (certificate 1003, worksheet 12, linked to 1006 before) while
// another workstation's save waits for its host (1004, worksheet 13), and the station busy: a
// workstation starting then cannot write the take-back (another workstation holds a
// transaction, or every begin that gives way is refused to it), nor can its read after the start.
// The take-back is owed, told once in the log, and written at the next chance: that
// workstation's next call once the station is free, its next save (whose own transaction waits
// its turn, with the begins that give way still refused) or the next start. The waiting save is
// never taken back, and once its host answers no row keeps a save's mark.
enum class BusyBy { HeldTransaction, RefusedBegins };
enum class NextChance { Call, Save, Start };
struct BusyKill {
  BusyBy busy;
  NextChance next;
};
std::string BusyKillText(const BusyKill& c) {
  const char* const busy[] = {"HeldTransaction", "RefusedBegins"};
  const char* const next[] = {"ThenTheNextCall", "ThenTheNextSave", "ThenTheNextStart"};
  return std::string(busy[static_cast<int>(c.busy)]) + next[static_cast<int>(c.next)];
}
void PrintTo(const BusyKill& c, std::ostream* os) { *os << BusyKillText(c); }
class InstrumentSavingBusy : public InstrumentSaving, public ::testing::WithParamInterface<BusyKill> {};

TEST_P(InstrumentSavingBusy, AKilledSaveThatCannotBeTakenBackNowIsTakenBackAtTheNextChance) {
  const BusyKill& c = GetParam();
  const std::string moduleFile = KeepStationForRounds({1003, 1004, 1005});
  RestoreStation();
  LinkBefore(1006);
  std::vector<pid_t> hosts;
  std::vector<int> go;
  ASSERT_TRUE(HoldSaves(moduleFile, {-1, 0}, hosts, go, {12, 13}));
  kill(hosts[0], SIGKILL);
  int status = -1;
  EXPECT_EQ(waitpid(hosts[0], &status, 0), hosts[0]);
  // Each process is told by a pipe whose other end only this process holds: one forked from here
  // closes this process's ends (a host's go among them) and the ends that are not its own.
  std::vector<int> ours = go;
  int held[2], release[2], started[2], next[2];
  const auto forked = [&](const std::vector<int>& theirs, const std::function<void()>& work) {
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
      for (const int fd : ours) close(fd);
      work();
      _exit(0);
    }
    for (const int fd : theirs) close(fd);
    return pid;
  };
  const auto closeOurs = [&](int fd) {
    close(fd);
    ours.erase(std::find(ours.begin(), ours.end(), fd));
  };
  pid_t holder = -1;
  if (c.busy == BusyBy::HeldTransaction) {
    ASSERT_EQ(pipe(held), 0);
    ASSERT_EQ(pipe(release), 0);
    ours.insert(ours.end(), {held[0], release[1]});
    holder = forked({held[1], release[0]}, [&] {
      const int own = qordb::OpenServer(live_.string()) == 0 ? qordb::Connect() : 0;
      char t = own > 0 && QdbBeginTransaction(own, "", 0, nullptr) == 0 ? 'T' : 'E';
      if (write(held[1], &t, 1) != 1 || read(release[0], &t, 1) < 0) _exit(5);
      _exit(QdbEndTransaction(own, 0) == 0 ? 0 : 3);
    });
    char t = 0;
    ASSERT_EQ(read(held[0], &t, 1), 1);
    ASSERT_EQ(t, 'T');
  }
  ASSERT_EQ(pipe(started), 0);
  ASSERT_EQ(pipe(next), 0);
  ours.insert(ours.end(), {started[0], next[1]});
  const pid_t workstation = forked({started[1], next[0]}, [&] {
    certificate_ = 1005;
    if (LoadScript() != 0) _exit(2);
    if (c.busy == BusyBy::RefusedBegins) qordb::SetFault("BeginTransactionNow", 10001, 1000);
    // Its customer's data update, which waits for the held transaction, comes later.
    StartAnew(live_.string(), moduleFile);
    if (Module().SetSavePtr(this, &OnSave) != 0) _exit(2);
    char* out = nullptr;
    int outLen = 0;
    if (Module().GetData(14, &out, &outLen, "", 0) != 0) _exit(3);
    Module().FreePtr(out);
    char ch = 0;
    if (write(started[1], "s", 1) != 1 || read(next[0], &ch, 1) < 0) _exit(4);
    if (c.next == NextChance::Call && Module().SetData(0, &header, sizeof header) != 0) _exit(5);
    if (c.next == NextChance::Save) {
      job.worksheetId = 14;
      if (Module().CallWin(15, &job, sizeof job) != 0 || LastSaveAnswer() != 0) _exit(6);
    }
  });
  char ch = 0;
  if (read(started[0], &ch, 1) != 1) {
    waitpid(workstation, &status, 0);
    FAIL() << "the workstation did not start: " << status;
  }
  const std::string killedOnTop = "a(z) 12 munkalap félbeszakadt mentésének kapcsolata visszavéve";
  {
    SCOPED_TRACE("while the station is busy");
    station_ = std::make_unique<host::Station>(live_.string());
    EXPECT_EQ(MarkedWorksheets(), (std::vector<int>{12, 13}));
    station_.reset();
    EXPECT_EQ(Logged("most nem vonható vissza"), 1u) << "told once, after the start and the read";
    EXPECT_EQ(Logged(killedOnTop), 0u);
  }
  if (holder > 0) {
    closeOurs(release[1]);
    EXPECT_EQ(waitpid(holder, &status, 0), holder);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the holder: " << status;
  }
  closeOurs(next[1]);
  EXPECT_EQ(waitpid(workstation, &status, 0), workstation);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the workstation: " << status;
  if (c.next == NextChance::Start) {
    const pid_t starting = forked({}, [&] { StartHost(moduleFile); });
    EXPECT_EQ(waitpid(starting, &status, 0), starting);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the next start: " << status;
  }
  {
    SCOPED_TRACE("after the next chance");
    station_ = std::make_unique<host::Station>(live_.string());
    std::vector<std::pair<int, std::string>> links = WorksheetLinks();
    std::sort(links.begin(), links.end());
    std::vector<std::pair<int, std::string>> expected = {{12, Key(1006)}, {13, Key(1004)}};
    if (c.next == NextChance::Save) expected.emplace_back(14, Key(1005));
    EXPECT_EQ(links, expected);
    EXPECT_EQ(MarkedWorksheets(), std::vector<int>{13}) << "the waiting save kept";
    station_.reset();
    EXPECT_EQ(Logged("most nem vonható vissza"), 1u);
    EXPECT_EQ(Logged(killedOnTop), 1u);
  }
  closeOurs(go[1]);  // the waiting save's host answers
  EXPECT_EQ(waitpid(hosts[1], &status, 0), hosts[1]);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the waiting save's host: " << status;
  for (const int fd : std::vector<int>(ours)) closeOurs(fd);
  station_ = std::make_unique<host::Station>(live_.string());
  EXPECT_EQ(MarkedWorksheets(), std::vector<int>{});
  EXPECT_TRUE(Rows<ECK_Qo6::MunkalapLinkElozo>(ECK_Qo6::REC_MunkalapLinkElozo, ECK_Qo6::kDbNumber).empty());
}

INSTANTIATE_TEST_SUITE_P(Cases, InstrumentSavingBusy,
                         ::testing::Values(BusyKill{BusyBy::HeldTransaction, NextChance::Call},
                                           BusyKill{BusyBy::RefusedBegins, NextChance::Save},
                                           BusyKill{BusyBy::HeldTransaction, NextChance::Start}),
                         [](const ::testing::TestParamInfo<BusyKill>& info) { return BusyKillText(info.param); });

// Workstations in pid namespaces of their own (a sandbox that keeps the machine's name), each
// with its own /proc: a save waiting for its host is judged by its record lock alone, so another
// workstation starting and reading meanwhile keeps it and is told it, and the host's acceptance
// leaves it as the link.
TEST_F(InstrumentSaving, AWaitingSaveInAnotherPidNamespaceIsKeptAndTold) {
  // The calling process goes on as the first process of a pid namespace of its own, with /proc
  // mounted for it; false when the machine refuses.
  const auto enterPidSpace = [] {
    if (unshare(CLONE_NEWPID | CLONE_NEWNS) != 0) return false;
    std::fflush(nullptr);
    const pid_t inner = fork();
    if (inner < 0) return false;
    if (inner > 0) {
      int status = 0;
      waitpid(inner, &status, 0);
      _exit(WIFEXITED(status) ? WEXITSTATUS(status) : 7);
    }
    return mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
           mount("proc", "/proc", "proc", MS_NOSUID | MS_NODEV | MS_NOEXEC, nullptr) == 0;
  };
  if (hosttest::InChild([&] { _exit(enterPidSpace() && getpid() == 1 ? 0 : 1); }) != 0) {
    std::printf("skipped: this machine gives a test process no pid namespace with a /proc of its own\n");
    GTEST_SKIP();
  }
  NotQualified(1006);
  const std::string moduleFile = KeepStationForRounds();
  RestoreStation();
  LinkBefore(1006);
  enterSpace = enterPidSpace;
  std::vector<pid_t> hosts;
  std::vector<int> go;
  ASSERT_TRUE(HoldSaves(moduleFile, {0}, hosts, go));
  enterSpace = nullptr;
  {
    Elsewhere reader(*this, live_.string(), moduleFile, enterPidSpace);
    reader.Tell();
    const ReadElsewhere seen = reader.Told();
    EXPECT_EQ(seen.init, 0);
    EXPECT_EQ(seen.link, 0);
    EXPECT_EQ(seen.qualified, 1) << "told the waiting save's link (1003)";
  }
  close(go[0]);
  int status = -1;
  EXPECT_EQ(waitpid(hosts[0], &status, 0), hosts[0]);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  ExpectLinkAlone(1003);
}

// A host killed in its save callback under one host name (a UTS namespace of its own), and a
// workstation starting under another: the killed save's lock went with its process, so the start
// takes the save back whatever the names.
TEST_F(InstrumentSaving, AStartUnderAnotherHostNameTakesAKilledSaveBack) {
  const auto named = [](const char* name) {
    return [name] { return unshare(CLONE_NEWUTS) == 0 && sethostname(name, std::strlen(name)) == 0; };
  };
  if (hosttest::InChild([&] { _exit(named("probe")() ? 0 : 1); }) != 0) {
    std::printf("skipped: this machine gives a test process no host name of its own (UTS namespace)\n");
    GTEST_SKIP();
  }
  const std::string moduleFile = KeepStationForRounds();
  RestoreStation();
  LinkBefore(1006);
  enterSpace = named("werkstatt-a");
  std::vector<pid_t> hosts;
  std::vector<int> go;
  ASSERT_TRUE(HoldSaves(moduleFile, {-1}, hosts, go));
  enterSpace = nullptr;
  kill(hosts[0], SIGKILL);
  close(go[0]);
  int status = -1;
  EXPECT_EQ(waitpid(hosts[0], &status, 0), hosts[0]);
  EXPECT_EQ(hosttest::InChild([&] {
              if (!named("werkstatt-b")()) _exit(9);
              StartHost(moduleFile);
            }),
            0);
  ExpectLinkAlone(1006);
}

// A host that forked a child of its own (without exec) in its save callback, then killed there:
// the child holds nothing of the save, so a workstation starting while the child lives takes the
// killed save back at once, as if the host had no child.
TEST_F(InstrumentSaving, AChildOfAKilledHostKeepsNothingOfItsSave) {
  const std::string moduleFile = KeepStationForRounds();
  RestoreStation();
  LinkBefore(1006);
  int alive[2];  // its write end stays open while the host's child lives
  ASSERT_EQ(pipe(alive), 0);
  forkInSave = true;
  std::vector<pid_t> hosts;
  std::vector<int> go;
  ASSERT_TRUE(HoldSaves(moduleFile, {-1}, hosts, go));
  forkInSave = false;
  close(alive[1]);
  kill(hosts[0], SIGKILL);
  int status = -1;
  EXPECT_EQ(waitpid(hosts[0], &status, 0), hosts[0]);
  EXPECT_EQ(hosttest::InChild([&] { StartHost(moduleFile); }), 0);
  ExpectLinkAlone(1006);
  ASSERT_EQ(fcntl(alive[0], F_SETFL, O_NONBLOCK), 0);
  char c = 0;
  EXPECT_EQ(read(alive[0], &c, 1), -1) << "the host's child lived on meanwhile";
  close(go[0]);  // the child ends
  close(alive[0]);
}

// The ECK_Qo6 definition of the build before the saving process's mark: the link's stamps and the
// table of replaced rows without it.
constexpr const char* kStampedLayout =
    "database ECK_Qo6 24\n"
    "record ECK_Qo6SYS size 34 ours\n  TABLE_NAME c 30 unique nocase @0\n  NEXTID l 4 @30\n"
    "record UgyfelLink ours\n  S_UGY_ID l 4 unique ours\n  K_UGY_ID c 24 index ours\n"
    "record MunkalapLink ours\n  S_MLAP_ID l 4 unique ours\n  K_TAN_ID c 24 index ours\n  MUVELET l 4 ours\n"
    "  MENTES l 4 ours\n  ELOZO l 4 ours\n"
    "record MunkalapLinkElozo ours\n  MENTES l 4 unique ours\n  S_MLAP_ID l 4 index ours\n  K_TAN_ID c 24 ours\n"
    "  MUVELET l 4 ours\n  ELOZO l 4 index ours\n";

// A station an earlier build made (schema/testdata/before-outbox: its ECK_Qo6 holds the link
// alone, worksheet 12's row first), given links of that layout (13: 1005, 14: 1004, after a row
// that was deleted), or first brought to the layout with stamps and no mark, opens with today's
// module: each link reads as before, settled, its stamp its insertion number; a refused save on
// worksheet 14 puts its row back whole, an accepted one on 13 writes over it.
TEST_F(InstrumentSaving, LinksAnEarlierBuildStoredTakeSavesAndTakeBacksAsBefore) {
  module_.reset();
  station_.reset();
  const struct {
    const char* what;
    const char* layout;  // the file brought to it first (none: as kept)
    int length;          // of a stored link row
  } layouts[] = {{"the link alone", nullptr, 32}, {"stamped, unmarked", kStampedLayout, 40}};
  // The insertion number of worksheet's link.
  const auto order = [&](int worksheet) {
    ECK_Qo6::MunkalapLink link{};
    link.S_MLAP_ID = worksheet;
    void* p = &link;
    int at = -1;
    EXPECT_EQ(QdbDefineKey(Db(), ECK_Qo6::kDbNumber, ECK_Qo6::REC_MunkalapLink, ECK_Qo6::KEY_MunkalapLink_S_MLAP_ID), 0);
    EXPECT_EQ(QdbFindRec(Db(), ECK_Qo6::kDbNumber, ECK_Qo6::REC_MunkalapLink, sizeof link, &p), 0);
    EXPECT_EQ(QdbGetRecOrder(Db(), ECK_Qo6::kDbNumber, ECK_Qo6::REC_MunkalapLink, &at), 0);
    return at;
  };
  for (const auto& layout : layouts) {
    SCOPED_TRACE(layout.what);
    const std::filesystem::path folder = dir_.Linux(std::string("earlier-") + std::to_string(layout.length));
    hosttest::UnpackStation(host::SourceFolder() + "/schema/testdata/before-outbox", folder);
    // Links written under the file's own definition, before anything converts it.
    std::string error;
    ASSERT_EQ(qordb::OpenServer(folder.string(), &error), 0) << error;
    if (layout.layout) {
      ASSERT_EQ(qordb::CreateDatabase(layout.layout, &error), 0) << error;
    }
    const int h = qordb::Connect();
    for (const auto& [worksheet, certificate, operation] : {std::tuple{11, 1003, 6}, {13, 1005, 6}, {14, 1004, 7}}) {
      std::vector<char> row(static_cast<size_t>(layout.length));
      std::memcpy(row.data(), &worksheet, 4);
      std::snprintf(row.data() + 4, 24, "%s", Key(certificate).c_str());
      std::memcpy(row.data() + 28, &operation, 4);
      void* p = row.data();
      ASSERT_EQ(QdbNewRec(h, ECK_Qo6::kDbNumber, ECK_Qo6::REC_MunkalapLink, layout.length, &p), 0);
      if (worksheet == 11) {
        ASSERT_EQ(QdbDelRec(h, ECK_Qo6::kDbNumber, ECK_Qo6::REC_MunkalapLink, layout.length, &p), 0);
      }
    }
    qordb::CloseServer();
    // Opened today: the links as they were, settled, each its insertion number.
    station_ = std::make_unique<host::Station>(folder.string());
    const std::vector<std::pair<int, std::string>> before = WorksheetLinks();
    ASSERT_EQ(before.size(), 3u);
    EXPECT_EQ(before[0].first, 12);
    EXPECT_EQ(std::vector(before.begin() + 1, before.end()),
              (std::vector<std::pair<int, std::string>>{{13, Key(1005)}, {14, Key(1004)}}));
    for (const ECK_Qo6::MunkalapLink& link : Rows<ECK_Qo6::MunkalapLink>(ECK_Qo6::REC_MunkalapLink, ECK_Qo6::kDbNumber)) {
      EXPECT_EQ(link.MENTES, 0);
      EXPECT_EQ(link.ELOZO, 0);
      EXPECT_STREQ(link.FOLYAMAT, "");
    }
    EXPECT_EQ(order(12), 1);
    EXPECT_EQ(order(13), 3);
    EXPECT_EQ(order(14), 4);
    // Today's module on it: the host reads worksheet 13's link, saves on 14 (refused) and on 13.
    StoreMeasuredCertificate(1003);
    module_ = std::make_unique<host::EcModule>(host::DefaultModuleFile());
    ASSERT_EQ(Init(), 0) << Module().ErrText();
    ASSERT_EQ(Module().SetSavePtr(this, &OnSave), 0);
    ASSERT_EQ(Module().SetData(0, &header, sizeof header), 0) << Module().ErrText();
    CompleteVehicle();
    job.worksheetId = 13;
    char* out = nullptr;
    int outLen = 0;
    ASSERT_EQ(Module().GetData(15, &out, &outLen, reinterpret_cast<const char*>(&job), sizeof job), 0)
        << Module().ErrText();
    EXPECT_EQ(outLen, static_cast<int>(sizeof(HostJobRecord)));
    Module().FreePtr(out);
    answer = 7;
    job.worksheetId = 14;
    ASSERT_EQ(Module().CallWin(15, &job, sizeof job), 0) << Module().ErrText();
    EXPECT_EQ(LastSaveAnswer(), 7);
    answer = 0;
    job.worksheetId = 13;
    ASSERT_EQ(Module().CallWin(15, &job, sizeof job), 0) << Module().ErrText();
    EXPECT_EQ(LastSaveAnswer(), 0);
    module_.reset();
    const std::vector<std::pair<int, std::string>> after = WorksheetLinks();
    EXPECT_EQ(after, (std::vector<std::pair<int, std::string>>{before[0], {14, Key(1004)}, {13, Key(1003)}}));
    for (const ECK_Qo6::MunkalapLink& link : Rows<ECK_Qo6::MunkalapLink>(ECK_Qo6::REC_MunkalapLink, ECK_Qo6::kDbNumber)) {
      SCOPED_TRACE(link.S_MLAP_ID);
      // Worksheet 14's row put back whole: its operation and its stamp, the insertion number it had.
      EXPECT_EQ(link.MUVELET, link.S_MLAP_ID == 12 ? 3 : link.S_MLAP_ID == 14 ? 7 : 6);
      EXPECT_EQ(link.MENTES, link.S_MLAP_ID == 14 ? 4 : 0);
      EXPECT_EQ(link.ELOZO, 0);
      EXPECT_STREQ(link.FOLYAMAT, "");
    }
    EXPECT_TRUE(Rows<ECK_Qo6::MunkalapLinkElozo>(ECK_Qo6::REC_MunkalapLinkElozo, ECK_Qo6::kDbNumber).empty());
    station_.reset();
    if (HasFailure()) return;
  }
}

// The window's save by a host process that ends at each write to a file in turn (the
// invoice committed and the link not, among them), then the host started again and the
// instrument's program saving the certificate again: one invoice, and the worksheet link. An
// entry for each range of the writes, which tells whether a crash of the range comes between
// the invoice's commit and the link's.
struct InstrumentSaveCrashes {
  ectest::SweepRange points;
  bool invoicedBeforeTheLink;
};
void PrintTo(const InstrumentSaveCrashes& c, std::ostream* os) { ectest::PrintTo(c.points, os); }
class InstrumentSavingCrash : public InstrumentSaving, public ::testing::WithParamInterface<InstrumentSaveCrashes> {};

TEST_P(InstrumentSavingCrash, ACrashAtEachWriteOfTheSaveThenTheSaveAgainLeavesOneInvoice) {
  const std::string moduleFile = KeepStationForRounds();
  // crashAt 0: to the end.
  const auto save = [&](int crashAt) {
    StartHost(moduleFile);
    if (crashAt > 0) hosttest::CrashBeforeWrite(crashAt);
    if (Module().CallWin(15, &job, sizeof job) != 0 || saves != std::vector<int>{0}) _exit(3);
  };
  int invoicedBeforeTheLink = 0;
  const int end = ectest::SweepPoints(GetParam().points, [&](int n) {
    SCOPED_TRACE("crash before write " + std::to_string(n));
    RestoreStation();
    const bool completed = !hosttest::CrashedAt(n, save);
    station_ = std::make_unique<host::Station>(live_.string());
    invoicedBeforeTheLink += InvoiceStates().size() == 1 && WorksheetLinks().empty();
    station_.reset();
    EXPECT_FALSE(hosttest::CrashedAt(0, save));
    if (HasFailure()) return completed;
    station_ = std::make_unique<host::Station>(live_.string());
    EXPECT_EQ(InvoiceStates(), std::vector<std::string>{Key(2)});
    EXPECT_EQ(WorksheetLinks(), (std::vector<std::pair<int, std::string>>{{12, Key(1003)}}));
    station_.reset();
    return completed;
  });
  if (GetParam().invoicedBeforeTheLink) {
    EXPECT_GT(invoicedBeforeTheLink, 0);
  }
  std::printf("instrument save: crash points %d to %d, %d between the invoice and the link\n", GetParam().points.first,
              end ? end - 1 : GetParam().points.end - 1, invoicedBeforeTheLink);
}

// The crashes between the invoice's commit and the link's come among writes 4 to 8.
std::vector<InstrumentSaveCrashes> InstrumentSaveCrashRanges() {
  const std::vector<ectest::SweepRange> ranges = ectest::SweepRanges({1, 4, 9, 16});
  return {{ranges[0], false}, {ranges[1], true}, {ranges[2], false}};
}
INSTANTIATE_TEST_SUITE_P(Writes, InstrumentSavingCrash, ::testing::ValuesIn(InstrumentSaveCrashRanges()),
                         [](const ::testing::TestParamInfo<InstrumentSaveCrashes>& info) {
                           return ectest::SweepRangeName(
                               ::testing::TestParamInfo<ectest::SweepRange>(info.param.points, info.index));
                         });

// Two, or three workstations save the instrument's certificate of one worksheet at the same
// moment, round after round: each round ends with one invoice and the worksheet's one link,
// and every host was told the job is saved. Each number of workstations is an entry of its own.
class InstrumentSavingAtOnce : public InstrumentSaving, public ::testing::WithParamInterface<size_t> {};

TEST_P(InstrumentSavingAtOnce, WorkstationsSavingTheCertificateAtOnceMakeOneInvoice) {
  const std::string moduleFile = KeepStationForRounds();
  const size_t workstations = GetParam();
  for (int round = 0; round < 10; ++round) {
    SCOPED_TRACE(std::to_string(workstations) + " workstations, round " + std::to_string(round));
    RestoreStation();
    EXPECT_TRUE(SaveAtOnce(std::vector<int>(workstations, 1003), std::vector<int>(workstations, 12), moduleFile));
    station_ = std::make_unique<host::Station>(live_.string());
    EXPECT_EQ(InvoiceStates(), std::vector<std::string>{Key(2)});
    EXPECT_EQ(WorksheetLinks(), (std::vector<std::pair<int, std::string>>{{12, Key(1003)}}));
    station_.reset();
    if (HasFailure()) return;
  }
}

INSTANTIATE_TEST_SUITE_P(Workstations, InstrumentSavingAtOnce, ::testing::Values(2u, 3u),
                         [](const ::testing::TestParamInfo<size_t>& info) { return std::to_string(info.param); });

// Three workstations save certificates of their own (worksheets 12, 13, 14) at the same
// moment, round after round: one invoice each, each number given once, one after another.
TEST_F(InstrumentSaving, ThreeWorkstationsSavingTheirCertificatesAtOnceNumberTheirInvoicesOnce) {
  const std::string moduleFile = KeepStationForRounds({1003, 1004, 1005});
  for (int round = 0; round < 6; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    RestoreStation();
    station_ = std::make_unique<host::Station>(live_.string());
    const std::vector<std::string> before = InvoiceNumbers();
    station_.reset();
    EXPECT_TRUE(SaveAtOnce({1003, 1004, 1005}, {12, 13, 14}, moduleFile));
    station_ = std::make_unique<host::Station>(live_.string());
    std::vector<std::string> added;
    for (const std::string& number : InvoiceNumbers())
      if (std::find(before.begin(), before.end(), number) == before.end()) added.push_back(number);
    ASSERT_EQ(added.size(), 3u) << "one invoice each, numbered once";
    const std::vector<std::string> saved = {Key(1003), Key(1004), Key(1005)};
    std::vector<std::string> invoiced;
    for (const SZAMLAF_TAN& link : Rows<SZAMLAF_TAN>(REC_SZAMLAF_TAN))
      if (std::find(saved.begin(), saved.end(), link.TAN_ID) != saved.end()) invoiced.push_back(link.TAN_ID);
    std::sort(invoiced.begin(), invoiced.end());
    EXPECT_EQ(invoiced, saved);
    // The counter parts (nnnnn/yy at the end) follow one another.
    const auto counter = [](const std::string& number) { return std::atoi(number.substr(number.size() - 8, 5).c_str()); };
    EXPECT_EQ(counter(added[1]), counter(added[0]) + 1) << added[0] << ", " << added[1];
    EXPECT_EQ(counter(added[2]), counter(added[1]) + 1) << added[1] << ", " << added[2];
    std::vector<std::pair<int, std::string>> links = WorksheetLinks();
    std::sort(links.begin(), links.end());
    EXPECT_EQ(links, (std::vector<std::pair<int, std::string>>{{12, Key(1003)}, {13, Key(1004)}, {14, Key(1005)}}));
    station_.reset();
    if (HasFailure()) return;
  }
}

// A write that fails at each point of the window's save, in a host process of its own: a host
// told the job is saved always has its link; otherwise the failure was told (to the host by
// the call's answer, or to the instrument's program by the save's). The instrument's program
// then saves the certificate again: one invoice, the link, the host told. Each entry fails one
// entry point of the server at its calls of a range (point n: after n - 1 calls that pass).
struct InstrumentFailingWrite {
  const char* point;
  ectest::SweepRange calls;
  bool fails;  // the save calls the point in this range: one call at least fails
};
void PrintTo(const InstrumentFailingWrite& write, std::ostream* os) {
  *os << write.point << ", ";
  ectest::PrintTo(write.calls, os);
}
class InstrumentSavingFailingWrites : public InstrumentSaving, public ::testing::WithParamInterface<InstrumentFailingWrite> {};

TEST_P(InstrumentSavingFailingWrites, AWriteFailingAtEachPointNeverTellsTheHostASaveWithoutItsLink) {
  const std::string moduleFile = KeepStationForRounds();
  enum { kDone = 0, kNoFault = 20, kHostToldWithoutLink, kNotTold, kRedoFailed };
  const std::string point = GetParam().point;
  int failures = 0;
  ectest::SweepPoints(GetParam().calls, [&](int n) {
    const int after = n - 1;
    SCOPED_TRACE(point + " after " + std::to_string(after));
    RestoreStation();
    const int status = hosttest::InChild([&] {
      StartHost(moduleFile);
      qordb::SetFault(point, 10006, 1, after);
      const int answer = Module().CallWin(15, &job, sizeof job);
      qordb::ClearFaults();
      const bool linked = WorksheetLinks() == std::vector<std::pair<int, std::string>>{{12, Key(1003)}};
      const bool hostTold = saves == std::vector<int>{0};
      if (answer == 0 && hostTold && LastSaveAnswer() == 0 && linked && InvoiceStates().size() == 1) _exit(kNoFault);
      if (hostTold && !linked) _exit(kHostToldWithoutLink);
      if (answer == 0 && LastSaveAnswer() == 0) _exit(kNotTold);
      saves.clear();
      if (Module().CallWin(15, &job, sizeof job) != 0 || saves != std::vector<int>{0} || LastSaveAnswer() != 0 ||
          InvoiceStates() != std::vector<std::string>{Key(2)} ||
          WorksheetLinks() != std::vector<std::pair<int, std::string>>{{12, Key(1003)}})
        _exit(kRedoFailed);
    });
    if (status == kNoFault) return true;
    EXPECT_EQ(status, kDone);
    ++failures;
    return false;
  });
  if (GetParam().fails) {
    EXPECT_GE(failures, 1);
  }
  std::printf("instrument save: a failed write at %d calls of %s\n", failures, point.c_str());
}

std::string InstrumentFailingWriteName(const ::testing::TestParamInfo<InstrumentFailingWrite>& info) {
  return info.param.point +
         ectest::SweepRangeName(::testing::TestParamInfo<ectest::SweepRange>(info.param.calls, info.index));
}
// Each entry point over ranges of its calls; a fault of GetNextId changes nothing of the save.
std::vector<InstrumentFailingWrite> InstrumentFailingWrites() {
  std::vector<InstrumentFailingWrite> writes;
  const auto add = [&](const char* point, std::initializer_list<int> bounds, bool fails) {
    for (const ectest::SweepRange& calls : ectest::SweepRanges(bounds)) writes.push_back({point, calls, fails});
  };
  add("ModRec", {1, 3, 5}, true);  // an opening with the stored customer writes none
  add("NewRec", {1, 5, 14}, true);
  add("GetNextId", {1, 5}, false);
  add("EndTransaction", {1, 10}, true);
  return writes;
}
INSTANTIATE_TEST_SUITE_P(Points, InstrumentSavingFailingWrites, ::testing::ValuesIn(InstrumentFailingWrites()), InstrumentFailingWriteName);

}  // namespace

