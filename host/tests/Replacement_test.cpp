// Sheet replacement (window code 7) and sticker replacement (window code 8) end to end: the
// host opens the window with its job record, a person types the old sheet's number, picks the
// log and sheet (sheet window), the clerk, the reason and the validity, types the old
// certificate's values and saves and prints; the certificate is archived and sent to the
// authority's exchange, here a loopback server.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "certstore/QorTanusBase.h"
#include "dbclient/dbHandler.h"
#include "host/tests/CrashPoints.h"
#include "host/tests/JobFixture.h"
#include "platform/qordb/QorDbHost.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Grids.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/vcl/SysUtils.h"
#include "platform/vcl/User.h"
#include "schema/ECKMUSZER.h"
#include "schema/ECKRAKT.h"
#include "schema/ECK_Qo6.h"
#include "testsupport/HeldCommit.h"
#include "testsupport/LoopbackServer.h"
#include "testsupport/SweepRanges.h"

namespace {

using namespace ecknaplo;

// A UTF-8 text as the file system holds it (narrow literals are code page 1250).
std::string U8(const char8_t* text) { return reinterpret_cast<const char*>(text); }
using hosttest::Key;

enum class Window { Sheet = 7, Sticker = 8 };

// Told when a save the host had accepted was not committed after all.
const char* const kNotSaved = "Hiba: A tanúsítvány nem lett mentve, a mentés megismételhető!";

struct Counts {
  size_t certificates, results, limits, marks, stockLinks, descriptors, invoices, invoiceLinks, worksheetLinks, headers,
      blobs;
  bool operator==(const Counts&) const = default;
};

class Replacement : public hosttest::JobTest {
 protected:
  // The station sends to the loopback server.
  void Configure() override { Setting("URL", server.Url().c_str()); }

  // The person fills window w and saves it; the clerk picker and the prints are played.
  // The window's result.
  int FillAndSave(Window w) {
    ui.Modal("TfrmEcMain", [&](TCustomForm& form) {
      Fill(form, w, Day(Date() + 30));
      TUser::Click(Control(form, SaveButton(w)));
    });
    ExpectClerkPicker();
    ExpectPrints();
    return Open(w);
  }

  Counts Snapshot() {
    const int stock = ECKRAKT::kDbNumber, archive = ECKMUSZER::kDbNumber;
    return {Rows<Tanusitvany>(REC_Tanusitvany).size(),
            Rows<Meresi_eredmeny>(REC_Meresi_eredmeny).size(),
            Rows<Gyari_adat>(REC_Gyari_adat).size(),
            Rows<Potlas_Tanus>(REC_Potlas_Tanus).size(),
            Rows<ECKRAKT::TANUS_KESZLEI>(ECKRAKT::REC_TANUS_KESZLEI, stock).size(),
            Rows<ECKRAKT::KESZLET_LEIRO>(ECKRAKT::REC_KESZLET_LEIRO, stock).size(),
            Rows<SZAMLA_FEJ>(REC_SZAMLA_FEJ).size(),
            Rows<SZAMLAF_TAN>(REC_SZAMLAF_TAN).size(),
            Rows<ECK_Qo6::MunkalapLink>(ECK_Qo6::REC_MunkalapLink, ECK_Qo6::kDbNumber).size(),
            Rows<ECKMUSZER::XML_BLOB_HEADER>(ECKMUSZER::REC_XML_BLOB_HEADER, archive).size(),
            Blobs()};
  }
  // The archive's blobs (file blobs of the database behind "ECMUSZER"), numbered from 1.
  size_t Blobs() {
    size_t found = 0;
    for (int number = 1; number <= 64; ++number) {
      int length = 0;
      void* block = nullptr;
      // Asked for one byte: a stored blob answers 0 or "longer than expected", a missing one 10002.
      if (QdbFindData(Db(), &length, &block, 1, number, ECKMUSZER::kDbNumber, 0) != 10002) ++found;
      QdbFreePtr(block);
    }
    return found;
  }

  static TControl* Control(TCustomForm& form, const char* name) {
    TControl* c = Named<TControl>(form, name);
    if (!c) throw std::runtime_error(std::string("no control ") + name);
    return c;
  }
  static std::string Day(TDateTime day) { return FormatDateTime("yyyymmdd", day); }

  // The clerk picker that Fill opens, where the person picks Szabó Péter.
  void ExpectClerkPicker() {
    ui.Modal("TfrmDolgozoKereses", [](TCustomForm& picker) {
      TUser::Type(static_cast<TWinControl*>(picker.FindComponent("eFilter")), "Szabó");
      TUser::Click(static_cast<TControl*>(picker.FindComponent("bOk")));
    });
  }
  // The person's part up to the save: old sheet, log and sheet (sheet window), clerk, reason,
  // validity (none: the day the window shows) and the old certificate's values.
  struct Typed {
    int col, row;
    const char* keys;
  };
  void Fill(TCustomForm& form, Window w, const std::string& validity) {
    // Factory limit in column 1, measured value in column 2; rows 2, 3 and 10 stay blank.
    Fill(form, w, validity, "B1401231000126",
         {{1, 1, "080"}, {2, 1, "085"}, {1, 4, "07000900"}, {2, 4, "0850"}, {1, 5, "010030"},
          {2, 5, "020"}, {1, 6, "0100"}, {2, 6, "0050"}, {1, 7, "20003000"}, {2, 7, "2500"},
          {1, 8, "030"}, {2, 8, "020"}, {1, 9, "09701030"}, {2, 9, "1000"}});
  }
  void Fill(TCustomForm& form, Window w, const std::string& validity, const char* log, const std::vector<Typed>& cells) {
    TUser::Type(static_cast<TWinControl*>(Control(form, "meRegIglSzam")), "121234567");
    if (w == Window::Sheet) {
      TUser::Pick(static_cast<TComboBox*>(Control(form, "cbNaplo")), log);
      sheet = static_cast<TComboBox*>(Control(form, "cbIgazololapSzam"))->Text();
    }
    TUser::Click(Control(form, "BitBtn1"));
    TUser::Pick(static_cast<TComboBox*>(Control(form, "cbPotlasOka")), "Elveszett");
    if (!validity.empty()) {
      auto* date = static_cast<TCustomEdit*>(Control(form, "dtErvenyesseg"));
      TUser::Clear(date);
      TUser::Type(date, validity.c_str());
    }
    auto* grid = static_cast<TStringGrid*>(Control(form, "sgTechnikaiAdatok"));
    for (const Typed& c : cells) TUser::EditCell(grid, c.col, c.row, c.keys);
  }

  static const char* SaveButton(Window w) { return w == Window::Sheet ? "bibMent" : "BitBtn2"; }
  static const char* CancelButton(Window w) { return w == Window::Sheet ? "ToolButton6" : "ToolButton5"; }
  // Saves and prints: both previews (certificate, receipt) printed.
  void ExpectPrints() {
    for (int preview = 0; preview < 2; ++preview)
      ui.Modal("TfrmQorPreview", [](TCustomForm& form) {
        TUser::Click(static_cast<TControl*>(form.FindComponent("tbPrint")));
      });
  }
  int Open(Window w) { return Module().CallWin(static_cast<int>(w), &job, sizeof job); }

  // The certificate the save wrote: the sheet's own row (sheet window) or the new one.
  Tanusitvany Saved(Window w, const std::vector<Tanusitvany>& before) {
    for (const Tanusitvany& t : Rows<Tanusitvany>(REC_Tanusitvany)) {
      if (w == Window::Sheet && std::string(t.TAN_ID) == Key(1001)) return t;
      bool known = false;
      for (const Tanusitvany& b : before) known |= std::string(b.TAN_ID) == t.TAN_ID;
      if (w == Window::Sticker && !known) return t;
    }
    ADD_FAILURE() << "no saved certificate";
    return {};
  }
  // The messages of the boxes shown, in order.
  std::vector<std::string> BoxTexts() const {
    std::vector<std::string> texts;
    for (const TDriverRecord& r : ui.Boxes()) texts.push_back(r.caption + ": " + r.text);
    return texts;
  }

