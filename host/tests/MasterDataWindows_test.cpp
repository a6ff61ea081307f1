// The master-data windows end to end: the host opens window codes 0, 1 and 2 with its records
// and a person works in them.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "core/HostRecords.h"
#include "host/tests/CrashPoints.h"
#include "host/tests/HostFixture.h"
#include "platform/qordb/QorDbCli.h"
#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/Driver.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/vcl/TabControl.h"
#include "platform/vcl/User.h"
#include "schema/ecknaplo.h"

namespace {

using hosttest::Key;

class MasterDataWindows : public hosttest::HostTest {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    ASSERT_EQ(Init(), 0) << Module().ErrText();
    DemoCustomer(client, vehicle);
  }
  ecknaplo::Gepjarmu StoredCar() {
    ecknaplo::Gepjarmu v{};
    std::snprintf(v.GJ_RENDSZAM, sizeof v.GJ_RENDSZAM, "%s", "JKL-789");
    void* p = &v;
    EXPECT_EQ(QdbDefineKey(Db(), ecknaplo::kDbNumber, ecknaplo::REC_Gepjarmu, ecknaplo::KEY_Gepjarmu_GJ_RENDSZAM), 0);
    EXPECT_EQ(QdbFindRec(Db(), ecknaplo::kDbNumber, ecknaplo::REC_Gepjarmu, sizeof v, &p), 0);
    return v;
  }
  std::string StoredPayerType() {
    ecknaplo::Ugyfel u{};
    std::snprintf(u.UF_ID, sizeof u.UF_ID, "%s", Key(101).c_str());
    void* p = &u;
    EXPECT_EQ(QdbDefineKey(Db(), ecknaplo::kDbNumber, ecknaplo::REC_Ugyfel, ecknaplo::KEY_Ugyfel_UF_ID), 0);
    EXPECT_EQ(QdbFindRec(Db(), ecknaplo::kDbNumber, ecknaplo::REC_Ugyfel, sizeof u, &p), 0);
    return u.UBFT_ID;
  }

  TScriptedDriver driver;
  TUserDriverScope scope{driver};
  HostClient client{};
  HostVehicle vehicle{};
  HostClientVehicleHeader header{&client, sizeof client, &vehicle, sizeof vehicle};
};

// Each window call reads the databases in a snapshot of its own: what another process
// committed after one call is what the next one shows.
TEST_F(MasterDataWindows, AWindowShowsWhatAnotherProcessCommittedBeforeItsCall) {
  auto shown = [&] {
    std::string text;
    driver.Modal("TfrmEcMain", [&](TCustomForm& form) {
      text = Named<TEdit>(form, "eKivitelkod")->Text();
      form.SetModalResult(mrCancel);
    });
    EXPECT_EQ(Module().CallWin(2, &header, sizeof header), 0) << Module().ErrText();
    return text;
  };
  EXPECT_NE(shown(), "9Z9");
  ecknaplo::Gepjarmu car = StoredCar();
  ASSERT_EQ(InAnotherWorkstation([&](int own) {
              std::snprintf(car.GJ_KIVITELKOD, sizeof car.GJ_KIVITELKOD, "%s", "9Z9");
              void* p = &car;
              if (QdbDefineKey(own, ecknaplo::kDbNumber, ecknaplo::REC_Gepjarmu, ecknaplo::KEY_Gepjarmu_GJ_RENDSZAM) != 0)
                return 2;
              return QdbModRec(own, ecknaplo::kDbNumber, ecknaplo::REC_Gepjarmu, sizeof car, &p) != 0 ? 3 : 0;
            }),
            0);
  EXPECT_EQ(shown(), "9Z9");
}

