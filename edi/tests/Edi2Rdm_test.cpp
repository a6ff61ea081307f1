#include "edi/Edi2Rdm.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>

#include "edi/EdiFolders.h"
#include "edi/tests/EdiStation.h"
#include "foundation/QorDateTime.h"
#include "platform/qordb/QorDbHost.h"
#include "platform/win/WinFile.h"
#include "platform/win/WinLibrary.h"
#include "schema/ECKRAKT.h"
#include "schema/ecknaplo.h"
#include "schema/zovuzed.h"
#include "testsupport/FileWriter.h"

// The library's export table (Edi2Rdm.cpp).
extern "C" const WinExport* EcWinExportTable();

namespace {

using editest::EdiStation;
using editest::LogIssue;
using editest::SetupReply;

std::string Text(const char* field, size_t n) { return std::string(field, strnlen(field, n)); }
#define TEXT(f) Text(f, sizeof f)

// The library exports its export table only; this program links the library's code itself, and
// its copy of the table names the entry points the library's own table gives the module.
TEST(Edi2RdmExports, TheModuleFindsTheEightEntryPointsByTheirDecoratedNames) {
  HMODULE library = LoadLibraryA("EDI2RDM.DLL");
  ASSERT_NE(library, nullptr);
  const std::pair<const char*, FARPROC> entries[] = {
      {"_EdiInit@4", reinterpret_cast<FARPROC>(&EdiInit)},
      {"_EdiKuldes@12", reinterpret_cast<FARPROC>(&EdiKuldes)},
      {"_EdiFogadas@0", reinterpret_cast<FARPROC>(&EdiFogadas)},
      {"_EdiErrText@8", reinterpret_cast<FARPROC>(&EdiErrText)},
      {"_GetReportLineCount@0", reinterpret_cast<FARPROC>(&GetReportLineCount)},
      {"_GetReportLine@12", reinterpret_cast<FARPROC>(&GetReportLine)},
      {"_ClearReport@0", reinterpret_cast<FARPROC>(&ClearReport)},
      {"_GetNaploszam@12", reinterpret_cast<FARPROC>(&GetNaploszam)},
  };
  for (const auto& [name, fn] : entries) {
    EXPECT_NE(GetProcAddress(library, name), nullptr) << name;
    FARPROC own = nullptr;
    for (const WinExport* entry = EcWinExportTable(); entry->name; ++entry)
      if (std::strcmp(entry->name, name) == 0) own = entry->proc;
    EXPECT_EQ(own, fn) << name;
  }
  FreeLibrary(library);
}

class Edi2RdmTest : public EdiStation {
 protected:
  std::vector<ecknaplo::MessageStore> Messages() {
    return Rows<ecknaplo::MessageStore>(ecknaplo::kDbNumber, ecknaplo::REC_MessageStore);
  }
  std::string LogNumbers(int32_t id, int32_t* rc = nullptr) {
    char text[1000];
    std::memset(text, 'x', sizeof text);
    const int32_t st = GetNaploszam(id, text, sizeof text);
    if (rc) *rc = st;
    return text;
  }
};

TEST_F(Edi2RdmTest, ASettlementIsWrittenIntoTheOutboxAndStoredWithItsExactBytes) {
  ASSERT_EQ(Send("QORECE", {"B1401231000126", "D1401231000126"}), 0) << ErrText();
  ASSERT_EQ(Files("out"), std::vector<std::string>{"QORECE_000001.dat"});
  const std::string file = dir.Read("out/QORECE_000001.dat");
  EXPECT_EQ(file, "VOD|QORECE|1|20260105130000\r\nNAPLO|B1401231000126\r\nNAPLO|D1401231000126\r\n");
  const auto rows = Messages();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].MS_ID, 1);
  EXPECT_EQ(rows[0].MS_Num, 1);
  EXPECT_EQ(TEXT(rows[0].MS_FileName), "QORECE_000001.dat");
  EXPECT_EQ(rows[0].MS_MsgType, 'E');
  EXPECT_EQ(rows[0].MS_Process, 'A');
  EXPECT_EQ(rows[0].MS_Direction, 'O');
  EXPECT_EQ(rows[0].MS_Create, 20260105120000.0);  // 13:00 local time
  int len = 0;
  void* blob = nullptr;
  ASSERT_EQ(QdbFindData(handle, &len, &blob, rows[0].MS_Size, rows[0].MS_Addr, ecknaplo::kDbNumber, 2), 0);
  EXPECT_EQ(std::string(static_cast<char*>(blob), len), file);
  QdbFreePtr(blob);
  EXPECT_EQ(LogNumbers(1), "B1401231000126%D1401231000126");
}

TEST_F(Edi2RdmTest, TheStoredRowGoesWithTheCallersRolledBackTransaction) {
  ASSERT_EQ(QdbBeginTransaction(handle, "Napló elszámolás", 0, nullptr), 0);
  ASSERT_EQ(Send("QORECE", {"B1401231000126"}), 0) << ErrText();
  EXPECT_EQ(Messages().size(), 1u);
  EXPECT_TRUE(Files("out").empty());  // the caller writes it out once committed
  ASSERT_EQ(QdbEndTransaction(handle, 0), 0);
  EXPECT_TRUE(Messages().empty());
  int32_t rc = 0;
  LogNumbers(1, &rc);
  EXPECT_EQ(rc, 10002);
  // A committed one stays.
  ASSERT_EQ(QdbBeginTransaction(handle, "Napló elszámolás", 0, nullptr), 0);
  ASSERT_EQ(Send("QORECE", {"B1401231000126"}), 0);
  ASSERT_EQ(QdbEndTransaction(handle, 1), 0);
  EXPECT_EQ(Messages().size(), 1u);
}

TEST_F(Edi2RdmTest, LogNumbersOfAKnownAnEmptyAndAnUnknownMessage) {
  ASSERT_EQ(Send("QORECE", {}), 0) << ErrText();
  ASSERT_EQ(Send("QORECE", {"D1401231000126"}), 0);
  int32_t rc = -5;
  EXPECT_EQ(LogNumbers(1, &rc), "");
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(LogNumbers(2, &rc), "D1401231000126");
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(LogNumbers(99, &rc), "");
  EXPECT_EQ(rc, 10002);
  // The text is cut to the buffer.
  char small[5];
  EXPECT_EQ(GetNaploszam(2, small, sizeof small), 0);
  EXPECT_STREQ(small, "D140");
}

TEST_F(Edi2RdmTest, ARefusedMessageLeavesNoFileAndNoRow) {
  EXPECT_EQ(Send("QORECE", {"B1401231000126", "X999"}), EDI_FAILED);
  EXPECT_EQ(ErrText(), "A X999 számú napló nem található!");
  EXPECT_EQ(Send("QORXXX", {}), EDI_FAILED);
  EXPECT_EQ(ErrText(), "Ismeretlen üzenettípus: QORXXX");
  EXPECT_EQ(Send("QORECT", {"1"}), EDI_FAILED);
  const char unterminated[] = {'A', 'B'};
  EXPECT_EQ(EdiKuldes("QORECE", unterminated, 2), EDI_FAILED);
  EXPECT_EQ(ErrText(), "Hibás paraméterblokk!");
  EXPECT_TRUE(Files("out").empty());
  EXPECT_TRUE(Messages().empty());
}

TEST_F(Edi2RdmTest, AFailingStoreWriteRemovesTheBuiltFile) {
  qordb::SetFault("WriteData", 10009, 1);
  EXPECT_EQ(Send("QORECE", {"B1401231000126"}), 10009);
  qordb::ClearFaults();
  EXPECT_TRUE(Files("out").empty());
  EXPECT_TRUE(Messages().empty());
}

// A server clock past what its 32 bits hold: the message is not sent with a date that wrapped
// round; the clerk is told the clock shows a time the station cannot hold.
TEST_F(Edi2RdmTest, AServerClockPastThe32BitsSendsNothing) {
  qordb::SetClock(int64_t{INT32_MAX} + 1);
  EXPECT_EQ(Send("QORECE", {"B1401231000126"}), EDI_FAILED);
  EXPECT_EQ(ErrText(), qorDate::kServerClockOutOfRangeText);
  EXPECT_TRUE(Files("out").empty());
  EXPECT_TRUE(Messages().empty());
  qordb::SetClock(INT32_MAX);
  EXPECT_EQ(Send("QORECE", {"B1401231000126"}), 0) << ErrText();
  EXPECT_EQ(Messages().size(), 1u);
}

