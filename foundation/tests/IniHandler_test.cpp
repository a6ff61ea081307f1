#include "foundation/IniHandler.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <memory>

#include "foundation/Files.h"
#include "testsupport/EndedWriter.h"
#include "testsupport/ForkedChild.h"
#include "testsupport/SmallDisk.h"
#include "testsupport/StandingEntries.h"
#include "testsupport/TempDir.h"

namespace {

struct IniFixture : ::testing::Test {
  ~IniFixture() override { WinSetFaultHook(nullptr); }
  // A store whose file holds plain text, for reading the file in tests.
  std::unique_ptr<IniHandlerEx> Plain(const std::string& rel, IniOptions options) {
    return std::unique_ptr<IniHandlerEx>(IniHandlerEx::Create(dir.Win(rel), options, &plain));
  }
  void WritePlain(const std::string& rel, const std::string& text) { dir.Write(rel, text + std::string(1, '\0')); }
  TempDir dir;
  BaseTextCoder plain;
};

TEST_F(IniFixture, MissingFileOptions) {
  const struct {
    IniOptions options;
    const char* file;
    bool throws550;
  } cases[] = {
      {IniHandlerEx::DefaultOptions(), "none.ini", true},
      {{ihAllowMissing}, "none.ini", false},
      {{ihAllowMissing}, "nofolder\\none.ini", true},
      {{ihAllowMissing, ihCreateFolders}, "nofolder\\none.ini", false},
  };
  for (const auto& c : cases) {
    try {
      auto store = Plain(c.file, c.options);
      EXPECT_FALSE(c.throws550) << c.file;
      EXPECT_TRUE(store->GetData()->empty());
    } catch (const QorIniExcept& e) {
      EXPECT_TRUE(c.throws550) << c.file;
      EXPECT_EQ(e.GetCode(), 550);
      EXPECT_EQ(e.GetArgs().at(0), dir.Win(c.file));
    }
  }
  auto store = Plain("new\\sub\\a.ini", {ihAllowMissing, ihCreateFolders});
  store->Write("s", "k", "v");
  store->Save();
  EXPECT_EQ(dir.Read("new/sub/a.ini"), std::string("[s]\nk=v\n") + '\0');
}

TEST_F(IniFixture, ReadWithDefaultOptions) {
  WritePlain("a.ini", "[sect]\nkey=value\n");
  auto store = Plain("a.ini", IniHandlerEx::DefaultOptions());
  EXPECT_EQ(store->Read("Sect", "KEY", ""), "value");
  EXPECT_TRUE(store->SectionExists("sect"));
  EXPECT_TRUE(store->KeyExists("SECT", "key"));
  EXPECT_EQ(store->Read("X", "Y", "d"), "d");
  try {
    store->Read("x", "Y", "");
    ADD_FAILURE();
  } catch (const QorIniExcept& e) {
    EXPECT_EQ(e.GetCode(), 551);
    EXPECT_STREQ(e.what(), "A X szekció nem található!");
  }
  try {
    store->Read("sect", "nokey", "");
    ADD_FAILURE();
  } catch (const QorIniExcept& e) {
    EXPECT_EQ(e.GetCode(), 552);
  }
  EXPECT_STREQ(QorIniExcept(553, StrVector()).what(), "Ismeretlen hiba!");
  EXPECT_TRUE(QorIniExcept(550, StrVector()).IsError());
}

TEST_F(IniFixture, ParseExamples) {
  const std::string longValue(2500, 'v');
  WritePlain("p.ini",
             "top=1\r\n"
             "[a]\n"
             " k = v\n"
             "[b]\n"
             "k2=w2\n"
             "trail=value  \n"
             "a b=c\n"
             "=x\n"
             "noequals\n"
             "; comment=1\n"
             "dup=1\n"
             "dup=2\n"
             "tab=\tt\n"
             "long=" + longValue + "\n"
             "[]\n"
             "unnamed=2\n"
             "[c] rest\n"
             "z=[y]\n");
  auto store = Plain("p.ini", {});
  const IniSectionMap& d = *store->GetData();
  const IniSectionMap expected = {
      {"", {{"top", "1"}, {"unnamed", "2"}}},
      {"a", {{"k", "v"}}},
      {"b", {{"k2", "w2"}, {"trail", "value "}, {"a", "c"}, {"dup", "2"}, {"tab", "\tt"}, {"long", longValue}}},
      {"c", {{"z", "[y]"}}},
  };
  EXPECT_EQ(d, expected);
  auto folded = Plain("p.ini", {ihIgnoreCase});
  EXPECT_EQ(folded->GetData()->at("B").at("K2"), "w2");
}

TEST_F(IniFixture, TextForm) {
  auto store = Plain("t.ini", {ihAllowMissing});
  store->Write("B", "L", "2");
  store->Write("A", "K", "1");
  std::string text;
  store->ToText(&text);
  EXPECT_EQ(text, "[A]\nK=1\n\n[B]\nL=2\n");
  store->Write("", "first", "0");
  store->ToText(&text);
  EXPECT_EQ(text, "first=0\n\n[A]\nK=1\n\n[B]\nL=2\n");
  EXPECT_THROW(store->Write("A", "K", "two\nlines"), QorExceptBaseArg);
}

TEST_F(IniFixture, SyncSaveGoesThroughTheTemporaryFile) {
  std::unique_ptr<IniHandlerEx> store(IniHandlerEx::Create(dir.Win("cfg\\app.ini"), {ihAllowMissing, ihSync, ihIgnoreCase, ihCreateFolders}, nullptr));
  // Each save's temporary file is a name of its own beside the file, created new.
  const std::string first = store->TempName(), second = store->TempName();
  EXPECT_NE(first, second);
  for (const std::string& name : {first, second}) {
    EXPECT_EQ(name.rfind(dir.Win("cfg\\app.~"), 0), 0u) << name;
    EXPECT_EQ(name.substr(name.size() - 4), ".tmp");
  }
  int tempOpens = 0;
  const std::string temp = dir.Win("cfg\\app.~");
  WinSetFaultHook([&](const std::string& call, const std::string& path) -> DWORD {
    if (call == "CreateFileA" && path.rfind(temp, 0) == 0) ++tempOpens;
    return 0;
  });
  store->Write("Vod", "TelepitoKod", "árvíztűrő");
  EXPECT_EQ(tempOpens, 1);
  EXPECT_EQ(dir.FileNames("cfg"), std::vector<std::string>{"app.ini"});
  const std::string stored = dir.Read("cfg/app.ini");
  ASSERT_FALSE(stored.empty());
  EXPECT_EQ(stored.back(), '\0');
  EXPECT_EQ(stored.find_first_not_of("ABCDEFGHIJKLMNOP"), stored.size() - 1);
  EXPECT_EQ(xTextCoder(DefaultKeyPhrase).Decode(stored.substr(0, stored.size() - 1)), "[VOD]\nTELEPITOKOD=árvíztűrő\n");
  // A second store on the same file sees the change at its next read.
  std::unique_ptr<IniHandlerEx> other(IniHandlerEx::Create(dir.Win("cfg\\app.ini"), IniHandlerEx::DefaultOptions(), nullptr));
  store->Write("vod", "x", "1");
  EXPECT_EQ(other->Read("VOD", "X", ""), "1");
  EXPECT_EQ(IniHandlerEx(dir.Win("a.b\\settings"), {ihAllowMissing, ihCreateFolders}, nullptr)
                .TempName()
                .rfind(dir.Win("a.b\\settings.~"), 0),
            0u);
}

TEST_F(IniFixture, DeleteKeyAndSectionUnderSync) {
  auto store = Plain("d.ini", {ihAllowMissing, ihSync});
  store->DeleteKey("none", "k");
  EXPECT_FALSE(dir.Exists("d.ini"));
  store->DeleteSection("none");
  EXPECT_TRUE(dir.Exists("d.ini"));
  store->Write("s", "k", "v");
  store->DeleteKey("s", "k");
  EXPECT_TRUE(store->SectionExists("s"));
  EXPECT_EQ(dir.Read("d.ini"), std::string("[s]\n") + '\0');
}

// A write that fails at any step is told naming the settings file (never the temporary written
// beside it) with the system's reason, and leaves the old file as it was, no temporary beside it.
TEST_F(IniFixture, FailingWriteLeavesTheOldFileAndNamesItWithTheReason) {
  WritePlain("f.ini", "[s]\nk=old\n");
  auto store = Plain("f.ini", {});
  store->Write("s", "k", "new");
  const struct {
    const char* call;
    DWORD error;
    const char* reason;
  } rows[] = {
      {"CreateFileA", ERROR_DISK_FULL, "Nincs elég hely a lemezen."},
      {"WriteFile", ERROR_DISK_FULL, "Nincs elég hely a lemezen."},
      {"FlushFileBuffers", ERROR_WRITE_FAULT, "Az eszközre nem lehet írni."},
      {"MoveFileExA", ERROR_ACCESS_DENIED, "A hozzáférés megtagadva."},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.call);
    static std::string call;
    static DWORD error;
    call = row.call;
    error = row.error;
    WinSetFaultHook([](const std::string& c, const std::string&) -> DWORD { return c == call ? error : 0u; });
    try {
      store->Save();
      ADD_FAILURE();
    } catch (const QorFileExcept& e) {
      EXPECT_EQ(e.GetCode(), 702);
      EXPECT_EQ(std::string(e.what()), "A " + dir.Win("f.ini") + " fájl írása sikertelen\n (" + row.reason + ")");
    }
    WinSetFaultHook(nullptr);
    EXPECT_EQ(dir.Read("f.ini"), std::string("[s]\nk=old\n") + '\0');
    EXPECT_EQ(dir.FileNames(), std::vector<std::string>{"f.ini"});
  }
  store->Save();
  EXPECT_EQ(dir.Read("f.ini"), std::string("[s]\nk=new\n") + '\0');
}

