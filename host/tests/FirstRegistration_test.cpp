// First registration end to end: the host opens window code 13 with its job record and a
// person picks the log and sheet, the staff, types the factory data, saves and prints the
// certificate and its receipt; the archived certificate goes to the authority's server.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/DataText.h"
#include "dbclient/dbHandler.h"
#include "foundation/IniHandler.h"
#include "host/tests/JobFixture.h"
#include "platform/qordb/QorDbHost.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Grids.h"
#include "platform/vcl/User.h"
#include "schema/ECKMUSZER.h"
#include "schema/ECKRAKT.h"
#include "schema/ECK_Qo6.h"
#include "testsupport/ClockChanges.h"
#include "testsupport/LoopbackServer.h"

namespace {

using namespace ecknaplo;
using hosttest::Key;

std::string Utf8(const char8_t* text) { return reinterpret_cast<const char*>(text); }

class FirstRegistration : public hosttest::JobTest {
 protected:
  // The authority's server is the loopback one.
  void Configure() override {
    std::unique_ptr<IniHandlerEx> ini(IniHandlerEx::Create(station_->Folder() + "/EcKulso.ini",
                                                           IniOptions{ihAllowMissing, ihIgnoreCase}, nullptr));
    ini->Write("XML", "URL", server_.Url().c_str());
    ini->Save();
  }
  struct Counts {
    size_t results, descriptors, stockLinks, invoices, blobs;
    bool operator==(const Counts&) const = default;
  };
  Counts Snapshot() {
    const int stock = ECKRAKT::kDbNumber;
    return {Rows<Meresi_eredmeny>(REC_Meresi_eredmeny).size(),
            Rows<ECKRAKT::KESZLET_LEIRO>(ECKRAKT::REC_KESZLET_LEIRO, stock).size(),
            Rows<ECKRAKT::TANUS_KESZLEI>(ECKRAKT::REC_TANUS_KESZLEI, stock).size(),
            Rows<SZAMLA_FEJ>(REC_SZAMLA_FEJ).size(),
            Rows<ECKMUSZER::XML_BLOB_HEADER>(ECKMUSZER::REC_XML_BLOB_HEADER, ECKMUSZER::kDbNumber).size()};
  }
  // The car's classification is not one of the new-vehicle codes: its certificate is of the
  // petrol first-registration kind, which goes to the authority. The lambda row carries the
  // printed name whose first character the report covers with the lambda sign.
  void PrepareCar() {
    Gepjarmu v{};
    std::snprintf(v.GJ_RENDSZAM, sizeof v.GJ_RENDSZAM, "%s", "ABC-123");
    void* car = &v;
    ASSERT_EQ(QdbDefineKey(Db(), kDbNumber, REC_Gepjarmu, KEY_Gepjarmu_GJ_RENDSZAM), 0);
    ASSERT_EQ(QdbFindRec(Db(), kDbNumber, REC_Gepjarmu, sizeof v, &car), 0);
    std::snprintf(v.BES_ID, sizeof v.BES_ID, "%s", Key(1).c_str());
    ASSERT_EQ(QdbDefineKey(Db(), kDbNumber, REC_Gepjarmu, KEY_Gepjarmu_GJ_ID), 0);
    ASSERT_EQ(QdbModRec(Db(), kDbNumber, REC_Gepjarmu, sizeof v, &car), 0);
    Meres_tipus lambda{};
    std::snprintf(lambda.MTIP_ID, sizeof lambda.MTIP_ID, "%s", Key(9).c_str());
    std::snprintf(lambda.IGT_ID, sizeof lambda.IGT_ID, "%s", Key(1).c_str());
    std::snprintf(lambda.MTIP_NEV, sizeof lambda.MTIP_NEV, "%s", "ł (lambda-légviszony)");
    void* p = &lambda;
    ASSERT_EQ(QdbDefineKey(Db(), kDbNumber, REC_Meres_tipus, KEY_Meres_tipus_MTIP_ID), 0);
    ASSERT_EQ(QdbModRec(Db(), kDbNumber, REC_Meres_tipus, sizeof lambda, &p), 0);
  }
  // The person's part; the two previews (certificate, receipt) are printed when the host
  // accepts.
  struct Typed {
    int row;
    const char* keys;
  };
  // Factory data of a petrol car: idle speed, idle CO, HC, raised idle speed and CO, lambda.
  const std::vector<Typed> petrolCells = {{1, "08001000"}, {2, "010"}, {3, "0100"},
                                          {4, "20003000"}, {5, "030"}, {6, "09701030"}};
  void PlayTheJob(bool accepted) { PlayTheJob(accepted, "B1401231000126", petrolCells); }
  void PlayTheJob(bool accepted, const char* log, const std::vector<Typed>& cells) {
    driver.Modal("TfrmEcMain", [this, log, &cells](TCustomForm& form) {
      TComponent* frame = form.FindComponent("fraElsoForg");
      ASSERT_NE(frame, nullptr);
      const auto control = [frame](const char* name) { return static_cast<TControl*>(frame->FindComponent(name)); };
      TUser::Pick(static_cast<TComboBox*>(control("cbNaplo")), log);
      sheet = static_cast<TComboBox*>(control("cbIgazololapSzam"))->Text();
      TUser::Click(control("BitBtn1"));
      TUser::Click(control("BitBtn2"));
      auto* grid = static_cast<TStringGrid*>(control("sgTechnikaiAdatok"));
      columns = grid->ColCount();
      for (const Typed& c : cells) TUser::EditCell(grid, 1, c.row, c.keys);

      shown = form.Caption();
      enabled = static_cast<TControl*>(control("bibMent"))->Enabled();
      if (beforeSave) beforeSave();
      for (int click = 0; click < saveClicks; ++click) {
        if (beforeClick) beforeClick(click);
        TUser::Click(control("bibMent"));
        afterClicks.push_back(static_cast<TComboBox*>(control("cbIgazololapSzam"))->Text());
        logAfterClicks.push_back(static_cast<TComboBox*>(control("cbNaplo"))->Text());
      }
    });
    TakeFirstStaff();
    if (accepted) PrintPreviews(2);
  }