TEST_F(Edi2RdmTest, AnUnconfiguredOutboxIsRefused) {
  WriteSettings({{"EcOut", ""}});
  EXPECT_EQ(Send("QORECE", {}), EDI_FAILED);
  EXPECT_EQ(ErrText(), "A Vod kimenő könyvtára nincs megadva!");
}

TEST_F(Edi2RdmTest, ErrorTextsAreBoundedByTheBuffer) {
  const std::string longKind(400, 'K');
  EXPECT_EQ(Send(longKind.c_str(), {}), EDI_FAILED);
  char text[kEdiTextSize + 10];
  std::memset(text, 'x', sizeof text);
  EXPECT_EQ(EdiErrText(text, kEdiTextSize), kEdiTextSize - 1);
  EXPECT_EQ(text[kEdiTextSize - 1], '\0');
  EXPECT_EQ(text[kEdiTextSize], 'x');
  EXPECT_EQ(EdiErrText(nullptr, 10), 0);
}

TEST_F(Edi2RdmTest, ALogIssueCreatesTheLogItsSheetsAndTheStock) {
  dir.Place("in/k1.dat", LogIssue("B", "B1401231000226", {"B2600101", "B2600102"}, {"1|20"}));
  ASSERT_EQ(EdiFogadas(), 0) << ErrText();
  EXPECT_TRUE(Files("in").empty());
  EXPECT_EQ(Files("in/Feldolgozott"), std::vector<std::string>{"k1.dat"});
  EXPECT_EQ(Report(), std::vector<std::string>{"k1.dat: a(z) B1401231000226 számú napló kiadása beolvasva (2 igazolólap)"});

  ecknaplo::Naplo log{};
  for (const auto& row : Rows<ecknaplo::Naplo>(ecknaplo::kDbNumber, ecknaplo::REC_Naplo))
    if (TEXT(row.NAP_SZAM) == "B1401231000226") log = row;
  ASSERT_EQ(TEXT(log.NAT_ID), "00000000000000000000001");
  EXPECT_EQ(TEXT(log.NAA_ID), "00000000000000000000001");
  int events = 0;
  for (const auto& e : Rows<ecknaplo::Naplo_esemeny>(ecknaplo::kDbNumber, ecknaplo::REC_Naplo_esemeny))
    if (TEXT(e.NAP_ID) == TEXT(log.NAP_ID)) {
      ++events;
      EXPECT_EQ(TEXT(e.NES_ID), "00000000000000000000001");
      EXPECT_EQ(e.NAE_IDOPONT, 1767614400);
    }
  EXPECT_EQ(events, 1);
  std::vector<std::string> certificates;
  for (const auto& t : Rows<ecknaplo::Tanusitvany>(ecknaplo::kDbNumber, ecknaplo::REC_Tanusitvany))
    if (TEXT(t.NAP_ID) == TEXT(log.NAP_ID)) certificates.push_back(TEXT(t.TAN_ID));
  ASSERT_EQ(certificates.size(), 2u);
  // Each sheet is a descriptor of one in the issuable store, linked to its certificate.
  for (const char* sheet : {"B2600101", "B2600102"}) {
    std::string kel;
    for (const auto& d : Rows<ECKRAKT::KESZLET_LEIRO>(ECKRAKT::kDbNumber, ECKRAKT::REC_KESZLET_LEIRO))
      if (TEXT(d.KEL_EGYAZON) == sheet) {
        kel = TEXT(d.KEL_ID);
        EXPECT_EQ(TEXT(d.CIK_ID), "00000000000000000000001");
        EXPECT_EQ(TEXT(d.RAK_ID), "00000000000000000000004");
        EXPECT_EQ(d.KEL_MENNYI, 1.0);
      }
    ASSERT_FALSE(kel.empty()) << sheet;
    int links = 0;
    for (const auto& l : Rows<ECKRAKT::TANUS_KESZLEI>(ECKRAKT::kDbNumber, ECKRAKT::REC_TANUS_KESZLEI))
      if (TEXT(l.KEL_ID) == kel) {
        ++links;
        EXPECT_NE(std::find(certificates.begin(), certificates.end(), TEXT(l.TAN_ID)), certificates.end());
      }
    EXPECT_EQ(links, 1) << sheet;
  }
  // Totals: the seed's 5 petrol sheets and 50 stickers of colour 1 grow.
  for (const auto& k : Rows<ECKRAKT::KESZLET>(ECKRAKT::kDbNumber, ECKRAKT::REC_KESZLET)) {
    if (TEXT(k.CIK_ID) == "00000000000000000000001") {
      EXPECT_EQ(k.KESZ_MENNYISEG, 7.0);
    }
    if (TEXT(k.CIK_ID) == "00000000000000000000003") {
      EXPECT_EQ(k.KESZ_MENNYISEG, 70.0);
    }
  }
  // The received message is stored as incoming.
  const auto messages = Messages();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].MS_MsgType, 'K');
  EXPECT_EQ(messages[0].MS_Direction, 'I');
}

TEST_F(Edi2RdmTest, ARefusedFileIsSetAsideWithNothingWrittenAndTheOthersAreProcessed) {
  dir.Place("in/a.dat", LogIssue("D", "D1401231000226", {"D2600201"}));
  dir.Place("in/b.dat", LogIssue("B", "B1401231000126", {"B2600301"}));  // the log exists
  dir.Place("in/c.dat", "nem üzenet\r\n");
  const size_t logs = Rows<ecknaplo::Naplo>(ecknaplo::kDbNumber, ecknaplo::REC_Naplo).size();
  EXPECT_EQ(EdiFogadas(), EDI_FAILED);
  EXPECT_EQ(ErrText(), "b.dat: A B1401231000126 számú napló már létezik.");
  EXPECT_EQ(Report(), (std::vector<std::string>{"a.dat: a(z) D1401231000226 számú napló kiadása beolvasva (1 igazolólap)",
                                                "b.dat: A B1401231000126 számú napló már létezik.",
                                                "c.dat: Az üzenet fejléce hibás."}));
  EXPECT_TRUE(Files("in").empty());
  EXPECT_EQ(Files("in/Hibas"), (std::vector<std::string>{"b.dat", "c.dat"}));
  EXPECT_EQ(Rows<ecknaplo::Naplo>(ecknaplo::kDbNumber, ecknaplo::REC_Naplo).size(), logs + 1);
  for (const auto& d : Rows<ECKRAKT::KESZLET_LEIRO>(ECKRAKT::kDbNumber, ECKRAKT::REC_KESZLET_LEIRO))
    EXPECT_NE(TEXT(d.KEL_EGYAZON), "B2600301");
  ClearReport();
  EXPECT_EQ(GetReportLineCount(), 0);
}

// What a log issue creates, counted: logs, their events, certificates, stock descriptors,
// their links, the stock totals' quantity and the stored messages.
struct Created {
  size_t logs, events, certificates, descriptors, links, messages;
  double stock;
  bool operator==(const Created&) const = default;
};

