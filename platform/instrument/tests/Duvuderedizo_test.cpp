/*
 * Loads the instrument library as a program would, by LoadLibraryA and GetProcAddress, and checks
 * what its entries answer, journal and play back. A test typically writes a script to a temporary
 * file, loads it, calls entries by ordinal and compares the journal's lines. Played callbacks need
 * one more step: an entry only posts them, and DispatchThreadCalls stands in for the caller's
 * message loop. Script, answers, callbacks and journal are state of the library and not of the
 * fixture, so SetUp resets them with a null script, and a load within a test starts the journal
 * afresh.
 */
#include "platform/instrument/Duvuderedizo.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/win/WinLibrary.h"
#include "platform/win/WinMessage.h"
#include "testsupport/StandingEntries.h"
#include "testsupport/TempDir.h"

namespace {

using ::testing::ElementsAre;

class Duvuderedizo : public ::testing::Test {
 protected:
  // The ASSERTs end the set-up at once, so no test body runs with a null module or a library that
  // did not reset.
  void SetUp() override {
    module_ = LoadLibraryA("DUVUDEREDIZO.DLL");
    ASSERT_NE(module_, nullptr);
    loadScript_ = Named<InstrumentLoadScriptFn>("InstrumentLoadScript");
    journal_ = Named<InstrumentJournalFn>("InstrumentJournal");
    ASSERT_EQ(loadScript_(nullptr), 0);
  }
  void TearDown() override { FreeLibrary(module_); }

  // Fn must match the entry's real signature: the cast is unchecked, and a wrong type would call
  // the entry with wrong arguments.
  template <typename Fn>
  Fn Entry(int ordinal) {
    return reinterpret_cast<Fn>(GetProcAddress(module_, MAKEINTRESOURCEA(ordinal)));
  }
  template <typename Fn>
  Fn Named(const char* name) {
    return reinterpret_cast<Fn>(GetProcAddress(module_, name));
  }

  // Plays a script written to a fresh file; returns InstrumentLoadScript's answer.
  int Script(const std::string& text) {
    const std::string path = folder_.Linux("script.txt");
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before the library reads it.
    std::ofstream(path) << text;
    return loadScript_(path.c_str());
  }

  // Copies the lines out, since the library's text is valid only until the next call; getline
  // drops the LF of each.
  std::vector<std::string> Journal() {
    std::vector<std::string> lines;
    std::istringstream in(journal_());
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }

  // Fixed arguments that mix texts, empty texts and ints, so the journal line shows how each is
  // written.
  int Settings() {
    return Entry<InstrumentSettingsFn>(INSTR_SETTINGS)("http://x", 1, "C:\\log", 0, "", "", 8080, "", "", "D:\\xml");
  }

  TempDir folder_;
  HMODULE module_ = nullptr;
  InstrumentLoadScriptFn loadScript_ = nullptr;
  InstrumentJournalFn journal_ = nullptr;
};

TEST_F(Duvuderedizo, EveryEntryResolvesByOrdinalAndNoOther) {
  for (int ordinal : {1, 2, 3, 4, 5, 8, 10, 11, 14, 18, 19, 23, 25, 26, 27, 28, 29})
    EXPECT_NE(Entry<FARPROC>(ordinal), nullptr) << ordinal;
  // Gaps between the ordinals and one number past the last.
  for (int ordinal : {6, 7, 9, 12, 20, 30}) {
    // Cleared each time, so that an error left by the round before cannot pass for this one's.
    SetLastError(0);
    EXPECT_EQ(Entry<FARPROC>(ordinal), nullptr) << ordinal;
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PROC_NOT_FOUND));
  }
}