TEST_F(MasterDataWindows, TheVehicleWindowSavesTheCarAndItsOwnersPayerTypeTogether) {
  int result = -1;
  driver.Modal("TfrmEcMain", [&](TCustomForm& form) {
    EXPECT_EQ(form.Caption(), "Gépjármű adatok");
    auto* fuel = Named<TComboBox>(form, "cbHajtoanyag");
    EXPECT_EQ(fuel->Text(), "Benzin");
    EXPECT_FALSE(fuel->Enabled());
    TUser::Click(Named<TControl>(form, "tbGepjMod"));
    TUser::Type(Named<TEdit>(form, "eKivitelkod"), "1K1");
    TUser::Pick(Named<TComboBox>(form, "cbUgyfType"), "Saját telephely");
    TUser::Wait(10);
    TUser::Click(Named<TControl>(form, "tbGepjSave"));
    result = form.ModalResult();
  });
  ASSERT_EQ(Module().CallWin(2, &header, sizeof header), 0) << Module().ErrText();
  EXPECT_EQ(driver.Pending(), 0u);
  EXPECT_EQ(result, mrOk);
  const ecknaplo::Gepjarmu car = StoredCar();
  EXPECT_STREQ(car.GJ_KIVITELKOD, "1K1");
  EXPECT_EQ(std::string(car.KVO_ID), Key(6));  // the codes the window showed are written back
  EXPECT_EQ(StoredPayerType(), Key(2));
  EXPECT_TRUE(driver.Boxes().empty());
}

TEST_F(MasterDataWindows, TheVehiclesCapacityPowerAndMassAreStoredAndShownAsTyped) {
  const std::string forty(40, 'x');
  const char* const edits[] = {"eHengerUrt", "eMotTelj", "eLegnTom"};
  for (const std::string& typed : {std::string("75kW"), std::string("abc"), std::string(), forty}) {
    driver.Modal("TfrmEcMain", [&](TCustomForm& form) {
      TUser::Click(Named<TControl>(form, "tbGepjMod"));
      for (const char* name : edits) {
        auto* edit = Named<TEdit>(form, name);
        TUser::Clear(edit);
        TUser::Type(edit, typed + (typed == forty ? "y" : ""));  // the 41st character is refused
      }
      TUser::Pick(Named<TComboBox>(form, "cbUgyfType"), "Saját telephely");  // the owner's payer type completes it
      TUser::Wait(10);
      TUser::Click(Named<TControl>(form, "tbGepjSave"));
    });
    ASSERT_EQ(Module().CallWin(2, &header, sizeof header), 0) << Module().ErrText();
    const ecknaplo::Gepjarmu car = StoredCar();
    EXPECT_EQ(std::string(car.GJ_HENGERURT), typed);
    EXPECT_EQ(std::string(car.GJ_MOTORTELJ), typed);
    EXPECT_EQ(std::string(car.GJ_LEGNTOMEG), typed);
    // Opened again, the window shows what was typed.
    driver.Modal("TfrmEcMain", [&](TCustomForm& form) {
      for (const char* name : edits) EXPECT_EQ(Named<TEdit>(form, name)->Text(), typed) << name;
      TUser::Click(Named<TControl>(form, "tbGepjCancel"));
    });
    ASSERT_EQ(Module().CallWin(2, &header, sizeof header), 0) << Module().ErrText();
    EXPECT_EQ(driver.Pending(), 0u);
  }
  EXPECT_TRUE(driver.Boxes().empty());
}

TEST_F(MasterDataWindows, TheVehicleWindowCancelledAfterAChangeWritesNothing) {
  driver.Modal("TfrmEcMain", [&](TCustomForm& form) {
    TUser::Click(Named<TControl>(form, "tbGepjMod"));
    TUser::Type(Named<TEdit>(form, "eKivitelkod"), "ZZ");
    driver.Answer(IDYES);
    TUser::Click(Named<TControl>(form, "tbGepjCancel"));  // asks, then the view state
    TUser::Wait(10);
    TUser::Click(Named<TControl>(form, "tbGepjCancel"));  // closes
  });
  ASSERT_EQ(Module().CallWin(2, &header, sizeof header), 0) << Module().ErrText();
  EXPECT_EQ(driver.Pending(), 0u);
  EXPECT_STREQ(StoredCar().GJ_KIVITELKOD, "");
  ASSERT_EQ(driver.Boxes().size(), 1u);
  EXPECT_EQ(driver.Boxes()[0].caption, "Figyelem!");
}

