/*
 * Drives EcMain through its public calls and judges it by what it leaves behind: the order of
 * entries that the registered hooks append to log_, the code and text that CodeOf reports for a
 * thrown error, and rows read back from the database. The start-up tests work on the plain
 * fixture. The window tests use DispatchTest, which registers a probe for codes 0 to 23 and lets a
 * scripted driver stand in for modal windows, so a test's step runs while the window is open.
 * RecordSave plays the host's side of saving and shares file-level variables with the tests; SetUp
 * resets them before each test.
 */
#include "core/dm_EcMain.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/SharedDataModule.h"
#include "core/frm_EcMain.h"
#include "core/tests/EcMainFixture.h"
#include "foundation/IniHandler.h"
#include "dbclient/DbDescMap.h"
#include "platform/qordb/QorDbHost.h"
#include "platform/vcl/Driver.h"
#include "testsupport/EndedWriter.h"
#include "schema/ECK_Qo6.h"
#include "schema/ecknaplo.h"

namespace {

using coretest::CodeOf;
using coretest::EcMainTest;
using coretest::HostWindow;

// The whole log is compared as one vector, so an extra or moved step fails the test just as a
// missing one does. Start alone makes dmOne and frmTwo; the remaining parts wait for the first
// Init.
TEST_F(EcMainTest, StartsThePartsInOrderAndTheFramesOnTheHostForm) {
  EcMain& m = Start(HostWindow());
  EXPECT_EQ(std::vector<std::string>({"dmOne", "frmTwo"}), log_);
  EXPECT_EQ("umkulso.hlp", Application->HelpFile);
  log_.clear();
  ASSERT_TRUE(m.Init(connection_));
  EXPECT_EQ(std::vector<std::string>({"vod+", "fraOne", "fraTwo", "TdmOne::Init", "TdmTwo::Init", "start -1", "xml",
                                      "unsent", "settings"}),
            log_);
  EXPECT_EQ(Application, owners_[0]);
  ASSERT_EQ(2u, frames_.size());
  // Owner and parent are separate settings: the owner decides who frees the frame, the parent
  // where it is drawn. Both must be the host form, and the frames stay hidden until a window call
  // shows one.
  for (TFrame* frame : frames_) {
    EXPECT_EQ(frmEcMain, frame->Owner());
    EXPECT_EQ(frmEcMain, frame->Parent());
    EXPECT_FALSE(frame->Visible());
  }
  EXPECT_TRUE(m.FramesCreated());
  // A null record of length 0 is accepted for code 1, so code 0 here shows that the frame exists
  // and the call got through.
  EXPECT_EQ(0, CodeOf([&] { m.CallWin(1, nullptr, 0); }));

  // Later starts run the settings check only.
  log_.clear();
  ASSERT_TRUE(m.Init(connection_));
  EXPECT_EQ(std::vector<std::string>({"settings"}), log_);

  // Shut-down: stop, release, the VOD objects.
  log_.clear();
  main_.reset();
  EXPECT_EQ(std::vector<std::string>({"stop", "release", "vod-"}), log_);
}

// The exchange lets go of dmShared's databases first, then what the start made goes in reverse
// order, the frames before the host form that owns them, and every global is cleared; the next
// start makes everything anew and works.
TEST_F(EcMainTest, ReleaseFreesWhatTheStartMadeAndTheNextStartMakesItAnew) {
  ASSERT_TRUE(Started().FramesCreated());
  // The module has to go before the shared objects it uses. Its own shut-down entries are cleared
  // from the log so that only the order of ReleaseApplication is compared.
  main_.reset();
  log_.clear();
  EcMain::ReleaseApplication(registry_);
  EXPECT_EQ(std::vector<std::string>({"xml-", "~fraTwo", "~fraOne", "~frmTwo", "~dmOne"}), log_);
  EXPECT_EQ(nullptr, dmShared);
  EXPECT_EQ(nullptr, frmEcMain);
  log_.clear();
  // A second release is allowed: the exchange is told to let go again, but no destructor entry
  // follows because the first call has already emptied the list of made units.
  EcMain::ReleaseApplication(registry_);  // no unit left to free
  EXPECT_EQ(std::vector<std::string>({"xml-"}), log_);

  log_.clear();
  EcMain& again = Started();
  EXPECT_EQ(std::vector<std::string>({"dmOne", "frmTwo", "vod+", "fraOne", "fraTwo", "TdmOne::Init", "TdmTwo::Init",
                                      "start -1", "xml", "unsent", "settings"}),
            log_);
  ASSERT_NE(nullptr, frmEcMain);
  // Exactly the two new frames belong to the new form. A frame kept from the first start or made
  // twice would change this count.
  EXPECT_EQ(2, frmEcMain->ComponentCount());
  EXPECT_EQ(0, CodeOf([&] { again.CallWin(1, nullptr, 0); }));
}

// A null host window is a valid way to start. Init still succeeds, but no frames are made and the
// units' Init steps are skipped, so a window call has nothing to show.
TEST_F(EcMainTest, WithoutAHostWindowNoFrameExistsAndWindowCallsAnswerMissingObject) {
  EcMain& m = Start(nullptr);
  ASSERT_TRUE(m.Init(connection_));
  EXPECT_TRUE(frames_.empty());
  for (const std::string& step : log_) EXPECT_EQ(std::string::npos, step.find("Init")) << step;
  EXPECT_FALSE(m.FramesCreated());
  std::string text;
  EXPECT_EQ(8, CodeOf([&] { m.CallWin(11, nullptr, 0); }, &text));
  EXPECT_EQ("Hiányzó objektum!", text);
  // Code 14 answers 13 and not 8 even though no frame exists, so the check of the code comes
  // before the check for the missing object.
  EXPECT_EQ(13, CodeOf([&] { m.CallWin(14, nullptr, 0); }));
  EXPECT_EQ(-1, CodeOf([&] { m.SetData(1, nullptr, 0); }));
}

// A failure in a one-time step is remembered, not retried. The hook runs once, and Init, CallWin
// and GetData then all fail with -1, the first two with the original text. The steps after it,
// "unsent" and "settings", are not reached.
TEST_F(EcMainTest, AFailedOneTimeStepIsThrownAgainByEveryLaterCall) {
  int calls = 0;
  registry_.loadExchangeSettings = [&] {
    ++calls;
    throw QorExceptBase("XML beállítási hiba - nincs kapcsolat");
  };
  EcMain& m = Start(HostWindow());
  std::string first, again, window;
  EXPECT_EQ(-1, CodeOf([&] { m.Init(connection_); }, &first));
  EXPECT_EQ("XML beállítási hiba - nincs kapcsolat", first);
  EXPECT_EQ(-1, CodeOf([&] { m.Init(connection_); }, &again));
  EXPECT_EQ(first, again);
  EXPECT_EQ(-1, CodeOf([&] { m.CallWin(6, nullptr, 0); }, &window));
  EXPECT_EQ(first, window);
  char* out = nullptr;
  int outLen = 0;
  EXPECT_EQ(-1, CodeOf([&] { m.GetData(1, &out, &outLen, nullptr, 0); }));
  EXPECT_EQ(1, calls);
  EXPECT_EQ(std::count(log_.begin(), log_.end(), "settings"), 0);
  EXPECT_EQ(std::count(log_.begin(), log_.end(), "unsent"), 0);
}

TEST_F(EcMainTest, ARepeatedFirstStartReplacesTheVodObjects) {
  int attempts = 0;
  registry_.createVodObjects = [&] {
    // The counter goes up before the throw, so the first attempt leaves an object behind as a
    // half-finished start would. Two attempts with one live object at the end mean the second Init
    // freed the first one's object before making its own.
    ++liveVod_;
    if (++attempts == 1) throw QorExceptBase("no VOD");
  };
  EcMain& m = Start(HostWindow());
  EXPECT_EQ(-1, CodeOf([&] { m.Init(connection_); }));
  ASSERT_TRUE(m.Init(connection_));
  EXPECT_EQ(2, attempts);
  EXPECT_EQ(1, liveVod_);
  main_.reset();
  EXPECT_EQ(0, liveVod_);
}

// Without the file Init returns false and throws nothing, and nothing of the first start has run
// yet ("vod+" is not logged). Until then SetData answers 8. Once the file is back, the next Init
// does the complete first start, and does it once.
TEST_F(EcMainTest, MissingSettingsFileLeavesTheFirstStartToTheNextInit) {
  std::filesystem::rename(dir.Linux("EcKulso.ini"), dir.Linux("kept.ini"));
  EcMain& m = Start(HostWindow());
  EXPECT_FALSE(m.Init(connection_));
  EXPECT_EQ(std::count(log_.begin(), log_.end(), "vod+"), 0);
  EXPECT_EQ(8, CodeOf([&] { m.SetData(1, nullptr, 0); }));
  std::filesystem::rename(dir.Linux("kept.ini"), dir.Linux("EcKulso.ini"));
  EXPECT_TRUE(m.Init(connection_));
  EXPECT_EQ(std::count(log_.begin(), log_.end(), "xml"), 1);
}

// Unlike a failed one-time step, this check is made again at every Init. The first Init had
// already done the one-time steps before it was refused, so after the settings appear the log
// holds "settings" and nothing else.
TEST_F(EcMainTest, MissingStationSettingsRefuseEveryInitUntilPresent) {
  settingsPresent_ = false;
  EcMain& m = Start(HostWindow());
  std::string text;
  EXPECT_EQ(-1, CodeOf([&] { m.Init(connection_); }, &text));
  EXPECT_EQ("A modul működéséhez szükséges beállítási adatok hiányosak.\nA modul nem használható.", text);
  settingsPresent_ = true;
  log_.clear();
  EXPECT_TRUE(m.Init(connection_));
  EXPECT_EQ(std::vector<std::string>({"settings"}), log_);
}

struct RightCall {
  int right, window;
  void* ctx;
};
// Filled by RecordRight and shared by the whole program run, so a test has to clear it before it
// counts entries.
std::vector<RightCall> rightCalls;
// Grants each right except 13. That one refusal lets a test tell whether the host was asked at
// all: HasRight(13) is false while the callback is installed and true once it is gone.
int RecordRight(int right, int window, void* ctx) {
  rightCalls.push_back({right, window, ctx});
  return right != 13;
}

TEST_F(EcMainTest, RightsReachTheHostUntilTheNextInitClearsTheCallbacks) {
  EcMain& m = Start(HostWindow());
  ASSERT_TRUE(m.Init(connection_));
  rightCalls.clear();
  int ctx = 0;
  EXPECT_EQ(0, m.SetRightPtr(&ctx, RecordRight));
  // A refused call still leaves its window code for the rights.
  EXPECT_EQ(3, CodeOf([&] { m.CallWin(7, nullptr, 0); }));
  EXPECT_TRUE(dmShared->HasRight(27));
  EXPECT_FALSE(dmShared->HasRight(13));
  ASSERT_EQ(2u, rightCalls.size());
  EXPECT_EQ(27, rightCalls[0].right);
  EXPECT_EQ(7, rightCalls[0].window);
  EXPECT_EQ(&ctx, rightCalls[0].ctx);

  // Init drops the host's callbacks, whatever connection value it is given. Right 13 is now
  // granted and the number of recorded calls stays at 2, so the answer came without asking the
  // host.
  ASSERT_TRUE(m.Init(reinterpret_cast<void*>(intptr_t{9999})));
  EXPECT_TRUE(dmShared->HasRight(13));
  EXPECT_EQ(2u, rightCalls.size());

  // Gone with EcMain: dmShared, which stays, no longer calls into it.
  EXPECT_EQ(0, m.SetRightPtr(&ctx, RecordRight));
  main_.reset();
  EXPECT_TRUE(dmShared->HasRight(13));
  EXPECT_EQ(2u, rightCalls.size());
}

// Stopping is tied to a start that succeeded, releasing is not. After the failed start the log
// holds "release" and "vod-" but no "stop".
TEST_F(EcMainTest, ShutDownReleasesAnInstrumentWhoseStartFailedButDoesNotStopIt) {
  registry_.startInstrument = [this](HWND, HWND, int) {
    Log("start");
    throw QorExceptBase("no instrument");
  };
  EcMain& m = Start(HostWindow());
  EXPECT_EQ(-1, CodeOf([&] { m.Init(connection_); }));
  log_.clear();
  main_.reset();
  EXPECT_EQ(std::vector<std::string>({"release", "vod-"}), log_);
}


// ---- window dispatch

struct SaveCall {
  int kind;
  void* ctx;
  int length;
  // A copy of the bytes, because the record belongs to the caller of the callback and may change
  // or disappear after it returns.
  std::vector<unsigned char> record;
};
std::vector<SaveCall> saveCalls;
// The host's answer to every kind of save call: 0 agrees, and any other value comes back to the
// module's caller as the status.
int saveAnswer = 0;
WorksheetQuery hostQueryAnswer{};
std::function<void()> duringSave;  // runs in the host's save callback
// The host's save callback. Kind 0 brings a job record, 1 a worksheet query and 2 a worksheet
// release. The bytes are copied before duringSave runs and before the query is answered, so
// saveCalls holds what the module sent and not what the host wrote into it. The answer fields are
// filled in only for a query that the host accepts.
int RecordSave(int kind, void* ctx, void* record, int length, int reserved1, int reserved2) {
  EXPECT_EQ(0, reserved1);
  EXPECT_EQ(0, reserved2);
  auto* bytes = static_cast<unsigned char*>(record);
  saveCalls.push_back({kind, ctx, length, std::vector<unsigned char>(bytes, bytes + length)});
  if (duringSave) duringSave();
  if (kind == 1 && saveAnswer == 0) {
    auto* query = static_cast<WorksheetQuery*>(record);
    query->answer = hostQueryAnswer.answer;
    query->invoiceNumber = hostQueryAnswer.invoiceNumber;
  }
  return saveAnswer;
}

const char* const kRow1 = "00000000000000000000001";
const char* const kRow2 = "00000000000000000000002";
// A certificate with this rating is saved as not qualified; the other ratings used here, kRow1 and
// the empty one, count as qualified.
const char* const kNotQualified = "00000000000000000000003";

// A started module whose windows are probes, a known customer with a complete vehicle and a
// job record on it.
class DispatchTest : public EcMainTest {
 protected:
  // The order matters. The probes must be in the registry before Started() runs the module, while
  // the frames they hand out need the host form that Started() makes. The customer and vehicle
  // rows come last because they are written through the running module.
  void SetUp() override {
    EcMainTest::SetUp();
    saveCalls.clear();
    saveAnswer = 0;
    hostQueryAnswer = {};
    duringSave = nullptr;
    for (int code = 0; code < 24; ++code) {
      ec::WindowUnit& unit = registry_.windows[static_cast<std::size_t>(code)];
      // Looks the frame up at the time of the call, and answers null as long as windowFrames_ has
      // no entry for the code, which is the case during the start.
      unit.frame = [this, code]() -> TControl* { return code < static_cast<int>(windowFrames_.size()) ? windowFrames_[code] : nullptr; };
      // Writes what the module passed into one log line. Code 9 with an empty employeeKind, a
      // vehicle and values gives "start 9  vehicle values", with two spaces because the empty kind
      // sits between them.
      unit.start = [this, code](const ec::WindowStart& start) {
        Log("start " + std::to_string(code) + " " + start.employeeKind + (start.vehicleId.empty() ? "" : " vehicle") +
            (start.values ? " values" : ""));
        lastStart_ = start;
        return initAnswer_;
      };
      unit.onClose = [this, code](TControl* parent) {
        Log("close " + std::to_string(code) + (parent == frmEcMain ? " on form" : ""));
        return 0;
      };
      // Keeps the closure that a window would use to save, so a test can save from inside a modal
      // step as the window's own code would.
      unit.setSaveLink = [this](SaveLinkHook link) { saveLink_ = std::move(link); };
      unit.setWorksheetHooks = [this](WorksheetQueryHook, WorksheetReleaseHook) { Log("worksheet hooks"); };
      unit.run = [this, code] {
        Log("run " + std::to_string(code));
        return true;
      };
    }
    // The two numbers and the text are joined without separators, so an entry such as "text 440"
    // has to be compared as a whole.
    registry_.instrumentText = [this](int a, int b, const char* text) {
      Log("text " + std::to_string(a) + std::to_string(b) + text);
    };
    registry_.instrumentWindow = [this](int entry, int) {
      Log("entry " + std::to_string(entry));
      return 1;
    };
    main = &Started();
    for (int code = 0; code < 24; ++code) {
      // The host form owns these frames and frees them, so the test must not delete them.
      windowFrames_.push_back(new TFrame(frmEcMain));
      windowFrames_.back()->SetParent(frmEcMain);
      windowFrames_.back()->SetVisible(false);
    }
    customer.vehicle.firstRegistration = 20100101;
    AnsiString vehicleId;
    main->UpdateData(customer.Wire(), &vehicleId, false);
    DbDescription d = (*dmShared->GetDbDescMap())["ecknaplo"];
    RdmTable v(d, "Gepjarmu");
    v["GJ_ID"] = vehicleId;
    // Finding the row first loads the stored record, so the six columns are changed on top of it
    // and Update writes the complete record back.
    EXPECT_TRUE(v.Find("GJ_ID"));
    for (const char* column : {"MKK_ID", "GJF_ID", "HA_ID", "SZH_ID", "KVO_ID", "BES_ID"}) v[column] = kRow1;
    v.Update(1);
    // The job record points at customer and values and does not copy them. A test that changes
    // either one, for example customer.client.hostId, therefore changes what the next call sends.
    job.header = customer.Wire();
    job.headerLength = sizeof(HostClientVehicleHeader);
    job.values = &values;
    job.valuesLength = sizeof values;
    job.worksheetId = 4711;
    job.worksheetNo = 12;
    job.odometer = 123456;
    // Start-up entries are dropped here, so a test's log begins with its own first call.
    log_.clear();
  }
  // Runs CallWin and catches its error code. Without a failure pointer the call is expected to
  // succeed, so a code other than 0 fails the test; with one, the caller judges the code. The
  // result stays false when the call threw.
  bool Call(int code, void* data, int length, int* failure = nullptr, std::string* text = nullptr) {
    bool result = false;
    // Window codes travel as a signed char, so 128 to 255 arrive as negative numbers: 255 becomes
    // -1.
    const int c = CodeOf([&] { result = main->CallWin(static_cast<signed char>(code), data, length); }, text);
    if (failure) {
      *failure = c;
    } else {
      EXPECT_EQ(0, c) << (text ? *text : "");
    }
    return result;
  }
  // The next modal window: checks what is shown, runs step, closes with result.
  void OnModal(int result, std::function<void()> step = nullptr) {
    // Only queued here and run later, when the module opens its window, so result and step are
    // captured by value. It must be called before the Call that it serves, once for each modal
    // window.
    driver_.Modal([this, result, step](TCustomForm& form) {
      shownCaption_ = form.Caption();
      // Logs every visible window frame and not just the expected one, so a frame left over from
      // an earlier window would show up in the log.
      for (std::size_t i = 0; i < windowFrames_.size(); ++i)
        if (windowFrames_[i]->Visible()) Log("shown " + std::to_string(i));
      if (step) step();
      form.SetModalResult(result);
    });
  }
  // All fields not set here are zero from the initialiser. The tests vary the rating, and some
  // then overwrite NAP_ID and PPO_ID, which decide what job a measurement counts as.
  ecknaplo::Tanusitvany Certificate(const char* rating) {
    ecknaplo::Tanusitvany t{};
    ec::SetHostText(t.TAN_ID, "00000000000000000001001");
    ec::SetHostText(t.MIN_ID, rating);
    ec::SetHostText(t.IGT_ID, kRow2);
    ec::SetHostText(t.PLASZ_ID, kRow1);
    ec::SetHostText(t.NAP_ID, "00000000000000000000101");
    t.TAN_ERVENYES = 20300615;
    return t;
  }
  // Reads one column of a worksheet's link row. An empty string can mean an empty column or no row
  // at all; the tests read K_TAN_ID to see whether a row exists.
  std::string LinkColumn(int worksheet, const char* column) {
    return Column("ECK_Qo6", "MunkalapLink", "S_MLAP_ID", std::to_string(worksheet), column);
  }