TEST_F(Edi2RdmTest, MalformedLogIssuesAreRefusedWholeWithNothingCreated) {
  const auto created = [this] {
    double stock = 0;
    for (const auto& k : Rows<ECKRAKT::KESZLET>(ECKRAKT::kDbNumber, ECKRAKT::REC_KESZLET)) stock += k.KESZ_MENNYISEG;
    return Created{Rows<ecknaplo::Naplo>(ecknaplo::kDbNumber, ecknaplo::REC_Naplo).size(),
                   Rows<ecknaplo::Naplo_esemeny>(ecknaplo::kDbNumber, ecknaplo::REC_Naplo_esemeny).size(),
                   Rows<ecknaplo::Tanusitvany>(ecknaplo::kDbNumber, ecknaplo::REC_Tanusitvany).size(),
                   Rows<ECKRAKT::KESZLET_LEIRO>(ECKRAKT::kDbNumber, ECKRAKT::REC_KESZLET_LEIRO).size(),
                   Rows<ECKRAKT::TANUS_KESZLEI>(ECKRAKT::kDbNumber, ECKRAKT::REC_TANUS_KESZLEI).size(),
                   Messages().size(),
                   stock};
  };
  const std::string log = "B1401231000326";
  std::vector<std::string> many;
  for (int n = 0; n < 501; ++n) many.push_back("B26" + std::to_string(10000 + n));
  struct Case {
    std::string text;
    std::string error;
  } cases[] = {
      // numbers too short or too long
      {LogIssue("B", "B14012310009", {"B2600401"}), "Hibás naplószám az üzenet NAPLO sorában: B14012310009"},
      {LogIssue("B", "B140123100032600", {"B2600401"}), "Hibás naplószám az üzenet NAPLO sorában: B140123100032600"},
      {LogIssue("B", log, {"B2600"}), "Hibás igazolólapszám az üzenet LAP sorában: B2600"},
      {LogIssue("B", log, {"B26004011"}), "Hibás igazolólapszám az üzenet LAP sorában: B26004011"},
      {LogIssue("B", log, {"B2600401"}, {"1|100000"}), "Hibás mennyiség az üzenet PLAKETT sorában: 100000"},
      // kind letters
      {LogIssue("X", log, {"B2600401"}), "Hibás naplófajta az üzenet NAPLO sorában: X"},
      {LogIssue("B", "D1401231000326", {"B2600401"}), "A naplószám nem illik a naplófajtához: D1401231000326"},
      {LogIssue("B", log, {"D2600401"}), "Az igazolólap száma nem illik a naplóhoz: D2600401"},
      {LogIssue("B", log, {"b2600401"}), "Hibás igazolólapszám az üzenet LAP sorában: b2600401"},
      {LogIssue("B", log, {"B2600401"}, {"3|5"}), "Hibás plakettszín az üzenet PLAKETT sorában: 3"},
      // counts out of range
      {LogIssue("B", log, {}), "Az üzenet LAP sorainak száma nem megfelelő: 0"},
      {LogIssue("B", log, many), "Az üzenet LAP sorainak száma nem megfelelő: 501"},
      {LogIssue("B", log, {"B2600401"}, {"1|0"}), "Hibás mennyiség az üzenet PLAKETT sorában: 0"},
      {LogIssue("B", log, {"B2600401"}, {"1|5", "2|5", "1|5"}), "Az üzenet PLAKETT sorainak száma nem megfelelő: 3"},
      {LogIssue("B", log, {"B2600401"}, {"1|5", "1|5"}), "A plakettszín kétszer szerepel az üzenetben: 1"},
      {editest::Lines({"VOD|QORNAK|8|20260105120000", "NAPLO|B|" + log, "NAPLO|B|B1401231000327", "LAP|B2600401"}),
       "Az üzenet NAPLO sorainak száma nem megfelelő: 2"},
      // what exists already, or twice
      {LogIssue("B", "B1401231000126", {"B2600401"}), "A B1401231000126 számú napló már létezik."},
      {LogIssue("B", log, {"B2600001"}), "Az igazolólap már nyilvántartásban van: B2600001"},
      {LogIssue("B", log, {"B2600401", "B2600401"}), "Az igazolólap kétszer szerepel az üzenetben: B2600401"},
      // the header and the lines' shape
      {editest::Lines({"VOD|QORNAK|0|20260105120000", "NAPLO|B|" + log, "LAP|B2600401"}), "Az üzenet sorszáma hibás: 0"},
      {editest::Lines({"VOD|QORNAK|1234567|20260105120000", "NAPLO|B|" + log, "LAP|B2600401"}),
       "Az üzenet sorszáma hibás: 1234567"},
      {editest::Lines({"VOD|QORNAK|8|20260230120000", "NAPLO|B|" + log, "LAP|B2600401"}),
       "Az üzenet időpontja hibás: 20260230120000"},
      {editest::Lines({"VOD|QORNAK|8|x", "NAPLO|B|" + log, "LAP|B2600401"}), "Az üzenet időpontja hibás: x"},
      {editest::Lines({"VOD|QORNAK|8|20260105120000", "NAPLO|B"}), "Hiányos sor az üzenetben: NAPLO"},
      {editest::Lines({"VOD|QORNAK|8|20260105120000", "NAPLO|B|" + log, "LAP|B2600401|1"}),
       "Hiányos sor az üzenetben: LAP"},
      {editest::Lines({"VOD|QORNAK|8|20260105120000", "EGYEB|B"}), "Ismeretlen sor az üzenetben: EGYEB"},
      {editest::Lines({"VOD|QORECE|8|20260105120000"}), "Nem fogadható üzenettípus: QORECE"},
  };
  const Created before = created();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error);
    dir.Place("in/x.dat", c.text);
    EXPECT_EQ(EdiFogadas(), EDI_FAILED);
    EXPECT_EQ(ErrText(), "x.dat: " + c.error);
    EXPECT_EQ(Files("in/Hibas"), std::vector<std::string>{"x.dat"});
    EXPECT_EQ(created(), before);
  }
  // The same message made right is taken.
  dir.Place("in/x.dat", LogIssue("B", log, {"B2600401"}, {"1|5", "2|99999"}));
  EXPECT_EQ(EdiFogadas(), 0) << ErrText();
  EXPECT_EQ(created().logs, before.logs + 1);
  EXPECT_EQ(created().stock, before.stock + 1 + 5 + 99999);
}

TEST_F(Edi2RdmTest, AnAppliedFileThatCannotBeMovedIsNotRefusedThenOrLater) {
  dir.Place("in/Feldolgozott", "egy fájl, nem könyvtár");
  dir.Place("in/k.dat", LogIssue("D", "D1401231000226", {"D2600201"}));
  EXPECT_EQ(EdiFogadas(), EDI_FAILED);
  const std::string applied = "k.dat: a(z) D1401231000226 számú napló kiadása beolvasva (1 igazolólap)";
  EXPECT_EQ(ErrText().rfind(applied + " (a fájl a beérkező könyvtárban maradt: ", 0), 0u) << ErrText();
  EXPECT_TRUE(Files("in/Hibas").empty());
  EXPECT_EQ(Messages().size(), 1u);
  ClearReport();
  // Once the folder can be made, the file is recognised as processed and moved, not refused.
  std::filesystem::remove(dir.Linux("in/Feldolgozott"));
  EXPECT_EQ(EdiFogadas(), 0) << ErrText();
  EXPECT_EQ(Report(), std::vector<std::string>{"k.dat: már feldolgozott üzenet"});
  EXPECT_EQ(Files("in/Feldolgozott"), std::vector<std::string>{"k.dat"});
  EXPECT_EQ(Messages().size(), 1u);
}

// A link at the inbox's processed or refused folder, or at the outbox, leading out of the station
// is never followed: nothing is made or moved outside, the clerk is told the entry (711), and the
// message stays (in the inbox, told; a settlement not stored). A link at the inbox itself: the
// receive is refused, naming it, and nothing outside is read, moved or made.
TEST_F(Edi2RdmTest, ALinkAtTheInboxsFoldersOrTheOutboxIsNeverFollowed) {
  const std::string applied = "k.dat: a(z) D1401231000226 számú napló kiadása beolvasva (1 igazolólap)";
  const struct {
    const char* link;
    const char* file;
    std::string message;
    std::string told;
  } cases[] = {
      {"in/Feldolgozott", "in/k.dat", LogIssue("D", "D1401231000226", {"D2600201"}),
       applied + " (a fájl a beérkező könyvtárban maradt: A " + dir.Win("in\\Feldolgozott") + " nem könyvtár)"},
      {"in/Hibas", "in/c.dat", "nem üzenet\r\n", "c.dat: A " + dir.Win("in\\Hibas") + " nem könyvtár"},
      {"out", nullptr, "", "A " + dir.Win("out") + " nem könyvtár"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.link);
    TempDir outside;
    std::filesystem::create_directories(dir.Linux("in"));
    ASSERT_EQ(symlink(outside.Linux().c_str(), dir.Linux(c.link).c_str()), 0);
    const size_t stored = Messages().size();
    if (c.file) {
      dir.Place(c.file, c.message);
      EXPECT_EQ(EdiFogadas(), EDI_FAILED);
      const std::vector<std::string> report = Report();
      EXPECT_NE(std::find(report.begin(), report.end(), c.told), report.end()) << ::testing::PrintToString(report);
      EXPECT_EQ(dir.Read(c.file), c.message);
      EXPECT_EQ(Messages().size(), stored + (std::string(c.file) == "in/k.dat" ? 1 : 0));
    } else {
      EXPECT_EQ(Send("QORECE", {"B1401231000126"}), EDI_FAILED);
      EXPECT_EQ(ErrText(), c.told);
      EXPECT_EQ(Messages().size(), stored);
    }
    EXPECT_TRUE(std::filesystem::is_empty(outside.Linux()));
    ClearReport();
    std::filesystem::remove(dir.Linux(c.link));
    if (c.file) std::filesystem::remove(dir.Linux(c.file));
  }
  TempDir outside;
  const std::string message = LogIssue("D", "D1401231000226", {"D2600201"});
  outside.Place("k.dat", message);
  std::filesystem::remove_all(dir.Linux("in"));
  ASSERT_EQ(symlink(outside.Linux().c_str(), dir.Linux("in").c_str()), 0);
  const size_t stored = Messages().size();
  EXPECT_EQ(EdiFogadas(), EDI_FAILED);
  EXPECT_EQ(ErrText(), "A " + dir.Win("in") + " nem könyvtár");
  EXPECT_EQ(Messages().size(), stored);
  EXPECT_EQ(outside.FileNames(), std::vector<std::string>{"k.dat"});
  EXPECT_EQ(outside.Read("k.dat"), message);
  std::filesystem::remove(dir.Linux("in"));
}