// Another workstation's host program, in a process of its own, opens window 2 on Horváth
// Katalin's car (its host record bringing the type text "Golf Variant") and saves steps.
std::string OtherWorkstationSaves(const std::string& steps) {
  // The scenario file is UTF-8; steps are ASCII.
  return reinterpret_cast<const char*>(
             u8"init\ncallbacks\n"
             u8"record client\n  i32 5002\n  text 81 Horváth Katalin\n  ptr -\n  ptr -\n"
             u8"record vehicle\n  text 8 JKL-789\n  text 31 WVWZZZ1KZ9W000123\n  text 31 CAX123456\n"
             u8"  text 16 Volkswagen\n  text 31 Golf Variant\n  text 31 1.4 TSI\n  text 31 CAXA\n  i32 2009\n"
             u8"  i32 20090610\n"
             u8"record customer\n  ptr client\n  ptr vehicle\n"
             u8"modal TfrmEcMain\n  click tbGepjMod\n") +
         steps +
         reinterpret_cast<const char*>(
             u8"  pick cbUgyfType Saját telephely\n  wait 10\n  click tbGepjSave\nwindow 2 @customer\nexpect 0\n");
}

// This clerk changes the body code while another workstation saves the capacity and the power
// on window 2, its host having updated the type text: every change stands, nobody is asked.
TEST_F(MasterDataWindows, TwoWorkstationsSavingOtherFieldsOfTheVehicleKeepEveryChange) {
  int result = -1;
  std::string elsewhere;
  driver.Modal("TfrmEcMain", [&](TCustomForm& form) {
    TUser::Click(Named<TControl>(form, "tbGepjMod"));
    TUser::Type(Named<TEdit>(form, "eKivitelkod"), "1K1");
    TUser::Pick(Named<TComboBox>(form, "cbUgyfType"), "Saját telephely");
    TUser::Wait(10);
    EXPECT_EQ(HostProgramElsewhere(OtherWorkstationSaves("  clear eHengerUrt\n  type eHengerUrt 1390\n"
                                                         "  clear eMotTelj\n  type eMotTelj 90kW\n"),
                                   &elsewhere),
              0)
        << elsewhere;
    TUser::Click(Named<TControl>(form, "tbGepjSave"));
    result = form.ModalResult();
  });
  ASSERT_EQ(Module().CallWin(2, &header, sizeof header), 0) << Module().ErrText();
  EXPECT_EQ(driver.Pending(), 0u);
  EXPECT_EQ(result, mrOk) << elsewhere;
  const ecknaplo::Gepjarmu car = StoredCar();
  EXPECT_STREQ(car.GJ_KIVITELKOD, "1K1");
  EXPECT_STREQ(car.GJ_HENGERURT, "1390");
  EXPECT_STREQ(car.GJ_MOTORTELJ, "90kW");
  EXPECT_STREQ(car.GJ_TIPUS, "Golf Variant");
  EXPECT_EQ(StoredPayerType(), Key(2));
  EXPECT_TRUE(driver.Boxes().empty());
}