  TScriptedDriver driver_;
  // Declared after driver_ on purpose of lifetime: members are destroyed in reverse order, so the
  // scope ends while the driver it refers to still exists.
  TUserDriverScope scope_{driver_};
  EcMain* main = nullptr;
  std::vector<TFrame*> windowFrames_;
  // What each probe's start returns; a value other than 0 makes the module report a failed
  // initialisation.
  int initAnswer_ = 0;
  ec::WindowStart lastStart_;
  SaveLinkHook saveLink_;
  std::string shownCaption_;
  coretest::HostCustomer customer{3001, "Horváth Gyula"};
  HostMeasurementValues values{};
  HostJobRecord job{};
};

TEST_F(DispatchTest, CodesOutsideTheTableAreRefusedAndChangeNothing) {
  frmEcMain->SetCaption("before");
  // Code 14 is refused although SetUp registered a probe for it, and 24 is the first code past the
  // table. The values from 128 on turn negative in Call, so a check against the upper end alone
  // would let them through.
  std::vector<int> codes = {14, 24};
  for (int code = 128; code < 256; ++code) codes.push_back(code);
  for (int code : codes) {
    int failure = 0;
    std::string text;
    Call(code, &job, sizeof job, &failure, &text);
    EXPECT_EQ(13, failure) << code;
    // Only the beginning of the message is compared; more text may follow it.
    EXPECT_EQ("Érvénytelen paraméter", text.substr(0, std::string("Érvénytelen paraméter").size())) << code;
  }
  EXPECT_TRUE(log_.empty());
  EXPECT_EQ("before", frmEcMain->Caption());
}

TEST_F(DispatchTest, AWindowShowsItsFrameWithItsCaptionAndTakesItOffAgain) {
  OnModal(mrOk);
  EXPECT_TRUE(Call(16, nullptr, 0));
  EXPECT_EQ("Összevont összesítő", shownCaption_);
  EXPECT_EQ(std::vector<std::string>({"start 16 ", "shown 16", "close 16 on form"}), log_);
  // Leaving the window must clear the caption as well as hide the frame, because the host form is
  // shared by all windows.
  EXPECT_EQ("", frmEcMain->Caption());
  EXPECT_FALSE(windowFrames_[16]->Visible());

  // Codes 0, 1, 2, 11 start their module first; 3 installs the worksheet closures.
  struct Case {
    int code;
    void* data;
    int length;
    std::vector<std::string> log;
  } cases[] = {
      {1, nullptr, 0, {"start 1 ", "shown 1", "close 1 on form"}},
      {3, nullptr, 0, {"worksheet hooks", "start 3 ", "shown 3", "close 3 on form"}},
      {2, customer.Wire(), sizeof(HostClientVehicleHeader), {"start 2  vehicle", "shown 2", "close 2 on form"}},
      {20, nullptr, 0, {"run 20"}},
      {5, nullptr, 0, {"run 5"}},
  };
  for (const Case& c : cases) {
    log_.clear();
    // Codes 20 and 5 run without a modal window. A window queued for them would never be used, and
    // the pending count checked after the loop would not be 0.
    if (c.code != 20 && c.code != 5) OnModal(mrCancel);
    const bool result = Call(c.code, c.data, c.length);
    // For modal windows the result follows how they were closed: mrOk gave true above, mrCancel
    // gives false here. Codes 20 and 5 return what their run hook answers.
    EXPECT_EQ(c.code == 20 || c.code == 5, result) << c.code;
    EXPECT_EQ(c.log, log_) << c.code;
  }
  EXPECT_EQ(0u, driver_.PendingModals());
}

TEST_F(DispatchTest, EmployeeWindowTakesTheKindOfItsRecord) {
  HostEmployee employee{};
  ec::SetHostText(employee.id, "T0101");
  employee.kind = 1;
  OnModal(mrOk);
  EXPECT_TRUE(Call(0, &employee, sizeof employee));
  EXPECT_EQ("00000000000000000000002", lastStart_.employeeKind);
  // The window gets the host's own record by pointer, not a copy of it.
  EXPECT_EQ(&employee, lastStart_.employee);
  employee.kind = 2;
  log_.clear();
  int failure = 0;
  std::string text;
  Call(0, &employee, sizeof employee, &failure, &text);
  EXPECT_EQ(-1, failure);
  EXPECT_EQ("Dolgozó típusa nem neghatározható!", text);
  // The kind is checked before the window's module is started, so a refused record leaves no
  // entry.
  EXPECT_TRUE(log_.empty());
}

// A record length has to be a whole, non-zero multiple of the record's size: for employees 32 and
// 64 pass, 31 and 0 answer 3. The parts inside a job record are checked only for the codes that
// use them. Values of 100 bytes are refused by codes 8 and 9 but ignored by 7, and 5 bytes of
// sub-records are refused by 15 but ignored by 9.
TEST_F(DispatchTest, RecordLengthsPerCode) {
  HostJobSubRecord subs[2] = {};
  HostEmployee employee{};
  struct Case {
    const char* name;
    int code;
    std::function<void()> spoil;
    int length;  // of the job record (code 0: employee, 2: header)
    int failure;
  } cases[] = {
      {"employee", 0, [] {}, 32, 0},
      {"two employees", 0, [] {}, 64, 0},
      {"employee short", 0, [] {}, 31, 3},
      {"employee empty", 0, [] {}, 0, 3},
      {"header short", 2, [] {}, sizeof(HostClientVehicleHeader) - 1, 3},
      {"header client list short", 2, [&] { customer.client.hostId = 3001; customer.header.clientsLength = 100; }, sizeof(HostClientVehicleHeader), 3},
      {"job", 6, [] {}, sizeof(HostJobRecord), 0},
      {"two jobs", 6, [] {}, 2 * sizeof(HostJobRecord), 0},
      {"job short", 6, [] {}, sizeof(HostJobRecord) + 4, 3},
      {"job empty", 8, [] {}, 0, 3},
      {"values 100 code 7", 7, [&] { job.valuesLength = 100; }, sizeof(HostJobRecord), 0},
      {"values 100 code 8", 8, [&] { job.valuesLength = 100; }, sizeof(HostJobRecord), 3},
      {"values 100 code 9", 9, [&] { job.valuesLength = 100; }, sizeof(HostJobRecord), 3},
      {"values empty code 6", 6, [&] { job.valuesLength = 0; }, sizeof(HostJobRecord), 3},
      {"values empty code 8", 8, [&] { job.valuesLength = 0; }, sizeof(HostJobRecord), 0},
      {"no values code 13", 13, [&] { job.values = nullptr; }, sizeof(HostJobRecord), 0},
      {"sub-records 12", 15, [&] { job.subRecords = subs; job.subRecordsLength = 12; }, sizeof(HostJobRecord), 0},
      {"sub-records 5 code 15", 15, [&] { job.subRecords = subs; job.subRecordsLength = 5; }, sizeof(HostJobRecord), 3},
      {"sub-records 5 code 9", 9, [&] { job.subRecords = subs; job.subRecordsLength = 5; }, sizeof(HostJobRecord), 0},
      {"header short in job", 7, [&] { job.headerLength = 4; }, sizeof(HostJobRecord), 3},
      {"no header in job", 7, [&] { job.header = nullptr; }, sizeof(HostJobRecord), 3},
  };
  for (const Case& c : cases) {
    HostJobRecord jobs[2] = {job, job};
    // Builds the header anew, which undoes what the previous case did to it, so it has to run
    // before this case's spoil.
    customer.Wire();
    c.spoil();
    // The array was filled before the spoil, so the changed record has to be copied in again. The
    // second element keeps the unspoiled one.
    jobs[0] = job;
    void* data = c.code == 0 ? static_cast<void*>(&employee) : c.code == 2 ? static_cast<void*>(&customer.header) : jobs;
    log_.clear();
    int failure = 0;
    Call(c.code, data, c.length, &failure);
    EXPECT_EQ(c.failure, failure) << c.name;
    // A wrong length must be found before any window module is started.
    if (c.failure) {
      EXPECT_TRUE(log_.empty()) << c.name;
    }
    // Restores the job fields that a spoil may have changed; the next case copies job and would
    // otherwise fail for this case's reason.
    job.values = &values;
    job.valuesLength = sizeof values;
    job.subRecords = nullptr;
    job.subRecordsLength = 0;
    job.header = &customer.header;
    job.headerLength = sizeof(HostClientVehicleHeader);
  }
}

TEST_F(DispatchTest, AJobWindowStartsOnTheUpdatedVehicleAndAFailedStartStaysShownUntilTheNextCall) {
  OnModal(mrOk);
  EXPECT_TRUE(Call(9, &job, sizeof job));
  EXPECT_EQ(std::vector<std::string>({"start 9  vehicle values", "shown 9", "close 9 on form"}), log_);
  EXPECT_EQ(12, lastStart_.worksheetNo);
  EXPECT_EQ(123456, lastStart_.odometer);
  EXPECT_EQ(&values, lastStart_.values);
  EXPECT_FALSE(lastStart_.vehicleId.empty());
  // Code 7 gets no values.
  OnModal(mrCancel);
  EXPECT_FALSE(Call(7, &job, sizeof job));
  EXPECT_EQ(nullptr, lastStart_.values);

  // The module's start fails only after its frame is shown and the caption set, so both are still
  // there when the error reaches the host.
  initAnswer_ = 1;
  log_.clear();
  int failure = 0;
  std::string text;
  Call(6, &job, sizeof job, &failure, &text);
  EXPECT_EQ(-1, failure);
  EXPECT_EQ("Modul inicializáció sikertelen!", text);
  EXPECT_TRUE(windowFrames_[6]->Visible());
  EXPECT_EQ("Tanúsítvány kiadása", frmEcMain->Caption());
  // The next call takes it off first, rolling back and calling its close callback.
  initAnswer_ = 0;
  log_.clear();
  // Queued for window 4. The leftover window 6 is closed without a modal window of its own, as the
  // log shows.
  OnModal(mrCancel);
  Call(4, nullptr, 0);
  EXPECT_EQ(std::vector<std::string>({"close 6 on form", "start 4 ", "shown 4", "close 4 on form"}), log_);
  EXPECT_FALSE(windowFrames_[6]->Visible());

  // Job mode refuses an unknown customer before any frame is shown.
  customer.client.hostId = 3999;
  log_.clear();
  Call(8, &job, sizeof job, &failure, &text);
  EXPECT_EQ("Ügyfél adat nem található!", text);
  EXPECT_TRUE(log_.empty());
}

TEST_F(DispatchTest, LeavingAWindowRollsBackWhatItsModuleLeftOpenButNotTheHostsTransaction) {
  // Leaves the transaction it opens unfinished, so whatever happens to the row is decided by how
  // the module leaves the window.
  auto writeInWindow = [this](int worksheet) {
    OnModal(mrOk, [this, worksheet] {
      dmShared->BeginTransaction("window");
      DbDescription d = (*dmShared->GetDbDescMap())["ECK_Qo6"];
      RdmTable link(d, "MunkalapLink");
      link.ClearRecBuffer();
      link["S_MLAP_ID"] = worksheet;
      link["K_TAN_ID"] = "00000000000000000001001";
      link.Append();
    });
    Call(17, nullptr, 0);
  };
  writeInWindow(501);
  EXPECT_EQ("", LinkColumn(501, "K_TAN_ID"));

  DbDescMap& map = *dmShared->GetDbDescMap();
  // With the host's transaction already open, the window's rollback must not reach it. Row 502 can
  // still be read after the window and after the host has ended its transaction, whereas row 501
  // was gone.
  ASSERT_TRUE(map.BeginTrans("host", 1));
  writeInWindow(502);
  EXPECT_EQ("00000000000000000001001", LinkColumn(502, "K_TAN_ID"));
  map.EndTrans(1);
  EXPECT_EQ("00000000000000000001001", LinkColumn(502, "K_TAN_ID"));
}

TEST_F(DispatchTest, TheVodReceiveLeavesTheShownWindowAsItIs) {
  initAnswer_ = 1;
  int failure = 0;
  Call(13, &job, sizeof job, &failure);
  ASSERT_EQ(-1, failure);
  ASSERT_TRUE(windowFrames_[13]->Visible());
  log_.clear();
  // Other calls first take off a window left by a failed start, as code 4 does with window 6. Code
  // 5 must not: window 13 keeps its frame and its caption, and no close entry is logged.
  EXPECT_TRUE(Call(5, nullptr, 0));
  EXPECT_EQ(std::vector<std::string>({"run 5"}), log_);
  EXPECT_TRUE(windowFrames_[13]->Visible());
  EXPECT_EQ("Első forgalomba helyezés", frmEcMain->Caption());
}

// Both codes start the instrument and send it a text before opening their entry, 10 for code 22
// and 11 for code 23. The error for code 23 comes after its entry was opened, so its log is as
// long as the other.
TEST_F(DispatchTest, InstrumentWindows) {
  EXPECT_FALSE(Call(22, nullptr, 0));
  EXPECT_EQ(std::vector<std::string>({"start 4", "text 440", "entry 10"}), log_);
  log_.clear();
  int failure = 0;
  std::string text;
  Call(23, nullptr, 0, &failure, &text);
  EXPECT_EQ("A méréshez nem tartozik lambda számítás!", text);
  EXPECT_EQ(std::vector<std::string>({"start 4", "text 440", "entry 11"}), log_);
}

// ---- the save link

TEST_F(DispatchTest, TheSaveLinkWritesTheLinkRowAndTheJobResultsThenAsksTheHost) {
  int ctx = 0;
  main->SetSavePtr(&ctx, RecordSave);
  // The expected sheet, sticker and validity show which fields a save overwrites. Sheet 0x11,
  // sticker 0x22 and validity 0x33 are the values put into the job before it, so seeing them again
  // means "left alone". Code 7 replaces only the sheet (2), code 8 only the sticker (1), code 9
  // neither. A certificate that is not qualified leaves all three as they were.
  struct Case {
    int code;
    const char* rating;
    int operation;    // MUVELET
    uint8_t sheet, sticker;
    int16_t qualified;
    int32_t validity;
  } cases[] = {
      {6, "", 0, 2, 1, 1, 20300615},          {6, kNotQualified, 1, 0x11, 0x22, 0, 0x33},
      {7, "", 2, 2, 0x22, 1, 20300615},       {8, "", 3, 0x11, 1, 1, 20300615},
      {9, "", 4, 0x11, 0x22, 1, 20300615},   {13, kRow1, 5, 2, 1, 1, 20300615},
      {15, "", 6, 2, 1, 1, 20300615},
  };
  for (const Case& c : cases) {
    saveCalls.clear();
    job.sheetKind = 0x11;
    job.stickerKind = 0x22;
    job.validityEnd = 0x33;
    const ecknaplo::Tanusitvany certificate = Certificate(c.rating);
    int status = -99;
    // The link works only while the window has its job record, so the save has to happen inside
    // the modal step. Capturing by reference is fine because Call runs the step before it returns.
    OnModal(mrOk, [&] { status = saveLink_(&certificate); });
    Call(c.code, &job, sizeof job);
    EXPECT_EQ(0, status) << c.code;
    ASSERT_EQ(1u, saveCalls.size()) << c.code;
    EXPECT_EQ(0, saveCalls[0].kind);
    EXPECT_EQ(&ctx, saveCalls[0].ctx);
    ASSERT_EQ(static_cast<int>(sizeof(HostJobRecord)), saveCalls[0].length);
    const auto* sent = reinterpret_cast<const HostJobRecord*>(saveCalls[0].record.data());
    EXPECT_EQ(c.sheet, sent->sheetKind) << c.code;
    EXPECT_EQ(c.sticker, sent->stickerKind) << c.code;
    EXPECT_EQ(c.qualified, sent->qualified) << c.code;
    EXPECT_EQ(c.validity, sent->validityEnd) << c.code;
    // Code 15 has no operation of its own. It takes the job found from the certificate's log,
    // which is 6 for the certificate used here.
    EXPECT_EQ(c.code == 15 ? 6 : c.code, sent->operation) << c.code;
    EXPECT_EQ(std::to_string(c.operation), LinkColumn(4711, "MUVELET")) << c.code;
    EXPECT_EQ("00000000000000000001001", LinkColumn(4711, "K_TAN_ID"));
  }
  // One row per worksheet, whatever the number of saves.
  EXPECT_EQ(1, Rows("ECK_Qo6", "MunkalapLink"));

  // After the window the job record is gone: the link answers 10002.
  const ecknaplo::Tanusitvany certificate = Certificate("");
  EXPECT_EQ(10002, saveLink_(&certificate));

  // The host's refusal is the status; a null context or no certificate writes nothing.
  saveAnswer = 55;
  int status = 0;
  OnModal(mrCancel, [&] { status = saveLink_(&certificate); });
  Call(9, &job, sizeof job);
  EXPECT_EQ(55, status);
  saveCalls.clear();
  main->SetSavePtr(nullptr, RecordSave);
  // A worksheet number not used before, so the check at the end can tell that no row was written.
  job.worksheetId = 4712;
  OnModal(mrCancel, [&] { status = saveLink_(&certificate); });
  Call(9, &job, sizeof job);
  EXPECT_EQ(10002, status);
  main->SetSavePtr(&ctx, RecordSave);
  // The callback and its context are valid again here, so the refusal comes from the missing
  // certificate alone.
  OnModal(mrCancel, [&] { status = saveLink_(nullptr); });
  Call(9, &job, sizeof job);
  EXPECT_EQ(10002, status);
  EXPECT_TRUE(saveCalls.empty());
  EXPECT_EQ("", LinkColumn(4712, "K_TAN_ID"));
}

TEST_F(DispatchTest, AnInstrumentMeasurementCountsAsTheJobItsLogSays) {
  int ctx = 0;
  main->SetSavePtr(&ctx, RecordSave);
  DbDescription log = (*dmShared->GetDbDescMap())["ecknaplo"];
  {
    // Adds a second log row whose NAT_ID is kRow2. Together with the log that Certificate names,
    // it gives the two kinds of log that the cases need.
    RdmTable naplo(log, "Naplo");
    naplo.ClearRecBuffer();
    naplo["NAP_ID"] = "00000000000000000000901";
    naplo["NAT_ID"] = kRow2;
    naplo["NAP_SZAM"] = "P0001";
    naplo.Append();
  }
  // Two facts decide the job: which log the certificate names and whether PPO_ID is filled. Log
  // ...101 gives 6 without a PPO_ID and 7 with one; log ...901 gives 9 without and 8 with.
  struct Case {
    const char* log;
    const char* replacement;
    int job;
  } cases[] = {
      {"00000000000000000000101", "", 6},
      {"00000000000000000000101", kRow1, 7},
      {"00000000000000000000901", kRow1, 8},
      {"00000000000000000000901", "", 9},
  };
  for (const Case& c : cases) {
    ecknaplo::Tanusitvany certificate = Certificate("");
    ec::SetHostText(certificate.NAP_ID, c.log);
    ec::SetHostText(certificate.PPO_ID, c.replacement);
    EXPECT_EQ(c.job, main->GetCertificateLog(&certificate));
    saveCalls.clear();
    // Set to 0 so that a kind the save does not touch can be told from one it fills in: jobs 6 and
    // 7 set the sheet to 2, jobs 6 and 8 set the sticker to 1.
    job.sheetKind = 0;
    job.stickerKind = 0;
    OnModal(mrOk, [&] { saveLink_(&certificate); });
    Call(15, &job, sizeof job);
    ASSERT_EQ(1u, saveCalls.size());
    const auto* sent = reinterpret_cast<const HostJobRecord*>(saveCalls[0].record.data());
    EXPECT_EQ(c.job, sent->operation);
    // For window 15 the row stores the job number itself, so job 9 is stored as 9, whereas a save
    // from window 9 stores 4.
    EXPECT_EQ(std::to_string(c.job), LinkColumn(4711, "MUVELET"));
    EXPECT_EQ(c.job == 6 || c.job == 7 ? 2 : 0, sent->sheetKind) << c.job;
    EXPECT_EQ(c.job == 6 || c.job == 8 ? 1 : 0, sent->stickerKind) << c.job;
  }
  // No such log: -1 and the host is not asked.
  ecknaplo::Tanusitvany certificate = Certificate("");
  ec::SetHostText(certificate.NAP_ID, "00000000000000000000999");
  saveCalls.clear();
  int status = 0;
  OnModal(mrOk, [&] { status = saveLink_(&certificate); });
  Call(15, &job, sizeof job);
  EXPECT_EQ(-1, status);
  EXPECT_TRUE(saveCalls.empty());
}

TEST_F(DispatchTest, WorksheetQueryAndRelease) {
  int ctx = 0;
  // Both start with values that could not come from the call. The answer is reset to 0 even when
  // no link exists, while the number is left as it was.
  short answer = 9;
  AnsiString number = "kept";
  // No link row: answer 0, the host is not asked; release finds nothing.
  main->SetSavePtr(&ctx, RecordSave);
  EXPECT_EQ(0, main->QueryWorksheet("00000000000000000001001", answer, number));
  EXPECT_EQ(0, answer);
  EXPECT_EQ("kept", number);
  EXPECT_EQ(10002, main->ReleaseWorksheet("00000000000000000001001"));
  EXPECT_TRUE(saveCalls.empty());

  const ecknaplo::Tanusitvany certificate = Certificate("");
  OnModal(mrOk, [&] { saveLink_(&certificate); });
  Call(9, &job, sizeof job);
  // Drops the save made above, so the query is the only call counted below.
  saveCalls.clear();
  hostQueryAnswer.answer = 2;
  hostQueryAnswer.invoiceNumber = 12345;
  EXPECT_EQ(0, main->QueryWorksheet("00000000000000000001001", answer, number));
  EXPECT_EQ(2, answer);
  // The host answers with a number; the module hands it on as text.
  EXPECT_EQ("12345", number);
  ASSERT_EQ(1u, saveCalls.size());
  EXPECT_EQ(1, saveCalls[0].kind);
  EXPECT_EQ(9, saveCalls[0].length);
  EXPECT_EQ(4711, reinterpret_cast<const WorksheetQuery*>(saveCalls[0].record.data())->worksheetId);

  // The host refuses the release: the row stays; it agrees: the row goes.
  saveAnswer = 7;
  // The host is asked before the row is deleted, so its refusal leaves the link in place and comes
  // back as the status.
  EXPECT_EQ(7, main->ReleaseWorksheet("00000000000000000001001"));
  EXPECT_EQ("00000000000000000001001", LinkColumn(4711, "K_TAN_ID"));
  saveAnswer = 0;
  EXPECT_EQ(0, main->ReleaseWorksheet("00000000000000000001001"));
  EXPECT_EQ(2, saveCalls.back().kind);
  EXPECT_EQ("", LinkColumn(4711, "K_TAN_ID"));

  // A certificate that serves two worksheets: the released one's row goes, the other stays.
  for (int worksheet : {4801, 4802}) {
    job.worksheetId = worksheet;
    OnModal(mrOk, [&] { saveLink_(&certificate); });
    Call(9, &job, sizeof job);
  }
  EXPECT_EQ(0, main->ReleaseWorksheet("00000000000000000001001"));
  // Which of the two worksheets is released is not fixed. The test reads the number from the
  // record sent to the host and works out from it which row must remain.
  const int32_t released = reinterpret_cast<const WorksheetQuery*>(saveCalls.back().record.data())->worksheetId;
  const int32_t kept = released == 4801 ? 4802 : 4801;
  EXPECT_EQ("", LinkColumn(released, "K_TAN_ID"));
  EXPECT_EQ("00000000000000000001001", LinkColumn(kept, "K_TAN_ID"));
}

// Window 15's link row, committed before the host is asked, is judged by its record lock while
// the host decides: this process holds the lock (MunkalapLink, the save's stamp) until the answer
// is settled. An acceptance clears the mark and lets the lock go; a settlement whose first write
// fails keeps both until it is tried again as the window ends; a refusal takes the row back.
TEST_F(DispatchTest, ALinkCommittedOnItsOwnIsJudgedByItsLockUntilTheHostAnswers) {
  int ctx = 0;
  main->SetSavePtr(&ctx, RecordSave);
  const ecknaplo::Tanusitvany certificate = Certificate("");
  struct Seen {
    std::string mark;
    // Stays -1 until the lock has been asked about, so a check that never ran cannot pass for "not
    // held" (0).
    int held = -1;
  };
  // Set by duringSave from the row being saved. The later calls of seen() use it as well, so it
  // keeps naming this save's lock after the row itself has been taken back.
  int32_t stamp = 0;
  // The mark of the worksheet's link and whether anyone holds the save's lock.
  const auto seen = [&] {
    Seen now;
    now.mark = LinkColumn(job.worksheetId, "FOLYAMAT");
    EXPECT_EQ(0, QdbLockHeld(handle, ECK_Qo6::kDbNumber, ECK_Qo6::REC_MunkalapLink, stamp, &now.held));
    return now;
  };
  Seen whileDeciding, afterAnswer;
  // Runs inside the host's callback, the moment when the row is committed but the answer is still
  // open.
  duringSave = [&] {
    DbDescription d = (*dmShared->GetDbDescMap())["ECK_Qo6"];
    RdmTable link(d, "MunkalapLink");
    link["S_MLAP_ID"] = job.worksheetId;
    ASSERT_TRUE(link.Find("S_MLAP_ID"));
    stamp = link.GetRecOrder();
    whileDeciding = seen();
  };
  const struct {
    int answer;
    bool settleFails;
    const char* certificate;  // the link after the window
  } cases[] = {{0, false, "00000000000000000001001"}, {0, true, "00000000000000000001001"}, {7, false, ""}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.answer) + (c.settleFails ? ", settlement failing" : ""));
    // With a separate worksheet for each case, a row left by an earlier one cannot be mistaken for
    // this one's.
    ++job.worksheetId;  // a worksheet of its own
    saveAnswer = c.answer;
    if (c.settleFails) qordb::SetFault("Commit.24", 10006, 1, 1);
    OnModal(mrOk, [&] {
      saveLink_(&certificate);
      // Taken after the save has returned but with the window still open; afterWindow below is
      // taken once the window has ended. In the failing case the two differ: "lock" and held 1
      // here, no mark and held 0 there.
      afterAnswer = seen();
    });
    Call(15, &job, sizeof job);
    // Removed before the checks, so the fault cannot reach the next case.
    qordb::ClearFaults();
    EXPECT_EQ("lock", whileDeciding.mark);
    EXPECT_EQ(1, whileDeciding.held);
    EXPECT_EQ(c.settleFails ? "lock" : "", afterAnswer.mark);
    EXPECT_EQ(c.settleFails ? 1 : 0, afterAnswer.held);
    const Seen afterWindow = seen();
    EXPECT_EQ("", afterWindow.mark);
    EXPECT_EQ(0, afterWindow.held);
    EXPECT_EQ(c.certificate, LinkColumn(job.worksheetId, "K_TAN_ID"));
    EXPECT_EQ(0, Rows("ECK_Qo6", "MunkalapLinkElozo"));
  }
}