  // The person fills the window and saves; the save fails (the host's answer, or a fault of
  // the server set just before the click), the person cancels. Nothing stays behind.
  void ExpectRolledBack(Window w, const char* fault, const std::vector<std::string>& boxes) {
    SCOPED_TRACE(static_cast<int>(w));
    const Counts before = Snapshot();
    const HostJobResults given = HostJobResults::Of(job);
    const size_t posted = server.Received().size();
    bool saveUsable = false, saveActionUsable = false;
    ui.Modal("TfrmEcMain", [&](TCustomForm& form) {
      Fill(form, w, Day(Date() + 30));
      if (fault) qordb::SetFault(fault, 10006, 1);  // a full disk
      TUser::Click(Control(form, SaveButton(w)));
      qordb::ClearFaults();
      saveUsable = Control(form, SaveButton(w))->Enabled();
      saveActionUsable = Control(form, "ToolButton4")->Enabled();  // the hidden "Mentés"
      TUser::Click(Control(form, CancelButton(w)));
    });
    ExpectClerkPicker();
    EXPECT_NE(Open(w), -1) << Module().ErrText();
    EXPECT_EQ(ui.Pending(), 0u);
    EXPECT_EQ(Snapshot(), before);
    EXPECT_EQ(server.Received().size(), posted);  // the authority got nothing the station lacks
    EXPECT_TRUE(saveUsable);
    EXPECT_TRUE(saveActionUsable);
    EXPECT_EQ(BoxTexts(), boxes);
    EXPECT_EQ(HostJobResults::Of(job), given);  // the host's record as the save found it
    ui.ClearRecords();
    EXPECT_TRUE(station_->PrintedFiles().empty());
  }

  // Rewrites a stock row found by its key.
  template <class T>
  void Rewrite(int recType, int key, T row) {
    void* p = &row;
    ASSERT_EQ(QdbDefineKey(Db(), ECKRAKT::kDbNumber, recType, key), 0);
    ASSERT_EQ(QdbModRec(Db(), ECKRAKT::kDbNumber, recType, sizeof row, &p), 0);
  }

  // The host starts again (a module of its own); with handOver, it hands its customer over.
  void Restart(bool handOver = false) {
    module_.reset();
    const std::filesystem::path folder = dir_.Linux("restart" + std::to_string(++starts));
    module_ = std::make_unique<host::EcModule>(hosttest::InstalledModuleCopy(host::DefaultModuleFile(), folder));
    EXPECT_EQ(Init(), 0) << Module().ErrText();
    if (!handOver) return;
    EXPECT_EQ(Module().SetSavePtr(this, &OnSave), 0);
    EXPECT_EQ(Module().SetData(0, &header, sizeof header), 0) << Module().ErrText();
  }