TEST_F(Duvuderedizo, StartUpAndShutDownOrderIsJournalled) {
  int owner = 0, parent = 0;
  const auto start = Entry<InstrumentStartFn>(INSTR_START);
  EXPECT_EQ(start(&owner, &parent, 4), 0);
  Entry<InstrumentTextFn>(INSTR_TEXT)(4, 4, "0");
  Entry<InstrumentWindowSettingFn>(INSTR_WINDOW_SETTING)(4, 0);
  // The second start passes the owner as parent too, with mode -1, so the journal must show the
  // same handle twice and a negative int.
  start(&owner, &owner, -1);
  Entry<InstrumentVoidFn>(INSTR_STOP)();
  Entry<InstrumentVoidFn>(INSTR_RELEASE)();
  // A void pointer streams as hexadecimal with 0x, the form the journal uses for handles.
  std::ostringstream o, p;
  o << static_cast<void*>(&owner);
  p << static_cast<void*>(&parent);
  EXPECT_THAT(Journal(), ElementsAre("1 " + o.str() + " " + p.str() + " 4 -> 0", "28 4 4 \"0\" -> 0", "23 4 0 -> 0",
                                     "1 " + o.str() + " " + o.str() + " -1 -> 0", "5", "8"));
}

TEST_F(Duvuderedizo, ScriptedRefusalOfSettingsGivesItsErrorText) {
  // The cast is needed where u8 literals are made of char8_t, as from C++20; the script's bytes
  // must be UTF-8.
  ASSERT_EQ(Script(reinterpret_cast<const char*>(u8"answer 18 3\nerror Érvénytelen tanúsítvány\n")), 0);
  const auto errorText = Entry<InstrumentErrorTextFn>(INSTR_ERROR_TEXT);
  // Asking before any refusal gives an empty text, and the question itself becomes the first
  // journal line expected below.
  EXPECT_STREQ(errorText(), "");
  EXPECT_EQ(Settings(), 3);
  EXPECT_STREQ(errorText(), "Érvénytelen tanúsítvány");
  EXPECT_THAT(Journal(), ElementsAre("19 -> \"\"", "18 \"http://x\" 1 \"C:\\log\" 0 \"\" \"\" 8080 \"\" \"\" \"D:\\xml\" -> 3",
                                     "19 -> \"Érvénytelen tanúsítvány\""));
}

TEST_F(Duvuderedizo, RefusalWithoutScriptedTextGivesTheDefaultAndAcceptanceClearsIt) {
  ASSERT_EQ(Script("answer 18 1\n"), 0);
  const auto errorText = Entry<InstrumentErrorTextFn>(INSTR_ERROR_TEXT);
  EXPECT_EQ(Settings(), 1);
  EXPECT_STREQ(errorText(), "A műszer nem fogadta el a beállításokat!");
  // The null script brings back the default answer 0, so the next settings are accepted and the
  // error text is empty again.
  ASSERT_EQ(loadScript_(nullptr), 0);
  EXPECT_EQ(Settings(), 0);
  EXPECT_STREQ(errorText(), "");
}

TEST_F(Duvuderedizo, WindowEntriesAnswerFromTheScript) {
  const auto window22 = Entry<InstrumentWindowFn>(INSTR_WINDOW_22);
  const auto window23 = Entry<InstrumentWindowFn>(INSTR_WINDOW_23);
  EXPECT_EQ(window23(0), 0);
  ASSERT_EQ(Script("answer 11 1\nanswer 10 -2\nanswer 1 9\n"), 0);
  EXPECT_EQ(window23(0), 1);
  EXPECT_EQ(window22(0), -2);
  EXPECT_EQ(Entry<InstrumentStartFn>(INSTR_START)(nullptr, nullptr, 4), 9);
  // The first call of entry 11 is absent because loading the script cleared the journal. Null
  // handles are written as 0.
  EXPECT_THAT(Journal(), ElementsAre("11 0 -> 1", "10 0 -> -2", "1 0 0 4 -> 9"));
}

struct Calls {
  std::vector<std::string> seen;
};

// Answers 7, a value unlike the other callbacks' 0, so the journal proves that the callback's own
// answer is recorded.
int SaveCb(LPCSTR id, void* context) {
  static_cast<Calls*>(context)->seen.push_back(std::string("save ") + id);
  return 7;
}
int PrintCb(LPCSTR id, void* context) {
  static_cast<Calls*>(context)->seen.push_back(std::string("print ") + id);
  return 0;
}
// The close callback takes no context, so it finds its record through this global; a test must set
// it before the message loop plays a close.
Calls* closeCalls = nullptr;
int CloseCb() {
  closeCalls->seen.push_back("close");
  return 0;
}

