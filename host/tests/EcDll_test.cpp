// The module end to end: loaded as a shared library, driven only through its nine functions.
#include <dlfcn.h>
#include <malloc.h>
#include <poll.h>
#include <signal.h>
#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <iterator>
#include <locale>
#include <mutex>
#include <new>
#include <random>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <utility>
#include <vector>

#include "core/HostRecords.h"
#include "host/Scenario.h"
#include "host/tests/CrashPoints.h"
#include "host/tests/HostFixture.h"
#include "platform/qordb/QorDbHost.h"
#include "schema/AllSchemas.h"
#include "schema/SeedLoader.h"
#include "platform/vcl/Driver.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/SysUtils.h"
#include "platform/vcl/User.h"
#include "platform/win/CodePage.h"
#include "platform/win/ModuleCalls.h"
#include "testsupport/CancelledThread.h"
#include "testsupport/ForkedChild.h"
#include "testsupport/HostLocales.h"
#include "testsupport/Sanitized.h"
#include "testsupport/StandingEntries.h"
#include "testsupport/ThreadPausing.h"
#include "testsupport/ThreadInsideLibrary.h"

namespace {

using hosttest::HostTest;

const char* const kMissing = "Hiányzó objektum!";
const char* const kBusy = "Zöldkártyás modul jelenleg nem elérhető";
const char* const kTooNew =
    "A program frissítve lett, jelen példány már nem használható.\nKérem szerezze be a legújabb változatot.";

TEST_F(HostTest, BeforeInitEveryCallAnswersMissingObject) {
  host::EcModule& m = Module(true);
  char* text = nullptr;
  char* returned = m.GetErrText(&text);
  ASSERT_NE(nullptr, text);
  EXPECT_EQ(text, returned);
  EXPECT_EQ('\0', text[0]);  // one byte: the terminating NUL
  m.FreePtr(text);

  char* out = nullptr;
  int outLen = 0;
  EXPECT_EQ(8, m.GetData(1, &out, &outLen, nullptr, 0));
  EXPECT_EQ(8, m.CallWin(6, nullptr, 0));
  EXPECT_EQ(8, m.SetData(1, nullptr, 0));
  EXPECT_EQ(8, m.SetSavePtr(this, nullptr));
  EXPECT_EQ(8, m.SetRightPtr(this, nullptr));
  EXPECT_EQ(kMissing, m.ErrText());
}

TEST_F(HostTest, StartsOnTheDemoStationAndStampsTheVersion) {
  EXPECT_FALSE(ReadStamp().has_value());
  ASSERT_EQ(0, Init()) << Module().ErrText();
  EXPECT_EQ(Coded("117"), ReadStamp());
}

TEST_F(HostTest, WindowCodesAreValidatedByTheirLowByte) {
  ASSERT_EQ(0, Init()) << Module().ErrText();
  host::EcModule& m = Module();
  std::vector<int> refused = {14, 24};
  for (int code = 128; code < 256; ++code) refused.push_back(code);
  for (int code : refused) {
    EXPECT_EQ(13, m.CallWin(code, nullptr, 0)) << code;
    EXPECT_EQ("Érvénytelen paraméter\n (" + std::to_string(static_cast<signed char>(code)) + ")", m.ErrText());
  }
  // 262 is 6: a job window, whose customer the module does not know.
  HostClient client{};
  client.hostId = 77;
  HostVehicle vehicle{};
  HostClientVehicleHeader header{&client, sizeof client, &vehicle, sizeof vehicle};
  HostJobRecord job{};
  job.header = &header;
  job.headerLength = sizeof header;
  for (int code : {6, 262}) {
    EXPECT_EQ(-1, m.CallWin(code, &job, sizeof job)) << code;
    EXPECT_EQ("Ügyfél adat nem található!", m.ErrText());
    EXPECT_EQ(3, m.CallWin(code, &job, 46)) << code;  // the 32-bit size is not this platform's
    EXPECT_EQ(3, m.CallWin(code, nullptr, 0)) << code;
  }
  // 257 is 1: its window opens (on the empty form while its frame is not built) and closes.
  EXPECT_EQ(0, m.CallWin(257, nullptr, 0));
}

TEST_F(HostTest, WithoutAHostWindowNoWindowOpens) {
  ASSERT_EQ(0, Init(nullptr)) << Module().ErrText();
  host::EcModule& m = Module();
  // Code 5 (the VOD receive) needs no window of the host.
  for (int code : {0, 11, 20, 23}) {
    EXPECT_EQ(8, m.CallWin(code, nullptr, 0)) << code;
    EXPECT_EQ(kMissing, m.ErrText());
  }
  EXPECT_EQ(13, m.CallWin(14, nullptr, 0));  // the code is checked first
  EXPECT_EQ(-1, m.SetData(1, nullptr, 0));
  EXPECT_EQ("A kért adat típusa ismeretlen!", m.ErrText());
}

TEST_F(HostTest, AFailuresTextSurvivesLaterSuccesses) {
  ASSERT_EQ(0, Init()) << Module().ErrText();
  host::EcModule& m = Module();
  ASSERT_EQ(13, m.CallWin(14, nullptr, 0));
  const std::string failure = m.ErrText();
  EXPECT_EQ(0, m.SetSavePtr(this, nullptr));
  EXPECT_EQ(0, m.CallWin(1, nullptr, 0));
  EXPECT_EQ(0, Init());
  EXPECT_EQ(failure, m.ErrText());
  EXPECT_EQ(failure, m.ErrText());  // fetching the text clears nothing
}

// commit.lock removed under the open server and seen by a write: the module's next start, which
// reads the databases, is refused as the write was (10006, never a read error), and the host's
// error text gives the server's word on the file after the status text.
TEST_F(HostTest, AServerFileProblemReachesTheHostsErrorText) {
  host::EcModule& m = Module();
  ASSERT_TRUE(std::filesystem::remove(dir_.Linux("station/commit.lock")));
  ECKMUSZER::TAN_FAJTA record{};
  void* p = &record;
  const int connection = qordb::Connect();
  EXPECT_EQ(QdbNewRec(connection, ECKMUSZER::kDbNumber, ECKMUSZER::REC_TAN_FAJTA, sizeof record, &p), 10006);
  qordb::Disconnect(connection);
  EXPECT_EQ(10006, Init());
  const std::string told = m.ErrText(), problem = qordb::ServerFileProblem();
  EXPECT_TRUE(told.starts_with("Fájl írási hiba!\n")) << told;
  EXPECT_TRUE(told.ends_with("\n" + problem)) << told;
  EXPECT_TRUE(problem.starts_with("commit.lock was removed while the server had it open")) << problem;
}

// The host's code running inside the module's message box calls the module again.
class ReenteringDriver : public TScriptedDriver {
 public:
  explicit ReenteringDriver(host::EcModule& m) : m_(m) {}
  int MessageBox(const AnsiString& caption, const AnsiString& text, unsigned flags) override {
    char* out = nullptr;
    int outLen = 0;
    nested.push_back(m_.GetData(1, &out, &outLen, nullptr, 0));
    nested.push_back(m_.CallWin(6, nullptr, 0));
    nestedText = m_.ErrText();
    return TScriptedDriver::MessageBox(caption, text, flags);
  }
  std::vector<int> nested;
  std::string nestedText;