  testsupport::LoopbackServer server;
  TScriptedDriver& ui = driver;
  AnsiString sheet;
  int starts = 0;
};

TEST_F(Replacement, EachWindowSavesItsRowsArchivesSendsAndPrints) {
  for (Window w : {Window::Sheet, Window::Sticker}) {
    SCOPED_TRACE(static_cast<int>(w));
    const Counts before = Snapshot();
    const std::vector<Tanusitvany> certificates = Rows<Tanusitvany>(REC_Tanusitvany);
    const size_t posted = server.Received().size();
    const size_t printed = station_->PrintedFiles().size();
    const std::string validity = Day(Date() + 30);
    saves.clear();
    job.sheetKind = job.stickerKind = 0;
    AnsiString caption;
    ui.Modal("TfrmEcMain", [&](TCustomForm& form) {
      caption = form.Caption();
      Fill(form, w, validity);
      TUser::Click(Control(form, SaveButton(w)));
    });
    ExpectClerkPicker();
    ExpectPrints();
    ASSERT_EQ(Open(w), 0) << Module().ErrText();
    EXPECT_EQ(ui.Pending(), 0u);
    EXPECT_EQ(caption, w == Window::Sheet ? "Igazolólap pótlás" : "Plakett pótlás");
    EXPECT_TRUE(ui.Boxes().empty()) << ::testing::PrintToString(BoxTexts());
    ui.ClearRecords();

    // The rows of one replacement and nothing else: ten grid rows with two factory rows each.
    const bool sticker = w == Window::Sticker;
    const Counts after = Snapshot();
    Counts expected = before;
    expected.certificates += sticker ? 1 : 0;
    expected.results += 10;
    expected.limits += 20;
    expected.marks += 1;
    expected.stockLinks += 1;
    expected.descriptors += 1;  // the sheet or sticker issued, in store 5
    expected.invoices += 1;
    expected.invoiceLinks += 1;
    expected.worksheetLinks = 1;  // the host's worksheet 12 names the last certificate
    expected.headers += 1;
    expected.blobs += 1;
    EXPECT_EQ(after, expected);

    const Tanusitvany t = Saved(w, certificates);
    const std::string tanId = t.TAN_ID;
    EXPECT_STREQ(t.TAN_REGIIGLAP, "B-12-1234567");
    EXPECT_STREQ(t.PPO_ID, Key(2).c_str());
    EXPECT_EQ(t.TAN_MUNKALAPSZAM, 4711);
    EXPECT_EQ(std::to_string(t.TAN_ERVENYES), validity);
    if (w == Window::Sheet) {
      EXPECT_EQ(sheet, "B2600001");
    }
    Potlas_Tanus mark{};
    for (const Potlas_Tanus& m : Rows<Potlas_Tanus>(REC_Potlas_Tanus))
      if (tanId == m.TAN_ID) mark = m;
    EXPECT_STREQ(mark.POT_ID, Key(sticker ? 2 : 1).c_str());

    // Blank measured cells are stored as "---".
    std::vector<std::string> measured;
    for (const Meresi_eredmeny& m : Rows<Meresi_eredmeny>(REC_Meresi_eredmeny))
      if (tanId == m.TAN_ID) measured.push_back(m.MEE_EREDMENY);
    EXPECT_EQ(measured, (std::vector<std::string>{"085", "---", "---", "0850", "0,20", "0050", "2500", "0,20",
                                                  "1,000", "---"}));

    // The sheet or sticker lies in store 5, linked to the certificate.
    std::string article, store;
    for (const ECKRAKT::TANUS_KESZLEI& link : Rows<ECKRAKT::TANUS_KESZLEI>(ECKRAKT::REC_TANUS_KESZLEI, ECKRAKT::kDbNumber))
      if (tanId == link.TAN_ID)
        for (const ECKRAKT::KESZLET_LEIRO& d :
             Rows<ECKRAKT::KESZLET_LEIRO>(ECKRAKT::REC_KESZLET_LEIRO, ECKRAKT::kDbNumber))
          if (std::string(d.KEL_ID) == link.KEL_ID) {
            article = d.CIK_ID;
            store = d.RAK_ID;
          }
    EXPECT_EQ(article, Key(sticker ? 3 : 1));
    EXPECT_EQ(store, Key(5));

    // The worksheet link and the host's record: replacement operation 2 or 3.
    const auto links = Rows<ECK_Qo6::MunkalapLink>(ECK_Qo6::REC_MunkalapLink, ECK_Qo6::kDbNumber);
    ASSERT_EQ(links.size(), 1u);
    EXPECT_EQ(links[0].S_MLAP_ID, 12);
    EXPECT_EQ(tanId, links[0].K_TAN_ID);
    EXPECT_EQ(links[0].MUVELET, sticker ? 3 : 2);
    EXPECT_EQ(saves, std::vector<int>{0});
    EXPECT_EQ(saved.operation, static_cast<int>(w));
    EXPECT_EQ(saved.sheetKind, sticker ? 0 : 1);
    EXPECT_EQ(saved.stickerKind, sticker ? 1 : 0);

    // Archived: the header row of the certificate, sent; the server received its record.
    bool sent = false;
    for (const auto& h : Rows<ECKMUSZER::XML_BLOB_HEADER>(ECKMUSZER::REC_XML_BLOB_HEADER, ECKMUSZER::kDbNumber))
      if (tanId == h.TAN_ID) sent = h.XBH_SENT_DTM != 0;
    EXPECT_TRUE(sent);
    const auto received = server.Received();
    ASSERT_GT(received.size(), posted);
    EXPECT_NE(received.back().body.find("ABC-123"), std::string::npos);

    // The certificate and its receipt.
    const std::vector<std::string> files = station_->PrintedFiles();
    ASSERT_EQ(files.size(), printed + 2);
    const std::string suffix = printed == 0 ? "" : " (2)";
    const std::string certificate = PrintedText(U8(u8"Tanúsítvány") + suffix + ".pdf");
    for (const char* value : {"ABC-123", "4711"})
      EXPECT_NE(certificate.find(std::string("\n") + value + "\n"), std::string::npos) << value << " in\n" << certificate;
    EXPECT_NE(PrintedText(U8(u8"Számviteli bizonylat") + suffix + ".pdf").find("ABC-123"), std::string::npos);
  }
}

// A later failure takes back every row of the save, the archived blob and its header row
// included; the window stays open with both save actions usable and says so once.
TEST_F(Replacement, AHostRefusalRollsEverythingBack) {
  answer = 7;
  for (Window w : {Window::Sheet, Window::Sticker}) ExpectRolledBack(w, nullptr, {"Hiba: Sikertelen mentés (7)"});
}

// The host's save callback answers each click on window 7 otherwise, the last time 0: every
// answer but 0 is told as the save's failure by its number, never as news of another
// workstation; the sheet and the log stay chosen, the sheet stays held, nothing is saved until
// the host answers 0, and then on that sheet.
TEST_F(Replacement, EveryHostAnswerButZeroIsToldAsAFailedSaveAndKeepsTheSheet) {
  const std::vector<int> answers = {1, 3, 4, 5, 255, 0};
  const int other = qordb::Connect();
  const Counts before = Snapshot();
  std::vector<Counts> counts;
  std::vector<int> lockedElsewhere;
  std::vector<AnsiString> sheets, logs;
  ui.Modal("TfrmEcMain", [&](TCustomForm& form) {
    Fill(form, Window::Sheet, Day(Date() + 30));
    for (int a : answers) {
      answer = a;
      TUser::Click(Control(form, "bibMent"));
      counts.push_back(Snapshot());
      lockedElsewhere.push_back(QdbLockRecord(other, kDbNumber, REC_Tanusitvany, 1001));
      sheets.push_back(static_cast<TComboBox*>(Control(form, "cbIgazololapSzam"))->Text());
      logs.push_back(static_cast<TComboBox*>(Control(form, "cbNaplo"))->Text());
      if (a == 0) break;
    }
  });
  ExpectClerkPicker();
  ExpectPrints();
  ASSERT_EQ(Open(Window::Sheet), 0) << Module().ErrText();
  EXPECT_EQ(ui.Pending(), 0u);
  std::vector<std::string> expected;
  for (size_t i = 0; i + 1 < answers.size(); ++i)
    expected.push_back("Hiba: Sikertelen mentés (" + std::to_string(answers[i]) + ")");
  EXPECT_EQ(BoxTexts(), expected);
  ASSERT_EQ(counts.size(), answers.size());
  for (size_t click = 0; click + 1 < answers.size(); ++click) {
    SCOPED_TRACE(answers[click]);
    EXPECT_EQ(sheets[click], "B2600001");
    EXPECT_EQ(logs[click], "B1401231000126");
    EXPECT_EQ(counts[click], before) << "nothing saved";
    EXPECT_EQ(lockedElsewhere[click], 10005) << "the window still holds the sheet";
  }
  EXPECT_EQ(saves, std::vector<int>(answers.size(), 0));
  EXPECT_EQ(counts.back().marks - before.marks, 1u);
  std::map<std::string, std::string> plates;
  for (const Tanusitvany& t : Rows<Tanusitvany>(REC_Tanusitvany)) plates[t.TAN_ID] = t.TAN_RENDSZAM;
  EXPECT_EQ(plates[Key(1001)], "ABC-123");
  qordb::Disconnect(other);
}

// Once the replacement is committed, the print's read fails (a status the server answers, not
// an error of the client): the clerk is told so under the print's caption, as window 6 tells
// it, the certificate stays saved and the call ends as a saved window does.
TEST_F(Replacement, AFailedReadOfThePrintAfterTheCommitIsToldAndTheSaveStands) {
  const Counts before = Snapshot();
  // The authority refuses the certificate: its box comes after the commit, before the print,
  // and from then on every find answers 10020.
  server.SetDefault({400, "XMLX_200001F8", 0});
  ui.OnRecord = [](const TDriverRecord& r) {
    if (r.kind == TDriverRecord::Box && r.text.rfind("A hatóság nem fogadta el", 0) == 0)
      qordb::SetFault("FindRec", 10020, 1000000);
  };
  ui.Modal("TfrmEcMain", [&](TCustomForm& form) {
    Fill(form, Window::Sheet, Day(Date() + 30));
    TUser::Click(Control(form, "bibMent"));
    qordb::ClearFaults();
  });
  ExpectClerkPicker();
  EXPECT_EQ(Open(Window::Sheet), 0) << Module().ErrText();
  ui.OnRecord = nullptr;
  EXPECT_EQ(ui.Pending(), 0u);
  const std::vector<std::string> boxes = BoxTexts();
  ASSERT_EQ(boxes.size(), 2u) << ::testing::PrintToString(boxes);
  EXPECT_EQ(boxes[1], "Tanúsítvány nyomtatás: Az adatbázis már nyitva van!");
  EXPECT_EQ(Snapshot().marks - before.marks, 1u);
  EXPECT_EQ(saves, std::vector<int>{0});
}

// The server refuses the commit after the archive was written: nothing was sent yet, and
// nothing is. The refusal is an error of the database client, which answers nothing more on
// that connection until a lock goes through: one window per station.
TEST_F(Replacement, ACommitTheServerRefusesTakesBackTheArchiveOfTheSheet) {
  ExpectRolledBack(Window::Sheet, "Commit.25", {"Hiba: Fájl írási hiba!", kNotSaved});
}
TEST_F(Replacement, ACommitTheServerRefusesTakesBackTheArchiveOfTheSticker) {
  ExpectRolledBack(Window::Sticker, "Commit.25", {"Hiba: Fájl írási hiba!", kNotSaved});
}
TEST_F(Replacement, AFailedEndOfTheTransactionTakesBackTheArchiveOfTheSheet) {
  ExpectRolledBack(Window::Sheet, "EndTransaction", {"Hiba: Fájl írási hiba!", kNotSaved});
}

// A write failing at each point after the host accepted the save (the invoice, the archive, the
// commit), the clerk closing the window: nothing of the save stays, the host's record is as the
// save found it, and the clerk is told last that the certificate was not saved and may be
// saved again. Past every point the certificate is held and the host's record names it.
TEST_F(Replacement, AWriteFailingAfterTheHostAcceptedLeavesTheHostsRecordAsBefore) {
  const HostJobResults given{20010101, 9, 9, 5, 99};
  int failures = 0;
  for (const char* point : {"NewRec", "ModRec", "EndTransaction"}) {
    for (int after = 0; after < 100; ++after) {
      SCOPED_TRACE(std::string(point) + " after " + std::to_string(after));
      given.PutInto(job);
      const Counts before = Snapshot();
      answering = [&] { qordb::SetFault(point, 10006, 1, after); };
      ui.Modal("TfrmEcMain", [&](TCustomForm& form) {
        Fill(form, Window::Sheet, Day(Date() + 30));
        TUser::Click(Control(form, SaveButton(Window::Sheet)));
        qordb::ClearFaults();
      });
      ExpectClerkPicker();
      ASSERT_EQ(Open(Window::Sheet), 0) << Module().ErrText();
      answering = nullptr;
      EXPECT_EQ(ui.Pending(), 0u);
      const std::vector<std::string> told = BoxTexts();
      ui.ClearRecords();
      if (Snapshot().marks != before.marks) {
        // Past the last point: saved, and the host's record is what the host accepted.
        EXPECT_EQ(std::find(told.begin(), told.end(), kNotSaved), told.end());
        EXPECT_EQ(job.operation, 7);
        EXPECT_EQ(HostJobResults::Of(job), HostJobResults::Of(saved));
        break;
      }
      ++failures;
      EXPECT_EQ(Snapshot(), before);
      EXPECT_EQ(HostJobResults::Of(job), given);
      ASSERT_FALSE(told.empty());
      EXPECT_EQ(told.back(), kNotSaved);
      if (HasFailure()) return;
    }
  }
  EXPECT_GE(failures, 3);
}

// Steps after the commit fail: the sheet's lock cannot be let go (window 7), the authority's round
// cannot lock its row (window 8). The replacement stays stored and is printed, the window ends as
// a saved one, the host's record keeps what the host accepted, and the clerk is told that
// failure, never that the certificate was not saved.
TEST_F(Replacement, AFailureAfterTheCommitIsToldAsItIsAndTheHostsRecordKeepsTheSave) {
  const std::string failed = DbHandler::ErrorText(10006);
  const struct {
    Window w;
    const char* fault;  // failing from the host's answer on
    int count;
    std::string told;
  } cases[] = {
      {Window::Sheet, "UnlockRecord", 2, "Hiba: " + failed},  // the sheet's lock
      {Window::Sticker, "LockRecord", 1,                      // the authority's round
       "Figyelem!: A tanúsítvány mentése megtörtént, de a hatósághoz nem került elküldésre:\r\n" + failed},
  };
  for (const auto& [w, fault, count, told] : cases) {
    SCOPED_TRACE(static_cast<int>(w));
    const HostJobResults given{20010101, 9, 9, 5, 99};
    given.PutInto(job);
    const Counts before = Snapshot();
    const size_t printed = station_->PrintedFiles().size();
    saves.clear();
    answering = [&] { qordb::SetFault(fault, 10006, count); };
    ui.Modal("TfrmEcMain", [&](TCustomForm& form) {
      Fill(form, w, Day(Date() + 30));
      TUser::Click(Control(form, SaveButton(w)));
    });
    ExpectClerkPicker();
    ExpectPrints();
    EXPECT_EQ(Open(w), 0) << Module().ErrText();
    qordb::ClearFaults();
    answering = nullptr;
    EXPECT_EQ(ui.Pending(), 0u);
    EXPECT_EQ(Snapshot().marks - before.marks, 1u);
    EXPECT_EQ(station_->PrintedFiles().size() - printed, 2u);
    EXPECT_EQ(saves, std::vector<int>{0});
    EXPECT_EQ(HostJobResults::Of(job), HostJobResults::Of(saved));
    EXPECT_NE(HostJobResults::Of(job), given);
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{told});
    ui.ClearRecords();
    if (HasFailure()) return;
  }
}