// A file whose last line has no end (still arriving, or cut short) is neither applied nor
// refused: it waits in the inbox, told at every receive, and the files after it go on. Once
// whole it is applied as it stands. An empty file that stood still is refused once, set aside.
TEST_F(Edi2RdmTest, AMessageWhoseLastLineHasNoEndWaitsInTheInboxUntilItIsWhole) {
  const std::string whole = LogIssue("B", "B1401231000226", {"B2600101", "B2600102"}, {"1|20"});
  ASSERT_EQ(whole.substr(whole.size() - 14), "PLAKETT|1|20\r\n");
  dir.Place("in/a.dat", whole.substr(0, whole.size() - 3));  // "PLAKETT|1|2"
  dir.Place("in/b.dat", "");
  dir.Place("in/c.dat", LogIssue("D", "D1401231000226", {"D2600201"}));
  const std::string waits = ": az üzenet nem teljes (utolsó sora nincs lezárva), nincs feldolgozva; a beérkező "
                            "könyvtárban marad, amíg teljesen meg nem érkezik.";
  const auto logs = [this] {
    std::vector<std::string> numbers;
    for (const auto& row : Rows<ecknaplo::Naplo>(ecknaplo::kDbNumber, ecknaplo::REC_Naplo)) numbers.push_back(TEXT(row.NAP_SZAM));
    return numbers;
  };
  const size_t before = logs().size();
  for (int receive = 1; receive <= 2; ++receive) {
    SCOPED_TRACE(receive);
    EXPECT_EQ(EdiFogadas(), EDI_FAILED);
    EXPECT_EQ(ErrText(), "a.dat" + waits);
    std::vector<std::string> report{"a.dat" + waits};
    if (receive == 1) {
      report.push_back("b.dat: Az üzenet üres.");
      report.push_back("c.dat: a(z) D1401231000226 számú napló kiadása beolvasva (1 igazolólap)");
    }
    EXPECT_EQ(Report(), report);
    ClearReport();
    EXPECT_EQ(Files("in"), (std::vector<std::string>{"a.dat"}));
    EXPECT_EQ(Files("in/Hibas"), (std::vector<std::string>{"b.dat"}));
    EXPECT_EQ(logs().size(), before + 1);
  }
  dir.Place("in/a.dat", whole);
  EXPECT_EQ(EdiFogadas(), 0) << ErrText();
  EXPECT_EQ(Report(), std::vector<std::string>{"a.dat: a(z) B1401231000226 számú napló kiadása beolvasva (2 igazolólap)"});
  EXPECT_EQ(logs().size(), before + 2);
  double stickers = 0;
  for (const auto& k : Rows<ECKRAKT::KESZLET>(ECKRAKT::kDbNumber, ECKRAKT::REC_KESZLET))
    if (TEXT(k.CIK_ID) == "00000000000000000000003") stickers = k.KESZ_MENNYISEG;
  EXPECT_EQ(stickers, 70.0);  // the seed's 50 and the 20 of the whole message
}

// The authority's messages as the parser reads them: one with LF line ends and one after empty
// lines are applied, each once; one whose CR alone ends its lines (no LF at all, so never whole
// by its end) is refused once, set aside, and told no more.
TEST_F(Edi2RdmTest, AMessageIsTakenAsTheParserReadsItsLinesAppliedOrSetAsideOnce) {
  const auto with = [](std::string text, const std::string& from, const std::string& to) {
    for (size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size()) text.replace(at, from.size(), to);
    return text;
  };
  dir.Place("in/a.dat", with(LogIssue("B", "B1401231000226", {"B2600101"}), "\r\n", "\n"));
  dir.Place("in/b.dat", "\r\n\n" + LogIssue("D", "D1401231000226", {"D2600201"}));
  dir.Place("in/c.dat", with(LogIssue("B", "B1401231000326", {"B2600301"}), "\r\n", "\r"));
  const size_t logs = Rows<ecknaplo::Naplo>(ecknaplo::kDbNumber, ecknaplo::REC_Naplo).size();
  const std::string refused = "c.dat: Vezérlőkarakter (0x0D) az üzenet fejlécében.";
  EXPECT_EQ(EdiFogadas(), EDI_FAILED);
  EXPECT_EQ(ErrText(), refused);
  EXPECT_EQ(Report(), (std::vector<std::string>{"a.dat: a(z) B1401231000226 számú napló kiadása beolvasva (1 igazolólap)",
                                                "b.dat: a(z) D1401231000226 számú napló kiadása beolvasva (1 igazolólap)",
                                                refused}));
  ClearReport();
  EXPECT_EQ(EdiFogadas(), 0) << ErrText();
  EXPECT_EQ(Report(), std::vector<std::string>{"Nincs beolvasandó üzenet."});
  EXPECT_TRUE(Files("in").empty());
  EXPECT_EQ(Files("in/Feldolgozott"), (std::vector<std::string>{"a.dat", "b.dat"}));
  EXPECT_EQ(Files("in/Hibas"), std::vector<std::string>{"c.dat"});
  EXPECT_EQ(Rows<ecknaplo::Naplo>(ecknaplo::kDbNumber, ecknaplo::REC_Naplo).size(), logs + 2);
  EXPECT_EQ(Messages().size(), 2u);
}