 private:
  host::EcModule& m_;
};

// The window a call opens fails inside the form library with whatever raise throws.
class FailingDriver : public TScriptedDriver {
 public:
  bool RunModal(TCustomForm& form) override {
    if (raise) raise();
    return TScriptedDriver::RunModal(form);
  }
  std::function<void()> raise;
};

TEST_F(HostTest, AFailureOfAnyOtherKindBecomesCodeOneWithItsText) {
  ASSERT_EQ(0, Init()) << Module().ErrText();
  host::EcModule& m = Module();
  FailingDriver driver;
  TUserDriverScope scope(driver);
  struct Case {
    const char* name;
    std::function<void()> raise;
    std::string text;
  } cases[] = {
      {"standard exception", [] { throw std::runtime_error("Váratlan állapot"); }, "Váratlan állapot"},
      {"standard allocation failure", [] { throw std::bad_alloc(); }, std::bad_alloc().what()},
      {"form library exception", [] { throw Exception("Az ablak nem nyitható meg"); }, "Az ablak nem nyitható meg"},
      {"form library conversion", [] { throw EConvertError("'x' nem dátum"); }, "'x' nem dátum"},
      {"anything else", [] { throw 42; }, "Ismeretlen hiba történt!"},
  };
  for (const Case& c : cases) {
    driver.raise = c.raise;
    EXPECT_EQ(1, m.CallWin(1, nullptr, 0)) << c.name;
    EXPECT_EQ(c.text, m.ErrText()) << c.name;
  }
  // Each failure ended the call: the next one works.
  driver.raise = nullptr;
  EXPECT_EQ(0, m.CallWin(1, nullptr, 0));
}

TEST_F(HostTest, AWorkingCallFromTheHostDuringACallIsRefusedUntilItEnds) {
  std::filesystem::remove(station_->Folder() + "/EcKulso.ini");
  host::EcModule& m = Module();
  ReenteringDriver driver(m);
  TUserDriverScope scope(driver);
  EXPECT_EQ(-1, Init());
  EXPECT_EQ("A zöldkártyás modul inicializációja nem sikerült!", m.ErrText());
  ASSERT_EQ(1u, driver.Boxes().size());
  EXPECT_EQ("Inicializációs hiba", driver.Boxes()[0].caption);
  EXPECT_EQ((std::vector<int>{10002, 10002}), driver.nested);
  EXPECT_EQ(kBusy, driver.nestedText);

  // The flag is cleared: the first start had not got far, so there is nothing to work on yet.
  EXPECT_EQ(8, m.CallWin(6, nullptr, 0));
}

// A driver whose forms wait, once inside, until let go.
class HeldDriver : public TScriptedDriver {
 public:
  bool RunModal(TCustomForm& form) override {
    inside = true;
    inside.notify_all();
    go.wait(false);
    return TScriptedDriver::RunModal(form);
  }
  std::atomic<bool> inside{false}, go{false};
};

// Host threads calling at once: one call is in the module at a time, any other is a re-entry
// answered 10002 at once, and each thread's last error text is its own.
TEST_F(HostTest, CallsOfSeveralHostThreadsAreOneAtATimeAndEachThreadsTextIsItsOwn) {
  ASSERT_EQ(0, Init()) << Module().ErrText();
  host::EcModule& m = Module();
  TScriptedDriver quiet;
  const TUserDriverScope scope(quiet);
  struct Case {
    int readers, windows;
  } cases[] = {{2, 0}, {2, 2}};
  for (const Case& c : cases) {
    std::atomic<bool> stop{false};
    std::vector<std::string> faults;
    std::mutex faultsMutex;
    std::atomic<int> refused{0}, calls{0};
    // Each thread fails first on its own (a window code with no window), then works: after a
    // success its text is still its own failure's, after a refusal the re-entry's.
    auto run = [&](int index, bool window) {
      const int own = 14;
      std::string expected = m.CallWin(own, nullptr, 0) == 13 ? m.ErrText() : std::string(kBusy);
      while (!stop) {
        const int status = window ? m.CallWin(11, nullptr, 0) : [&] {
          char* out = nullptr;
          int outLen = 0;
          const int read = m.GetData(14, &out, &outLen, "", 0);
          m.FreePtr(out);
          return read;
        }();
        const std::string text = m.ErrText();
        ++calls;
        std::string fault;
        if (status == 10002) {
          ++refused;
          expected = kBusy;
          if (text != kBusy) fault = "refused with " + text;
        } else if (status != 0) {
          fault = "answered " + std::to_string(status) + " " + text;
        } else if (text != expected) {
          fault = "its text became " + text;
        }
        if (!fault.empty()) {
          const std::lock_guard lock(faultsMutex);
          faults.push_back("thread " + std::to_string(index) + ": " + fault);
          return;
        }
      }
    };
    std::vector<std::thread> threads;
    for (int i = 0; i < c.readers + c.windows; ++i) threads.emplace_back(run, i, i >= c.readers);
    // A thousand calls a thread at least, and until calls met (the bound only ends a hung test).
    const auto start = std::chrono::steady_clock::now();
    while ((calls < 1000 * (c.readers + c.windows) || refused == 0) &&
           std::chrono::steady_clock::now() - start < std::chrono::seconds(120))
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    stop = true;
    for (std::thread& t : threads) t.join();
    EXPECT_TRUE(faults.empty()) << c.readers << "+" << c.windows << ": " << faults.front();
    EXPECT_GT(refused.load(), 0) << c.readers << "+" << c.windows << ": no call met another";
  }
  EXPECT_EQ(hosttest::Read(m), "0");
}

// EcDestroy while another thread's call runs waits for it; from inside a call of its own thread
// it is refused. Nothing the running call uses is freed under it.
TEST_F(HostTest, DestroyWaitsForAnotherThreadsCallAndIsRefusedInsideItsOwn) {
  ASSERT_EQ(0, Init()) << Module().ErrText();
  host::EcModule& m = Module();
  HeldDriver held;
  const TUserDriverScope scope(held);
  std::atomic<int> window{-1};
  std::thread caller([&] { window = m.CallWin(11, nullptr, 0); });
  held.inside.wait(false);
  std::atomic<bool> destroyed{false};
  testsupport::TidThread destroyer([&] {
    m.Destroy();
    destroyed = true;
  });
  EXPECT_TRUE(testsupport::FoundPausing(destroyer.Tid(), [&] { return destroyed.load(); }))
      << "destroyed under a running call";
  EXPECT_FALSE(destroyed) << "destroyed under a running call";
  EXPECT_EQ(hosttest::Read(m), std::string("10002 ") + kBusy);
  held.go = true;
  held.go.notify_all();
  caller.join();
  destroyer.Join();
  EXPECT_EQ(window, 0) << m.ErrText();
  EXPECT_EQ(m.CallWin(11, nullptr, 0), 8);  // destroyed once the call had ended

  // Inside a call: the host's rights callback (asked as window 10 opens) destroys; the call
  // goes on whole.
  ASSERT_EQ(0, Init()) << Module().ErrText();
  static host::EcModule* calling = nullptr;
  calling = &m;
  ASSERT_EQ(0, m.SetRightPtr(this, [](int, int, void*) {
    calling->Destroy();
    return 1;
  }));
  EXPECT_EQ(m.CallWin(10, nullptr, 0), 0) << m.ErrText();
  EXPECT_EQ(m.ErrText(), kBusy);
  EXPECT_EQ(hosttest::Read(m), "0");
}

// A child the host forks (without exec) gets "Hibás kapcsolat!" from every call whatever the
// moment of the fork, touches nothing of its parent's, and starts the module anew once it has
// opened the server itself; the host goes on as before.
TEST_F(HostTest, AForkedChildIsToldItsConnectionIsClosedAndStartsAnewAfterAFreshOpen) {
  ASSERT_EQ(0, Init()) << Module().ErrText();
  host::EcModule& m = Module();
  const std::string folder = station_->Folder();
  // Between calls.
  EXPECT_EQ(ectest::InForkedChild([&] { return hosttest::ChildsAnswers(m, folder); }), hosttest::kChildsAnswers);
  EXPECT_EQ(hosttest::Read(m), "0");
  // While another thread's call waits for the clerk.
  {
    HeldDriver held;
    const TUserDriverScope scope(held);
    std::thread caller([&] { EXPECT_EQ(hosttest::Window(m), "0"); });
    held.inside.wait(false);
    EXPECT_EQ(ectest::InForkedChild([&] { return hosttest::ChildsAnswers(m, folder); }), hosttest::kChildsAnswers);
    held.go = true;
    held.go.notify_all();
    caller.join();
  }
  // While another thread reads, again and again.
#ifdef __SANITIZE_ADDRESS__
  // This compiler's address sanitizer takes no lock of its allocator for a fork: a child forked
  // while the reader allocates waits on it for ever. The forks above come while no other thread
  // allocates (the caller waits for the clerk).
  GTEST_SKIP() << "the sanitizer's allocator is not fork-safe while another thread allocates";
#endif
  std::atomic<bool> stop{false};
  std::thread reader([&] {
    while (!stop) {
      const std::string read = hosttest::Read(m);
      if (read != "0" && read.rfind("10002", 0) != 0) ADD_FAILURE() << read;
    }
  });
  for (int n = 0; n < 10; ++n) EXPECT_EQ(ectest::InForkedChild([&] { return hosttest::ChildsAnswers(m, folder); }), hosttest::kChildsAnswers);
  stop = true;
  reader.join();
  EXPECT_EQ(hosttest::Read(m), "0");
  EXPECT_EQ(hosttest::Window(m), "0");
}

// A child forked while another thread of the host stops and starts the module over and over,
// whatever that thread is doing at the fork (starting, stopping, reading, between calls), is
// told its connection is closed and starts anew after a fresh open, also with a thread of its
// own stopping the module beside its fresh start; none hangs or dies, and the host goes on.
TEST_F(HostTest, AChildForkedWhileAnotherThreadStopsAndStartsTheModuleStartsAnew) {
#ifdef __SANITIZE_ADDRESS__
  // This compiler's address sanitizer takes no lock of its allocator for a fork (the C library's
  // allocator does): a child forked while the other thread allocates waits on it for ever.
  GTEST_SKIP() << "the sanitizer's allocator is not fork-safe while another thread allocates";
#endif
  ASSERT_EQ(0, Init()) << Module().ErrText();
  host::EcModule& m = Module();
  const std::string folder = station_->Folder();
  TScriptedDriver quiet;
  const TUserDriverScope scope(quiet);
  std::atomic<bool> stop{false};
  std::atomic<int> cycles{0};
  std::string fault;  // the cycling thread's, read once it has ended
  std::thread cycler([&] {
    while (!stop && fault.empty()) {
      m.Destroy();
      if (const int status = Init(); status != 0) fault = "start: " + std::to_string(status) + " " + m.ErrText();
      else if (const std::string read = hosttest::Read(m); read != "0") fault = "read: " + read;
      if (!fault.empty()) stop = true;
      ++cycles;
    }
  });
  std::minstd_rand random(20261215);
  for (int n = 0; n < 40 && !stop; ++n) {
    // Forks at moments spread over a cycle.
    std::atomic<unsigned> spin{static_cast<unsigned>(random() % 2000000)};
    while (spin.fetch_sub(1, std::memory_order_relaxed) > 0) {
    }
    // Forked inside the start's transaction, the child cannot open the server again (the
    // server's contract), and beside a call into the C library's time functions it may not
    // start at all: told so, after the same answers.
    const std::string answers = ectest::InForkedChild(
        [&] { return hosttest::ChildsAnswers(m, folder, n % 4 == 3); }, std::chrono::seconds(120));
    EXPECT_TRUE(hosttest::StartedAnewOrToldWhy(answers))
        << "fork " << n << " at cycle " << cycles << ": " << answers;
  }
  stop = true;
  cycler.join();
  EXPECT_EQ(fault, "");
  EXPECT_GT(cycles.load(), 0);
  EXPECT_EQ(hosttest::Read(m), "0");
  EXPECT_EQ(hosttest::Window(m), "0");
}

// A child forked while another thread of the host is inside a library whose locks the child
// cannot make anew (a print in cairo, a send in libcurl, the C library's time and locale
// functions) is told so at once by every call, its fresh start included, with the library named
// and what to do; the parent goes on. The thread's place in the library is held for the fork.
TEST_F(HostTest, AChildForkedWhileAnotherThreadIsInsideALibraryIsToldAtOnceWhyItMayNotStart) {
  ASSERT_EQ(0, Init()) << Module().ErrText();
  host::EcModule& m = Module();
  const std::string folder = station_->Folder();
  for (const auto& c : ectest::kNamedLibraries) {
    SCOPED_TRACE(c.named);
    std::string answers;
    {
      const ectest::ThreadInsideLibrary inside(c.library);
      answers = ectest::InForkedChild([&] { return hosttest::ChildsAnswers(m, folder); }, std::chrono::seconds(60));
    }
    const std::string told = std::string("A folyamat exec nélküli fork-kal indult, miközben a szülő egy "
                                         "másik szála ebben járt: ") +
                             c.named +
                             ". Zárai itt sosem szabadulnak fel, így a modul ebben a folyamatban nem indítható. A "
                             "gyermeket akkor indítsa, amikor a szülőben más szál nem jár a modulban, vagy indítson "
                             "benne új programot (exec).";
    // Its own code, never 10015 (which a fresh open of the server would mend), the start included.
    const std::string refused = "10080 " + told;
    EXPECT_EQ(answers, refused + " | " + refused + " | 10080 " + refused + " " + refused);
    EXPECT_TRUE(hosttest::StartedAnewOrToldWhy(answers));
    // Once the thread has left the library, a child starts anew.
    EXPECT_EQ(ectest::InForkedChild([&] { return hosttest::ChildsAnswers(m, folder); }), hosttest::kChildsAnswers);
  }
  EXPECT_EQ(hosttest::Read(m), "0");
}

// A host that set a global C++ locale and whose own thread makes streams all along (each takes
// that locale's lock) forks children at moments spread over that thread's work: nothing on a
// child's way (the server's open with its definitions, the module's start, a read, a window)
// makes a stream, so none waits on the lock the parent's thread held at the fork; each starts
// anew or is told why at once, and the parent's demo day plays whole afterwards.
TEST_F(HostTest, ChildrenOfAHostWhoseThreadMakesStreamsUnderItsGlobalLocaleStartAnew) {
#ifdef __SANITIZE_ADDRESS__
  // As above: a child forked while the stream thread allocates waits on the sanitizer's allocator.
  GTEST_SKIP() << "the sanitizer's allocator is not fork-safe while another thread allocates";
#endif
  EC_NEED_LOCALE("hu_HU.UTF-8");
  struct GlobalLocale {
    const std::locale before = std::locale::global(std::locale("hu_HU.UTF-8"));
    ~GlobalLocale() { std::locale::global(before); }
  } global;
  ASSERT_EQ(0, Init()) << Module().ErrText();
  host::EcModule& m = Module();
  std::atomic<bool> stop{false};
  std::atomic<long> streams{0};
  hosttest::BetweenRounds between;
  std::thread streaming([&] {
    while (!stop) {
      between.Pass();
      std::ostringstream text;
      text << 1234.5 << ' ' << streams.load();
      if (streams.fetch_add(1) == 0) streams.notify_all();
    }
    between.Ended();
  });
  streams.wait(0);
  const std::string idle = hosttest::ForkedChildrenStartAnewOrAreToldWhy(m, station_->Folder(), 40, 200000, between);
  stop = true;
  streaming.join();
  EXPECT_EQ(idle, hosttest::kChildsAnswers);
  // The day starts the module itself, after its instrument's script.
  m.Destroy();
  std::ostringstream out;
  host::Scenario day(m, station_->ConnectionHandle(), out);
  EXPECT_TRUE(day.PlayFile(host::SourceFolder() + "/host/scenarios/demo.txt") && day.Finish()) << out.str();
}

// A child knows a call of the module as running only when its own thread runs it (it forked
// inside a callback of the host's), never another thread's of its parent: its exit keeps the
// module's statics only for a call of its own.
TEST_F(HostTest, AChildKeepsOnlyItsOwnThreadsCallAsRunning) {
  ASSERT_EQ(0, Init()) << Module().ErrText();
  host::EcModule& m = Module();
  const auto runs = [] { return std::string(ModuleCallRuns() ? "runs" : "none"); };
  // Another thread's call waits for the clerk at the fork.
  {
    HeldDriver held;
    const TUserDriverScope scope(held);
    std::thread caller([&] { EXPECT_EQ(hosttest::Window(m), "0"); });
    held.inside.wait(false);
    EXPECT_TRUE(ModuleCallRuns());
    EXPECT_EQ(ectest::InForkedChild(runs), "none");
    held.go = true;
    held.go.notify_all();
    caller.join();
  }
  // The forking thread's own call: the child forks inside the rights callback.
  std::string inCallback;
  ASSERT_EQ(0, m.SetRightPtr(&inCallback, [](int, int, void* ctx) -> int {
    auto& told = *static_cast<std::string*>(ctx);
    if (told.empty()) told = ectest::InForkedChild([] { return std::string(ModuleCallRuns() ? "runs" : "none"); });
    return 1;
  }));
  EXPECT_EQ(0, m.CallWin(10, nullptr, 0)) << m.ErrText();
  EXPECT_EQ(inCallback, "runs");
  EXPECT_FALSE(ModuleCallRuns());
}

// A database missing at start is told with the failing step's code and text, after its box.
TEST_F(HostTest, ADatabaseMissingAtStartAnswersItsOwnCodeAndText) {
  // A station made without its instrument database: the other five, seeded, and the settings.
  const std::string folder = dir_.Linux("partial");
  std::filesystem::create_directories(folder);
  std::filesystem::copy_file(station_->Folder() + "/EcKulso.ini", folder + "/EcKulso.ini");
  station_.reset();
  std::filesystem::current_path(folder);
  ASSERT_EQ(0, qordb::OpenServer(folder));
  const auto kept = [](const std::string& name) { return name != "ECKMUSZER" && name != "eckmuszer"; };
  for (int i = 0; i < schema::kAllSchemasCount; ++i) {
    if (kept(schema::kAllSchemas[i].name)) {
      ASSERT_EQ(0, qordb::CreateDatabase(schema::kAllSchemas[i].text));
    }
  }
  const int connection = qordb::Connect();
  std::vector<schema::Seed> seeds = schema::ReadSeeds(host::DefaultSeedFolder());
  for (schema::Seed& seed : seeds)
    std::erase_if(seed.tables, [&](const schema::SeedTable& t) { return !kept(t.database); });
  std::vector<qordb::SchemaDatabase> databases = schema::BuiltInDatabases();
  std::erase_if(databases, [&](const qordb::SchemaDatabase& d) { return !kept(d.name); });
  std::string why;
  ASSERT_EQ(0, schema::LoadSeeds(reinterpret_cast<QdbHandle>(static_cast<intptr_t>(connection)), seeds, databases, &why))
      << why;
  ASSERT_NE(0, connection);
  host::EcModule& m = Module();
  TScriptedDriver driver;
  TUserDriverScope scope(driver);
  const int status = m.Init(reinterpret_cast<void*>(static_cast<intptr_t>(connection)), hosttest::HostWindow());
  const std::string text = m.ErrText();
  module_.reset();
  qordb::CloseServer();
  EXPECT_EQ(2000, status);
  EXPECT_NE(std::string::npos, text.find("Táblatér nem elérhető!")) << text;
  EXPECT_NE(std::string::npos, text.find("ECKMUSZER")) << text;
  ASSERT_EQ(1u, driver.Boxes().size());
  EXPECT_NE(std::string::npos, driver.Boxes()[0].text.find("Táblatér nem elérhető!")) << driver.Boxes()[0].text;
}

TEST_F(HostTest, AFailedFirstStartIsRepeatedByTheNextInit) {
  const std::string ini = station_->Folder() + "/EcKulso.ini";
  std::filesystem::rename(ini, dir_.Linux("kept.ini"));
  host::EcModule& m = Module();
  EXPECT_EQ(-1, Init());
  std::filesystem::rename(dir_.Linux("kept.ini"), ini);
  EXPECT_EQ(0, Init()) << m.ErrText();
  EXPECT_EQ(Coded("117"), ReadStamp());
  EXPECT_EQ(0, m.CallWin(1, nullptr, 0));
}

// A link or a pipe where the settings file stands: the start is refused at once, naming the
// file, and the file a link points at stays as it was; with the file back the next start works.
TEST_F(HostTest, WhatStandsAtTheSettingsNameRefusesTheStartAtOnceAndNamesIt) {
  const std::string ini = station_->Folder() + "/EcKulso.ini";
  const std::string kept = dir_.Linux("kept.ini");
  std::filesystem::rename(ini, kept);
  const std::string bytes = dir_.Read("kept.ini");
  for (const standing::Kind kind : {standing::Kind::Link, standing::Kind::Pipe}) {
    ASSERT_TRUE(standing::Place(kind, ini, kept));
    TScriptedDriver driver;
    TUserDriverScope scope(driver);
    int answer = 0;
    EXPECT_TRUE(standing::EndsInTime([&] { answer = Init(); }, {ini}));
    EXPECT_EQ(-1, answer);
    ASSERT_EQ(1u, driver.Boxes().size());
    EXPECT_NE(driver.Boxes()[0].text.find("EcKulso.ini nem fájl"), std::string::npos) << driver.Boxes()[0].text;
    EXPECT_TRUE(standing::StillStands(kind, ini));
    std::filesystem::remove(ini);
  }
  EXPECT_EQ(bytes, dir_.Read("kept.ini"));
  std::filesystem::rename(kept, ini);
  EXPECT_EQ(0, Init()) << Module().ErrText();
}

TEST_F(HostTest, ASecondInitKeepsTheFirstConnection) {
  ASSERT_EQ(0, Init()) << Module().ErrText();
  host::EcModule& m = Module();
  static char otherWindow;
  EXPECT_EQ(0, m.Init(reinterpret_cast<void*>(intptr_t{9999}), &otherWindow)) << m.ErrText();
  EXPECT_EQ(0, m.CallWin(1, nullptr, 0));
}

TEST_F(HostTest, DestroyTwiceIsHarmlessAndANewInitStartsOver) {
  ASSERT_EQ(0, Init()) << Module().ErrText();
  host::EcModule& m = Module();
  m.Destroy();
  m.Destroy();
  char* out = nullptr;
  int outLen = 0;
  EXPECT_EQ(8, m.GetData(1, &out, &outLen, nullptr, 0));
  EXPECT_EQ(8, m.SetRightPtr(nullptr, nullptr));
  EXPECT_EQ(0, Init(nullptr)) << m.ErrText();
  EXPECT_EQ(8, m.CallWin(6, nullptr, 0));  // started over without a window: no frames
}

// A host thread whose cancellation is asked for before or during a call: the call runs whole
// (the start, a window with its reads and writes, the end), answers as it would have, and the
// thread ends at its own next cancellation point after it; the module serves the next call.
TEST_F(HostTest, AHostThreadCancelledDuringACallEndsAfterTheCallWhole) {
  struct Case {
    const char* name;
    std::function<int()> call;
  };
  const Case cases[] = {
      {"start", [this] { return Init(); }},
      {"window", [this] { return Module().CallWin(1, nullptr, 0); }},
      {"end", [this] {
         Module().Destroy();
         return 0;
       }},
  };
  for (const Case& c : cases) {
    if (std::string(c.name) != "start") {
      ASSERT_EQ(0, Init()) << Module().ErrText();
    }
    int answer = -1;
    void* const result = ectest::RunCancelled([&] { answer = c.call(); });
    EXPECT_EQ(PTHREAD_CANCELED, result) << c.name;
    EXPECT_EQ(0, answer) << c.name << ": " << Module().ErrText();
    EXPECT_EQ(0, Init()) << c.name << ": " << Module().ErrText();
    EXPECT_EQ(0, Module().CallWin(1, nullptr, 0)) << c.name << ": " << Module().ErrText();
    Module().Destroy();
  }
}

// A host thread that ends itself inside its rights callback (asked as window 10 opens): the
// unwinding passes through the module to the thread's end, letting go of the module on its way;
// the host lives on, and its other threads read and open windows as before.
TEST_F(HostTest, AHostThreadEndingInsideACallbackLeavesTheModuleToItsOtherThreads) {
  ASSERT_EQ(0, Init()) << Module().ErrText();
  host::EcModule& m = Module();
  TScriptedDriver quiet;
  const TUserDriverScope scope(quiet);
  for (const ectest::ThreadEnd how : {ectest::ThreadEnd::Exit, ectest::ThreadEnd::Cancel}) {
    SCOPED_TRACE(ectest::EndName(how));
    ectest::ThreadEnd ending = how;
    ASSERT_EQ(0, m.SetRightPtr(&ending, [](int, int, void* ctx) -> int {
      ectest::EndThisThread(*static_cast<ectest::ThreadEnd*>(ctx));
    }));
    int answer = -1;
    EXPECT_EQ(ectest::EndResult(how), ectest::RunInThread([&] { answer = m.CallWin(10, nullptr, 0); }));
    EXPECT_EQ(-1, answer) << "the call returned";
    ASSERT_EQ(0, m.SetRightPtr(nullptr, [](int, int, void*) { return 1; }));
    EXPECT_EQ(hosttest::Read(m), "0");
    EXPECT_EQ(hosttest::Window(m), "0");
    EXPECT_EQ(0, m.CallWin(10, nullptr, 0)) << m.ErrText();
  }
}

// A rights callback that lets its own cancellation in and asks for it, then grants: the module
// holds it off again, window 10 runs whole and the thread ends after the call; the module serves
// the host's other calls.
TEST_F(HostTest, ACancellationTheRightsCallbackLetsInWaitsForTheCallsEnd) {
  ASSERT_EQ(0, Init()) << Module().ErrText();
  host::EcModule& m = Module();
  TScriptedDriver quiet;
  const TUserDriverScope scope(quiet);
  ASSERT_EQ(0, m.SetRightPtr(nullptr, [](int, int, void*) -> int {
    pthread_setcancelstate(PTHREAD_CANCEL_ENABLE, nullptr);
    pthread_cancel(pthread_self());
    return 1;
  }));
  int answer = -1;
  EXPECT_EQ(PTHREAD_CANCELED, ectest::RunInThread([&] {
              answer = m.CallWin(10, nullptr, 0);
              pthread_testcancel();
            }));
  EXPECT_EQ(0, answer) << m.ErrText();
  ASSERT_EQ(0, m.SetRightPtr(nullptr, [](int, int, void*) { return 1; }));
  EXPECT_EQ(hosttest::Read(m), "0");
  EXPECT_EQ(0, m.CallWin(10, nullptr, 0)) << m.ErrText();
}

// A host that exits (exit(0)) from one thread while another's call runs: the process ends with
// status 0 and no signal. The call, waiting for the clerk as the exit starts, is let go only
// once the exit has run the module's part of it (a hook of the host's registered before the
// module was loaded runs after it), then ends and reads again as if nothing had happened.
TEST_F(HostTest, AnExitBesideAnotherThreadsCallEndsTheProcessWhole) {
  const std::string file = hosttest::InstalledModuleCopy(host::DefaultModuleFile(), dir_.Linux("own"));
  const std::string folder = station_->Folder();
  int ended[2];
  ASSERT_EQ(0, pipe(ended));
  std::fflush(nullptr);
  const pid_t child = fork();
  if (child == 0) {
    close(ended[0]);
    static HeldDriver held;
    static int report[2];
    if (pipe(report) != 0) _exit(5);
    // Runs last at the exit: lets the call go on, and waits for what its thread reports.
    std::atexit([] {
      held.go = true;
      held.go.notify_all();
      pollfd told{report[0], POLLIN, 0};
      char answers[2] = {};
      if (poll(&told, 1, 120000) != 1 || read(report[0], answers, 2) != 2) _exit(4);
      if (answers[0] != 0 || answers[1] != 0) _exit(3);
#ifdef __SANITIZE_ADDRESS__
      // The module's statics have had their turn; the leak check that follows would count what
      // this forked child's fork handlers forgot of the parent's as leaks.
      _exit(0);
#endif
    });
    qordb::CloseServer();
    if (qordb::OpenServer(folder) != 0) _exit(6);
    static host::EcModule* m = new host::EcModule(file);
    if (m->Init(reinterpret_cast<void*>(static_cast<intptr_t>(qordb::Connect())), hosttest::HostWindow()) != 0) _exit(7);
    static TUserDriverScope scope(held);
    std::thread([] {
      char answers[2];
      answers[0] = static_cast<char>(m->CallWin(11, nullptr, 0));
      answers[1] = hosttest::Read(*m) == "0" ? 0 : 1;
      if (write(report[1], answers, 2) != 2) _exit(8);
    }).detach();
    held.inside.wait(false);
    std::exit(0);
  }
  close(ended[1]);
  ASSERT_GT(child, 0);
  pollfd gone{ended[0], POLLIN, 0};
  const bool inTime = poll(&gone, 1, 180000) == 1;
  if (!inTime) kill(child, SIGKILL);
  close(ended[0]);
  int status = 0;
  ASSERT_EQ(child, waitpid(child, &status, 0));
  EXPECT_TRUE(inTime) << "the exit did not end the process";
  EXPECT_FALSE(WIFSIGNALED(status)) << "signal " << WTERMSIG(status);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
}

TEST_F(HostTest, WithoutStationSettingsEveryInitIsRefused) {
  ASSERT_EQ(0, QdbTruncateFile(Db(), zovuzed::kDbNumber, zovuzed::REC_Partner));
  host::EcModule& m = Module();
  for (int attempt = 0; attempt < 2; ++attempt) {
    EXPECT_EQ(-1, Init());
    EXPECT_EQ("A modul működéséhez szükséges beállítási adatok hiányosak.\nA modul nem használható.", m.ErrText());
  }
  EXPECT_EQ(Coded("117"), ReadStamp());  // the rest of the start-up went through
}

TEST_F(HostTest, ANewerDatabaseIsRefusedAndStaysRefused) {
  WriteStamp("118");
  host::EcModule& m = Module();
  EXPECT_EQ(-1, Init());
  EXPECT_EQ(kTooNew, m.ErrText());
  EXPECT_EQ(-1, Init());
  EXPECT_EQ(kTooNew, m.ErrText());
  EXPECT_EQ(-1, m.CallWin(6, nullptr, 0));
  EXPECT_EQ(kTooNew, m.ErrText());
  EXPECT_EQ(Coded("118"), ReadStamp());
}

TEST_F(HostTest, AnOlderOrUnreadableStampIsRewritten) {
  for (const char* stamp : {"116", "abc", ""}) {
    SCOPED_TRACE(stamp);
    WriteStamp(stamp);
    EXPECT_EQ(0, Init()) << Module().ErrText();
    EXPECT_EQ(Coded("117"), ReadStamp());
    Module().Destroy();
    zovuzed::Information row{};
    std::snprintf(row.INF_ID, sizeof row.INF_ID, "%s", "00000000000000000000001");
    void* buffer = &row;
    ASSERT_EQ(0, QdbDelRec(Db(), zovuzed::kDbNumber, zovuzed::REC_Information, sizeof row, &buffer));
  }
}

// Eight workstations started at once on a station not yet stamped: each process opens the
// station and loads the module, says it is ready, and all call EcInit once the test lets them
// go together (the end of a pipe). The stamp is written once; every start and a later call work.
TEST_F(HostTest, WorkstationsStartedTogetherOnAStationNotYetStampedAllStart) {
  ASSERT_FALSE(ReadStamp().has_value());
  constexpr int kWorkstations = 8;
  int ready[2], go[2], report[2];
  ASSERT_EQ(0, pipe(ready));
  ASSERT_EQ(0, pipe(go));
  ASSERT_EQ(0, pipe(report));
  const std::string folder = station_->Folder();
  std::vector<pid_t> children;
  std::fflush(nullptr);
  for (int n = 0; n < kWorkstations; ++n) {
    const pid_t pid = fork();
    if (pid == 0) {
      close(ready[0]);
      close(go[1]);
      close(report[0]);
      qordb::CloseServer();
      std::string line;
      if (qordb::OpenServer(folder) != 0) {
        line = "the station does not open";
      } else {
        const int connection = qordb::Connect();
        host::EcModule m(host::DefaultModuleFile());
        char byte = 'r';
        if (write(ready[1], &byte, 1) != 1) _exit(3);
        while (read(go[0], &byte, 1) < 0 && errno == EINTR) {
        }
        const int status = m.Init(reinterpret_cast<void*>(static_cast<intptr_t>(connection)), hosttest::HostWindow());
        line = (status == 0 ? "0" : std::to_string(status) + " " + m.ErrText()) + " | " + hosttest::Read(m);
      }
      line += "\n";  // one write, shorter than the pipe's atomic size
      _exit(write(report[1], line.data(), line.size()) == static_cast<ssize_t>(line.size()) ? 0 : 3);
    }
    ASSERT_GT(pid, 0);
    children.push_back(pid);
  }
  close(ready[1]);
  close(go[0]);
  close(report[1]);
  int readyCount = 0;
  for (char byte; readyCount < kWorkstations && read(ready[0], &byte, 1) == 1;) ++readyCount;
  close(go[1]);  // all go at once
  std::string lines;
  char buffer[4096];
  for (ssize_t n; (n = read(report[0], buffer, sizeof buffer)) != 0;)
    if (n > 0) lines.append(buffer, static_cast<size_t>(n));
  for (const pid_t pid : children) {
    int status = 0;
    EXPECT_EQ(pid, waitpid(pid, &status, 0));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  }
  close(ready[0]);
  close(report[0]);
  EXPECT_EQ(kWorkstations, readyCount);
  std::string expected;
  for (int n = 0; n < kWorkstations; ++n) expected += "0 | 0\n";
  EXPECT_EQ(expected, lines);
  EXPECT_EQ(Coded("117"), ReadStamp());
  EXPECT_EQ(1u, AllRows<zovuzed::Information>(zovuzed::kDbNumber, zovuzed::REC_Information).size());
}

// A start whose stamp could not be read or written (a workstation holding the databases, a
// failing write) made nothing: the next EcInit starts again and works.
TEST_F(HostTest, AStartWhoseStampFailedIsRepeatedByTheNextInit) {
  struct Case {
    const char* entryPoint;
    int status;
    int after;  // the VOD library's start asks first whether the host holds a transaction
  };
  for (const Case c : {Case{"BeginTransaction", 10001, 1}, Case{"NewRec", 10009, 0}, Case{"EndTransaction", 10006, 1}}) {
    SCOPED_TRACE(c.entryPoint);
    host::EcModule& m = Module();
    qordb::SetFault(c.entryPoint, c.status, 1, c.after);
    EXPECT_NE(0, Init());
    qordb::ClearFaults();
    EXPECT_FALSE(ReadStamp().has_value());
    EXPECT_EQ(0, Init()) << m.ErrText();
    EXPECT_EQ(Coded("117"), ReadStamp());
    EXPECT_EQ(0, m.CallWin(1, nullptr, 0)) << m.ErrText();
    EXPECT_EQ("0", hosttest::Read(m));
    module_.reset();
    zovuzed::Information row{};
    std::snprintf(row.INF_ID, sizeof row.INF_ID, "%s", "00000000000000000000001");
    void* buffer = &row;
    ASSERT_EQ(0, QdbDelRec(Db(), zovuzed::kDbNumber, zovuzed::REC_Information, sizeof row, &buffer));
  }
}

// ---- the module is a guest in the host's process

#ifdef __SANITIZE_ADDRESS__
constexpr bool kCAllocator = false;  // the address sanitizer's allocator keeps no mmap threshold
#else
constexpr bool kCAllocator = true;
#endif

// Whether a block of size is mapped of its own rather than taken from the heap.
bool AllocatedMapped(size_t size, void** block) {
  const size_t mapped = mallinfo2().hblkhd;
  *block = std::malloc(size);
  std::memset(*block, 1, size);
  return mallinfo2().hblkhd >= mapped + size;
}

// glibc's mmap threshold follows the blocks freed unless a mallopt fixed it: a block mapped of
// its own and freed makes the next block of its size come from the heap.
bool MmapThresholdAdapts() {
  for (size_t size = 256 << 10; size <= (16u << 20); size *= 2) {
    void* block = nullptr;
    const bool mapped = AllocatedMapped(size, &block);
    std::free(block);
    if (!mapped) continue;
    const bool mappedAgain = AllocatedMapped(size, &block);
    std::free(block);
    return !mappedAgain;
  }
  return false;
}

// The host's own SQLite: a connection holding a table of 2000 rows.
struct HostSqlite {
  sqlite3* db = nullptr;
  HostSqlite() {
    sqlite3_open(":memory:", &db);
    sqlite3_exec(db,
                 "CREATE TABLE t(a, b); WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 2000) "
                 "INSERT INTO t SELECT i, zeroblob(200) FROM n;",
                 nullptr, nullptr, nullptr);
  }
  ~HostSqlite() { sqlite3_close(db); }
  // The most pages ever taken from a page-cache region set with sqlite3_config.
  static sqlite3_int64 RegionPages() {
    sqlite3_int64 pages = 0, highest = 0;
    sqlite3_status64(SQLITE_STATUS_PAGECACHE_USED, &pages, &highest, 0);
    return highest;
  }
};

// A host that uses SQLite itself keeps its memory statistics and its own page cache, and its
// heap keeps glibc's adaptive thresholds, with the module loaded and started; after EcDestroy
// and the close of the station, every byte SQLite allocated for the station is given back.
TEST_F(HostTest, TheHostsProcessIsLeftAsTheHostHadIt) {
  const std::string folder = station_->Folder();
  station_.reset();
  HostSqlite own;
  const sqlite3_int64 before = sqlite3_memory_used();
  EXPECT_GT(before, 200 * 2000);
  if (kCAllocator) {
    EXPECT_TRUE(MmapThresholdAdapts());
  }

  station_ = std::make_unique<host::Station>(folder);
  ASSERT_EQ(0, Init()) << Module().ErrText();
  EXPECT_EQ(0, Module().CallWin(1, nullptr, 0)) << Module().ErrText();
  EXPECT_GT(sqlite3_memory_used(), before + (256 << 10));  // the station's page caches count too
  EXPECT_EQ(HostSqlite::RegionPages(), 0);
  if (kCAllocator) {
    EXPECT_TRUE(MmapThresholdAdapts());
  }

  module_.reset();
  station_.reset();
  EXPECT_FALSE(qordb::IsOpen());
  EXPECT_EQ(sqlite3_memory_used(), before);
}

#ifdef __SANITIZE_ADDRESS__
}  // namespace
// The sanitizer's allocator statistic (its header is not installed with every compiler).
extern "C" size_t __sanitizer_get_current_allocated_bytes();
namespace {
// What the heap holds in use, in bytes: the sanitizer's allocator fills in no C library
// statistics, it keeps its own.
size_t HeapInUse() { return __sanitizer_get_current_allocated_bytes(); }
#else
size_t HeapInUse() {
  const struct mallinfo2 info = mallinfo2();
  return info.uordblks + info.hblkhd;
}
#endif

// The entries of a folder of /proc/self: the open file descriptors, the threads.
size_t Entries(const char* folder) {
  const std::filesystem::directory_iterator entries(folder);
  return static_cast<size_t>(std::distance(begin(entries), end(entries)));
}

// Started and closed a hundred times in one process, some of the times with windows opened,
// the module holds what it holds after the first time: its data modules, forms and frames go
// with EcDestroy, and nothing else piles up.
TEST_F(HostTest, StartedAHundredTimesTheModuleHoldsWhatItHoldsOnce) {
  host::EcModule& m = Module();
  auto session = [&](int n) {
    ASSERT_EQ(0, Init()) << m.ErrText();
    if (n % 3 == 0) {
      EXPECT_EQ(0, m.CallWin(1, nullptr, 0)) << m.ErrText();
      EXPECT_EQ(0, m.CallWin(11, nullptr, 0)) << m.ErrText();
      EXPECT_EQ(0, m.CallWin(20, nullptr, 0)) << m.ErrText();  // a report laid out and previewed
    }
    m.Destroy();
  };
  session(0);
  const size_t heap = HeapInUse(), descriptors = Entries("/proc/self/fd"), threads = Entries("/proc/self/task");
  for (int n = 1; n <= 100; ++n) session(n);
  EXPECT_LE(HeapInUse(), heap + (1 << 20)) << "one session: " << heap;
  EXPECT_EQ(Entries("/proc/self/fd"), descriptors);
  EXPECT_EQ(Entries("/proc/self/task"), threads);
}

// A copy of the module loaded on its own, so that no other load of this process keeps it,
// with its entry points bound; unloaded by Unload or at the end.
class OwnModule {
 public:
  explicit OwnModule(const std::string& file) : file_(file), library_(dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL)) {
    if (!library_) throw std::runtime_error(dlerror());
    init = reinterpret_cast<decltype(&EcInit)>(dlsym(library_, "EcInit"));
    destroy = reinterpret_cast<decltype(&EcDestroy)>(dlsym(library_, "EcDestroy"));
    callWin = reinterpret_cast<decltype(&EcCallWin)>(dlsym(library_, "EcCallWin"));
    errText_ = reinterpret_cast<decltype(&EcGetErrText)>(dlsym(library_, "EcGetErrText"));
    freePtr_ = reinterpret_cast<decltype(&EcFreePtr)>(dlsym(library_, "EcFreePtr"));
    if (!(init && destroy && callWin && errText_ && freePtr_)) throw std::runtime_error("entry point missing");
  }
  ~OwnModule() {
    if (library_) dlclose(library_);
  }
  OwnModule(const OwnModule&) = delete;
  OwnModule& operator=(const OwnModule&) = delete;
  std::string ErrText() const {
    char* copy = errText_(nullptr);
    const std::string kept = copy;
    freePtr_(copy);
    return kept;
  }
  // Unloads the library; whether it left the process.
  bool Unload() {
    EXPECT_EQ(0, dlclose(std::exchange(library_, nullptr)));
    return dlopen(file_.c_str(), RTLD_NOW | RTLD_NOLOAD) == nullptr;
  }