// The settings written on a disk that is full: the settings file and the system's reason, the
// file as it was.
TEST_F(IniFixture, ASettingsWriteOnAFullDiskNamesTheFileAndTheReason) {
  const std::string disk = dir.Linux("disk");
  const std::string report = ectest::InForkedChild([&]() -> std::string {
    if (!ectest::MountSmallDisk(disk, "size=1m")) return "skip";
    dir.Write("disk/EcKulso.ini", std::string("[s]\nk=old\n") + '\0');
    auto store = Plain("disk\\EcKulso.ini", {});
    store->Write("s", "k", std::string(64 * 1024, 'x'));
    ectest::LeaveFree(disk, 0);
    std::string wrong;
    try {
      store->Save();
      wrong += "saved on a full disk\n";
    } catch (const QorFileExcept& e) {
      const std::string expected = "A " + dir.Win("disk\\EcKulso.ini") + " fájl írása sikertelen\n (Nincs elég hely a lemezen.)";
      if (e.what() != expected) wrong += std::string("told: ") + e.what() + "\n";
    }
    if (dir.Read("disk/EcKulso.ini") != std::string("[s]\nk=old\n") + '\0') wrong += "the file changed\n";
    return wrong;
  });
  if (report == "skip") GTEST_SKIP() << "no file system of our own can be mounted here";
  EXPECT_EQ(report, "");
}