// Both change the body code: the second save names the value stored meanwhile and asks; no
// keeps the value stored elsewhere, tells it and shows the stored row, so the clerk's next
// save writes without asking again; yes writes this clerk's value.
TEST_F(MasterDataWindows, TheSecondClerkChangingTheSameFieldIsAskedBeforeItIsWrittenOver) {
  std::string elsewhere;
  std::vector<std::string> storedAfterClicks;
  int result = -1;
  driver.Modal("TfrmEcMain", [&](TCustomForm& form) {
    TUser::Click(Named<TControl>(form, "tbGepjMod"));
    TUser::Type(Named<TEdit>(form, "eKivitelkod"), "1K1");
    TUser::Pick(Named<TComboBox>(form, "cbUgyfType"), "Saját telephely");
    TUser::Wait(10);
    EXPECT_EQ(HostProgramElsewhere(OtherWorkstationSaves("  clear eKivitelkod\n  type eKivitelkod 2K2\n"), &elsewhere),
              0)
        << elsewhere;
    driver.Answer(IDNO);
    TUser::Click(Named<TControl>(form, "tbGepjSave"));
    storedAfterClicks.push_back(StoredCar().GJ_KIVITELKOD);
    EXPECT_EQ(form.ModalResult(), 0);
    EXPECT_EQ(Named<TEdit>(form, "eKivitelkod")->Text(), "2K2");  // the stored row, in the view state
    EXPECT_FALSE(Named<TEdit>(form, "eKivitelkod")->Enabled());
    TUser::Click(Named<TControl>(form, "tbGepjMod"));
    TUser::Clear(Named<TEdit>(form, "eKivitelkod"));
    TUser::Type(Named<TEdit>(form, "eKivitelkod"), "1K1");
    TUser::Wait(10);
    TUser::Click(Named<TControl>(form, "tbGepjSave"));
    storedAfterClicks.push_back(StoredCar().GJ_KIVITELKOD);
    result = form.ModalResult();
  });
  ASSERT_EQ(Module().CallWin(2, &header, sizeof header), 0) << Module().ErrText();
  EXPECT_EQ(driver.Pending(), 0u);
  EXPECT_EQ(result, mrOk) << elsewhere;
  EXPECT_EQ(storedAfterClicks, (std::vector<std::string>{"2K2", "1K1"}));
  const auto boxes = driver.Boxes();
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0].caption, "Módosított adatok!");
  EXPECT_NE(boxes[0].text.find("Kivitelkód: most 2K2, Ön: 1K1"), std::string::npos) << boxes[0].text;
  EXPECT_EQ(boxes[0].text.find("Ügyfél típusa"), std::string::npos) << boxes[0].text;  // the same value on both
  EXPECT_EQ(boxes[1].caption, "Módosított adatok!");
  EXPECT_NE(boxes[1].text.find("A máshol megadott értékek maradtak:\r\nKivitelkód: 2K2"), std::string::npos)
      << boxes[1].text;
  EXPECT_STREQ(StoredCar().GJ_TIPUS, "Golf Variant");
}

// Three clerks change the body code: another workstation saved it before this clerk's save,
// and a third saves it again while this clerk is asked. Yes to the first question asks again
// with the third's value, never writing over it unasked; the answer to that question decides.
TEST_F(MasterDataWindows, AThirdSaveOfTheSameFieldWhileTheClerkIsAskedIsAskedAboutAgain) {
  const struct {
    const char* clerks;
    int second;          // the answer to the second question
    const char* stored;  // the body code afterwards
  } cases[] = {{"1K1", IDYES, "1K1"}, {"1K2", IDNO, "3K3"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.clerks);
    std::string first, third;
    int result = -1;
    driver.Modal("TfrmEcMain", [&](TCustomForm& form) {
      TUser::Click(Named<TControl>(form, "tbGepjMod"));
      TUser::Clear(Named<TEdit>(form, "eKivitelkod"));
      TUser::Type(Named<TEdit>(form, "eKivitelkod"), c.clerks);
      TUser::Pick(Named<TComboBox>(form, "cbUgyfType"), "Saját telephely");
      TUser::Wait(10);
      EXPECT_EQ(HostProgramElsewhere(OtherWorkstationSaves("  clear eKivitelkod\n  type eKivitelkod 2K2\n"), &first), 0)
          << first;
      driver.Answer(IDYES);
      driver.Answer(c.second);
      int asked = 0;
      driver.OnRecord = [&](const TDriverRecord& r) {
        if (r.caption != "Módosított adatok!" || ++asked != 1) return;
        EXPECT_EQ(HostProgramElsewhere(OtherWorkstationSaves("  clear eKivitelkod\n  type eKivitelkod 3K3\n"), &third), 0)
            << third;
      };
      TUser::Click(Named<TControl>(form, "tbGepjSave"));
      driver.OnRecord = nullptr;
      result = form.ModalResult();
      if (result == 0) TUser::Click(Named<TControl>(form, "tbGepjCancel"));  // the view state closes
    });
    ASSERT_EQ(Module().CallWin(2, &header, sizeof header), 0) << Module().ErrText();
    EXPECT_EQ(driver.Pending(), 0u);
    EXPECT_EQ(result, c.second == IDYES ? mrOk : 0);
    EXPECT_STREQ(StoredCar().GJ_KIVITELKOD, c.stored);
    const auto boxes = driver.Boxes();
    ASSERT_EQ(boxes.size(), c.second == IDYES ? 2u : 3u);
    const std::string clerks = c.clerks;
    EXPECT_NE(boxes[0].text.find("Kivitelkód: most 2K2, Ön: " + clerks), std::string::npos) << boxes[0].text;
    EXPECT_NE(boxes[1].text.find("Kivitelkód: most 3K3, Ön: " + clerks), std::string::npos) << boxes[1].text;
    if (c.second == IDNO) {
      EXPECT_NE(boxes[2].text.find("A máshol megadott értékek maradtak:\r\nKivitelkód: 3K3"), std::string::npos)
          << boxes[2].text;
    }
    driver.ClearRecords();
  }
}