  // The certificate row of a demo sheet's certificate (1001 for B2600001, 1002 for B2600002).
  Tanusitvany CertificateRow(int n) {
    for (const Tanusitvany& t : Rows<Tanusitvany>(REC_Tanusitvany))
      if (std::string(t.TAN_ID) == Key(n)) return t;
    ADD_FAILURE() << n;
    return {};
  }

  testsupport::LoopbackServer server_;
  std::function<void()> beforeSave;  // after the typing, before the save is clicked
  std::function<void(int click)> beforeClick;  // before each click on the save
  int saveClicks = 1;
  std::vector<AnsiString> afterClicks;     // the sheet shown after each click on the save
  std::vector<AnsiString> logAfterClicks;  // the log chosen after each click
  AnsiString sheet;
  int columns = 0;
  bool enabled = false;
};

TEST_F(FirstRegistration, TheCertificateIsSavedArchivedSentAndPrintedWithItsReceipt) {
  PrepareCar();
  const Counts before = Snapshot();
  PlayTheJob(true);
  ASSERT_EQ(Module().CallWin(13, &job, sizeof job), 0) << Module().ErrText();
  EXPECT_EQ(driver.Pending(), 0u);
  EXPECT_EQ(shown, "Első forgalomba helyezés");
  EXPECT_EQ(sheet, "B2600001");
  EXPECT_EQ(columns, 2);  // a petrol car: no gas column
  EXPECT_TRUE(enabled);
  for (const auto& box : driver.Boxes()) ADD_FAILURE() << box.caption << ": " << box.text;

  // The sheet's certificate row, a factory and a gas row per grid row, sheet and sticker
  // moved to store 5, invoiced, the data map archived.
  const Counts after = Snapshot();
  EXPECT_EQ(after.results - before.results, 12u);
  EXPECT_EQ(after.descriptors - before.descriptors, 2u);
  EXPECT_EQ(after.stockLinks - before.stockLinks, 2u);
  EXPECT_EQ(after.invoices - before.invoices, 1u);
  EXPECT_EQ(after.blobs - before.blobs, 1u);
  Tanusitvany issued{};
  for (const Tanusitvany& t : Rows<Tanusitvany>(REC_Tanusitvany))
    if (std::string(t.TAN_ID) == Key(1001)) issued = t;
  EXPECT_STREQ(issued.TAN_RENDSZAM, "ABC-123");
  EXPECT_EQ(issued.TAN_ELSOFORG, 1);
  EXPECT_EQ(issued.TAN_MUNKALAPSZAM, 4711);
  for (const ECKRAKT::TANUS_KESZLEI& link : Rows<ECKRAKT::TANUS_KESZLEI>(ECKRAKT::REC_TANUS_KESZLEI, ECKRAKT::kDbNumber))
    if (std::string(link.TAN_ID) == Key(1001) && std::string(link.KEL_ID) != Key(101))
      for (const ECKRAKT::KESZLET_LEIRO& d :
           Rows<ECKRAKT::KESZLET_LEIRO>(ECKRAKT::REC_KESZLET_LEIRO, ECKRAKT::kDbNumber))
        if (std::string(d.KEL_ID) == link.KEL_ID) {
          EXPECT_STREQ(d.RAK_ID, Key(5).c_str()) << d.KEL_EGYAZON;
        }

  // The host's worksheet link and its job record; the factory data in its measured values.
  const std::vector<ECK_Qo6::MunkalapLink> links = Rows<ECK_Qo6::MunkalapLink>(ECK_Qo6::REC_MunkalapLink, ECK_Qo6::kDbNumber);
  ASSERT_EQ(links.size(), 1u);
  EXPECT_EQ(links[0].S_MLAP_ID, 12);
  EXPECT_STREQ(links[0].K_TAN_ID, Key(1001).c_str());
  EXPECT_EQ(saves, std::vector<int>{0});
  EXPECT_EQ(saved.operation, 13);
  EXPECT_EQ(values.low4, 800);
  EXPECT_EQ(values.high8, 1000);
  EXPECT_DOUBLE_EQ(values.aLow74, 0);  // a single value: the upper end
  EXPECT_DOUBLE_EQ(values.aHigh82, 0.1);
  EXPECT_DOUBLE_EQ(values.aLow184, 0.97);
  EXPECT_DOUBLE_EQ(values.aHigh192, 1.03);

  // The archived certificate went to the authority's server.
  const std::vector<testsupport::LoopbackServer::Request> posted = server_.Received();
  ASSERT_EQ(posted.size(), 1u);
  EXPECT_EQ(posted[0].path, "/uzenet");
  EXPECT_NE(posted[0].body.find("<m n=\"1\">ABC-123</m>"), std::string::npos) << posted[0].body;
  const std::vector<ECKMUSZER::XML_BLOB_HEADER> headers =
      Rows<ECKMUSZER::XML_BLOB_HEADER>(ECKMUSZER::REC_XML_BLOB_HEADER, ECKMUSZER::kDbNumber);
  ASSERT_FALSE(headers.empty());
  EXPECT_STREQ(headers.back().TAN_ID, Key(1001).c_str());
  EXPECT_NE(headers.back().XBH_SENT_DTM, 0.0);  // marked sent

  // The certificate and the receipt in the station's print folder.
  EXPECT_EQ(station_->PrintedFiles().size(), 2u);
  const std::string text = PrintedText(Utf8(u8"Első forgalomba helyezés.pdf"));
  const auto has = [&](const char8_t* part) { return text.find(Utf8(part)) != std::string::npos; };
  // The title and the preamble with the vehicle.
  EXPECT_TRUE(has(u8"BENZINES TANÚSÍTVÁNY ELSŐ FORGALOMBA HELYEZÉSHEZ")) << text;
  EXPECT_TRUE(has(u8"rendelkező Skoda gyártmányú")) << text;
  EXPECT_TRUE(has(u8"- alvázszám: TMBAA41Z0820001")) << text;
  // Each factory row merged with its gas row.
  for (const char8_t* row : {u8"\n0800-1000\n\n---\n", u8"\nAlapjárati CO\n\n0,10\n\n---\n",
                             u8"\n0,970-1,030\n\n---\n"})
    EXPECT_TRUE(has(row)) << Utf8(row) << " in\n" << text;
  // The lambda sign only on the lambda row.
  const std::string lambda = Utf8(u8"\u03bb"), lambdaRow = lambda + Utf8(u8"ł (lambda-légviszony)");
  const size_t at = text.find(lambda);
  ASSERT_NE(at, std::string::npos) << text;
  EXPECT_EQ(text.substr(at, lambdaRow.size()), lambdaRow);
  EXPECT_EQ(text.find(lambda, at + 1), std::string::npos) << text;
}

// The host's texts holding control bytes, bytes the code page leaves undefined and a line break
// break no document: the certificate is saved, sent once and printed, each such byte a blank.
TEST_F(FirstRegistration, AHostsTextWithControlBytesAndALineBreakBreaksNoDocument) {
  PrepareCar();
  ec::SetHostText(vehicle.make, "Sko\x1B" "da\x81");
  ec::SetHostText(vehicle.type, "Octavia\x01\x1E");
  ec::SetHostText(vehicle.model, "Golf\r\nVariant");
  ec::SetHostText(vehicle.engineCode, "BS\x98" "E\x7F");
  ASSERT_EQ(Module().SetData(0, &header, sizeof header), 0) << Module().ErrText();
  PlayTheJob(true);
  ASSERT_EQ(Module().CallWin(13, &job, sizeof job), 0) << Module().ErrText();
  EXPECT_EQ(driver.Pending(), 0u);
  for (const auto& box : driver.Boxes()) ADD_FAILURE() << box.caption << ": " << box.text;

  const auto foreign = [](const std::string& text, bool lines) {
    for (const char c : text)
      if (datatext::IsForeign(c) && !(lines && (c == '\r' || c == '\n'))) return true;
    return false;
  };
  // Posted once and accepted: a document whose texts hold no such byte.
  const std::vector<testsupport::LoopbackServer::Request> posted = server_.Received();
  ASSERT_EQ(posted.size(), 1u);
  EXPECT_FALSE(foreign(posted[0].body, true)) << posted[0].body;
  EXPECT_NE(posted[0].body.find(">Sko da</m>"), std::string::npos) << posted[0].body;
  const std::vector<ECKMUSZER::XML_BLOB_HEADER> headers =
      Rows<ECKMUSZER::XML_BLOB_HEADER>(ECKMUSZER::REC_XML_BLOB_HEADER, ECKMUSZER::kDbNumber);
  ASSERT_FALSE(headers.empty());
  EXPECT_NE(headers.back().XBH_SENT_DTM, 0.0);
  // The archived data map keeps every value on its line.
  const std::string map = ArchivedMap(Key(1001));
  EXPECT_NE(map.find(" = Sko da \r\n"), std::string::npos) << map;
  for (const std::string& line : {std::string("Golf"), std::string("Variant")})
    EXPECT_EQ(map.find("\r\n" + line), std::string::npos) << map;
  // The print shows the texts with blanks.
  const std::string text = PrintedText(Utf8(u8"Első forgalomba helyezés.pdf"));
  EXPECT_NE(text.find("Sko da"), std::string::npos) << text;
  // (The text is UTF-8: only its control bytes are looked for.)
  for (const char c : text) EXPECT_FALSE((c >= 0 && c < 0x20 && c != '\n' && c != '\f') || c == 0x7F) << static_cast<int>(c);
}

// While a clerk's save waits for the host (window 13's save transaction open in the host's save
// callback), another workstation starts and reads the worksheet's link (EcGetData 15) and a
// certifier's worksheets (14): each answers 0 without waiting for the save's transaction (it
// stands until they are told), with the link that stands; the save then commits its own.
TEST_F(FirstRegistration, WhileASaveWaitsForItsHostAnotherWorkstationStartsAndReadsAtOnce) {
  PrepareCar();
  ECK_Qo6::MunkalapLink earlier{};
  earlier.S_MLAP_ID = job.worksheetId;
  std::snprintf(earlier.K_TAN_ID, sizeof earlier.K_TAN_ID, "%s", Key(1006).c_str());
  void* p = &earlier;
  ASSERT_EQ(QdbNewRec(Db(), ECK_Qo6::kDbNumber, ECK_Qo6::REC_MunkalapLink, sizeof earlier, &p), 0);
  Elsewhere other(*this, station_->Folder(), dir_.Linux("module") + "/libEcDll.so");
  ReadElsewhere seen;
  int holder = 0;
  answering = [&] {
    holder = qordb::TransactionHolder();
    other.Tell();
    seen = other.Told();
  };
  PlayTheJob(true);
  ASSERT_EQ(Module().CallWin(13, &job, sizeof job), 0) << Module().ErrText();
  EXPECT_EQ(driver.Pending(), 0u);
  EXPECT_EQ(holder, static_cast<int>(Db())) << "the save's transaction was open in the callback";
  seen.ExpectToldAtOnce(1);
  const std::vector<ECK_Qo6::MunkalapLink> links = Rows<ECK_Qo6::MunkalapLink>(ECK_Qo6::REC_MunkalapLink, ECK_Qo6::kDbNumber);
  ASSERT_EQ(links.size(), 1u);
  EXPECT_STREQ(links[0].K_TAN_ID, Key(1001).c_str());
}

TEST_F(FirstRegistration, AHostThatAnswersSevenLeavesNothingBehind) {
  PrepareCar();
  answer = 7;
  const Counts before = Snapshot();
  PlayTheJob(false);
  driver.Modal("TfrmInfoWin", [](TCustomForm& form) {
    EXPECT_EQ(Trim(static_cast<TControl*>(form.FindComponent("Text"))->Text()), "Sikertelen mentés (7)");
    TUser::Click(static_cast<TControl*>(form.FindComponent("bbOk")));
  });
  EXPECT_EQ(Module().CallWin(13, &job, sizeof job), 0);  // the window stays open, then is closed
  EXPECT_EQ(driver.Pending(), 0u);
  EXPECT_EQ(saves, std::vector<int>{0});
  EXPECT_EQ(Snapshot(), before);
  EXPECT_TRUE(Rows<ECK_Qo6::MunkalapLink>(ECK_Qo6::REC_MunkalapLink, ECK_Qo6::kDbNumber).empty());
  EXPECT_TRUE(server_.Received().empty());
  EXPECT_TRUE(station_->PrintedFiles().empty());
  EXPECT_EQ(values.low4, 700);  // the host's record as it was, not the typed 800
  EXPECT_EQ(values.high8, 900);
}

// The fixture's driver, but an information window nobody scripted is read (its text kept, in
// order) and closed with OK.
class InfoReading : public TUserDriver {
 public:
  explicit InfoReading(TScriptedDriver& inner) : inner_(inner) {}
  bool RunModal(TCustomForm& form) override {
    if (inner_.PendingModals() > 0 || form.ClassName() != "TfrmInfoWin") return inner_.RunModal(form);
    told.push_back(Trim(static_cast<TControl*>(form.FindComponent("Text"))->Text()));
    TUser::Click(static_cast<TControl*>(form.FindComponent("bbOk")));
    return true;
  }
  int MessageBox(const AnsiString& caption, const AnsiString& text, unsigned flags) override {
    return inner_.MessageBox(caption, text, flags);
  }
  bool ExecuteDialog(TCommonDialog& dialog) override { return inner_.ExecuteDialog(dialog); }
  bool SelectDirectory(const AnsiString& caption, const AnsiString& root, AnsiString& directory) override {
    return inner_.SelectDirectory(caption, root, directory);
  }
  std::vector<std::string> told;