// A writer that stops after a line end with the file open and finishes later, its last-write
// time kept, set back or set ahead each time it writes: while a process holds the file open for
// writing it waits, told as still being written (an empty one too), however long the pause; once
// the writer closed it, it is applied whole in the next receive, every sheet once.
TEST_F(Edi2RdmTest, AMessageStillBeingWrittenWaitsAndIsAppliedWhole) {
  const std::vector<std::string> sheets{"B2600101", "B2600102", "B2600103", "B2600104", "B2600105"};
  const std::string waits = ": az üzenet még íródik (egy program írásra nyitva tartja), nincs feldolgozva; a "
                            "beérkező könyvtárban marad, amíg teljesen meg nem érkezik.";
  const std::vector<std::string> logs{"B1401231000226", "B1401231000326", "B1401231000426"};
  const int times[] = {0, 3600, -3600};
  size_t registeredBefore = 0;
  for (size_t i = 0; i < logs.size(); ++i) {
    SCOPED_TRACE("last-write time set back by " + std::to_string(times[i]) + " s");
    std::vector<std::string> own;
    for (const std::string& sheet : sheets) own.push_back(sheet.substr(0, 5) + std::to_string(i + 1) + sheet.substr(6));
    const std::string whole = LogIssue("B", logs[i], own);
    const size_t cut = whole.find("LAP|" + own[2]);
    ASSERT_NE(cut, std::string::npos);
    const std::string path = dir.Linux("in/k.dat");
    std::filesystem::create_directories(dir.Linux("in"));
    const int writer = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    const int empty = open(dir.Linux("in/u.dat").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ASSERT_GE(writer, 0);
    ASSERT_GE(empty, 0);
    const auto write = [&](const std::string& part) {
      ASSERT_EQ(::write(writer, part.data(), part.size()), static_cast<ssize_t>(part.size()));
      const struct timespec set[2] = {{time(nullptr) - times[i], 0}, {time(nullptr) - times[i], 0}};
      ASSERT_EQ(futimens(writer, set), 0);
    };
    write(whole.substr(0, cut));  // ends in CR LF: a shorter message by its text
    for (const int clock : {0, vodfolders::kSettleSeconds + 1, 3600}) {  // the pause
      WinSetClockOffset(clock);
      EXPECT_EQ(EdiFogadas(), EDI_FAILED);
      EXPECT_EQ(Report(), (std::vector<std::string>{"k.dat" + waits, "u.dat" + waits}));
      ClearReport();
    }
    write(whole.substr(cut));
    EXPECT_EQ(EdiFogadas(), EDI_FAILED);
    EXPECT_EQ(Report(), (std::vector<std::string>{"k.dat" + waits, "u.dat" + waits}));
    ClearReport();
    EXPECT_EQ(Messages().size(), i);
    close(writer);
    close(empty);
    std::filesystem::remove(dir.Linux("in/u.dat"));
    WinSetClockOffset(0);
    EXPECT_EQ(EdiFogadas(), 0) << ErrText();
    EXPECT_EQ(Report(), std::vector<std::string>{"k.dat: a(z) " + logs[i] + " számú napló kiadása beolvasva (5 igazolólap)"});
    ClearReport();
    std::vector<std::string> registered;
    for (const auto& d : Rows<ECKRAKT::KESZLET_LEIRO>(ECKRAKT::kDbNumber, ECKRAKT::REC_KESZLET_LEIRO))
      if (TEXT(d.KEL_EGYAZON).rfind("B26", 0) == 0 && TEXT(d.KEL_EGYAZON)[5] == '0' + static_cast<char>(i + 1))
        registered.push_back(TEXT(d.KEL_EGYAZON));
    std::sort(registered.begin(), registered.end());
    EXPECT_EQ(registered, own);
    std::filesystem::remove(dir.Linux("in/Feldolgozott/k.dat"));
    registeredBefore += registered.size();
  }
  WinSetClockOffset(vodfolders::kSettleSeconds + 1);
  EXPECT_EQ(registeredBefore, 15u);
}

// A message whose name another file takes while it is read or before it is filed (a file
// renamed over it; the file rewritten in place at the same size, its last-write time kept): a
// message that stood still and was read whole is applied once, even when it lost its name; the
// file that took the name is never filed unread: it stays in the inbox, told, and the next
// receive applies it once. A rewrite during the read is a writer still at work: the receive
// applies nothing of it until it stood still.
TEST_F(Edi2RdmTest, AMessageSwappedWhileItIsReadIsFiledOnlyAsTheFileRead) {
  const std::string replaced = " (a fájl a beolvasása óta megváltozott, vagy másik fájl került a helyére: az a "
                               "beérkező könyvtárban marad a következő fogadásig)";
  const struct {
    const char* what;
    bool renamed;     // else rewritten in place
    bool duringRead;  // else between the read and the filing
  } cases[] = {
      {"renamed over during the read", true, true},
      {"renamed over after the read", true, false},
      {"rewritten in place during the read", false, true},
      {"rewritten in place after the read", false, false},
  };
  int k = 10;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string firstLog = "B140123100" + std::to_string(k) + "26", secondLog = "B140123100" + std::to_string(k + 1) + "26";
    const std::string first = LogIssue("B", firstLog, {"B26" + std::to_string(k) + "101"});
    const std::string second = LogIssue("B", secondLog, {"B26" + std::to_string(k + 1) + "101"});
    ASSERT_EQ(first.size(), second.size());
    k += 2;
    dir.Write("in/a.dat", first);
    const std::string path = dir.Linux("in/a.dat");
    std::thread writer;
    const auto swap = [&] {
      if (c.renamed) {
        dir.Write("in/b.tmp", second);
        ASSERT_EQ(rename(dir.Linux("in/b.tmp").c_str(), path.c_str()), 0);
        return;
      }
      // While the file is read the writer is turned away and writes once the read ends.
      writer = filewriter::WriteKeepingTimes(path, second, false);
    };
    // The swap at the second read of the file (its bytes are read by then), or at the first call
    // on its name after its reads.
    int reads = 0;
    bool swapped = false;
    WinSetFaultHook([&](const std::string& call, const std::string& at) -> DWORD {
      if (swapped || at.find("a.dat") == std::string::npos) return 0;
      if (call == "ReadFile") {
        if (++reads == 2 && c.duringRead) swapped = true, swap();
      } else if (reads > 0 && !c.duringRead) {
        swapped = true, swap();
      }
      return 0;
    });
    const int32_t rc = EdiFogadas();
    WinSetFaultHook(nullptr);
    if (writer.joinable()) writer.join();
    ASSERT_TRUE(swapped);
    EXPECT_EQ(rc, EDI_FAILED);
    const bool firstApplied = c.renamed || !c.duringRead;
    if (firstApplied)
      EXPECT_EQ(Report(), std::vector<std::string>{"a.dat: a(z) " + firstLog + " számú napló kiadása beolvasva (1 igazolólap)" +
                                                   replaced});
    else
      EXPECT_EQ(Report(), std::vector<std::string>{"a.dat: az üzenet még íródik (az utóbbi 10 másodpercben változott), "
                                                   "nincs feldolgozva; a beérkező könyvtárban marad, amíg teljesen meg "
                                                   "nem érkezik."});
    ClearReport();
    EXPECT_EQ(dir.Read("in/a.dat"), second);
    EXPECT_FALSE(dir.Exists("in/Feldolgozott/a.dat"));
    // The next receive: the file now at the name, applied once.
    EXPECT_EQ(EdiFogadas(), 0) << ErrText();
    EXPECT_EQ(Report(), std::vector<std::string>{"a.dat: a(z) " + secondLog + " számú napló kiadása beolvasva (1 igazolólap)"});
    ClearReport();
    EXPECT_EQ(dir.Read("in/Feldolgozott/a.dat"), second);
    EXPECT_FALSE(dir.Exists("in/a.dat"));
    EXPECT_EQ(EdiFogadas(), 0);  // nothing more
    ClearReport();
    std::map<std::string, int> applied;
    for (const auto& log : Rows<ecknaplo::Naplo>(ecknaplo::kDbNumber, ecknaplo::REC_Naplo)) ++applied[TEXT(log.NAP_SZAM)];
    EXPECT_EQ(applied[firstLog], firstApplied ? 1 : 0);
    EXPECT_EQ(applied[secondLog], 1);
    std::filesystem::remove(dir.Linux("in/Feldolgozott/a.dat"));
  }
}

// A message swapped for a pipe between the listing and the read: the receive neither waits on
// it nor reads it, tells it, and applies the valid message after it.
TEST_F(Edi2RdmTest, APipeSwappedInAfterTheListingIsToldAndTheOthersApplied) {
  dir.Place("in/a.dat", LogIssue("B", "B1401231000226", {"B2600101"}));
  dir.Place("in/b.dat", LogIssue("D", "D1401231000226", {"D2600201"}));
  const std::string swapped = dir.Linux("in/a.dat");
  WinSetFaultHook([&](const std::string& call, const std::string& path) -> DWORD {
    if (call == "CreateFileA" && path.size() >= 5 && path.compare(path.size() - 5, 5, "a.dat") == 0 &&
        !std::filesystem::is_fifo(swapped)) {
      std::filesystem::remove(swapped);
      mkfifo(swapped.c_str(), 0600);
    }
    return 0;
  });
  EXPECT_EQ(EdiFogadas(), EDI_FAILED);
  WinSetFaultHook(nullptr);
  EXPECT_EQ(Report(), (std::vector<std::string>{
                          "a.dat: a fájl nem olvasható be, mert a helyén álló bejegyzés nem közönséges fájl; a beérkező "
                          "könyvtárban marad.",
                          "b.dat: a(z) D1401231000226 számú napló kiadása beolvasva (1 igazolólap)"}));
  EXPECT_TRUE(std::filesystem::is_fifo(swapped));
  EXPECT_EQ(Files("in/Feldolgozott"), std::vector<std::string>{"b.dat"});
}