TEST_F(IniFixture, RefusedReadLockIsAnErrorAndNeverSavesOver) {
  WritePlain("l.ini", "[s]\nk=keep\n");
  auto store = Plain("l.ini", {ihSync});
  HANDLE other = CreateFileA(dir.Win("l.ini").c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                             nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_TRUE(LockFile(other, 0, 0, 4, 0));
  try {
    store->Read("s", "k", "");
    ADD_FAILURE();
  } catch (const QorFileExcept& e) {
    EXPECT_EQ(e.GetCode(), 701);
  }
  EXPECT_THROW(store->Write("s", "k", "lost"), QorFileExcept);
  CloseHandle(other);
  EXPECT_EQ(dir.Read("l.ini"), std::string("[s]\nk=keep\n") + '\0');
  EXPECT_EQ(store->Read("s", "k", ""), "keep");
  store->Write("s", "k", "now");
  EXPECT_EQ(store->Read("s", "k", ""), "now");
}

// In a batch a synchronised store loads for its first read only, and again after a failed
// load; before and after the batch every read loads.
TEST_F(IniFixture, ReadsOfABatchShareOneLoad) {
  WritePlain("b.ini", "[s]\nk=one\n");
  auto store = Plain("b.ini", {ihSync});
  EXPECT_EQ(store->Read("s", "k", ""), "one");
  WritePlain("b.ini", "[s]\nk=two\n");
  {
    IniHandlerEx::Batch batch(*store);
    EXPECT_EQ(store->Read("s", "k", ""), "two");
    WritePlain("b.ini", "[s]\nk=three\n");
    EXPECT_EQ(store->Read("s", "k", ""), "two");
  }
  EXPECT_EQ(store->Read("s", "k", ""), "three");

  HANDLE other = CreateFileA(dir.Win("b.ini").c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                             nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_TRUE(LockFile(other, 0, 0, 4, 0));
  IniHandlerEx::Batch batch(*store);
  EXPECT_THROW(store->Read("s", "k", ""), QorFileExcept);
  EXPECT_THROW(store->Read("s", "k", ""), QorFileExcept) << "a failed load is tried again";
  CloseHandle(other);
  WritePlain("b.ini", "[s]\nk=four\n");
  EXPECT_EQ(store->Read("s", "k", ""), "four");
  WritePlain("b.ini", "[s]\nk=five\n");
  EXPECT_EQ(store->Read("s", "k", ""), "four");
}

// A link, a pipe or a second name where a settings file stands, for the stores the module
// keeps (the settings, read at every call, and Vod.ini, missing allowed): nothing is read through
// a link or waited on, the entry is named (code 712) and left, no file outside changes.
TEST_F(IniFixture, WhatStandsAtTheSettingsNameIsNamedNeverReadThroughOrWaitedOn) {
  const IniOptions stores[] = {{ihSync, ihThrowMissing, ihIgnoreCase}, {ihAllowMissing, ihIgnoreCase}};
  int n = 0;
  for (const IniOptions& options : stores) {
    for (const auto& c : standing::kCases) {
      SCOPED_TRACE(c.name);
      TempDir outside;
      outside.Write("csali.ini", std::string("[s]\nk=csali\n") + '\0');
      const std::string decoy = outside.Linux("csali.ini");
      const std::string name = "s" + std::to_string(n++) + ".ini";
      ASSERT_TRUE(standing::Place(c.kind, dir.Linux(name), decoy));
      int code = 0;
      std::string text, read;
      EXPECT_TRUE(standing::EndsInTime(
          [&] {
            try {
              auto store = Plain(name, options);
              read = store->Read("s", "k", "-");
              store->Write("s", "k", "uj");
              store->Save();
            } catch (const QorExceptBase& e) {
              code = e.GetCode();
              text = e.what();
            }
          },
          {dir.Linux(name)}));
      if (c.kind == standing::Kind::SecondName) {
        // A second name is read as the file it is; the save puts a file of its own in its place.
        EXPECT_EQ(code, 0) << text;
        EXPECT_EQ(read, "csali");
        EXPECT_EQ(dir.Read(name), std::string("[S]\nK=uj\n") + '\0');
      } else {
        EXPECT_EQ(code, 712) << text;
        EXPECT_NE(text.find(dir.Win(name)), std::string::npos) << text;
        EXPECT_TRUE(standing::StillStands(c.kind, dir.Linux(name)));
      }
      EXPECT_EQ(outside.Read("csali.ini"), std::string("[s]\nk=csali\n") + '\0');
      EXPECT_FALSE(std::filesystem::exists(standing::Nowhere(decoy)));
    }
  }
}

// A writer killed between its temporary file and its rename leaves the temporary; the next save
// removes it once its writer has ended, never while the writer lives, and leaves another system's
// and every other entry of a like name.
TEST_F(IniFixture, ASaveRemovesTheTemporariesOfEndedWritersOnly) {
  WritePlain("EcKulso.ini", "[s]\nk=0\n");
  // Each writer saves and stops just before its rename, telling its temporary file's name.
  const auto stoppedWriter = [this](int* pid) {
    int fds[2];
    if (pipe(fds) != 0) return std::string();
    *pid = fork();
    if (*pid == 0) {
      close(fds[0]);
      WinSetFaultHook([&](const std::string& call, const std::string& path) -> DWORD {
        if (call == "MoveFileExA" || call == "MoveFileA") {
          const std::string line = path + "\n";
          if (write(fds[1], line.data(), line.size()) < 0) _exit(2);
          for (;;) pause();
        }
        return 0;
      });
      try {
        auto store = Plain("EcKulso.ini", {});
        store->Write("s", "k", "elveszett");
        store->Save();
      } catch (...) {
      }
      _exit(1);
    }
    close(fds[1]);
    std::string name;
    char ch = 0;
    while (read(fds[0], &ch, 1) == 1 && ch != '\n') name += ch;
    close(fds[0]);
    std::string linux;
    return WinToLinuxPath(name, &linux, nullptr) ? linux : std::string();
  };
  int ended = -1, live = -1;
  const std::string endedTemp = stoppedWriter(&ended), liveTemp = stoppedWriter(&live);
  ASSERT_FALSE(endedTemp.empty());
  ASSERT_FALSE(liveTemp.empty());
  ASSERT_TRUE(std::filesystem::file_size(endedTemp) > 0 && std::filesystem::file_size(liveTemp) > 0);
  kill(ended, SIGKILL);
  waitpid(ended, nullptr, 0);
  // Entries a save of this system did not leave, and a link at an ended writer's name: they stay.
  dir.Write("EcKulso.~1-1-0000000a.tmp", "");
  dir.Write("EcKulso.~kezi.tmp", "kezi");
  dir.Write("Mas.~1-1-0000000a.tmp", "mas");
  // Another machine's of the form whose writers held no lock: its writer cannot be told.
  const std::string otherSystem =
      OtherSystemsName(UnheldFormName(Files::ExtractFileName(EndedWritersName("EcKulso", ".tmp")), ".tmp"), ".tmp");
  dir.Write(otherSystem, "mas gep");
  // Held by no writer: this machine's before its restart, and one naming another machine (or
  // this one under another name) on this disk, whose writer's lock would be seen here.
  const std::string beforeRestart = BeforeRestartName(Files::ExtractFileName(WinUniqueName("EcKulso", ".tmp")), ".tmp");
  dir.Write(beforeRestart, "ujrainditas elott");
  const std::string otherNamed = OtherSystemsName(Files::ExtractFileName(EndedWritersName("EcKulso", ".tmp")), ".tmp");
  dir.Write(otherNamed, "mas nevu gep");
  const std::string linked = Files::ExtractFileName(EndedWritersName("EcKulso", ".tmp"));
  TempDir outside;
  outside.Write("csali", "csali");
  ASSERT_EQ(symlink(outside.Linux("csali").c_str(), dir.Linux("EcKulso.~1-2-0000000b.tmp").c_str()), 0);
  ASSERT_EQ(symlink(outside.Linux("csali").c_str(), dir.Linux(linked).c_str()), 0);

  auto store = Plain("EcKulso.ini", {});
  store->Write("s", "k", "1");
  store->Save();
  EXPECT_FALSE(std::filesystem::exists(endedTemp));
  EXPECT_FALSE(dir.Exists(beforeRestart));
  EXPECT_FALSE(dir.Exists(otherNamed));
  EXPECT_TRUE(std::filesystem::exists(liveTemp));
  kill(live, SIGKILL);
  waitpid(live, nullptr, 0);
  store->Save();
  EXPECT_FALSE(std::filesystem::exists(liveTemp));
  std::vector<std::string> left{"EcKulso.ini", "EcKulso.~1-1-0000000a.tmp", "EcKulso.~1-2-0000000b.tmp",
                                "EcKulso.~kezi.tmp", "Mas.~1-1-0000000a.tmp", otherSystem, linked};
  std::sort(left.begin(), left.end());
  EXPECT_EQ(dir.FileNames(), left);
  EXPECT_TRUE(std::filesystem::is_symlink(dir.Linux("EcKulso.~1-2-0000000b.tmp")));
  EXPECT_TRUE(std::filesystem::is_symlink(dir.Linux(linked)));
  EXPECT_EQ(dir.Read(otherSystem), "mas gep");
  EXPECT_EQ(outside.Read("csali"), "csali");
  EXPECT_EQ(dir.Read("EcKulso.ini"), std::string("[s]\nk=1\n") + '\0');
}

// A writer in a process-number space of its own (a sandbox keeping the machine's name, its
// process numbered as one here may be) holds its temporary file: a save leaves it while that
// writer lives and removes it once the writer is killed.
TEST_F(IniFixture, ASaveLeavesTheTemporaryOfAWriterInAnotherSandbox) {
  WritePlain("EcKulso.ini", "[s]\nk=0\n");
  ForeignWriter writer(dir.Linux("EcKulso"), ".tmp", true);
  if (!writer.Refusal().empty()) GTEST_SKIP() << writer.Refusal();
  auto store = Plain("EcKulso.ini", {});
  store->Write("s", "k", "1");
  store->Save();
  EXPECT_TRUE(std::filesystem::exists(writer.Path()));
  writer.Kill();
  store->Save();
  EXPECT_FALSE(std::filesystem::exists(writer.Path()));
  EXPECT_EQ(dir.FileNames(), std::vector<std::string>{"EcKulso.ini"});
}

}  // namespace

// Two workstations saving the settings file at once while a third reads it: every save
// succeeds and every load finds the whole file (each save writes the same twenty keys and one
// of its own).
TEST_F(IniFixture, SavesAtOnceAllSucceedAndALoadNeverMeetsAHalfFile) {
  constexpr int kSaves = 1000, kKeys = 20;
  {
    auto store = Plain("s.ini", {ihAllowMissing});
    for (int k = 0; k < kKeys; ++k) store->Write("common", "K" + std::to_string(k), std::string(40, 'v'));
    store->Save();
  }
  const auto saver = [this](const char* who) {
    int failed = 0;
    auto store = Plain("s.ini", {});
    for (int i = 0; i < kSaves; ++i) {
      try {
        store->Write(who, "N", std::to_string(i));
        store->Save();
      } catch (const std::exception& e) {
        if (failed++ == 0) std::fprintf(stderr, "save %d of %s: %s\n", i, who, e.what());  // the first one's why
      }
    }
    _exit(failed == 0 ? 0 : 1);
  };
  pid_t savers[2];
  for (int i = 0; i < 2; ++i) {
    savers[i] = fork();
    ASSERT_GE(savers[i], 0);
    if (savers[i] == 0) saver(i == 0 ? "a" : "b");
  }
  int loads = 0, partial = 0, failedLoads = 0;
  int status[2] = {-1, -1};
  bool ended[2] = {false, false};
  for (; !(ended[0] && ended[1]); ++loads) {
    for (int i = 0; i < 2; ++i)
      if (!ended[i]) ended[i] = waitpid(savers[i], &status[i], WNOHANG) == savers[i];
    try {
      auto store = Plain("s.ini", {});
      for (int k = 0; k < kKeys; ++k)
        if (store->Read("common", "K" + std::to_string(k), "") != std::string(40, 'v')) {
          ++partial;
          break;
        }
    } catch (const std::exception&) {
      ++failedLoads;
    }
  }
  for (int i = 0; i < 2; ++i) EXPECT_TRUE(WIFEXITED(status[i]) && WEXITSTATUS(status[i]) == 0) << "saver " << i;
  EXPECT_GT(loads, 0);
  EXPECT_EQ(partial, 0);
  EXPECT_EQ(failedLoads, 0);
  EXPECT_EQ(dir.FileNames(), std::vector<std::string>{"s.ini"});
}
