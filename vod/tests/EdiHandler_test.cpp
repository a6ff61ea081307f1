#include "vod/EdiHandler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>

#include "platform/report/Printers.h"
#include "platform/win/WinFile.h"
#include "testsupport/EndedWriter.h"
#include "testsupport/FatMedium.h"
#include "testsupport/StickMedium.h"
#include "vod/tests/VodFixture.h"

namespace {

using vodtest::VodTest;

// A VOD library whose answers the test sets, recording what it was handed.
struct FakeLibrary {
  static inline int32_t answer = 0;
  static inline std::string errorText;
  static inline std::vector<std::string> report;
  static inline std::string kind;
  static inline std::string block;
  static inline int32_t length = -1;
  static inline bool blockNull = false;
  static inline int clears = 0;

  static EdiLibrary Make() {
    answer = 0;
    errorText.clear();
    report.clear();
    kind.clear();
    block.clear();
    length = -1;
    clears = 0;
    EdiLibrary l;
    l.Init = [](intptr_t) { return 0; };
    l.Kuldes = [](const char* k, const char* b, int32_t n) {
      kind = k;
      blockNull = b == nullptr;
      block = b ? std::string(b, static_cast<size_t>(n)) : "";
      length = n;
      return answer;
    };
    l.Fogadas = [] { return answer; };
    l.ErrText = [](char* buffer, int32_t size) {
      const size_t n = std::min(errorText.size(), static_cast<size_t>(size - 1));
      std::memcpy(buffer, errorText.data(), n);
      buffer[n] = '\0';
      return static_cast<int32_t>(n);
    };
    l.GetReportLineCount = [] { return static_cast<int32_t>(report.size()); };
    l.GetReportLine = [](char* buffer, int32_t size, int32_t i) {
      std::snprintf(buffer, static_cast<size_t>(size), "%s", report.at(static_cast<size_t>(i)).c_str());
      return 0;
    };
    l.ClearReport = [] {
      ++clears;
      report.clear();
      return 0;
    };
    l.GetNaploszam = [](int32_t, char*, int32_t) { return 10002; };
    return l;
  }
};

class EdiHandlerTest : public VodTest {
 protected:
  EdiHandlerEx& Handler() { return *ediManager->Handler(); }
  // The handler on the fake library.
  std::unique_ptr<EdiHandlerEx> FakeHandler() {
    fake = FakeLibrary::Make();
    SetEdiDll(&fake);
    return std::unique_ptr<EdiHandlerEx>(NewEdiHandlerEx(shared->GetIniHandler(), nullptr));
  }
  EdiLibrary fake;
};

TEST_F(EdiHandlerTest, SendPassesTheParametersAsOneBlockOfTerminatedEntries) {
  auto handler = FakeHandler();
  struct Case {
    std::vector<AnsiString>* params;
    std::string block;
    bool null;
  };
  std::vector<AnsiString> none, example{"12", "345"}, withEmpty{"1", "", "2"};
  const Case cases[] = {
      {nullptr, "", true},
      {&none, "", true},
      {&example, std::string("12\0" "345\0", 7), false},
      {&withEmpty, std::string("1\0\0" "2\0", 5), false},
  };
  for (const Case& c : cases) {
    EXPECT_TRUE(handler->Send("QORECE", c.params));
    EXPECT_EQ(FakeLibrary::kind, "QORECE");
    EXPECT_EQ(FakeLibrary::block, c.block);
    EXPECT_EQ(FakeLibrary::length, static_cast<int32_t>(c.block.size()));
    EXPECT_EQ(FakeLibrary::blockNull, c.null);
  }
}

TEST_F(EdiHandlerTest, ARefusedSendKeepsTheLibrarysTextUpToItsLastByte) {
  auto handler = FakeHandler();
  FakeLibrary::answer = -1;
  FakeLibrary::errorText = std::string(300, 'h');
  EXPECT_FALSE(handler->Send("QORECE", nullptr));
  EXPECT_EQ(handler->GetLastError(), std::string(259, 'h'));
  EXPECT_TRUE(Boxes().empty());  // the caller reports
  // A later success leaves the text.
  FakeLibrary::answer = 0;
  EXPECT_TRUE(handler->Send("QORECE", nullptr));
  EXPECT_EQ(handler->GetLastError(), std::string(259, 'h'));
}

TEST_F(EdiHandlerTest, AFailedReceiveStillPrintsItsReportAndClearsIt) {
  auto handler = FakeHandler();
  FakeLibrary::answer = 10009;
  FakeLibrary::errorText = "a.dat: hibás üzenet";
  FakeLibrary::report = {"a.dat: beolvasva", "b.dat: hibás üzenet", "c.dat: beolvasva"};
  PrintPreview();
  EXPECT_FALSE(handler->Receive());
  EXPECT_EQ(handler->GetLastError(), "a.dat: hibás üzenet");
  EXPECT_EQ(FakeLibrary::clears, 1);
  EXPECT_EQ(frmReportPrint->QuickRep1->ReportTitle, "Üzenetek beolvasása");
  EXPECT_EQ(frmReportPrint->qrmText->Lines.Text(), "a.dat: beolvasva\r\nb.dat: hibás üzenet\r\nc.dat: beolvasva\r\n");
  ASSERT_EQ(Printer().Jobs().size(), 1u);
  EXPECT_EQ(driver.Pending(), 0u);
}

// The report is cleared only once its preview has been shown: at once, or, while a Hold lives,
// when the telling collected runs; a preview that fails clears it all the same.
TEST_F(EdiHandlerTest, TheReportIsClearedOnlyOnceItsPreviewWasShown) {
  auto handler = FakeHandler();
  std::vector<int> clearsWhileShown;
  const auto preview = [&](bool fail) {
    driver.Modal("TfrmQorPreview", [&, fail](TCustomForm&) {
      clearsWhileShown.push_back(FakeLibrary::clears);
      if (fail) throw Exception("a nyomtató nem érhető el");
    });
  };
  FakeLibrary::report = {"a.dat: beolvasva"};
  preview(false);
  EXPECT_TRUE(handler->Receive());
  EXPECT_EQ(clearsWhileShown, std::vector<int>{0});
  EXPECT_EQ(FakeLibrary::clears, 1);

  EdiHandlerEx::Telling told;
  for (const bool fail : {false, true}) {
    SCOPED_TRACE(fail);
    FakeLibrary::clears = 0;
    FakeLibrary::report = {"b.dat: beolvasva", "c.dat: beolvasva"};
    clearsWhileShown.clear();
    told.clear();
    {
      EdiHandlerEx::Hold hold(*handler, &told);
      EXPECT_TRUE(handler->Receive());
    }
    EXPECT_EQ(FakeLibrary::clears, 0);
    EXPECT_EQ(FakeLibrary::report.size(), 2u);
    ASSERT_EQ(told.size(), 1u);
    preview(fail);
    if (fail)
      EXPECT_THROW(told[0](), Exception);
    else
      told[0]();
    EXPECT_EQ(clearsWhileShown, std::vector<int>{0});
    EXPECT_EQ(frmReportPrint->qrmText->Lines.Text(), "b.dat: beolvasva\r\nc.dat: beolvasva\r\n");
    EXPECT_EQ(FakeLibrary::clears, 1);
    EXPECT_TRUE(FakeLibrary::report.empty());
  }
  EXPECT_EQ(driver.Pending(), 0u);
}

TEST_F(EdiHandlerTest, AReceiveWithoutReportShowsNothingAndClearsNothing) {
  auto handler = FakeHandler();
  EXPECT_TRUE(handler->Receive());
  EXPECT_EQ(FakeLibrary::clears, 0);
  EXPECT_TRUE(driver.Records().empty());
}

TEST_F(EdiHandlerTest, LoadFromFloppyMovesTheMessagesInReplacingReadOnlyOnes) {
  dir.Place("floppy/a.dat", "új");
  dir.Place("floppy/b.dat", "b");
  dir.Place("floppy/c.txt", "c");
  dir.Place("in/a.dat", "régi");
  dir.MakeReadOnly("in/a.dat");
  EXPECT_TRUE(Handler().LoadFromFloppy(""));  // "FloppyIn"
  EXPECT_EQ(Files("in"), (std::vector<std::string>{"a.dat", "b.dat"}));
  EXPECT_EQ(dir.Read("in/a.dat"), "új");
  EXPECT_EQ(Files("floppy"), std::vector<std::string>{"c.txt"});
  // Nothing to move is no failure.
  EXPECT_TRUE(Handler().LoadFromFloppy(dir.Win("floppy")));
  EXPECT_TRUE(Boxes().empty());
}

// A link at the inbox leading out of the station: the load is refused, naming it; nothing is
// copied through it and the medium keeps its messages.
TEST_F(EdiHandlerTest, LoadFromFloppyNeverCopiesThroughALinkAtTheInbox) {
  TempDir outside;
  dir.Place("floppy/a.dat", "a");
  std::filesystem::remove_all(dir.Linux("in"));
  ASSERT_EQ(symlink(outside.Linux().c_str(), dir.Linux("in").c_str()), 0);
  EXPECT_FALSE(Handler().LoadFromFloppy(""));
  EXPECT_EQ(Boxes(), std::vector<std::string>{"Vod lemezbetöltés: A " + dir.Win("in") + " nem könyvtár"});
  EXPECT_TRUE(std::filesystem::is_empty(outside.Linux()));
  EXPECT_EQ(Files("floppy"), std::vector<std::string>{"a.dat"});
}

// Entries left on the medium are named in one box, the first ten of them, then how many more;
// the plain files beside them come in.
TEST_F(EdiHandlerTest, TheBoxOfEntriesLeftOnTheMediumNamesTheFirstTen) {
  std::string box = "Vod lemezbetöltés: Az alábbi fájlok nem olvashatók be, a hordozón maradnak:";
  for (char c = 'a'; c <= 'l'; ++c) {
    dir.Write(std::string("floppy/") + c + "\x01.dat", "x");
    if (c < 'a' + 10) box.append("\r\n").append(1, c).append("[0x01].dat: a neve vezérlőkaraktert tartalmaz");
  }
  box += "\r\n... és további 2 fájl.";
  dir.Place("floppy/k.dat", "k");
  EXPECT_TRUE(Handler().LoadFromFloppy(""));
  EXPECT_EQ(Boxes(), std::vector<std::string>{box});
  EXPECT_EQ(Files("in"), std::vector<std::string>{"k.dat"});
  EXPECT_EQ(Files("floppy").size(), 12u);
}

TEST_F(EdiHandlerTest, FolderOperationsRefuseWithTheirCaption) {
  struct Case {
    std::function<void()> arrange;
    std::function<bool()> run;
    std::string box;
  };
  const Case cases[] = {
      {[&] { WriteSettings({{"FloppyIn", ""}}); }, [&] { return Handler().LoadFromFloppy(""); },
       "Vod lemezbetöltés: Konfigurációs adatok hiányosak!"},
      {[] {}, [&] { return Handler().LoadFromFloppy(dir.Win("in") + "\\"); },
       "Vod lemezbetöltés: A választott könyvtár a Vod munkakönyvtára (" + dir.Win("in") + "), ide nem lehet üzenetet másolni!"},
      {[] {}, [&] { return Handler().SaveToFloppy("floppy"); }, "Vod lemezre írás: Nincs kiküldhető adat!"},
      {[] {}, [&] { return Handler().Archive(0.0); }, "Vod archiválás: Nincs arhiválható adat!"},
      {[] {}, [&] { return Handler().SaveToFloppy(""); }, "Vod lemezre írás: Konfigurációs adatok hiányosak!"},
      {[&] { dir.Write("out/x.dat", "x"); }, [&] { return Handler().SaveToFloppy("out"); },
       "Vod lemezre írás: A választott könyvtár a Vod munkakönyvtára (" + dir.Win("out") + "), ide nem lehet üzenetet másolni!"},
      // A key missing from the file (the store names it upper-cased).
      {[&] { DeleteSetting("EcIn"); }, [&] { return Handler().LoadFromFloppy("floppy"); },
       "Vod lemezbetöltés: A ECIN kulcs nem található!"},
  };
  for (const Case& c : cases) {
    driver.ClearRecords();
    c.arrange();
    EXPECT_FALSE(c.run()) << c.box;
    EXPECT_EQ(Boxes(), std::vector<std::string>{c.box});
    EXPECT_EQ(Handler().GetLastError(), c.box.substr(c.box.find(": ") + 2));
  }
  // The message left in the outbox by the refused copy onto itself is still there.
  EXPECT_EQ(dir.Read("out/x.dat"), "x");
}

TEST_F(EdiHandlerTest, SaveToFloppyHandsOverExactlyTheFilesItCopied) {
  dir.Write("out/a.dat", "a");
  dir.Write("out/b.dat", "b");
  dir.Write("out/c.txt", "c");
  dir.Place("floppy/a.dat", "régi");
  dir.MakeReadOnly("floppy/a.dat");
  EXPECT_TRUE(Handler().SaveToFloppy("floppy"));
  EXPECT_EQ(Files("out"), std::vector<std::string>{"c.txt"});
  EXPECT_EQ(dir.Read("floppy/a.dat"), "a");
  EXPECT_EQ(dir.Read("floppy/b.dat"), "b");
  // A copy that fails keeps its message in the outbox; the others are handed over.
  dir.Write("out/d.dat", "d");
  dir.Write("out/e.dat", "e");
  std::filesystem::create_directories(dir.Linux("floppy/d.dat"));  // a folder where the file should go
  EXPECT_FALSE(Handler().SaveToFloppy("floppy"));
  EXPECT_EQ(Boxes(), std::vector<std::string>{"Vod lemezre írás: A(z) d.dat üzenet nem másolható ide: " +
                                              dir.Win("floppy") + "\r\nA hozzáférés megtagadva."});
  EXPECT_EQ(Files("out"), (std::vector<std::string>{"c.txt", "d.dat"}));
  EXPECT_EQ(dir.Read("floppy/e.dat"), "e");
}

// A stick that cannot take a message (write-protected, full): the box names the message with the
// system's reason, the message stays in the outbox, and nothing of it is on the stick.
TEST_F(EdiHandlerTest, AStickThatCannotTakeAMessageIsToldWithTheSystemsReason) {
  StickMedium stick(dir.Linux("stick"), dir.Linux("floppy"));
  if (!stick.skip.empty()) GTEST_SKIP() << stick.skip;
  WriteSettings({{"RemovableMedia", "floppy"}});
  const struct {
    const char* what;
    std::function<void()> arrange;
    const char* reason;
  } rows[] = {
      {"write-protected", [&] { stick.Protect(true); }, "Az adathordozó írásvédett."},
      {"full",
       [&] {
         stick.Protect(false);
         stick.Fill("tele.bin");
       },
       "Nincs elég hely a lemezen."},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    row.arrange();
    ASSERT_TRUE(stick.skip.empty()) << stick.skip;
    dir.Write("out/d.dat", "d");
    driver.ClearRecords();
    EXPECT_FALSE(Handler().SaveToFloppy("floppy"));
    EXPECT_EQ(Boxes(), std::vector<std::string>{"Vod lemezre írás: A(z) d.dat üzenet nem másolható ide: " +
                                                dir.Win("floppy") + "\r\n" + row.reason});
    EXPECT_EQ(Files("out"), std::vector<std::string>{"d.dat"});
    for (const std::string& name : Files("stick")) EXPECT_EQ(name, "tele.bin");
  }
}

// A FAT stick filled up, whose driver (fusefat) refuses a write with EPERM: the box says the stick
// is full, as on any full medium, the message stays in the outbox and nothing of it is on the stick.
TEST_F(EdiHandlerTest, AFullFatStickIsToldFull) {
  FatMedium fat(dir.Linux("fat.img"), dir.Linux("fat"));
  if (!fat.skip.empty()) GTEST_SKIP() << "No FAT medium: " << fat.skip;
  fat.Fill("tele.bin");
  dir.Write("out/d.dat", "d");
  driver.ClearRecords();
  EXPECT_FALSE(Handler().SaveToFloppy(dir.Win("fat")));
  EXPECT_EQ(Boxes(), std::vector<std::string>{"Vod lemezre írás: A(z) d.dat üzenet nem másolható ide: " + dir.Win("fat") +
                                              "\r\nNincs elég hely a lemezen."});
  EXPECT_EQ(Files("out"), std::vector<std::string>{"d.dat"});
  EXPECT_EQ(SettledNamesIn(dir.Linux("fat")), std::vector<std::string>{"tele.bin"});
}

TEST_F(EdiHandlerTest, ArchiveMovesTheOutboxIntoTheMonthsFolderAsEdiFiles) {
  dir.Write("out/a.dat", "a");
  dir.Write("out/b.dat", "b");
  EXPECT_TRUE(Handler().Archive(EncodeDate(2026, 3, 15)));
  EXPECT_TRUE(Files("out").empty());
  EXPECT_EQ(Files("out/Archive/2026_03"), (std::vector<std::string>{"a.edi", "b.edi"}));
  dir.Write("out/c.dat", "c");
  EXPECT_TRUE(Handler().Archive(0.0));
  EXPECT_EQ(Files("out/Archive"), std::vector<std::string>{"c.edi"});
  EXPECT_EQ(Handler().GetArchiveDir(), dir.Win("out") + "\\Archive");
}

// A link at the outbox or the archive's folders leading out of the station: named, nothing moved
// through it.
TEST_F(EdiHandlerTest, ArchiveNeverMovesThroughALink) {
  {
    TempDir outside;
    outside.Write("a.dat", "a");
    std::filesystem::remove_all(dir.Linux("out"));
    ASSERT_EQ(symlink(outside.Linux().c_str(), dir.Linux("out").c_str()), 0);
    EXPECT_FALSE(Handler().Archive(EncodeDate(2026, 3, 15)));
    EXPECT_EQ(Boxes(), std::vector<std::string>{"Vod archiválás: A " + dir.Win("out") + " nem könyvtár"});
    EXPECT_EQ(outside.FileNames(), std::vector<std::string>{"a.dat"});
    EXPECT_FALSE(std::filesystem::exists(outside.Linux("Archive")));
    std::filesystem::remove(dir.Linux("out"));
  }
  for (const char* link : {"out/Archive", "out/Archive/2026_03"}) {
    SCOPED_TRACE(link);
    TempDir outside;
    std::filesystem::create_directories(dir.Linux("out/Archive"));
    std::filesystem::remove(dir.Linux(link));
    ASSERT_EQ(symlink(outside.Linux().c_str(), dir.Linux(link).c_str()), 0);
    dir.Write("out/a.dat", "a");
    driver.ClearRecords();
    EXPECT_FALSE(Handler().Archive(EncodeDate(2026, 3, 15)));
    std::string shown = link;
    std::replace(shown.begin(), shown.end(), '/', '\\');
    EXPECT_EQ(Boxes(), std::vector<std::string>{"Vod archiválás: A " + dir.Win(shown) + " nem könyvtár"});
    EXPECT_EQ(Files("out"), std::vector<std::string>{"a.dat"});
    EXPECT_TRUE(std::filesystem::is_empty(outside.Linux()));
    std::filesystem::remove(dir.Linux(link));
  }
}

TEST_F(EdiHandlerTest, AnEmptyOutboxKeyResolvesToTheBaseFolder) {
  WriteSettings({{"EdiPath", dir.Win("vod")}, {"EcOut", ""}, {"EcIn", "be"}});
  EXPECT_EQ(Handler().GetOutDir(), dir.Win("vod"));
  EXPECT_EQ(Handler().GetInDir(), dir.Win("vod") + "\\be");
}

}  // namespace