// Three workstations open the car on window 2 at once, each changes a field of its own and
// waits; then they save one by one, in every order: every change stands, nobody is asked.
TEST_F(MasterDataWindows, ThreeWorkstationsSavingOtherFieldsOfTheVehicleAtOnceKeepEveryChange) {
  const struct {
    const char* edit;
    const char* typed;
  } changes[] = {{"eKivitelkod", "1K1"}, {"eHengerUrt", "1390"}, {"eMotTelj", "90kW"}};
  module_.reset();
  station_.reset();
  const std::filesystem::path live = dir_.Linux("station"), kept = dir_.Linux("kept");
  const std::string moduleFile = hosttest::KeepStation(live, kept, dir_.Linux("copy"), host::DefaultModuleFile());
  std::array<int, 3> order = {0, 1, 2};
  do {
    SCOPED_TRACE("saved " + std::to_string(order[0]) + std::to_string(order[1]) + std::to_string(order[2]));
    std::filesystem::remove_all(live);
    std::filesystem::copy(kept, live, std::filesystem::copy_options::recursive);
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    std::array<pid_t, 3> workstations{};
    std::array<int, 3> go{};
    for (size_t i = 0; i < workstations.size(); ++i) {
      int goPipe[2];
      ASSERT_EQ(pipe(goPipe), 0);
      std::fflush(nullptr);
      workstations[i] = fork();
      if (workstations[i] == 0) {
        // Only its own go: each hears the close of its own.
        close(goPipe[1]);
        for (size_t j = 0; j < i; ++j) close(go[j]);
        StartAnew(live.string(), moduleFile);
        int result = -1;
        driver.Modal("TfrmEcMain", [&](TCustomForm& form) {
          TUser::Click(Named<TControl>(form, "tbGepjMod"));
          TUser::Clear(Named<TEdit>(form, changes[i].edit));
          TUser::Type(Named<TEdit>(form, changes[i].edit), changes[i].typed);
          TUser::Pick(Named<TComboBox>(form, "cbUgyfType"), "Saját telephely");
          TUser::Wait(10);
          char ch = 0;
          if (write(ready[1], "r", 1) != 1 || read(goPipe[0], &ch, 1) < 0) _exit(3);
          TUser::Click(Named<TControl>(form, "tbGepjSave"));
          result = form.ModalResult();
        });
        const int answer = Module().CallWin(2, &header, sizeof header);
        _exit(answer == 0 && result == mrOk && driver.Pending() == 0 && driver.Boxes().empty() ? 0 : 4);
      }
      close(goPipe[0]);
      go[i] = goPipe[1];
    }
    char ch = 0;
    for (size_t i = 0; i < workstations.size(); ++i) EXPECT_EQ(read(ready[0], &ch, 1), 1) << "all three opened";
    for (int i : order) {  // each saves, and ends, before the next saves
      close(go[static_cast<size_t>(i)]);
      int status = -1;
      EXPECT_EQ(waitpid(workstations[static_cast<size_t>(i)], &status, 0), workstations[static_cast<size_t>(i)]);
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "workstation " << i << ": " << status;
    }
    close(ready[0]);
    close(ready[1]);
    station_ = std::make_unique<host::Station>(live.string());
    const ecknaplo::Gepjarmu car = StoredCar();
    EXPECT_STREQ(car.GJ_KIVITELKOD, "1K1");
    EXPECT_STREQ(car.GJ_HENGERURT, "1390");
    EXPECT_STREQ(car.GJ_MOTORTELJ, "90kW");
    EXPECT_EQ(StoredPayerType(), Key(2));
    station_.reset();
    if (HasFailure()) return;
  } while (std::next_permutation(order.begin(), order.end()));
}