// Names in the inbox that are no plain names, and entries that are no plain files: none is
// read or moved, nothing outside the station is touched, each is told by its name at every
// receive, and the valid message behind them is applied.
TEST_F(Edi2RdmTest, ANameFromTheInboxIsNeverAPath) {
  TempDir outside;
  const std::string decoy = LogIssue("B", "B1401231000526", {"B2600501"}), linked = LogIssue("B", "B1401231000626", {"B2600601"});
  outside.Write("x.dat", decoy);
  outside.Write("z.dat", linked);
  const std::string up = "..\\..\\" + std::filesystem::path(outside.Linux()).filename().string() + "\\";
  const std::string kPath = "a neve elérési utat vagy nem megengedett jelet tartalmaz";
  const struct {
    std::string name;
    std::function<void(const std::string&)> make;
    std::string fault;
  } cases[] = {
      {up + "x.dat", [&](const std::string& p) { std::ofstream(p) << decoy; }, kPath},
      {"zz\\0.dat", [](const std::string& p) { std::ofstream(p) << "x"; }, kPath},
      {std::string("a\x01.dat"), [&](const std::string& p) { std::ofstream(p) << decoy; }, "a neve vezérlőkaraktert tartalmaz"},
      {std::string(251, 'n') + ".dat", [&](const std::string& p) { std::ofstream(p) << decoy; },
       "a neve túl hosszú ebben a könyvtárban"},
      {"link.dat", [&](const std::string& p) { ASSERT_EQ(symlink(outside.Linux("z.dat").c_str(), p.c_str()), 0); },
       "nem közönséges fájl, hanem hivatkozás"},
      {"mappa.dat", [](const std::string& p) { std::filesystem::create_directories(p); }, "nem közönséges fájl"},
  };
  std::filesystem::create_directories(dir.Linux("in"));
  std::map<std::string, std::string> told;  // in name order
  for (const auto& c : cases) {
    c.make(dir.Linux("in") + "/" + c.name);
    told[c.name] = vodfolders::ShownName(c.name) + ": a fájl nem olvasható be, mert " + c.fault + "; a beérkező könyvtárban marad.";
  }
  dir.Place("in/zzz.dat", LogIssue("D", "D1401231000226", {"D2600201"}));
  std::vector<std::string> report;
  for (const auto& [name, line] : told) report.push_back(line);
  for (int receive = 1; receive <= 2; ++receive) {
    SCOPED_TRACE(receive);
    EXPECT_EQ(EdiFogadas(), EDI_FAILED);
    EXPECT_EQ(ErrText(), report.front().substr(0, kEdiTextSize - 1));
    if (receive == 1) report.push_back("zzz.dat: a(z) D1401231000226 számú napló kiadása beolvasva (1 igazolólap)");
    std::vector<std::string> bounded;
    for (const std::string& line : report) bounded.push_back(line.substr(0, kEdiTextSize - 1));
    EXPECT_EQ(Report(), bounded);
    ClearReport();
    if (receive == 1) report.pop_back();
  }
  for (const auto& c : cases)
    EXPECT_TRUE(std::filesystem::exists(std::filesystem::symlink_status(dir.Linux("in") + "/" + c.name))) << told[c.name];
  EXPECT_EQ(Files("in/Feldolgozott"), std::vector<std::string>{"zzz.dat"});
  EXPECT_FALSE(std::filesystem::exists(dir.Linux("in/Hibas")));
  EXPECT_EQ(outside.FileNames(), (std::vector<std::string>{"x.dat", "z.dat"}));
  EXPECT_EQ(outside.Read("x.dat"), decoy);
  EXPECT_EQ(outside.Read("z.dat"), linked);
  for (const auto& row : Rows<ecknaplo::Naplo>(ecknaplo::kDbNumber, ecknaplo::REC_Naplo)) {
    EXPECT_NE(TEXT(row.NAP_SZAM), "B1401231000526");
    EXPECT_NE(TEXT(row.NAP_SZAM), "B1401231000626");
  }
}

TEST_F(Edi2RdmTest, AnEmptyInboxGivesOneReportLineAndSuccess) {
  EXPECT_EQ(EdiFogadas(), 0);
  EXPECT_EQ(Report(), std::vector<std::string>{"Nincs beolvasandó üzenet."});
}

// Every text field of a partner row, set to a value of its own.
template <size_t N>
void Set(char (&field)[N], const std::string& value) {
  std::memset(field, 0, N);
  std::memcpy(field, value.data(), std::min(value.size(), N - 1));
}

class Edi2RdmPartnerTest : public Edi2RdmTest {
 protected:
  zovuzed::Partner Partner(const char* kind) {
    for (const auto& p : Rows<zovuzed::Partner>(zovuzed::kDbNumber, zovuzed::REC_Partner))
      if (TEXT(p.PAT_ID) == kind) return p;
    ADD_FAILURE() << kind;
    return {};
  }
  void Store(zovuzed::Partner row) {
    void* p = &row;
    ASSERT_EQ(QdbDefineKey(handle, zovuzed::kDbNumber, zovuzed::REC_Partner, zovuzed::KEY_Partner_PAR_ID), 0);
    ASSERT_EQ(QdbModRec(handle, zovuzed::kDbNumber, zovuzed::REC_Partner, sizeof row, &p), 0);
  }
  static constexpr const char* kSite = "00000000000000000000001";
  static constexpr const char* kStation = "00000000000000000000002";
};

// The reply carries the partners' identifier, name, tax number, bank account, county and
// address: exactly these change. Every other field keeps what the station holds (the site's
// invoice and certificate counters among them), and the same reply read again changes nothing.
TEST_F(Edi2RdmPartnerTest, AReplyChangesOnlyWhatItCarriesAndReadAgainChangesNothing) {
  std::map<std::string, zovuzed::Partner> expected;
  int n = 0;
  for (const char* kind : {kSite, kStation}) {
    zovuzed::Partner row = Partner(kind);
    ++n;
    Set(row.PAR_NEV, "régi név");
    Set(row.PAR_AZONOSITO, "9");
    Set(row.PAR_ADOSZAM, "99999999-9-99");
    Set(row.PAR_PENZFORGSZ, "99999999-99999999");
    Set(row.MEK_ID, "00000000000000000000013");
    row.PAR_MUNKALAPSZAM = 11 * n;
    row.PAR_UZENETSZAM = 12 * n;
    row.PAR_TOROLT = 'N';
    row.PAR_FELVITEL = 46000 + n;
    Set(row.PAR_FELHASZNALO, "kezelő " + std::to_string(n));
    row.PAR_UZSZAMBE = 13 * n;
    row.PAR_SZAMLASZAM = 32626;
    row.PAR_NEEDUPDATE = 'I';
    row.PAR_TANSZAM = 26000012;
    Store(row);
    // What the reply's line says, over the stored row.
    const bool site = kind == std::string(kSite);
    Set(row.PAR_NEV, site ? "Minta Kft. budaörsi telephelye" : "Minta Környezetvédelmi Felülvizsgáló Kft.");
    Set(row.PAR_AZONOSITO, site ? "1" : "123");
    Set(row.PAR_ADOSZAM, "12345678-2-13");
    Set(row.PAR_PENZFORGSZ, "11700000-12345678");
    Set(row.MEK_ID, "00000000000000000000014");
    expected[kind] = row;
  }
  std::memcpy(expected[kSite].PAR_PAR_ID, expected[kStation].PAR_ID, sizeof expected[kSite].PAR_PAR_ID);
  std::memcpy(expected[kStation].PAR_PAR_ID, expected[kStation].PAR_ID, sizeof expected[kStation].PAR_PAR_ID);
  const size_t addresses = Rows<zovuzed::Cimek>(zovuzed::kDbNumber, zovuzed::REC_Cimek).size();

  dir.Place("in/valasz.dat", SetupReply());
  ASSERT_EQ(EdiFogadas(), 0) << ErrText();
  for (const char* kind : {kSite, kStation}) {
    const zovuzed::Partner row = Partner(kind);
    EXPECT_EQ(std::memcmp(&row, &expected[kind], sizeof row), 0) << kind;
  }
  zovuzed::Cimek address{};
  for (const auto& a : Rows<zovuzed::Cimek>(zovuzed::kDbNumber, zovuzed::REC_Cimek))
    if (TEXT(a.CIM_ID) == TEXT(expected[kSite].CIM_ID)) address = a;
  EXPECT_EQ(TEXT(address.CIM_KOZTER), "Ipari park utca");
  EXPECT_EQ(TEXT(address.CIM_HAZSZAM), "3.");
  EXPECT_EQ(Rows<zovuzed::Cimek>(zovuzed::kDbNumber, zovuzed::REC_Cimek).size(), addresses);

  // The same reply under another name: applied again, nothing changes.
  const auto partners = Rows<zovuzed::Partner>(zovuzed::kDbNumber, zovuzed::REC_Partner);
  const auto rows = Rows<zovuzed::Cimek>(zovuzed::kDbNumber, zovuzed::REC_Cimek);
  const auto counties = Rows<ecknaplo::Megyekod>(ecknaplo::kDbNumber, ecknaplo::REC_Megyekod);
  dir.Place("in/valasz2.dat", SetupReply());
  ClearReport();
  ASSERT_EQ(EdiFogadas(), 0) << ErrText();
  EXPECT_EQ(Report(), std::vector<std::string>{"valasz2.dat: telepítési adatok beolvasva (telepítőkód: TK-0042)"});
  const auto again = Rows<zovuzed::Partner>(zovuzed::kDbNumber, zovuzed::REC_Partner);
  ASSERT_EQ(again.size(), partners.size());
  EXPECT_EQ(std::memcmp(again.data(), partners.data(), again.size() * sizeof again[0]), 0);
  const auto rowsAgain = Rows<zovuzed::Cimek>(zovuzed::kDbNumber, zovuzed::REC_Cimek);
  ASSERT_EQ(rowsAgain.size(), rows.size());
  EXPECT_EQ(std::memcmp(rowsAgain.data(), rows.data(), rows.size() * sizeof rows[0]), 0);
  const auto countiesAgain = Rows<ecknaplo::Megyekod>(ecknaplo::kDbNumber, ecknaplo::REC_Megyekod);
  ASSERT_EQ(countiesAgain.size(), counties.size());
  EXPECT_EQ(std::memcmp(countiesAgain.data(), counties.data(), counties.size() * sizeof counties[0]), 0);
}