namespace {

// A clean-up on the medium, in the inbox and in the outbox removes only the temporaries the
// module makes whose writer is known to have ended (a file no writer holds; of the names written
// before writers held their files, this machine's before its restart too): a user's file named
// like one, a writer still at work (holding its file), one of another workstation of those names
// (before its restart too) and a name of an earlier pattern all stay.
TEST_F(EdiHandlerTest, ACleanUpRemovesOnlyTheModulesOwnLeftoversOfEndedWriters) {
  for (const char* folder : {"floppy", "in", "out"}) {
    SCOPED_TRACE(folder);
    const std::string at = dir.Linux(folder) + "/";
    const HeldFile live(at + "QORECE_000001.dat", ".tmp");
    const auto unheld = [](const std::string& name, const char* suffix) { return UnheldFormName(name, suffix); };
    const std::string other = OtherSystemsName(unheld(WinUniqueName(at + "QORECE_000002.dat", ".~copy"), ".~copy"), ".~copy");
    const std::string earlierLive = EarlierFormName(WinUniqueName(at + "QORECE_000005.dat", ".tmp"), ".tmp");
    const std::string otherBefore =
        BeforeRestartName(OtherSystemsName(unheld(WinUniqueName(at + "QORECE_000006.env", ".tmp"), ".tmp"), ".tmp"), ".tmp");
    const std::string earlierBefore = EarlierFormName(BeforeRestartName(WinUniqueName(at + "QORECE_000007.dat", ".tmp"), ".tmp"), ".tmp");
    std::vector<std::string> stay{"naplo.dat.2025.tmp", "export.dat.tmp", "QORECE_000003.dat.tmp",
                                  "QORECE_000003.dat.~12-3-0000abcd.tmp", other.substr(at.size()),
                                  earlierLive.substr(at.size()), otherBefore.substr(at.size()), earlierBefore.substr(at.size())};
    for (const std::string& name : stay) dir.Write(std::string(folder) + "/" + name, "valakié");
    stay.push_back(live.Name());
    // Held by no writer: this machine's before its restart, another machine's named on this disk
    // and one of this process's number; gone too an ended writer's of the earlier forms.
    for (const std::string& name : {BeforeRestartName(WinUniqueName(at + "QORECE_000008.dat", ".tmp"), ".tmp"),
                                    BeforeRestartName(WinUniqueName(at + "QORECE_000008.env", ".~copy"), ".~copy"),
                                    OtherSystemsName(WinUniqueName(at + "QORECE_000010.dat", ".~copy"), ".~copy"),
                                    WinUniqueName(at + "QORECE_000010.env", ".tmp"),
                                    EarlierFormName(EndedWritersName(at + "QORECE_000009.dat", ".tmp"), ".tmp"),
                                    UnheldFormName(EndedWritersName(at + "QORECE_000009.env", ".tmp"), ".tmp")})
      std::ofstream(name) << "félbemaradt";
    for (const auto& [name, suffix] : {std::pair{"QORECE_000004.dat", ".tmp"}, {"QORECE_000004.dat", ".~copy"},
                                       {"QORECE_000004.env", ".tmp"}, {"QORECE_000004.env", ".~copy"}})
      std::ofstream(EndedWritersName(at + name, suffix)) << "félbemaradt";
    driver.ClearRecords();
    EdiHandlerEx::RemoveLeftovers(dir.Win(folder));
    std::sort(stay.begin(), stay.end());
    EXPECT_EQ(Files(folder), stay);
    EXPECT_TRUE(Boxes().empty());
  }
}

}  // namespace