// This clerk changes the fuel (choosing class, mixture formation and classification again,
// the same as before), the body code and the payer type, while another workstation changes
// what the fuel's group holds or only the capacity. Fuel, class, mixture formation and
// classification are written as one: the row always holds a combination a validity rule
// allows, and the window opened again shows it whole.
struct GroupMerge {
  const char* name;
  const char8_t* elsewhere;  // the other workstation's steps
  int answer;                // to the question; 0 when none is to be asked
  int fuel, envClass, mixture, classification;  // the row afterwards
  std::vector<const char*> shownAfter;          // class, mixture formation, classification
};

void PrintTo(const GroupMerge& c, std::ostream* os) { *os << c.name; }

class VehicleGroupMerge : public MasterDataWindows, public ::testing::WithParamInterface<GroupMerge> {};

const char8_t kClassElsewhere[] = u8"  pick cbKVO 1 1. osztály\n  pick cbKivitel 01 Karburátoros\n"
                                  u8"  pick cbUzem Nem szabályozott keverékképzés\n"
                                  u8"  clear eHengerUrt\n  type eHengerUrt 1390\n";
const char8_t kCapacityElsewhere[] = u8"  clear eHengerUrt\n  type eHengerUrt 1390\n";

INSTANTIATE_TEST_SUITE_P(
    Cases, VehicleGroupMerge,
    ::testing::Values(
        GroupMerge{"ClassElsewhereKeptOnNo", kClassElsewhere, IDNO, 1, 2, 1, 1,
                   {"1 1. osztály", "01 Karburátoros", "Nem szabályozott keverékképzés"}},
        GroupMerge{"ClerksGroupOnYes", kClassElsewhere, IDYES, 3, 6, 7, 5,
                   {"5 5. osztály", "07 Szabályozott keverékképzés, háromutas katalizátor",
                    "Szabályozott keverékképzés, háromutas katalizátorral"}},
        GroupMerge{"NoConflictInTheGroup", kCapacityElsewhere, 0, 3, 6, 7, 5,
                   {"5 5. osztály", "07 Szabályozott keverékképzés, háromutas katalizátor",
                    "Szabályozott keverékképzés, háromutas katalizátorral"}}),
    [](const ::testing::TestParamInfo<GroupMerge>& info) { return std::string(info.param.name); });