  decltype(&EcInit) init = nullptr;
  decltype(&EcDestroy) destroy = nullptr;
  decltype(&EcCallWin) callWin = nullptr;

 private:
  std::string file_;
  void* library_;
  decltype(&EcGetErrText) errText_ = nullptr;
  decltype(&EcFreePtr) freePtr_ = nullptr;
};

// A host that unloads the module without EcDestroy, a hundred times (a sample under the
// sanitizers, whose allocator tells no heap in use; their leak check looks on): what the start
// made goes with the library, and nothing the library keeps for the process (its dictionaries'
// cache) stays behind.
TEST_F(HostTest, UnloadingTheModuleGivesBackWhatItsStartMade) {
  const std::string file = hosttest::InstalledModuleCopy(host::DefaultModuleFile(), dir_.Linux("own"));
  auto session = [&] {
    OwnModule m(file);
    EXPECT_EQ(0, m.init(station_->ConnectionHandle(), hosttest::HostWindow())) << m.ErrText();
    EXPECT_EQ(0, m.callWin(1, nullptr, 0)) << m.ErrText();
    EXPECT_EQ(0, m.callWin(11, nullptr, 0)) << m.ErrText();
    EXPECT_TRUE(m.Unload()) << "still loaded";
  };
  session();
  const size_t heap = HeapInUse();
  for (int n = 0; n < ectest::SampledRounds(100); ++n) session();
  EXPECT_LE(HeapInUse(), heap + (1 << 20)) << "one session: " << heap;
}