// Worksheets whose link is a save still waiting (certificate ...2002, its mark as given) over the
// row it replaced (...2001): only a save whose process has ended is taken back, the row below it
// put back whole. Today's mark is judged by the save's record lock alone: taken back when nobody
// holds it, left while another connection or this one does. Earlier builds' marks are judged by
// the process they name: a running process's (this one's too), another workstation's and a mark
// that is none are left. At a start and before a link is read, for every worksheet.
TEST_F(DispatchTest, ASaveWhoseProcessEndedIsTakenBackAtTheStartAndBeforeALinkIsRead) {
  const std::string ended = EndedProcessMark(), own = WinProcessMark();
  enum Holder { Nobody, Other, Own };
  const struct {
    std::string mark;
    bool takenBack;
    Holder lock = Nobody;  // who holds the save's record lock
  } marks[] = {
      {ended, true},   {BeforeRestartName(own, ""), true},  {own, false},
      {OtherSystemsName(ended, ""), false}, {"12-x", false}, {"", false},
      {"lock", true},  {"lock", false, Other},  {"lock", false, Own},
  };
  // A second connection, so that a lock can be held by someone other than the module's own
  // connection.
  const int other = qordb::Connect();
  DbDescription d = (*dmShared->GetDbDescMap())["ECK_Qo6"];
  // Builds one worksheet for each mark: a waiting save on top of the row it replaced, joined by
  // ELOZO. For index 6 that is worksheet 5006, whose save 906 lies over 806. Nobody holds its
  // lock, so the sweep must bring back 806 with operation 6; at index 7 another connection holds
  // the lock and 907 stays.
  const auto chains = [&] {
    RdmTable link(d, "MunkalapLink");
    RdmTable replaced(d, "MunkalapLinkElozo");
    for (size_t i = 0; i < std::size(marks); ++i) {
      const int32_t worksheet = 5000 + static_cast<int32_t>(i), below = 800 + static_cast<int32_t>(i);
      replaced.ClearRecBuffer();
      replaced["MENTES"] = below;
      replaced["S_MLAP_ID"] = worksheet;
      replaced["K_TAN_ID"] = "00000000000000000002001";
      replaced["MUVELET"] = 6;
      replaced.Append();
      link.ClearRecBuffer();
      link["S_MLAP_ID"] = worksheet;
      link["K_TAN_ID"] = "00000000000000000002002";
      link["MUVELET"] = 7;
      link["MENTES"] = 900 + static_cast<int32_t>(i);
      link["ELOZO"] = below;
      link["FOLYAMAT"] = marks[i].mark;
      link.Append();
      if (marks[i].lock != Nobody) {
        EXPECT_EQ(0, QdbLockRecord(marks[i].lock == Own ? handle : other, ECK_Qo6::kDbNumber, ECK_Qo6::REC_MunkalapLink,
                                   900 + static_cast<int>(i)));
      }
    }
  };
  int ctx = 0;
  main->SetSavePtr(&ctx, RecordSave);
  const struct {
    const char* what;
    std::function<void()> sweep;
  } triggers[] = {
      {"a start", [&] { EXPECT_TRUE(main->Init(connection_)); }},
      {"a worksheet query", [&] {
         short answer = 0;
         AnsiString number;
         // No worksheet carries this certificate. The sweep still has to settle all of them, since
         // it does not depend on what is being asked for.
         EXPECT_EQ(0, main->QueryWorksheet("00000000000000000002009", answer, number));
       }},
      {"a certifier's worksheets", [&] {
         char* out = nullptr;
         int outLen = 0;
         // The length 7 counts the six letters and the terminating zero. The answer buffer belongs
         // to the caller and is freed with FreeHostBuffer.
         EXPECT_EQ(0, CodeOf([&] { main->GetData(14, &out, &outLen, "nobody", 7); }));
         ec::FreeHostBuffer(out);
       }},
  };
  for (const auto& trigger : triggers) {
    SCOPED_TRACE(trigger.what);
    // Each trigger needs a new set of rows, because the one before it has already taken some of
    // them back.
    chains();
    trigger.sweep();
    for (size_t i = 0; i < std::size(marks); ++i) {
      SCOPED_TRACE(marks[i].mark);
      const int worksheet = 5000 + static_cast<int>(i);
      EXPECT_EQ(marks[i].takenBack ? "00000000000000000002001" : "00000000000000000002002",
                LinkColumn(worksheet, "K_TAN_ID"));
      // Put back whole: its stamp, its operation, no mark, nothing below.
      EXPECT_EQ(marks[i].takenBack ? std::to_string(800 + i) : std::to_string(900 + i), LinkColumn(worksheet, "MENTES"));
      EXPECT_EQ(marks[i].takenBack ? "6" : "7", LinkColumn(worksheet, "MUVELET"));
      EXPECT_EQ(marks[i].takenBack ? "" : marks[i].mark, LinkColumn(worksheet, "FOLYAMAT"));
      // A row put back must also leave the table of replaced rows; one that was not taken back
      // keeps its predecessor there.
      EXPECT_EQ(marks[i].takenBack ? "" : std::to_string(800 + i),
                Column("ECK_Qo6", "MunkalapLinkElozo", "S_MLAP_ID", std::to_string(worksheet), "MENTES"));
    }
    // Both tables are emptied so that the next trigger's rows, which use the same worksheet
    // numbers, do not meet the old ones.
    RdmTable(d, "MunkalapLink").TruncateTable();
    RdmTable(d, "MunkalapLinkElozo").TruncateTable();
  }
}