TEST_P(VehicleGroupMerge, FuelClassMixtureAndClassificationAreMergedTogether) {
  const GroupMerge& c = GetParam();
  std::string elsewhere;
  int result = -1;
  driver.Modal("TfrmEcMain", [&](TCustomForm& form) {
    TUser::Click(Named<TControl>(form, "tbGepjMod"));
    TUser::Pick(Named<TComboBox>(form, "cbHajtoanyag"), "Benzin-alkohol");
    TUser::Pick(Named<TComboBox>(form, "cbKVO"), "5 5. osztály");
    TUser::Pick(Named<TComboBox>(form, "cbKivitel"), "07 Szabályozott keverékképzés, háromutas katalizátor");
    TUser::Pick(Named<TComboBox>(form, "cbUzem"), "Szabályozott keverékképzés, háromutas katalizátorral");
    TUser::Type(Named<TEdit>(form, "eKivitelkod"), "1K1");
    TUser::Pick(Named<TComboBox>(form, "cbUgyfType"), "Saját telephely");
    TUser::Wait(10);
    EXPECT_EQ(HostProgramElsewhere(OtherWorkstationSaves(reinterpret_cast<const char*>(c.elsewhere)), &elsewhere), 0)
        << elsewhere;
    if (c.answer) driver.Answer(c.answer);
    TUser::Click(Named<TControl>(form, "tbGepjSave"));
    result = form.ModalResult();
    if (c.answer == IDNO) {
      // The stored row in the view state; the clerk's next save is not asked the same again.
      EXPECT_EQ(result, 0);
      EXPECT_EQ(Named<TComboBox>(form, "cbHajtoanyag")->Text(), "Benzin");
      EXPECT_EQ(Named<TComboBox>(form, "cbKVO")->Text(), "1 1. osztály");
      EXPECT_FALSE(Named<TComboBox>(form, "cbKVO")->Enabled());
      TUser::Click(Named<TControl>(form, "tbGepjMod"));
      TUser::Clear(Named<TEdit>(form, "eMotTelj"));
      TUser::Type(Named<TEdit>(form, "eMotTelj"), "9");
      TUser::Wait(10);
      TUser::Click(Named<TControl>(form, "tbGepjSave"));
      result = form.ModalResult();
    }
  });
  ASSERT_EQ(Module().CallWin(2, &header, sizeof header), 0) << Module().ErrText();
  EXPECT_EQ(driver.Pending(), 0u);
  EXPECT_EQ(result, mrOk) << elsewhere;
  const ecknaplo::Gepjarmu car = StoredCar();
  EXPECT_EQ(std::vector<std::string>({car.HA_ID, car.KVO_ID, car.MKK_ID, car.BES_ID}),
            std::vector<std::string>({Key(c.fuel), Key(c.envClass), Key(c.mixture), Key(c.classification)}));
  EXPECT_STREQ(car.GJ_KIVITELKOD, "1K1");  // the clerk's change outside the group
  EXPECT_STREQ(car.GJ_HENGERURT, "1390");  // the other workstation's
  EXPECT_EQ(StoredPayerType(), Key(2));

  const auto boxes = driver.Boxes();
  ASSERT_EQ(boxes.size(), c.answer == 0 ? 0u : c.answer == IDYES ? 1u : 2u);
  if (c.answer) {
    // Asked about the four together: the values now and the clerk's.
    EXPECT_EQ(boxes[0].caption, "Módosított adatok!");
    for (const char* line :
         {"Hajtóanyag: most Benzin, Ön: Benzin-alkohol\r\n", "Környezetvédelmi osztály: most 1 1. osztály, Ön: 5 5. osztály\r\n",
          "Motorkivitel/keverékképzés: most 01 Karburátoros, Ön: 07 Szabályozott keverékképzés, háromutas katalizátor\r\n",
          "Üzembesorolás: most Nem szabályozott keverékképzés, Ön: Szabályozott keverékképzés, háromutas katalizátorral\r\n"})
      EXPECT_NE(boxes[0].text.find(line), std::string::npos) << line << "\n" << boxes[0].text;
    EXPECT_EQ(boxes[0].text.find("Kivitelkód"), std::string::npos) << boxes[0].text;
  }
  if (c.answer == IDNO) {
    // What was saved and what stayed as stored elsewhere.
    EXPECT_EQ(boxes[1].caption, "Módosított adatok!");
    EXPECT_NE(boxes[1].text.find("Az Ön módosításai közül mentve:\r\nKivitelkód: 1K1\r\n"), std::string::npos)
        << boxes[1].text;
    EXPECT_NE(boxes[1].text.find("A máshol megadott értékek maradtak:\r\nHajtóanyag: Benzin\r\n"
                                 "Környezetvédelmi osztály: 1 1. osztály\r\n"),
              std::string::npos)
        << boxes[1].text;
    EXPECT_STREQ(car.GJ_MOTORTELJ, "9");
  }

  // Opened again, the window shows the stored class, mixture formation and classification.
  std::vector<std::string> shown;
  driver.Modal("TfrmEcMain", [&](TCustomForm& form) {
    for (const char* name : {"cbKVO", "cbKivitel", "cbUzem"}) shown.push_back(Named<TComboBox>(form, name)->Text());
    TUser::Click(Named<TControl>(form, "tbGepjCancel"));
  });
  ASSERT_EQ(Module().CallWin(2, &header, sizeof header), 0) << Module().ErrText();
  EXPECT_EQ(shown, std::vector<std::string>(c.shownAfter.begin(), c.shownAfter.end()));
}

