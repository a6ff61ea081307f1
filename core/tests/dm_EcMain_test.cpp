#include "core/dm_EcMain.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/SharedDataModule.h"
#include "core/frm_EcMain.h"
#include "core/tests/CoreTestDb.h"
#include "foundation/IniHandler.h"

namespace {

using ec::ModuleRegistry;
using ec::ModuleUnit;
using ec::UnitKind;

const char* const kHostWindowByte = "host";
HWND HostWindow() { return const_cast<char*>(kHostWindowByte); }

// A seeded station in a fresh folder, its settings file, and a registry whose parts record
// what start-up does with them.
class EcMainTest : public coretest::SeededDb {
 protected:
  void SetUp() override {
    SeededDb::SetUp();
    std::unique_ptr<IniHandlerEx> ini(IniHandlerEx::Create(dir.Linux("EcKulso.ini"), IniOptions{ihAllowMissing}, nullptr));
    ini->Write("Vod", "EMail", "");
    ini->Save();
    std::filesystem::current_path(dir.Linux());
    connection_ = reinterpret_cast<void*>(static_cast<intptr_t>(handle));

    registry_.units = {
        {"dmShared", UnitKind::DataModule, ec::CreateInto(dmShared), {}},
        Probe("dmOne", UnitKind::DataModule),
        {"frmEcMain", UnitKind::Form, ec::CreateInto(frmEcMain), {}},
        Probe("frmTwo", UnitKind::Form),
        Probe("fraOne", UnitKind::Frame),
        {"fraNotBuilt", UnitKind::Frame, {}, {}},
        Probe("fraTwo", UnitKind::Frame),
        Probe("TdmOne::Init", UnitKind::StartupInit),
        Probe("TdmTwo::Init", UnitKind::StartupInit),
    };
    registry_.createVodObjects = [this] { Log("vod+"), ++liveVod_; };
    registry_.deleteVodObjects = [this] {
      if (liveVod_) Log("vod-"), --liveVod_;
    };
    registry_.startInstrument = [this](HWND, HWND, int mode) { Log("start " + std::to_string(mode)); };
    registry_.stopInstrument = [this] { Log("stop"); };
    registry_.releaseInstrument = [this] { Log("release"); };
    registry_.loadExchangeSettings = [this] { Log("xml"); };
    registry_.checkSettings = [this] {
      Log("settings");
      return settingsPresent_;
    };
  }
  void TearDown() override {
    main_.reset();
    SeededDb::TearDown();
  }

  ModuleUnit Probe(const char* name, UnitKind kind) {
    if (kind == UnitKind::StartupInit) return ModuleUnit{name, kind, {}, [this, name] { Log(name); }};
    return ModuleUnit{name, kind,
                      [this, name, kind](TComponent* owner) -> TComponent* {
                        Log(name);
                        owners_.push_back(owner);
                        if (kind == UnitKind::Frame) {
                          frames_.push_back(new TFrame(owner));
                          return frames_.back();
                        }
                        return new TDataModule(owner);
                      },
                      {}};
  }
  void Log(const std::string& what) { log_.push_back(what); }
  EcMain& Start(HWND window) {
    main_ = std::make_unique<EcMain>(registry_);
    main_->InitApplication(window);
    return *main_;
  }