// A sweep is written only in a transaction of its own. While the host holds one on the
// connection the module shares, a killed save that a read finds is not taken back inside it (the
// host's rollback would undo the take-back unseen): it is owed, logged once however many calls
// find it, and the first call after the host's transaction ended takes it back, whatever that
// call is (a host data update here).
TEST_F(DispatchTest, ASweepIsNeverWrittenInsideTheHostsTransaction) {
  DbDescription d = (*dmShared->GetDbDescMap())["ECK_Qo6"];
  {
    RdmTable replaced(d, "MunkalapLinkElozo");
    replaced.ClearRecBuffer();
    replaced["MENTES"] = 800;
    replaced["S_MLAP_ID"] = 5100;
    replaced["K_TAN_ID"] = "00000000000000000002001";
    replaced["MUVELET"] = 6;
    replaced.Append();
    RdmTable link(d, "MunkalapLink");
    link.ClearRecBuffer();
    link["S_MLAP_ID"] = 5100;
    link["K_TAN_ID"] = "00000000000000000002002";
    link["MUVELET"] = 7;
    link["MENTES"] = 900;
    link["ELOZO"] = 800;
    link["FOLYAMAT"] = "lock";  // nobody holds its lock: its saver ended
    link.Append();
  }
  // Counts how often a text occurs in the module's log file, reading the file anew at each call so
  // that later entries are included.
  const auto logged = [&](const std::string& text) {
    const std::string log = dir.Read("EcDll.log");
    size_t n = 0;
    for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++n;
    return n;
  };
  // Opened directly on the connection handle, as the host would do it, and not through the
  // module's own transaction calls.
  ASSERT_EQ(0, QdbBeginTransaction(handle, "", 0, nullptr));
  for (int call = 0; call < 3; ++call) {
    char* out = nullptr;
    int outLen = 0;
    EXPECT_EQ(0, CodeOf([&] { main->GetData(14, &out, &outLen, "nobody", 7); }));
    ec::FreeHostBuffer(out);
  }
  EXPECT_EQ(0, QdbEndTransaction(handle, 0));  // the host rolls back
  // The waiting save is still the current link, so none of the three reads wrote the take-back
  // within the host's transaction.
  EXPECT_EQ("00000000000000000002002", LinkColumn(5100, "K_TAN_ID"));
  EXPECT_EQ(1u, logged("most nem vonható vissza")) << "once, not once a call";
  EXPECT_EQ(1u, logged("nyitott tranzakció"));
  // A data update reads no worksheet link, yet it settles the sweep still owed, because the host's
  // transaction has ended.
  EXPECT_EQ(0, CodeOf([&] { main->SetData(0, customer.Wire(), sizeof(HostClientVehicleHeader)); }));
  EXPECT_EQ("00000000000000000002001", LinkColumn(5100, "K_TAN_ID"));
  EXPECT_EQ("800", LinkColumn(5100, "MENTES"));
  EXPECT_EQ("", LinkColumn(5100, "FOLYAMAT"));
  EXPECT_EQ(0, Rows("ECK_Qo6", "MunkalapLinkElozo"));
  EXPECT_EQ(1u, logged("a(z) 5100 munkalap félbeszakadt mentésének kapcsolata visszavéve"));
  // The count is still 1: settling the sweep later does not log the postponement again.
  EXPECT_EQ(1u, logged("most nem vonható vissza"));
}

TEST(EcMainStamp, ReadsBackWhatItWrites) {
  EXPECT_EQ(117, EcMain::DecodeVersionStamp(EcMain::EncodeVersionStamp(117)));
  EXPECT_EQ(5, EcMain::DecodeVersionStamp(EcMain::EncodeVersionStamp(5)));
  struct {
    const char* plain;
    // Decoding reads digits from the front, three at most, and stops at the first other character:
    // "1179" gives 117, "11x" gives 11, and "x17" gives 0 because it does not begin with a digit.
    int number;
  } cases[] = {{"118", 118}, {"1179", 117}, {"11x", 11}, {"x17", 0}, {"", 0}};
  // The texts are encoded with the default key phrase so that DecodeVersionStamp can read them;
  // this reaches contents that EncodeVersionStamp, which takes a number, would not write.
  for (const auto& c : cases) EXPECT_EQ(c.number, EcMain::DecodeVersionStamp(xTextCoder(DefaultKeyPhrase).Encode(c.plain))) << c.plain;
}

}  // namespace