TEST_F(MasterDataWindows, TheEmployeeWindowShowsTheHostsCertifierAndCloses) {
  HostEmployee employee{};
  std::snprintf(employee.id, sizeof employee.id, "%s", "T0102");
  employee.kind = 0;
  driver.Modal("TfrmEcMain", [&](TCustomForm& form) {
    EXPECT_EQ(form.Caption(), "Dolgozó adata");
    EXPECT_EQ(Named<TEdit>(form, "ed_Nev")->Text(), "Nagy Éva");
    EXPECT_EQ(Named<TEdit>(form, "ed_Telep")->Text(), "Érd");
    const TListItems& lights = Named<TListView>(form, "sgrJogok")->Items();
    EXPECT_EQ(lights.Count(), 3);
    if (lights.Count() == 3) {
      EXPECT_EQ(lights[0]->ImageIndex, 2);  // petrol held
      EXPECT_EQ(lights[1]->ImageIndex, 0);  // diesel not held
      EXPECT_EQ(lights[2]->ImageIndex, 2);  // gas held
    }
    EXPECT_FALSE(Named<TControl>(form, "tbDataSetEdit")->Visible());
    TUser::Click(Named<TControl>(form, "tbDataSetCancel"));
  });
  ASSERT_EQ(Module().CallWin(0, &employee, sizeof employee), 0) << Module().ErrText();
  EXPECT_EQ(driver.Pending(), 0u);
  // A record of another length is refused.
  EXPECT_EQ(Module().CallWin(0, &employee, sizeof employee - 1), 3);
}

TEST_F(MasterDataWindows, TheStationWindowStoresTheReceiptSetting) {
  driver.Modal("TfrmEcMain", [&](TCustomForm& form) {
    EXPECT_EQ(form.Caption(), "Cégadatok");
    EXPECT_EQ(Named<TEdit>(form, "eAzonosito")->Text(), "123");
    TUser::SelectTab(Named<TTabControl>(form, "tcCegadatok"), 2);
    TUser::Click(Named<TControl>(form, "tbEdit"));
    TUser::Click(Named<TCheckBox>(form, "cbPrintDiffPage"));
    TUser::Click(Named<TControl>(form, "tbSave"));
    TUser::Click(Named<TControl>(form, "tbCancel"));
  });
  ASSERT_EQ(Module().CallWin(1, nullptr, 0), 0) << Module().ErrText();
  EXPECT_EQ(driver.Pending(), 0u);
  zovuzed::PrintInfo setting{};
  std::snprintf(setting.PRI_ID, sizeof setting.PRI_ID, "%s", Key(1).c_str());
  void* p = &setting;
  ASSERT_EQ(QdbDefineKey(Db(), zovuzed::kDbNumber, zovuzed::REC_PrintInfo, zovuzed::KEY_PrintInfo_PRI_ID), 0);
  ASSERT_EQ(QdbFindRec(Db(), zovuzed::kDbNumber, zovuzed::REC_PrintInfo, sizeof setting, &p), 0);
  EXPECT_EQ(setting.PRI_DIFF_PAGE, 1);
  EXPECT_EQ(setting.PRI_COUNT, 3);
}

}  // namespace