// A control byte anywhere in a received message refuses it whole, naming where it stands.
TEST_F(Edi2RdmPartnerTest, AReplyWithAControlByteIsRefusedWholeWithItsReason) {
  const auto partners = Rows<zovuzed::Partner>(zovuzed::kDbNumber, zovuzed::REC_Partner);
  const auto addresses = Rows<zovuzed::Cimek>(zovuzed::kDbNumber, zovuzed::REC_Cimek);
  std::string reply = SetupReply("TK-0050");
  reply.replace(reply.find("Budaörs|Ipari"), 7, std::string("Buda\0örs", 8));
  dir.Place("in/valasz.dat", reply);
  EXPECT_EQ(EdiFogadas(), EDI_FAILED);
  EXPECT_EQ(ErrText(), "valasz.dat: Vezérlőkarakter (0x00) az üzenet TELEPHELY sorának település mezőjében.");
  EXPECT_EQ(Files("in/Hibas"), std::vector<std::string>{"valasz.dat"});
  const auto after = Rows<zovuzed::Partner>(zovuzed::kDbNumber, zovuzed::REC_Partner);
  ASSERT_EQ(after.size(), partners.size());
  EXPECT_EQ(std::memcmp(after.data(), partners.data(), after.size() * sizeof after[0]), 0);
  EXPECT_EQ(Rows<zovuzed::Cimek>(zovuzed::kDbNumber, zovuzed::REC_Cimek).size(), addresses.size());
  EXPECT_TRUE(Messages().empty());
  EXPECT_FALSE(dir.Exists("Vod.ini"));
}

class Edi2RdmEmptyStation : public Edi2RdmTest {
 protected:
  void SetUp() override { Open(false); }
};

TEST_F(Edi2RdmEmptyStation, TheSetupRequestNeedsNoPartnerAndTheReplyFillsThem) {
  ASSERT_EQ(Send("QORECT", {}), 0) << ErrText();
  EXPECT_EQ(dir.Read("out/QORECT_000001.dat"), "VOD|QORECT|1|20260105130000\r\nTELEPITOKOD|\r\n");
  dir.Place("in/valasz.dat", SetupReply());
  ASSERT_EQ(EdiFogadas(), 0) << ErrText();
  const auto partners = Rows<zovuzed::Partner>(zovuzed::kDbNumber, zovuzed::REC_Partner);
  ASSERT_EQ(partners.size(), 2u);
  const zovuzed::Partner& station = TEXT(partners[0].PAT_ID) == "00000000000000000000002" ? partners[0] : partners[1];
  const zovuzed::Partner& site = &station == &partners[0] ? partners[1] : partners[0];
  EXPECT_EQ(TEXT(station.PAR_AZONOSITO), "123");
  EXPECT_EQ(TEXT(station.PAR_PAR_ID), TEXT(station.PAR_ID));
  EXPECT_EQ(TEXT(site.PAT_ID), "00000000000000000000001");
  EXPECT_EQ(TEXT(site.PAR_NEV), "Minta Kft. budaörsi telephelye");
  EXPECT_EQ(TEXT(site.PAR_PAR_ID), TEXT(station.PAR_ID));
  EXPECT_EQ(TEXT(site.MEK_ID), "00000000000000000000014");
  const auto counties = Rows<ecknaplo::Megyekod>(ecknaplo::kDbNumber, ecknaplo::REC_Megyekod);
  ASSERT_EQ(counties.size(), 1u);
  EXPECT_EQ(TEXT(counties[0].MEK_RKOD), "PE");
  EXPECT_EQ(Rows<zovuzed::Cimek>(zovuzed::kDbNumber, zovuzed::REC_Cimek).size(), 2u);
  std::unique_ptr<IniHandlerEx> vod(IniHandlerEx::Create(dir.Linux("Vod.ini"), IniHandlerEx::DefaultOptions(), nullptr));
  EXPECT_EQ(vod->Read("common", "TelepitoKod", ""), "TK-0042");
  // A second reply replaces the rows of each kind instead of adding more; the next request
  // carries the installer code.
  dir.Place("in/valasz2.dat", SetupReply("TK-0043"));
  ASSERT_EQ(EdiFogadas(), 0) << ErrText();
  EXPECT_EQ(Rows<zovuzed::Partner>(zovuzed::kDbNumber, zovuzed::REC_Partner).size(), 2u);
  EXPECT_EQ(Rows<zovuzed::Cimek>(zovuzed::kDbNumber, zovuzed::REC_Cimek).size(), 2u);
  ASSERT_EQ(Send("QORECT", {}), 0);
  EXPECT_EQ(dir.Read("out/QORECT_000004.dat"), "VOD|QORECT|4|20260105130000\r\nTELEPITOKOD|TK-0043\r\n");
}