// A host that prints a report, destroys the module and unloads it, a hundred times (a sample
// under the sanitizers): the
// library leaves the process each time, whether the printing thread is the host's own or one
// that ended before, and what the prints made goes with it.
TEST_F(HostTest, AModuleThatPrintedLeavesTheProcessAtItsUnload) {
  const std::string file = hosttest::InstalledModuleCopy(host::DefaultModuleFile(), dir_.Linux("own"));
  TScriptedDriver driver;
  const TUserDriverScope scope{driver};
  auto session = [&](bool ownThread) {
    OwnModule m(file);
    ASSERT_EQ(0, m.init(station_->ConnectionHandle(), hosttest::HostWindow())) << m.ErrText();
    const std::string printed = station_->PrintFolder() + "/" + Cp1250ToUtf8("Ügyintézői rontások.pdf");
    std::filesystem::remove(printed);
    auto print = [&] {
      driver.Modal("TfrmQorPreview",
                   [](TCustomForm& preview) { TUser::Click(dynamic_cast<TControl*>(preview.FindComponent("tbPrint"))); });
      EXPECT_EQ(0, m.callWin(20, nullptr, 0)) << m.ErrText();  // the spoilage statistics
    };
    if (ownThread)
      print();
    else
      std::thread(print).join();
    EXPECT_EQ(driver.Pending(), 0u);
    EXPECT_TRUE(std::filesystem::exists(printed));
    m.destroy();
    EXPECT_TRUE(m.Unload()) << "still loaded";
  };
  session(true);
  session(false);
  const size_t heap = HeapInUse();
  for (int n = 0; n < ectest::SampledRounds(100); ++n) session(n % 2 == 0);
  EXPECT_LE(HeapInUse(), heap + (1 << 20)) << "one session: " << heap;
}

}  // namespace