// Another workstation's save fails in the log database after its archive header row
// committed, and stands part-way before its undo until a call here waits for it. A sticker
// replaced here meanwhile waits for the undo, takes an archive number of its own and is
// archived and sent; the failed save's header row is gone.
TEST_F(Replacement, ASaveFailingPartWayElsewhereIsNeverSeenHere) {
  const std::vector<Tanusitvany> before = Rows<Tanusitvany>(REC_Tanusitvany);
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  const std::string folder = station_->Folder();
  testsupport::HeldCommit held;
  const pid_t pid = fork();
  if (pid == 0) {
    close(ready[0]);
    qordb::CloseServer();
    if (qordb::OpenServer(folder) != 0) _exit(1);
    const int own = qordb::Connect();
    // Its save: the archive's next number from the log database's counter, a header row in
    // the archive.
    ECKNAPLOSYS counter{};
    std::snprintf(counter.TABLE_NAME, sizeof counter.TABLE_NAME, "%s", "XML_BLOB_HEADER");
    void* c = &counter;
    if (QdbBeginTransaction(own, "", 0, nullptr) != 0 ||
        QdbDefineKey(own, kDbNumber, REC_ECKNAPLOSYS, KEY_ECKNAPLOSYS_TABLE_NAME) != 0)
      _exit(2);
    const bool known = QdbFindRec(own, kDbNumber, REC_ECKNAPLOSYS, sizeof counter, &c) == 0;
    counter.NEXTID = known ? counter.NEXTID + 1 : 1;
    if ((known ? QdbModRec : QdbNewRec)(own, kDbNumber, REC_ECKNAPLOSYS, sizeof counter, &c) != 0) _exit(2);
    ECKMUSZER::XML_BLOB_HEADER row{};
    row.XBH_ID = counter.NEXTID;
    std::snprintf(row.TAN_ID, sizeof row.TAN_ID, "%s", "ELSEWHERE");
    void* p = &row;
    if (QdbNewRec(own, ECKMUSZER::kDbNumber, ECKMUSZER::REC_XML_BLOB_HEADER, sizeof row, &p) != 0) _exit(2);
    qordb::SetFault("Commit." + std::to_string(kDbNumber), 10006, 1);
    qordb::SetFault("CommitHold", held.Hook(), 1);
    if (write(ready[1], "g", 1) != 1) _exit(3);
    _exit(QdbEndTransaction(own, 1) == 10006 ? 0 : 4);
  }
  close(ready[1]);
  char go = 0;
  ASSERT_EQ(read(ready[0], &go, 1), 1);
  close(ready[0]);
  const size_t posted = server.Received().size();
  {
    const testsupport::ReleaseOnceWaitedFor release(folder, held);
    EXPECT_EQ(FillAndSave(Window::Sticker), 0) << Module().ErrText();
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(BoxTexts(), std::vector<std::string>{}) << "the save is told as it went";
  std::set<int> ids;
  std::set<std::string> archived;
  for (const auto& h : Rows<ECKMUSZER::XML_BLOB_HEADER>(ECKMUSZER::REC_XML_BLOB_HEADER, ECKMUSZER::kDbNumber)) {
    EXPECT_TRUE(ids.insert(h.XBH_ID).second) << "archive number given twice: " << h.XBH_ID;
    archived.insert(h.TAN_ID);
  }
  EXPECT_EQ(archived.count("ELSEWHERE"), 0u) << "the failed save's header row stayed";
  EXPECT_EQ(archived.count(Saved(Window::Sticker, before).TAN_ID), 1u) << "the certificate has no archive";
  EXPECT_EQ(server.Received().size(), posted + 1);
}

// Another workstation marks the held sheet before the save: the save reads it under its
// transaction, says so instead of refusing for want of stock, offers the next free sheet, and
// the next click saves with it what was typed.
TEST_F(Replacement, ASheetUsedElsewhereBeforeTheSaveIsToldAndTheNextFreeOneSaved) {
  const Counts before = Snapshot();
  AnsiString offered;
  ui.Modal("TfrmEcMain", [&](TCustomForm& form) {
    Fill(form, Window::Sheet, Day(Date() + 30));
    EXPECT_EQ(IssueElsewhere(sheet.c_str()), 0);
    TUser::Click(Control(form, "bibMent"));
    offered = static_cast<TComboBox*>(Control(form, "cbIgazololapSzam"))->Text();
    TUser::Click(Control(form, "bibMent"));
  });
  ExpectClerkPicker();
  ExpectPrints();
  ASSERT_EQ(Open(Window::Sheet), 0) << Module().ErrText();
  EXPECT_EQ(ui.Pending(), 0u);
  EXPECT_EQ(sheet, "B2600001");
  EXPECT_EQ(offered, "B2600002");
  const std::vector<TDriverRecord> boxes = ui.Boxes();
  ASSERT_EQ(boxes.size(), 1u) << ::testing::PrintToString(BoxTexts());
  EXPECT_EQ(boxes[0].caption, "Felhasznált igazolólap!");
  EXPECT_EQ(boxes[0].text.find("A B2600001 számú igazolólapot időközben egy másik munkaállomás felhasználta."), 0u)
      << boxes[0].text;
  // One replacement, on the next sheet, with the values typed before the first click.
  const Counts after = Snapshot();
  EXPECT_EQ(after.marks - before.marks, 1u);
  EXPECT_EQ(after.results - before.results, 10u);  // the grid's ten rows, once
  std::map<std::string, std::string> plates;
  for (const Tanusitvany& t : Rows<Tanusitvany>(REC_Tanusitvany)) plates[t.TAN_ID] = t.TAN_RENDSZAM;
  EXPECT_EQ(plates[Key(1001)], "");
  EXPECT_EQ(plates[Key(1002)], "ABC-123");
}

// Another workstation settles the log of the held sheet before the save: the clerk is told the
// log was settled, not that the sheet was used; the logs are offered again without it and
// nothing is saved.
TEST_F(Replacement, ALogSettledElsewhereBeforeTheSaveIsToldAsSettled) {
  const Counts before = Snapshot();
  AnsiString sheetAfter;
  int logsAfter = -1;
  ui.Modal("TfrmEcMain", [&](TCustomForm& form) {
    Fill(form, Window::Sheet, Day(Date() + 30));
    SettlePetrolLogElsewhere();
    TUser::Click(Control(form, "bibMent"));
    sheetAfter = static_cast<TComboBox*>(Control(form, "cbIgazololapSzam"))->Text();
    logsAfter = static_cast<TComboBox*>(Control(form, "cbNaplo"))->Items().Count();
    TUser::Click(Control(form, CancelButton(Window::Sheet)));
  });
  ExpectClerkPicker();
  EXPECT_NE(Open(Window::Sheet), -1) << Module().ErrText();
  EXPECT_EQ(ui.Pending(), 0u);
  const std::vector<TDriverRecord> boxes = ui.Boxes();
  ASSERT_EQ(boxes.size(), 1u) << ::testing::PrintToString(BoxTexts());
  EXPECT_EQ(boxes[0].caption, "Elszámolt napló!");
  EXPECT_EQ(boxes[0].text.find("A B1401231000126 számú naplót időközben egy másik munkaállomás elszámolta."), 0u)
      << boxes[0].text;
  EXPECT_EQ(sheetAfter, "");
  EXPECT_EQ(logsAfter, 0);  // the station's only petrol log is settled
  EXPECT_EQ(Snapshot(), before);
}

// No sticker of the colour left: the window warns when the colour is chosen, and the save's
// stock issue refuses with its own box and then the save's, status 1.
TEST_F(Replacement, AStickerOutOfStockIsToldTwiceAndNothingIsSaved) {
  for (ECKRAKT::KESZLET_LEIRO& d : Rows<ECKRAKT::KESZLET_LEIRO>(ECKRAKT::REC_KESZLET_LEIRO, ECKRAKT::kDbNumber))
    if (std::string(d.CIK_ID) == Key(3)) {
      d.KEL_MENNYI = 0;
      Rewrite(ECKRAKT::REC_KESZLET_LEIRO, ECKRAKT::KEY_KESZLET_LEIRO_KEL_ID, d);
    }
  for (ECKRAKT::KESZLET& k : Rows<ECKRAKT::KESZLET>(ECKRAKT::REC_KESZLET, ECKRAKT::kDbNumber))
    if (std::string(k.CIK_ID) == Key(3)) {
      k.KESZ_MENNYISEG = 0;
      Rewrite(ECKRAKT::REC_KESZLET, ECKRAKT::KEY_KESZLET_KESZ_ID, k);
    }
  const Counts before = Snapshot();
  std::vector<std::string> warnings;
  ui.Modal("TfrmEcMain", [&](TCustomForm& form) {
    Fill(form, Window::Sticker, Day(Date() + 30));
    TUser::Click(Control(form, "BitBtn2"));
    TUser::Click(Control(form, "ToolButton5"));
  });
  // The warning comes when the typed old number settles the colour, before the clerk is picked.
  ui.Modal("TfrmInfoWin", [&](TCustomForm& info) {
    warnings.push_back(static_cast<TControl*>(info.FindComponent("Text"))->Text());
    TUser::Click(static_cast<TControl*>(info.FindComponent("bbOk")));
  });
  ExpectClerkPicker();
  EXPECT_NE(Open(Window::Sticker), -1);
  EXPECT_EQ(ui.Pending(), 0u);
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_EQ(warnings[0].rfind("A Zöld színű plakettek elfogytak!", 0), 0u) << warnings[0];
  const std::vector<std::string> boxes = BoxTexts();
  ASSERT_EQ(boxes.size(), 2u) << ::testing::PrintToString(boxes);
  EXPECT_EQ(boxes[0], "Hiba: Nincs készleten.");
  EXPECT_EQ(boxes[1], "Hiba: Sikertelen mentés (1)");
  EXPECT_EQ(Snapshot(), before);
}

// The save refuses a validity of today on both windows and takes tomorrow.
TEST_F(Replacement, AValidityOfTodayIsRefusedAndTomorrowSaved) {
  for (Window w : {Window::Sheet, Window::Sticker}) {
    SCOPED_TRACE(static_cast<int>(w));
    const size_t certificates = Rows<Potlas_Tanus>(REC_Potlas_Tanus).size();
    std::vector<std::string> refused;
    ui.Modal("TfrmEcMain", [&](TCustomForm& form) {
      Fill(form, w, Day(Date()));
      TUser::Click(Control(form, SaveButton(w)));
      refused = BoxTexts();
      auto* date = static_cast<TCustomEdit*>(Control(form, "dtErvenyesseg"));
      TUser::Clear(date);
      TUser::Type(date, Day(Date() + 1).c_str());
      TUser::Click(Control(form, SaveButton(w)));
    });
    ExpectClerkPicker();
    ExpectPrints();
    ASSERT_EQ(Open(w), 0) << Module().ErrText();
    EXPECT_EQ(ui.Pending(), 0u);
    EXPECT_EQ(refused, std::vector<std::string>{
                           "Hiba!: A megadott igazolólap érvényességi idő megegyezik vagy kisebb a mai dátumnál!"});
    EXPECT_EQ(BoxTexts().size(), 1u);
    ui.ClearRecords();
    EXPECT_EQ(Rows<Potlas_Tanus>(REC_Potlas_Tanus).size(), certificates + 1);
  }
}

// The first sheet of the log is held by another workstation: Cancel leaves no sheet chosen;
// Retry after the other one let it go takes it.
TEST_F(Replacement, ASheetHeldElsewhereIsAskedForWithRetryAndCancel) {
  const int other = qordb::Connect();
  ASSERT_NE(other, 0);
  const QdbHandle otherHandle = other;
  ASSERT_EQ(QdbLockRecord(otherHandle, kDbNumber, REC_Tanusitvany, 1001), 0);
  int asked = 0;
  ui.OnRecord = [&](const TDriverRecord& r) {
    // The other workstation lets the sheet go once it was asked for the third time.
    if (r.kind == TDriverRecord::Box && r.caption == "Foglalt igazolólap!" && ++asked == 3)
      QdbUnlockRecord(otherHandle, kDbNumber, REC_Tanusitvany, 1001);
  };
  AnsiString afterCancel, afterRetry;
  ui.Answer(IDCANCEL);
  ui.Answer(IDRETRY);
  ui.Answer(IDRETRY);
  ui.Modal("TfrmEcMain", [&](TCustomForm& form) {
    auto* sheets = static_cast<TComboBox*>(Control(form, "cbIgazololapSzam"));
    TUser::Pick(static_cast<TComboBox*>(Control(form, "cbNaplo")), "B1401231000126");
    afterCancel = sheets->Text();
    TUser::Pick(sheets, "B2600001");
    afterRetry = sheets->Text();
    TUser::Click(Control(form, "ToolButton6"));
  });
  EXPECT_NE(Open(Window::Sheet), -1);
  ui.OnRecord = nullptr;
  EXPECT_EQ(ui.Pending(), 0u);
  EXPECT_EQ(afterCancel, "");
  EXPECT_EQ(afterRetry, "B2600001");
  const std::vector<std::string> boxes = BoxTexts();
  ASSERT_EQ(boxes.size(), 3u);
  for (const std::string& box : boxes)
    EXPECT_EQ(box, "Foglalt igazolólap!: A B2600001 számú igazolólapot már valaki használja.\r\nKérem válasszon "
                   "másikat, vagy várja megamíg a kívánt igazolólap felszabadul.");
  // Closing the window let the sheet go: the other workstation can take it again.
  EXPECT_EQ(QdbLockRecord(otherHandle, kDbNumber, REC_Tanusitvany, 1001), 0);
  qordb::Disconnect(other);
}

// Another workstation holds the offered sheet while the clerk is asked, and a third settles
// the sheet's log meanwhile: Retry finds the log settled and says so, not that the sheet was
// used; the logs are read again (the station's only petrol log is gone) and no sheet is chosen.
TEST_F(Replacement, ALogSettledWhileItsSheetIsAwaitedIsToldAsSettled) {
  const int other = HoldFirstSheetElsewhere([this](int holder) {
    SettlePetrolLogElsewhere();
    EXPECT_EQ(QdbUnlockRecord(holder, kDbNumber, REC_Tanusitvany, 1001), 0);
  });
  AnsiString sheetAfter = "-";
  int logsAfter = -1;
  ui.Modal("TfrmEcMain", [&](TCustomForm& form) {
    TUser::Pick(static_cast<TComboBox*>(Control(form, "cbNaplo")), "B1401231000126");
    ui.OnRecord = nullptr;
    sheetAfter = static_cast<TComboBox*>(Control(form, "cbIgazololapSzam"))->Text();
    logsAfter = static_cast<TComboBox*>(Control(form, "cbNaplo"))->Items().Count();
    TUser::Click(Control(form, CancelButton(Window::Sheet)));
  });
  EXPECT_NE(Open(Window::Sheet), -1) << Module().ErrText();
  EXPECT_EQ(ui.Pending(), 0u);
  const std::vector<TDriverRecord> boxes = ui.Boxes();
  ASSERT_EQ(boxes.size(), 2u) << ::testing::PrintToString(BoxTexts());
  EXPECT_EQ(boxes[0].caption, "Foglalt igazolólap!");
  EXPECT_EQ(boxes[1].caption, "Elszámolt napló!");
  EXPECT_EQ(sheetAfter, "");
  EXPECT_EQ(logsAfter, 0);
  qordb::Disconnect(other);
}

// A replacement of a car of each fuel of the seed: what its window shows of the grid and
// what the authority receives of it. Each fuel on a station of its own (a log holds five
// sheets).
class ReplacementOfAFuel : public Replacement, public ::testing::WithParamInterface<int> {};

// The seeded fuels: whether the car is a diesel, and which measured columns its window shows
// (the gas column for the gas-driven fuels; the measured one takes only "---" for the
// gas-only fuels, gas mode 1).
struct FuelColumns {
  int fuel;
  bool diesel, measured, gas;
};
constexpr FuelColumns kFuelColumns[] = {{1, false, true, false}, {2, true, true, false},  {3, false, true, false},
                                        {4, false, false, true}, {5, false, false, true}, {6, true, true, true},
                                        {7, false, true, true},  {8, false, true, false}};

// What the clerk types for the car reaches the archived data map, the records the authority's
// server receives (one per measured column shown: the normal and the gas measurement) and the
// printed certificate, on both windows: each value from the column the window took it in.
TEST_P(ReplacementOfAFuel, TypedValuesReachTheArchiveTheAuthorityAndThePrint) {
  using Named = std::vector<std::pair<std::string, std::string>>;
  using Fields = std::vector<std::pair<int, std::string>>;
  const FuelColumns& f = kFuelColumns[GetParam() - 1];
  // A row of the grid: its factory limit, measured and gas value as typed, and the names and
  // texts they are archived as.
  struct Row {
    int row;
    const char *factory, *measured, *gas;
    const char* name;  // the value fields' name after "N_" and "G_"; null: not archived
    const char *measuredText, *gasText;
  };
  const std::vector<Row> petrol = {{1, "080", "085", "086", nullptr, nullptr, nullptr},
                                   {4, "07000900", "0850", "0860", "ALAPJARATI_FORDULATSZAM", "0850", "0860"},
                                   {5, "010030", "020", "025", "ALAPJARATI_CO", "0,20", "0,25"},
                                   {6, "0100", "0050", "0060", "ALAPJARATI_CH", "0050", "0060"},
                                   {7, "20003000", "2500", "2600", "EMELT_URESJARATI_FORDULATSZAM", "2500", "2600"},
                                   {8, "030", "020", "025", "EMELT_URESJARATI_CO", "0,20", "0,25"},
                                   {9, "09701030", "1000", "1010", "LAMBDA_LEGVISZONY", "1,000", "1,010"}};
  const Named petrolLimits = {{"GY_ALAPJARATI_FORDULATSZAM_MIN", "0700"}, {"GY_ALAPJARATI_FORDULATSZAM_MAX", "0900"},
                              {"GY_ALAPJARATI_CO_MAX", "0,30"},           {"GY_ALAPJARATI_CH_MAX", "0100"},
                              {"GY_EMELT_URESJARATI_FORDULATSZAM_MIN", "2000"},
                              {"GY_EMELT_URESJARATI_FORDULATSZAM_MAX", "3000"},
                              {"GY_EMELT_URESJARATI_CO_MAX", "0,30"},     {"GY_LAMBDA_LEGVISZONY_MIN", "0,970"},
                              {"GY_LAMBDA_LEGVISZONY_MAX", "1,030"}};
  // The record's catalytic-converter block: its limits, then the measured values of the
  // record's measurement (short fields carry a decimal point).
  const Fields petrolPostedLimits = {{112, "0700"}, {113, "0900"}, {115, "0.30"}, {118, "0100"},
                                     {120, "2000"}, {121, "3000"}, {123, "0.30"}, {125, "0.97"}};
  const Fields petrolMeasured = {{144, "0850"}, {145, "0.20"}, {146, "0050"}, {147, "2500"}, {148, "0.20"}, {152, "1.00"}};
  const Fields petrolGas = {{144, "0860"}, {145, "0.25"}, {146, "0060"}, {147, "2600"}, {148, "0.25"}, {152, "1.01"}};
  // Every diesel row the window checks; the governed speed in row 3, the smoke value in row 6.
  const std::vector<Row> diesel = {{1, "080", "085", "086", nullptr, nullptr, nullptr},
                                   {2, "08001000", "0900", "0910", nullptr, nullptr, nullptr},
                                   {3, "45005000", "4800", "4700", "LESZABALYOZAS", "4800", "4700"},
                                   {4, "100", "090", "095", nullptr, nullptr, nullptr},
                                   {5, "100", "090", "095", nullptr, nullptr, nullptr},
                                   {6, "250", "120", "110", "FENYELNYELES", "1,20", "1,10"},
                                   {7, "a", "a", "a", nullptr, nullptr, nullptr},
                                   {8, "1", "1", "1", nullptr, nullptr, nullptr},
                                   {9, "100", "090", "095", nullptr, nullptr, nullptr}};
  const Named dieselLimits = {{"GY_LESZABALYOZAS_MIN", "4500"}, {"GY_LESZABALYOZAS_MAX", "5000"},
                              {"GY_FENYELNYELES_MAX", "2,50"}};
  const Fields dieselPostedLimits = {{302, "4500"}, {303, "5000"}, {308, "2.50"}};
  const Fields dieselMeasured = {{348, "1.20"}}, dieselGas = {{348, "1.10"}};

  const std::vector<Row>& rows = f.diesel ? diesel : petrol;
  SetFuel(f.fuel);
  int certificatesPrinted = 0;
  for (Window w : {Window::Sheet, Window::Sticker}) {
    SCOPED_TRACE("window " + std::to_string(static_cast<int>(w)) + ", fuel " + std::to_string(f.fuel));
    const std::vector<Tanusitvany> before = Rows<Tanusitvany>(REC_Tanusitvany);
    const size_t posted = server.Received().size();
    int columns = 0;
    std::vector<bool> measuredTaken;
    ui.Modal("TfrmEcMain", [&](TCustomForm& form) {
      Fill(form, w, Day(Date() + 30), f.diesel ? "D1401231000126" : "B1401231000126", {});
      // The clerk types every value; the window takes each in the columns the fuel shows.
      auto* grid = static_cast<TStringGrid*>(Control(form, "sgTechnikaiAdatok"));
      columns = grid->ColCount();
      for (const Row& r : rows) {
        TUser::EditCell(grid, 1, r.row, r.factory);
        TUser::EditCell(grid, 2, r.row, r.measured);
        if (columns == 4) TUser::EditCell(grid, 3, r.row, r.gas);
        const AnsiString cell = Trim(grid->Cells(2, r.row));
        measuredTaken.push_back(!cell.empty() && cell != "---");
      }
      TUser::Click(Control(form, SaveButton(w)));
    });
    ExpectClerkPicker();
    ExpectPrints();
    ASSERT_EQ(Open(w), 0) << Module().ErrText() << ::testing::PrintToString(BoxTexts());
    EXPECT_EQ(ui.Pending(), 0u);
    EXPECT_TRUE(ui.Boxes().empty()) << ::testing::PrintToString(BoxTexts());
    ui.ClearRecords();
    EXPECT_EQ(columns, f.gas ? 4 : 3);
    for (bool taken : measuredTaken) EXPECT_EQ(taken, f.measured);

    // The certificate the save completed or created: the one whose issue day is new.
    std::string tanId;
    for (const Tanusitvany& t : Rows<Tanusitvany>(REC_Tanusitvany)) {
      bool same = false;
      for (const Tanusitvany& b : before) same |= std::string(b.TAN_ID) == t.TAN_ID && b.TAN_KIALLITAS == t.TAN_KIALLITAS;
      if (!same) tanId = t.TAN_ID;
    }
    ASSERT_FALSE(tanId.empty());
    const std::string archived = ArchivedMap(tanId);
    const std::string oldSheet = w == Window::Sheet ? "121234567" : (f.diesel ? "D121234567" : "B121234567");
    Named named = f.diesel ? dieselLimits : petrolLimits;
    named.emplace_back("DATUM", FormatDateTime("yyyy.mm.dd", Date()));
    named.emplace_back("LEJART_IGLAP_SORSZAM", oldSheet);
    for (const Row& r : rows) {
      if (!r.name) continue;
      if (f.measured) named.emplace_back(std::string("N_") + r.name, r.measuredText);
      if (f.gas) named.emplace_back(std::string("G_") + r.name, r.gasText);
    }
    if (f.diesel && f.measured) named.emplace_back("N_JELLEMZO_FUSTOLES", "1,20");
    if (f.diesel && f.gas) named.emplace_back("G_JELLEMZO_FUSTOLES", "1,10");
    for (const auto& [name, value] : named) EXPECT_TRUE(Archived(archived, name, value)) << name << " = " << value;

    // The records the server received once the save returned: one per measurement, each with
    // the header's issue day and expired sheet, the limits and its own measured values.
    std::vector<Fields> measurements;
    if (f.measured) measurements.push_back(f.diesel ? dieselMeasured : petrolMeasured);
    if (f.gas) measurements.push_back(f.diesel ? dieselGas : petrolGas);
    const auto received = server.Received();
    ASSERT_EQ(received.size(), posted + measurements.size());
    for (const Fields& measured : measurements) {
      Fields expected = f.diesel ? dieselPostedLimits : petrolPostedLimits;
      expected.insert(expected.end(), measured.begin(), measured.end());
      expected.emplace_back(1, "ABC-123");
      expected.emplace_back(42, FormatDateTime("yymmdd", Date()));
      expected.emplace_back(47, oldSheet);
      size_t matching = 0;
      for (size_t i = posted; i < received.size(); ++i) {
        const std::map<int, std::string> fields = PostedFields(received[i].body);
        bool all = true;
        for (const auto& [field, text] : expected) {
          const auto it = fields.find(field);
          all &= it != fields.end() && it->second == text;
        }
        matching += all;
      }
      EXPECT_EQ(matching, 1u) << "a record with " << ::testing::PrintToString(measured);
    }

    // The certificate prints the measured column's values.
    const std::string suffix = certificatesPrinted == 0 ? "" : " (" + std::to_string(certificatesPrinted + 1) + ")";
    ++certificatesPrinted;
    const std::string certificate = PrintedText(U8(u8"Tanúsítvány") + suffix + ".pdf");
    for (const Row& r : rows) {
      if (!f.measured || !r.measuredText) continue;
      EXPECT_NE(certificate.find(std::string("\n") + r.measuredText + "\n"), std::string::npos)
          << r.measuredText << " in\n" << certificate;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(EverySeededFuel, ReplacementOfAFuel, ::testing::Range(1, 9));

// The sheet replacement saved by a host process that ends at each write to a file in turn,
// then the host started again: afterwards either the station holds the whole certificate and
// the authority received each of its measurements exactly once (from the save or from the
// restart), or the station holds nothing of it and the authority received nothing. An entry for
// each range of the writes, which tells whether a crash of the range comes before the commit,
// and whether one comes between the commit and the post (the restart sends it).
struct SaveCrashes {
  ectest::SweepRange points;
  bool lost, sentByRestart;
};
void PrintTo(const SaveCrashes& c, std::ostream* os) { ectest::PrintTo(c.points, os); }
class ReplacementCrash : public Replacement, public ::testing::WithParamInterface<SaveCrashes> {};

TEST_P(ReplacementCrash, ACrashAtEachWriteOfTheSaveThenARestartSendsWhatTheStationHoldsOnce) {
  // The station as the save finds it, kept aside with the server closed.
  module_.reset();
  station_.reset();
  namespace fs = std::filesystem;
  const fs::path kept = dir_.Linux("kept"), live = dir_.Linux("station");
  const std::string moduleFile = hosttest::KeepStation(live, kept, dir_.Linux("fresh"), host::DefaultModuleFile());
  const std::string validity = Day(Date() + 30);
  const auto start = [&] {
    station_ = std::make_unique<host::Station>(live.string());
    module_ = std::make_unique<host::EcModule>(moduleFile);
    if (Init() != 0 || Module().SetSavePtr(this, &OnSave) != 0 || Module().SetData(0, &header, sizeof header) != 0)
      _exit(2);
  };
  const auto save = [&](int n) {
    start();
    ui.Modal("TfrmEcMain", [&](TCustomForm& form) {
      Fill(form, Window::Sheet, validity);
      hosttest::CrashBeforeWrite(n);
      TUser::Click(Control(form, SaveButton(Window::Sheet)));
    });
    ExpectClerkPicker();
    ExpectPrints();
    if (Open(Window::Sheet) != 0) _exit(3);
  };
  struct Round {
    Counts counts;
    size_t savePosts, restartPosts;
    bool markedBeforeRestart, markedAfterRestart;
    std::vector<int32_t> ids;  // of the header row, when there is one
  };
  // The header row of the station, when there is one: its ids and whether it is marked sent.
  const auto headerRow = [&](std::vector<int32_t>* ids) {
    bool marked = false;
    for (const auto& h : Rows<ECKMUSZER::XML_BLOB_HEADER>(ECKMUSZER::REC_XML_BLOB_HEADER, ECKMUSZER::kDbNumber)) {
      for (int32_t id : {h.XBH_MERES_AZONOSITO_S, h.XBH_MERES_AZONOSITO_N, h.XBH_MERES_AZONOSITO_G})
        if (id != 0 && ids) ids->push_back(id);
      marked = h.XBH_SENT_DTM != 0;
    }
    return marked;
  };
  // The save crashed before write n (0: run to its end) on the kept station, then the restart;
  // whether the save ran to its end.
  const auto play = [&](int n, Round& r) {
    fs::remove_all(live);
    fs::copy(kept, live, fs::copy_options::recursive);
    const size_t before = server.Received().size();
    const bool completed = !hosttest::CrashedAt(n, save);
    r.savePosts = server.Received().size() - before;
    station_ = std::make_unique<host::Station>(live.string());
    r.markedBeforeRestart = headerRow(nullptr);
    station_.reset();
    // The host starts again: the module's start sends what the station holds unsent.
    EXPECT_FALSE(hosttest::CrashedAt(0, [&](int) { start(); }));
    r.restartPosts = server.Received().size() - before - r.savePosts;
    if (HasFailure()) return completed;
    station_ = std::make_unique<host::Station>(live.string());
    r.counts = Snapshot();
    r.markedAfterRestart = headerRow(&r.ids);
    station_.reset();
    return completed;
  };
  station_ = std::make_unique<host::Station>(kept.string());
  const Counts base = Snapshot();
  station_.reset();
  // The save run to its end: every measurement sent by the save.
  Round whole{};
  ASSERT_TRUE(play(0, whole));
  ASSERT_NE(whole.counts, base);
  ASSERT_FALSE(whole.ids.empty());
  EXPECT_EQ(whole.savePosts, whole.ids.size());
  int committed = 0, lost = 0, sentByRestart = 0;
  const int end = ectest::SweepPoints(GetParam().points, [&](int n) {
    SCOPED_TRACE("crash before write " + std::to_string(n));
    Round r{};
    const bool completed = play(n, r);
    if (HasFailure()) return completed;
    if (r.counts == base) {
      ++lost;
      EXPECT_EQ(r.savePosts + r.restartPosts, 0u);  // never for a save that rolled back
      return completed;
    }
    ++committed;
    EXPECT_EQ(r.counts, whole.counts);  // whole, never in part
    EXPECT_EQ(r.savePosts + r.restartPosts, r.ids.size());  // exactly once
    EXPECT_EQ(r.markedBeforeRestart, r.savePosts > 0);
    EXPECT_TRUE(r.markedAfterRestart);
    sentByRestart += r.restartPosts > 0;
    return completed;
  });
  // The commit and the span between it and the post, crashed on where the range says.
  if (GetParam().lost) {
    EXPECT_GT(lost, 0);
  }
  if (GetParam().sentByRestart) {
    EXPECT_GT(sentByRestart, 0);
  }
  std::printf("replacement save: crash points %d to %d, %d before the commit, %d after (%d before its post)\n",
              GetParam().points.first, end ? end - 1 : GetParam().points.end - 1, lost, committed, sentByRestart);
}

// The commit comes after write 8.
std::vector<SaveCrashes> SaveCrashRanges() {
  const std::vector<ectest::SweepRange> ranges = ectest::SweepRanges({1, 9, 25});
  return {{ranges[0], true, false}, {ranges[1], false, true}};
}
INSTANTIATE_TEST_SUITE_P(Writes, ReplacementCrash, ::testing::ValuesIn(SaveCrashRanges()),
                         [](const ::testing::TestParamInfo<SaveCrashes>& info) {
                           return ectest::SweepRangeName(
                               ::testing::TestParamInfo<ectest::SweepRange>(info.param.points, info.index));
                         });

// A save inside a transaction the host holds is committed or rolled back by the host: nothing
// leaves with it. What the host commits goes with the next save's hand-over, after that save's
// own certificate; what it rolls back never does.
TEST_F(Replacement, ASaveInsideTheHostsTransactionIsSentWithTheNextHandOver) {
  const auto saveWithPrints = [&](Window w) {
    ASSERT_EQ(FillAndSave(w), 0) << Module().ErrText();
    EXPECT_EQ(ui.Pending(), 0u);
    EXPECT_TRUE(ui.Boxes().empty()) << ::testing::PrintToString(BoxTexts());
    ui.ClearRecords();
  };
  using Header = ECKMUSZER::XML_BLOB_HEADER;
  const auto headers = [&] { return Rows<Header>(ECKMUSZER::REC_XML_BLOB_HEADER, ECKMUSZER::kDbNumber); };
  for (int commit : {0, 1}) {
    SCOPED_TRACE(commit ? "the host commits" : "the host rolls back");
    ASSERT_EQ(QdbBeginTransaction(Db(), "host", 0, nullptr), 0);
    noWaitInTransaction_.hostTransaction = true;
    saveWithPrints(Window::Sheet);
    noWaitInTransaction_.hostTransaction = false;
    EXPECT_TRUE(server.Received().empty());
    ASSERT_EQ(QdbEndTransaction(Db(), commit), 0);
    EXPECT_TRUE(server.Received().empty());
  }
  const std::vector<Header> joined = headers();
  ASSERT_EQ(joined.size(), 1u);
  EXPECT_EQ(joined[0].XBH_SENT_DTM, 0.0);

  saveWithPrints(Window::Sticker);
  const std::vector<Header> after = headers();
  ASSERT_EQ(after.size(), 2u);
  for (const Header& h : after) EXPECT_NE(h.XBH_SENT_DTM, 0.0) << h.TAN_ID;
  // The sticker's own certificate first, then the sheet's of the host's transaction (the
  // record names the replaced sheet or sticker in field 47).
  std::vector<std::string> expected;
  for (const auto& [h, replaced] : {std::pair{after[1], "B121234567"}, std::pair{after[0], "121234567"}})
    for (int32_t id : {h.XBH_MERES_AZONOSITO_S, h.XBH_MERES_AZONOSITO_N, h.XBH_MERES_AZONOSITO_G})
      if (id != 0) expected.push_back(replaced);
  std::vector<std::string> posted;
  for (const auto& request : server.Received()) posted.push_back(PostedFields(request.body)[47]);
  EXPECT_EQ(posted, expected);
}

// What the server did not take stays in the archive, and the next start sends it. A server
// that does not take it then either costs the start one attempt and one box.
TEST_F(Replacement, TheStartSendsWhatEarlierSavesLeftUnsentAndAFailureIsToldOnce) {
  server.SetDefault({503, "", 0});
  const std::string notSent = "Az adatok átadása nem sikerült!\n AdatKüldés hiba";
  for (Window w : {Window::Sheet, Window::Sticker}) {
    SCOPED_TRACE(static_cast<int>(w));
    ASSERT_EQ(FillAndSave(w), 0) << Module().ErrText();
    // Its own certificate was tried first and is what is told; the second save's round also
    // tried the first save's, and two failed posts ended it.
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{"Figyelem!: A tanúsítvány mentése megtörtént, de a hatósághoz nem "
                                                   "került elküldésre:\r\n" + notSent});
    ui.ClearRecords();
  }
  EXPECT_EQ(server.Received().size(), 3u);
  // The rows not sent, and the measurements they hold.
  size_t measurements = 0;
  const auto unsent = [&] {
    size_t n = 0;
    measurements = 0;
    for (const auto& h : Rows<ECKMUSZER::XML_BLOB_HEADER>(ECKMUSZER::REC_XML_BLOB_HEADER, ECKMUSZER::kDbNumber)) {
      n += h.XBH_SENT_DTM == 0;
      for (int32_t id : {h.XBH_MERES_AZONOSITO_S, h.XBH_MERES_AZONOSITO_N, h.XBH_MERES_AZONOSITO_G})
        measurements += id != 0;
    }
    return n;
  };
  ASSERT_EQ(unsent(), 2u);

  // The host starts again: its round tries both, in spite of the saves' rest.
  Restart();
  EXPECT_EQ(server.Received().size(), 5u);
  EXPECT_EQ(BoxTexts(), std::vector<std::string>{"Figyelem!: Korábban mentett tanúsítvány nem került elküldésre a "
                                                 "hatósághoz:\r\n" + notSent});
  EXPECT_EQ(unsent(), 2u);
  ui.ClearRecords();

  server.SetDefault({200, "OK", 0});
  Restart();
  EXPECT_TRUE(ui.Boxes().empty()) << ::testing::PrintToString(BoxTexts());
  EXPECT_EQ(unsent(), 0u);
  EXPECT_EQ(server.Received().size(), 5u + measurements);  // each measurement once
}

// A station whose exchange has no server address: what it archives counts as handed over, so
// the address set up later sends none of that history, only what is saved from then on.
TEST_F(Replacement, WhatWasSavedWithoutAnAddressIsNeverSentTheNextSaveIs) {
  using Header = ECKMUSZER::XML_BLOB_HEADER;
  const auto headers = [&] { return Rows<Header>(ECKMUSZER::REC_XML_BLOB_HEADER, ECKMUSZER::kDbNumber); };
  Setting("URL", "");
  Restart(true);
  ASSERT_EQ(FillAndSave(Window::Sheet), 0) << Module().ErrText();
  EXPECT_TRUE(ui.Boxes().empty()) << ::testing::PrintToString(BoxTexts());
  ASSERT_EQ(headers().size(), 1u);
  EXPECT_NE(headers()[0].XBH_SENT_DTM, 0.0);
  EXPECT_EQ(headers()[0].XBH_SEND_STATE, QorTanusBase::kWithoutExchange);

  Setting("URL", server.Url().c_str());
  Restart(true);
  EXPECT_TRUE(server.Received().empty());
  ASSERT_EQ(FillAndSave(Window::Sticker), 0) << Module().ErrText();
  EXPECT_TRUE(ui.Boxes().empty()) << ::testing::PrintToString(BoxTexts());
  const std::vector<Header> after = headers();
  ASSERT_EQ(after.size(), 2u);
  size_t own = 0;
  for (int32_t id : {after[1].XBH_MERES_AZONOSITO_S, after[1].XBH_MERES_AZONOSITO_N, after[1].XBH_MERES_AZONOSITO_G})
    own += id != 0;
  EXPECT_GT(own, 0u);
  EXPECT_EQ(server.Received().size(), own);
  for (const auto& request : server.Received()) EXPECT_EQ(PostedFields(request.body)[47], "B121234567");
  EXPECT_NE(after[1].XBH_SENT_DTM, 0.0);
  EXPECT_EQ(after[1].XBH_SEND_STATE, QorTanusBase::kDelivered);
}

}  // namespace