// A failure of the station's own while a valid reply is applied (each write of the server in
// turn, each step of its commit, the file that cannot be read) writes nothing of it and is no
// refusal: the reply and the file after it wait in the inbox, the report says why, and the
// next receive on a healthy disk applies both.
TEST_F(Edi2RdmEmptyStation, AFailureOfOursLeavesTheReplyInTheInboxForTheNextReceive) {
  const struct {
    const char* what;
    std::function<void()> fail;
  } cases[] = {
      {"NewRec", [] { qordb::SetFault("NewRec", 10006, 1); }},
      {"ModRec", [] { qordb::SetFault("ModRec", 10006, 1); }},
      {"WriteData", [] { qordb::SetFault("WriteData", 10006, 1); }},
      // The first end is the rollback of the receive's probe for the caller's transaction.
      {"EndTransaction", [] { qordb::SetFault("EndTransaction", 10006, 2); }},
      {"Commit.21", [] { qordb::SetFault("Commit.21", 10006, 1); }},  // as on a full disk
      {"Commit.22", [] { qordb::SetFault("Commit.22", 10006, 1); }},
      {"JournalWrite", [] { qordb::SetFault("JournalWrite", 10006, 1); }},
      {"ReadFile", [] {
         WinSetFaultHook([](const std::string& call, const std::string& path) -> DWORD {
           return call == "ReadFile" && path.find("valasz.dat") != std::string::npos ? DWORD{ERROR_READ_FAULT} : 0;
         });
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove_all(dir.Linux("in"));
    dir.Place("in/valasz.dat", SetupReply("TK-0099"));
    dir.Place("in/zz.dat", SetupReply("TK-0100"));
    c.fail();
    EXPECT_NE(EdiFogadas(), 0);
    qordb::ClearFaults();
    WinSetFaultHook(nullptr);
    const std::vector<std::string> report = Report();
    ASSERT_EQ(report.size(), 2u);
    EXPECT_EQ(report[0].rfind("valasz.dat: az üzenet nincs feldolgozva, a beérkező könyvtárban marad a következő "
                              "fogadásig: ", 0),
              0u)
        << report[0];
    EXPECT_EQ(report[1], "További 1 üzenet maradt feldolgozatlanul a beérkező könyvtárban.");
    EXPECT_EQ(ErrText(), report[0]);
    ClearReport();
    EXPECT_FALSE(dir.Exists("Vod.ini"));
    EXPECT_TRUE(Rows<zovuzed::Partner>(zovuzed::kDbNumber, zovuzed::REC_Partner).empty());
    EXPECT_TRUE(Messages().empty());
    EXPECT_EQ(Files("in"), (std::vector<std::string>{"valasz.dat", "zz.dat"}));
    EXPECT_TRUE(Files("in/Hibas").empty());
    // The disk is healthy again: both are applied in their order.
    EXPECT_EQ(EdiFogadas(), 0) << ErrText();
    ClearReport();
    EXPECT_EQ(Files("in/Feldolgozott"), (std::vector<std::string>{"valasz.dat", "zz.dat"}));
    EXPECT_TRUE(Files("in/Hibas").empty());
    EXPECT_EQ(Messages().size(), 2u);
    std::unique_ptr<IniHandlerEx> vod(
        IniHandlerEx::Create(dir.Linux("Vod.ini"), IniOptions{ihAllowMissing, ihIgnoreCase}, nullptr));
    EXPECT_EQ(vod->Read("common", "TelepitoKod", ""), "TK-0100");
    // The next round starts from an empty station again.
    TearDown();
    std::filesystem::remove_all(dir.Linux("db"));
    std::filesystem::remove(dir.Linux("Vod.ini"));
    Open(false);
  }
}

class Edi2RdmVodIni : public Edi2RdmEmptyStation {
 protected:
  // The installer code "Vod.ini" holds; "-" without the file.
  std::string VodIniCode() {
    if (!dir.Exists("Vod.ini")) return "-";
    std::unique_ptr<IniHandlerEx> vod(IniHandlerEx::Create(dir.Linux("Vod.ini"), IniHandlerEx::DefaultOptions(), nullptr));
    return vod->Read("common", "TelepitoKod", "");
  }
  void WriteVodIni(const std::string& code) {
    std::unique_ptr<IniHandlerEx> vod(IniHandlerEx::Create(dir.Linux("Vod.ini"), IniOptions{ihAllowMissing}, nullptr));
    vod->Write("common", "TelepitoKod", code);
    vod->Write("VOD", "TelepitoKod", "1231");
    vod->Save();
  }
};

// "Vod.ini" follows the installer code of the last committed reply: at start and at each
// receive it is written again when missing or holding another code; without a committed
// reply it is left as it is.
TEST_F(Edi2RdmVodIni, TheFileFollowsTheCommittedInstallerCodeAtStartAndAtEachReceive) {
  WriteVodIni("KEZI-1");
  ASSERT_EQ(EdiInit(handle), 0);
  ASSERT_EQ(EdiFogadas(), 0) << ErrText();
  EXPECT_EQ(VodIniCode(), "KEZI-1");  // no reply yet: the station's own file
  dir.Place("in/valasz.dat", SetupReply("TK-0042"));
  ASSERT_EQ(EdiFogadas(), 0) << ErrText();
  EXPECT_EQ(VodIniCode(), "TK-0042");
  dir.Place("in/valasz2.dat", SetupReply("TK-0043"));
  ASSERT_EQ(EdiFogadas(), 0) << ErrText();
  ASSERT_EQ(VodIniCode(), "TK-0043");  // the last reply's

  const struct {
    const char* what;
    std::function<void()> lose;
    std::function<int32_t()> mend;
  } cases[] = {
      {"missing, at start", [&] { std::filesystem::remove(dir.Linux("Vod.ini")); }, [&] { return EdiInit(handle); }},
      {"another code, at start", [&] { WriteVodIni("TK-0042"); }, [&] { return EdiInit(handle); }},
      {"missing, at a receive", [&] { std::filesystem::remove(dir.Linux("Vod.ini")); }, [] { return EdiFogadas(); }},
      {"another code, at a receive", [&] { WriteVodIni("TK-0041"); }, [] { return EdiFogadas(); }},
  };
  for (const auto& c : cases) {
    c.lose();
    EXPECT_EQ(c.mend(), 0) << c.what << ": " << ErrText();
    EXPECT_EQ(VodIniCode(), "TK-0043") << c.what;
  }
  // The file's other keys stay; no temporary file is left.
  std::unique_ptr<IniHandlerEx> vod(IniHandlerEx::Create(dir.Linux("Vod.ini"), IniHandlerEx::DefaultOptions(), nullptr));
  EXPECT_EQ(vod->Read("VOD", "TelepitoKod", ""), "1231");
  EXPECT_FALSE(dir.Exists("Vod.tmp"));
}

// A file that cannot be written: the start goes on with the text kept, a receive says so and
// still processes its files; the next receive that can, writes it.
TEST_F(Edi2RdmVodIni, AFileThatCannotBeWrittenIsToldAndWrittenLater) {
  dir.Place("in/valasz.dat", SetupReply("TK-0042"));
  ASSERT_EQ(EdiFogadas(), 0) << ErrText();
  std::filesystem::remove(dir.Linux("Vod.ini"));
  WinSetFaultHook([](const std::string& call, const std::string& path) -> DWORD {
    return call.rfind("MoveFile", 0) == 0 && path.find("Vod.~") != std::string::npos ? DWORD{ERROR_WRITE_FAULT} : DWORD{0};
  });
  EXPECT_EQ(EdiInit(handle), 0);
  EXPECT_EQ(ErrText().rfind("A telepítőkód nem írható a Vod.ini-be: ", 0), 0u) << ErrText();
  ClearReport();
  dir.Place("in/k.dat", LogIssue("D", "D1401231000226", {"D2600201"}));
  EXPECT_EQ(EdiFogadas(), EDI_FAILED);
  WinSetFaultHook(nullptr);
  const std::vector<std::string> report = Report();
  ASSERT_EQ(report.size(), 2u);
  EXPECT_EQ(report[0].rfind("A telepítőkód nem írható a Vod.ini-be: ", 0), 0u) << report[0];
  EXPECT_EQ(report[1], "k.dat: a(z) D1401231000226 számú napló kiadása beolvasva (1 igazolólap)");
  EXPECT_EQ(VodIniCode(), "-");
  EXPECT_EQ(EdiFogadas(), 0) << ErrText();
  EXPECT_EQ(VodIniCode(), "TK-0042");
}

// Inside the caller's transaction a reply is applied but neither its code nor its file leaves
// before that transaction ends: rolled back, the next receive applies it again; committed,
// the next start writes the code and the next receive moves the file as processed.
TEST_F(Edi2RdmVodIni, AReplyInsideTheCallersTransactionIsFollowedOnlyAfterItsCommit) {
  dir.Place("in/valasz.dat", SetupReply("TK-0042"));
  ASSERT_EQ(QdbBeginTransaction(handle, "Gazda", 0, nullptr), 0);
  ASSERT_EQ(EdiFogadas(), 0) << ErrText();
  EXPECT_EQ(Report(), std::vector<std::string>{"valasz.dat: telepítési adatok beolvasva (telepítőkód: TK-0042) (a fájl a "
                                               "tranzakció lezárásáig a beérkező könyvtárban marad)"});
  EXPECT_EQ(Files("in"), std::vector<std::string>{"valasz.dat"});
  EXPECT_EQ(EdiInit(handle), 0);
  EXPECT_EQ(VodIniCode(), "-");
  ASSERT_EQ(QdbEndTransaction(handle, 0), 0);
  EXPECT_EQ(EdiInit(handle), 0);
  EXPECT_EQ(VodIniCode(), "-");  // rolled back: no reply committed
  ClearReport();
  ASSERT_EQ(EdiFogadas(), 0) << ErrText();
  EXPECT_EQ(Report(), std::vector<std::string>{"valasz.dat: telepítési adatok beolvasva (telepítőkód: TK-0042)"});
  EXPECT_EQ(VodIniCode(), "TK-0042");

  dir.Place("in/valasz2.dat", SetupReply("TK-0043"));
  ASSERT_EQ(QdbBeginTransaction(handle, "Gazda", 0, nullptr), 0);
  ASSERT_EQ(EdiFogadas(), 0) << ErrText();
  EXPECT_EQ(VodIniCode(), "TK-0042");
  ASSERT_EQ(QdbEndTransaction(handle, 1), 0);
  EXPECT_EQ(VodIniCode(), "TK-0042");
  EXPECT_EQ(EdiInit(handle), 0);
  EXPECT_EQ(VodIniCode(), "TK-0043");
  ClearReport();
  ASSERT_EQ(EdiFogadas(), 0) << ErrText();
  EXPECT_EQ(Report(), std::vector<std::string>{"valasz2.dat: már feldolgozott üzenet"});
  EXPECT_TRUE(Files("in").empty());
  EXPECT_EQ(Messages().size(), 2u);
}

}  // namespace