  void* connection_ = nullptr;
  ModuleRegistry registry_;
  std::unique_ptr<EcMain> main_;
  std::vector<std::string> log_;
  std::vector<TComponent*> owners_;
  std::vector<TFrame*> frames_;
  int liveVod_ = 0;
  bool settingsPresent_ = true;
};

int CodeOf(const std::function<void()>& call, std::string* text = nullptr) {
  try {
    call();
  } catch (const QorExceptBase& e) {
    if (text) *text = e.what();
    return e.GetCode();
  }
  return 0;
}

TEST_F(EcMainTest, StartsThePartsInOrderAndTheFramesOnTheHostForm) {
  EcMain& m = Start(HostWindow());
  EXPECT_EQ(std::vector<std::string>({"dmOne", "frmTwo"}), log_);
  EXPECT_EQ("umkulso.hlp", Application->HelpFile);
  log_.clear();
  ASSERT_TRUE(m.Init(connection_));
  EXPECT_EQ(std::vector<std::string>({"vod+", "fraOne", "fraTwo", "TdmOne::Init", "TdmTwo::Init", "start -1", "xml",
                                      "settings"}),
            log_);
  EXPECT_EQ(Application, owners_[0]);
  ASSERT_EQ(2u, frames_.size());
  for (TFrame* frame : frames_) {
    EXPECT_EQ(frmEcMain, frame->Owner());
    EXPECT_EQ(frmEcMain, frame->Parent());
    EXPECT_FALSE(frame->Visible());
  }
  EXPECT_TRUE(m.FramesCreated());
  EXPECT_EQ(0, CodeOf([&] { m.CallWin(6, nullptr, 0); }));

  // Later starts run the settings check only.
  log_.clear();
  ASSERT_TRUE(m.Init(connection_));
  EXPECT_EQ(std::vector<std::string>({"settings"}), log_);

  // Shut-down: stop, release, the VOD objects.
  log_.clear();
  main_.reset();
  EXPECT_EQ(std::vector<std::string>({"stop", "release", "vod-"}), log_);
}

TEST_F(EcMainTest, WithoutAHostWindowNoFrameExistsAndWindowCallsAnswerMissingObject) {
  EcMain& m = Start(nullptr);
  ASSERT_TRUE(m.Init(connection_));
  EXPECT_TRUE(frames_.empty());
  for (const std::string& step : log_) EXPECT_EQ(std::string::npos, step.find("Init")) << step;
  EXPECT_FALSE(m.FramesCreated());
  std::string text;
  EXPECT_EQ(8, CodeOf([&] { m.CallWin(11, nullptr, 0); }, &text));
  EXPECT_EQ("Hiányzó objektum!", text);
  EXPECT_EQ(13, CodeOf([&] { m.CallWin(14, nullptr, 0); }));
  EXPECT_EQ(0, CodeOf([&] { m.SetData(1, nullptr, 0); }));
}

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
}

TEST_F(EcMainTest, ARepeatedFirstStartReplacesTheVodObjects) {
  int attempts = 0;
  registry_.createVodObjects = [&] {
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
std::vector<RightCall> rightCalls;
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
  EXPECT_EQ(0, CodeOf([&] { m.CallWin(7, nullptr, 0); }));
  EXPECT_TRUE(dmShared->HasRight(27));
  EXPECT_FALSE(dmShared->HasRight(13));
  ASSERT_EQ(2u, rightCalls.size());
  EXPECT_EQ(27, rightCalls[0].right);
  EXPECT_EQ(7, rightCalls[0].window);
  EXPECT_EQ(&ctx, rightCalls[0].ctx);

  ASSERT_TRUE(m.Init(reinterpret_cast<void*>(intptr_t{9999})));
  EXPECT_TRUE(dmShared->HasRight(13));
  EXPECT_EQ(2u, rightCalls.size());

  // Gone with EcMain: dmShared, which stays, no longer calls into it.
  EXPECT_EQ(0, m.SetRightPtr(&ctx, RecordRight));
  main_.reset();
  EXPECT_TRUE(dmShared->HasRight(13));
  EXPECT_EQ(2u, rightCalls.size());
}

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

TEST(EcMainStamp, ReadsBackWhatItWrites) {
  EXPECT_EQ(117, EcMain::DecodeVersionStamp(EcMain::EncodeVersionStamp(117)));
  EXPECT_EQ(5, EcMain::DecodeVersionStamp(EcMain::EncodeVersionStamp(5)));
  struct {
    const char* plain;
    int number;
  } cases[] = {{"118", 118}, {"1179", 117}, {"11x", 11}, {"x17", 0}, {"", 0}};
  for (const auto& c : cases) EXPECT_EQ(c.number, EcMain::DecodeVersionStamp(xTextCoder(DefaultKeyPhrase).Encode(c.plain))) << c.plain;
}

}  // namespace