TEST_F(Duvuderedizo, ShowingAWindowPlaysItsCallbacksWithTheRegisteredContext) {
  // Two triggers on the same entry that differ in the argument: showing window 4 must play the
  // first alone, so "save 99" may not turn up.
  ASSERT_EQ(Script("on 2 4\n  save 00000000000000000000027\n  print 00000000000000000000027\n  close\n"
                   "on 2 5\n  save 99\n"),
            0);
  Calls calls;
  closeCalls = &calls;
  Entry<InstrumentSetCertCallbackFn>(INSTR_SAVE_CALLBACK)(&SaveCb, &calls);
  Entry<InstrumentSetCertCallbackFn>(INSTR_PRINT_CALLBACK)(&PrintCb, &calls);
  Entry<InstrumentSetCloseCallbackFn>(INSTR_CLOSE_CALLBACK)(&CloseCb);
  Entry<InstrumentIntFn>(INSTR_SHOW_WINDOW)(4);
  // Nothing inside the entry: the window plays when the message loop runs.
  EXPECT_TRUE(calls.seen.empty());
  // Three registrations and the show call; no action has been played yet.
  EXPECT_EQ(Journal().size(), 4u);
  // The three actions count as one posted call.
  EXPECT_EQ(DispatchThreadCalls(), 1);
  EXPECT_THAT(calls.seen, ElementsAre("save 00000000000000000000027", "print 00000000000000000000027", "close"));
  const auto journal = Journal();
  ASSERT_EQ(journal.size(), 7u);
  // Skips the three registrations, whose lines hold addresses that change from run to run.
  EXPECT_THAT(std::vector<std::string>(journal.begin() + 3, journal.end()),
              ElementsAre("2 4 -> 0", "save \"00000000000000000000027\" -> 7",
                          "print \"00000000000000000000027\" -> 0", "close -> 0"));
}

int ThrowingCb(LPCSTR, void*) { throw std::runtime_error("no such certificate"); }

TEST_F(Duvuderedizo, MissingOrThrowingCallbacksAreJournalledAndPlayGoesOn) {
  // Without an int, the trigger fires whatever argument entry 11 gets.
  ASSERT_EQ(Script("on 11\nsave 5\nprint 5\nclose\n"), 0);
  // Only save gets a callback, so print and close meet the "no callback" case after save has
  // thrown.
  Entry<InstrumentSetCertCallbackFn>(INSTR_SAVE_CALLBACK)(&ThrowingCb, nullptr);
  EXPECT_EQ(Entry<InstrumentWindowFn>(INSTR_WINDOW_23)(0), 0);
  DispatchThreadCalls();
  const auto journal = Journal();
  EXPECT_THAT(std::vector<std::string>(journal.begin() + 1, journal.end()),
              ElementsAre("11 0 -> 0", "save \"5\" threw no such certificate", "print \"5\" no callback",
                          "close no callback"));
  // Each is a failure of the script's line that asked for it.
  EXPECT_EQ(std::string(Named<InstrumentFailuresFn>("InstrumentFailures")()),
            "2: save \"5\" threw no such certificate\n3: print \"5\" no callback\n4: close no callback\n");
  // A script loaded again starts without failures.
  ASSERT_EQ(Script("on 11\nsave 5\n"), 0);
  EXPECT_EQ(std::string(Named<InstrumentFailuresFn>("InstrumentFailures")()), "");
}

TEST_F(Duvuderedizo, BadScriptsNameTheirFirstBadLine) {
  struct Case {
    const char* text;
    int line;
  } cases[] = {
      {"answer 18\n", 1},
      {"# fine\nanswer 2 1\n", 2},
      {"answer 11 x\n", 1},
      {"save 1\n", 1},
      {"on 7\n", 1},
      {"on 2 4\nclose now\n", 2},
      {"on 2\nsave\n", 2},
      {"\n\nwhatever\n", 3},
      {"error \xff\xfe\n", 1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Script(c.text), c.line) << c.text;
    EXPECT_EQ(Settings(), 0) << "defaults hold after " << c.text;
  }
  // A file that cannot be read gives -1, apart from the line numbers, which start at 1.
  EXPECT_EQ(loadScript_(folder_.Linux("missing").c_str()), -1);
}