 private:
  TScriptedDriver& inner_;
};

// A write failing at each point after the host accepted the save (the archive, the commit), the
// clerk closing the window: nothing of the save stays, the host's record is as the save found
// it, and the clerk is told last that the certificate was not saved and may be saved again.
// Past every point the certificate is held and the host's record names it.
TEST_F(FirstRegistration, AWriteFailingAfterTheHostAcceptedLeavesTheHostsRecordAsBefore) {
  PrepareCar();
  InfoReading reading(driver);
  TUserDriverScope readingScope(reading);
  const HostJobResults given{20010101, 9, 9, 5, 99};
  int failures = 0;
  for (const char* point : {"WriteData", "GetNextId", "EndTransaction"}) {
    for (int after = 0; after < 100; ++after) {
      SCOPED_TRACE(std::string(point) + " after " + std::to_string(after));
      given.PutInto(job);
      const HostMeasurementValues valuesBefore = values;
      const Counts before = Snapshot();
      answering = [&] { qordb::SetFault(point, 10006, 1, after); };
      saveClicks = 1;
      afterClicks.clear();
      reading.told.clear();
      PlayTheJob(false);
      ASSERT_EQ(Module().CallWin(13, &job, sizeof job), 0) << Module().ErrText();
      qordb::ClearFaults();
      answering = nullptr;
      EXPECT_EQ(driver.Pending(), 0u);
      if (Snapshot().results != before.results) {
        // Past the last point: saved, and the host's record is what the host accepted.
        EXPECT_TRUE(std::find(reading.told.begin(), reading.told.end(),
                              "A tanúsítvány nem lett mentve, a mentés megismételhető!") == reading.told.end());
        EXPECT_EQ(job.operation, 13);
        EXPECT_EQ(HostJobResults::Of(job), HostJobResults::Of(saved));
        break;
      }
      ++failures;
      EXPECT_EQ(Snapshot(), before);
      EXPECT_EQ(HostJobResults::Of(job), given);
      EXPECT_EQ(std::memcmp(&values, &valuesBefore, sizeof values), 0);
      EXPECT_EQ(reading.told.back(), "A tanúsítvány nem lett mentve, a mentés megismételhető!");
      if (HasFailure()) return;
    }
  }
  EXPECT_GE(failures, 3);
}

// Steps after the commit fail: the locks of the authority's round and of the sheet cannot be
// let go. The certificate is stored
// and printed, the host's record and measured values keep what the host accepted, and the clerk
// is told that failure, never that the certificate was not saved.
TEST_F(FirstRegistration, AFailureAfterTheCommitIsToldAsItIsAndTheHostsRecordKeepsTheSave) {
  PrepareCar();
  const HostJobResults given{20010101, 9, 9, 5, 99};
  given.PutInto(job);
  const Counts before = Snapshot();
  answering = [] { qordb::SetFault("UnlockRecord", 10006, 2); };
  PlayTheJob(false);
  std::vector<std::string> told;
  CloseInfoWindows(1, told);
  PrintPreviews(2);
  ASSERT_EQ(Module().CallWin(13, &job, sizeof job), 0) << Module().ErrText();
  qordb::ClearFaults();
  EXPECT_EQ(driver.Pending(), 0u);
  EXPECT_EQ(Snapshot().results - before.results, 12u);
  EXPECT_EQ(job.operation, 13);
  EXPECT_EQ(HostJobResults::Of(job), HostJobResults::Of(saved));
  EXPECT_NE(HostJobResults::Of(job), given);
  EXPECT_EQ(values.low4, 800);
  EXPECT_EQ(station_->PrintedFiles().size(), 2u);
  EXPECT_EQ(told, std::vector<std::string>{DbHandler::ErrorText(10006)});
  EXPECT_TRUE(driver.Boxes().empty());
}

// The host's save callback answers each click otherwise, the last time 0: every answer but 0
// is told as the save's failure by its number, never as news of another workstation; the
// sheet and the log stay chosen (the save lets the sheet's lock go at its end, as every save
// past its checks does), nothing is saved until the host answers 0, and then on that sheet.
TEST_F(FirstRegistration, EveryHostAnswerButZeroIsToldAsAFailedSaveAndKeepsTheSheet) {
  PrepareCar();
  const std::vector<int> answers = {1, 3, 4, 5, 255, 0};
  const Counts before = Snapshot();
  std::vector<Counts> counts;
  saveClicks = static_cast<int>(answers.size());
  beforeClick = [&](int click) {
    answer = answers[static_cast<size_t>(click)];
    counts.push_back(Snapshot());
  };
  PlayTheJob(false);
  std::vector<std::string> told, expected;
  for (size_t i = 0; i + 1 < answers.size(); ++i)
    expected.push_back("Sikertelen mentés (" + std::to_string(answers[i]) + ")");
  CloseInfoWindows(expected.size(), told);
  PrintPreviews(2);
  ASSERT_EQ(Module().CallWin(13, &job, sizeof job), 0) << Module().ErrText();
  EXPECT_EQ(driver.Pending(), 0u);
  EXPECT_TRUE(driver.Boxes().empty()) << "no box of another workstation's news";
  EXPECT_EQ(told, expected);
  for (size_t click = 0; click + 1 < answers.size(); ++click) {
    SCOPED_TRACE(answers[click]);
    EXPECT_EQ(afterClicks[click], "B2600001");
    EXPECT_EQ(logAfterClicks[click], "B1401231000126");
    EXPECT_EQ(counts[click + 1], before) << "nothing saved";
  }
  EXPECT_EQ(saves, std::vector<int>(answers.size(), 0));
  EXPECT_STREQ(CertificateRow(1001).TAN_RENDSZAM, "ABC-123");
  EXPECT_EQ(Snapshot().invoices - before.invoices, 1u);
}

// The night of the autumn change: a certificate was saved at 02:30 summer time, and at 02:10
// winter time, 40 minutes later, the next one is saved. The clock check lets it through, and
// the certificate and its invoice carry the moment of the save.
TEST_F(FirstRegistration, TheRepeatedAutumnHourSavesAndStampsTheCertificateAsItsInvoice) {
  PrepareCar();
  // The station's certificate issued before is the one of 02:30.
  ASSERT_EQ(QdbDefineKey(Db(), kDbNumber, REC_Tanusitvany, KEY_Tanusitvany_TAN_ID), 0);
  int earlier = 0;
  for (Tanusitvany t : Rows<Tanusitvany>(REC_Tanusitvany)) {
    if (t.TAN_LETREHOZAS == 0) continue;
    t.TAN_LETREHOZAS = ectest::kAutumn0230Summer;
    void* p = &t;
    ASSERT_EQ(QdbModRec(Db(), kDbNumber, REC_Tanusitvany, sizeof t, &p), 0);
    ++earlier;
  }
  ASSERT_EQ(earlier, 1);
  qordb::SetClock(ectest::kAutumn0210Winter);
  const size_t invoices = Rows<SZAMLA_FEJ>(REC_SZAMLA_FEJ).size();
  PlayTheJob(true);
  const int status = Module().CallWin(13, &job, sizeof job);
  qordb::UseSystemClock();
  ASSERT_EQ(status, 0) << Module().ErrText();
  EXPECT_EQ(driver.Pending(), 0u);
  for (const auto& box : driver.Boxes()) ADD_FAILURE() << box.caption << ": " << box.text;

  Tanusitvany issued{};
  for (const Tanusitvany& t : Rows<Tanusitvany>(REC_Tanusitvany))
    if (std::string(t.TAN_ID) == Key(1001)) issued = t;
  EXPECT_EQ(issued.TAN_LETREHOZAS, ectest::kAutumn0210Winter);
  const std::vector<SZAMLA_FEJ> headers = Rows<SZAMLA_FEJ>(REC_SZAMLA_FEJ);
  ASSERT_EQ(headers.size(), invoices + 1);
  EXPECT_EQ(ectest::MomentOf(headers.back().SZF_KELT), ectest::kAutumn0210Winter);
}

// What the person types as factory data reaches the archived data map, the record the
// authority's server receives and the printed certificate: a petrol car whose codes do not
// match (the petrol F kind), a diesel car (the diesel F kind), and a new petrol car (the
// new-vehicle kind, which archiving gives no measurement id, so nothing is sent for it). The
// measured values are the middles of the typed limits.
TEST_F(FirstRegistration, TypedFactoryDataReachTheArchiveTheAuthorityAndThePrint) {
  using Named = std::vector<std::pair<std::string, std::string>>;
  using Fields = std::vector<std::pair<int, std::string>>;
  const Named petrolArchived = {{"GY_ALAPJARATI_FORDULATSZAM_MIN", "0800"}, {"GY_ALAPJARATI_FORDULATSZAM_MAX", "1000"},
                                {"N_ALAPJARATI_FORDULATSZAM", "900"},      {"GY_ALAPJARATI_CO_MAX", "0,10"},
                                {"N_ALAPJARATI_CO", "0,05"},               {"GY_ALAPJARATI_CH_MAX", "0100"},
                                {"N_ALAPJARATI_CH", "100"},                {"GY_EMELT_URESJARATI_FORDULATSZAM_MIN", "2000"},
                                {"GY_EMELT_URESJARATI_FORDULATSZAM_MAX", "3000"}, {"N_EMELT_URESJARATI_FORDULATSZAM", "2500"},
                                {"GY_EMELT_URESJARATI_CO_MAX", "0,30"},    {"N_EMELT_URESJARATI_CO", "0,15"},
                                {"GY_LAMBDA_LEGVISZONY_MIN", "0,970"},     {"GY_LAMBDA_LEGVISZONY_MAX", "1,030"},
                                {"N_LAMBDA_LEGVISZONY", "1,000"}};
  // The catalytic-converter block of the record: limits, their middles, the measured values.
  const Fields petrolPosted = {{112, "0800"}, {113, "1000"}, {115, "0.10"}, {116, "0.05"}, {118, "0100"},
                               {120, "2000"}, {121, "3000"}, {123, "0.30"}, {124, "0.15"}, {125, "0.97"},
                               {144, "900"},  {145, "0.05"}, {146, "100"},  {147, "2500"}, {148, "0.15"},
                               {152, "1.00"}};
  const std::vector<std::string> petrolPrinted = {"0800-1000", "0,10", "2000-3000", "0,970-1,030"};
  const Named dieselArchived = {{"GY_LESZABALYOZAS_MIN", "4500"}, {"GY_LESZABALYOZAS_MAX", "5000"},
                                {"N_LESZABALYOZAS_0", "4750"},    {"GY_FENYELNYELES_MAX", "2,50"},
                                {"N_FENYELNYELES_0", "1,25"}};
  // The diesel smoke block: governed speed and light absorption, limits and measured values.
  const Fields dieselPosted = {{302, "4500"}, {303, "5000"}, {308, "2.50"}, {332, "4750"}, {333, "1.25"}};
  const std::vector<std::string> dieselPrinted = {"4500-5000", "1,50", "2,50"};
  const struct {
    int fuel;
    bool newVehicleCodes;
    const char* log;
    std::vector<Typed> cells;
    const Named& archived;
    const Fields& posted;  // empty: nothing is sent
    const std::vector<std::string>& printed;
  } cases[] = {{1, false, "B1401231000126", petrolCells, petrolArchived, petrolPosted, petrolPrinted},
               {2, false, "D1401231000126", {{1, "45005000"}, {2, "150"}, {3, "250"}}, dieselArchived, dieselPosted,
                dieselPrinted},
               {1, true, "B1401231000126", petrolCells, petrolArchived, {}, petrolPrinted}};
  int printed = 0;
  for (const auto& k : cases) {
    SCOPED_TRACE("fuel " + std::to_string(k.fuel) + (k.newVehicleCodes ? ", new vehicle" : ""));
    SetFuel(k.fuel);
    if (!k.newVehicleCodes && k.fuel == 1) PrepareCar();
    const size_t posted = server_.Received().size();
    const std::vector<Tanusitvany> before = Rows<Tanusitvany>(REC_Tanusitvany);
    PlayTheJob(true, k.log, k.cells);
    ASSERT_EQ(Module().CallWin(13, &job, sizeof job), 0) << Module().ErrText();
    EXPECT_EQ(driver.Pending(), 0u);
    for (const auto& box : driver.Boxes()) ADD_FAILURE() << box.caption << ": " << box.text;
    driver.ClearRecords();

    // The sheet's certificate row, now issued.
    std::string tanId;
    for (const Tanusitvany& t : Rows<Tanusitvany>(REC_Tanusitvany)) {
      bool same = false;
      for (const Tanusitvany& b : before) same |= std::string(b.TAN_ID) == t.TAN_ID && b.TAN_KIALLITAS == t.TAN_KIALLITAS;
      if (!same) tanId = t.TAN_ID;
    }
    ASSERT_FALSE(tanId.empty());
    const std::string archived = ArchivedMap(tanId);
    Named named = k.archived;
    named.emplace_back("DATUM", FormatDateTime("yyyy.mm.dd", Date()));
    for (const auto& [name, value] : named) EXPECT_TRUE(Archived(archived, name, value)) << name << " = " << value;

    // What the server received once the save returned.
    const auto received = server_.Received();
    if (k.posted.empty()) {
      EXPECT_EQ(received.size(), posted);
    } else {
      ASSERT_EQ(received.size(), posted + 1);
      const std::map<int, std::string> fields = PostedFields(received.back().body);
      Fields expected = k.posted;
      expected.emplace_back(1, "ABC-123");
      expected.emplace_back(42, FormatDateTime("yymmdd", Date()));
      for (const auto& [field, text] : expected) {
        const auto it = fields.find(field);
        EXPECT_TRUE(it != fields.end() && it->second == text)
            << "field " << field << ": " << (it == fields.end() ? "<missing>" : it->second) << ", not " << text;
      }
    }

    ++printed;
    const std::string suffix = printed == 1 ? "" : " (" + std::to_string(printed) + ")";
    const std::string certificate = PrintedText(Utf8(u8"Első forgalomba helyezés") + suffix + ".pdf");
    for (const std::string& value : k.printed)
      EXPECT_NE(certificate.find("\n" + value + "\n"), std::string::npos) << value << " in\n" << certificate;
  }
}

// Another workstation marks the held sheet before the save: the save reads it under its
// transaction, says so instead of refusing for want of stock, offers the next free sheet, and
// the next click saves with it what was typed.
TEST_F(FirstRegistration, ASheetUsedElsewhereBeforeTheSaveIsToldAndTheNextFreeOneSaved) {
  PrepareCar();
  const Counts before = Snapshot();
  beforeSave = [this] { EXPECT_EQ(IssueElsewhere("B2600001"), 0); };
  saveClicks = 2;
  PlayTheJob(true);
  ASSERT_EQ(Module().CallWin(13, &job, sizeof job), 0) << Module().ErrText();
  ExpectToldUsedAndNextOffered(sheet, afterClicks);
  const std::vector<TDriverRecord> boxes = driver.Boxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text.find("A B2600001 számú igazolólapot időközben egy másik munkaállomás felhasználta."), 0u)
      << boxes[0].text;
  for (const TDriverRecord& r : driver.Records()) {
    if (r.kind == TDriverRecord::Modal) {
      EXPECT_NE(r.text, "TfrmInfoWin") << "no refusal is shown";
    }
  }
  // One certificate, on the next sheet, with the factory data typed before the first click.
  EXPECT_STREQ(CertificateRow(1002).TAN_RENDSZAM, "ABC-123");
  EXPECT_STREQ(CertificateRow(1001).TAN_RENDSZAM, "");
  EXPECT_EQ(Snapshot().results - before.results, 12u);
  EXPECT_EQ(values.low4, 800);
  EXPECT_EQ(saves, std::vector<int>{0});
}

// Another workstation waits for the sheet this window saves with (Retry in its "Foglalt
// igazolólap!" box): it gets the sheet's lock only once the save is committed, and reads the
// sheet used, never free.
TEST_F(FirstRegistration, AWorkstationWaitingForTheSheetGetsItOnlyOnceTheSaveIsCommitted) {
  PrepareCar();
  std::unique_ptr<SheetWaiter> waiter;
  beforeSave = [&] {
    waiter = std::make_unique<SheetWaiter>(station_->Folder(), 1001, "B2600001");
    PauseCommitFor(*waiter);
  };
  PlayTheJob(true);
  ASSERT_EQ(Module().CallWin(13, &job, sizeof job), 0) << Module().ErrText();
  qordb::SetFileWriteHook(nullptr);
  ASSERT_TRUE(waiter);
  EXPECT_EQ(waiter->Result(), 0) << "3: it held the sheet and read it free before the commit";
  EXPECT_STREQ(CertificateRow(1001).TAN_RENDSZAM, "ABC-123");
}

}  // namespace