TEST_F(Duvuderedizo, EnvironmentScriptPlaysAtFirstStartAndAJournalFileIsKept) {
  const std::string journalFile = folder_.Linux("journal.txt");
  const std::string path = folder_.Linux("env.txt");
  std::ofstream(path) << "journal " << journalFile << "\nanswer 11 1\n";
  // Set after SetUp's null load and before the first start, the moment at which the library looks
  // at the variable.
  ASSERT_EQ(setenv("DUVUDEREDIZO_SCRIPT", path.c_str(), 1), 0);
  const auto start = Entry<InstrumentStartFn>(INSTR_START);
  EXPECT_EQ(start(nullptr, nullptr, -1), 0);
  EXPECT_EQ(Entry<InstrumentWindowFn>(INSTR_WINDOW_23)(0), 1);
  std::ifstream in(journalFile);
  const std::string text((std::istreambuf_iterator<char>(in)), {});
  // The start's own line is in the file, so the script takes effect before that call is
  // journalled.
  EXPECT_EQ(text, "1 0 0 -1 -> 0\n11 0 -> 1\n");

  std::ofstream(path) << "bogus\n";
  // Only a null load makes the next start consult the variable again; without it the bad script
  // would go unread.
  ASSERT_EQ(loadScript_(nullptr), 0);
  EXPECT_EQ(start(nullptr, nullptr, -1), -1);
  // Asked twice because the refusal must last and not be reported just once.
  EXPECT_EQ(start(nullptr, nullptr, -1), -1);
  // Unset before the reload and the last start, which would otherwise read the bad script again;
  // it also keeps the variable from later tests in this process.
  unsetenv("DUVUDEREDIZO_SCRIPT");
  ASSERT_EQ(loadScript_(nullptr), 0);
  EXPECT_EQ(start(nullptr, nullptr, -1), 0);
}

// The script is read and the journal appended only as plain files: what else stands at their
// names is neither read nor written through, nor waited on; the calls go on.
TEST_F(Duvuderedizo, TheScriptAndTheJournalFileAreNeverReachedThroughWhatStandsAtTheirNames) {
  for (const auto& c : standing::kCases) {
    SCOPED_TRACE(c.name);
    TempDir dir, outside;
    // The decoy is a valid script, so a library that followed a link to it would answer 0 instead
    // of -1.
    outside.Write("csali.txt", "answer 11 7\n");
    const std::string decoy = outside.Linux("csali.txt");
    const std::string script = dir.Linux("script.txt"), journal = dir.Linux("journal.txt");
    ASSERT_TRUE(standing::Place(c.kind, script, decoy));
    int loaded = 0;
    // Run under EndsInTime because opening a pipe can block until its other end is opened.
    EXPECT_TRUE(standing::EndsInTime([&] { loaded = loadScript_(script.c_str()); }, {script}));
    // A second name of a file is a plain file: read as any.
    EXPECT_EQ(loaded, c.kind == standing::Kind::SecondName ? 0 : -1);
    // Frees the name for a plain script; removing a link leaves its target alone.
    std::filesystem::remove(script);
    ASSERT_TRUE(standing::Place(c.kind, journal, decoy));
    std::ofstream(script) << "journal " << journal << "\n";
    ASSERT_EQ(loadScript_(script.c_str()), 0);
    // The call has a journal line to append, so this is where the entry standing at the journal's
    // name is met; the answer must stay 0.
    EXPECT_TRUE(standing::EndsInTime([&] { EXPECT_EQ(Settings(), 0); }, {journal}));
    // The journal in memory keeps the line even when the file does not take it.
    EXPECT_EQ(Journal().size(), 1u);
    EXPECT_TRUE(standing::StillStands(c.kind, journal));
    // Expected for a second name too: it may be read as a script, but no journal line is appended
    // through it.
    EXPECT_EQ(outside.Read("csali.txt"), "answer 11 7\n");
    EXPECT_FALSE(std::filesystem::exists(standing::Nowhere(decoy)));
  }
}

}  // namespace
