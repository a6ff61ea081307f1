// The host's rights on the save-and-print windows: a right the host refuses, at the opening or
// while the window is open, keeps its action disabled whatever the inputs allow, through every
// recomputation (typing, picking, the idle updates), and its handler, run anyway, writes nothing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/tests/JobFixture.h"
#include "platform/vcl/ActnList.h"
#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Grids.h"
#include "platform/vcl/User.h"
#include "schema/ECKRAKT.h"
#include "schema/ECK_Qo6.h"

namespace {

using namespace ecknaplo;
using hosttest::Key;

enum class When { AtOpening, InBetween };

struct Case {
  int window;
  int right;           // the right the host refuses
  const char* frame;   // the window's frame on the host form
  const char* button;  // the save-and-print button
  const char* cancel;  // the cancel button
  When when;
};

class Rights : public hosttest::JobTest {
 protected:
  struct Counts {
    size_t certificates, results, stockLinks, descriptors, invoices, worksheetLinks;
    bool operator==(const Counts&) const = default;
  };
  Counts Snapshot() {
    const int stock = ECKRAKT::kDbNumber;
    size_t filled = 0;  // certificate rows with a vehicle: the sheets' rows are seeded empty
    for (const Tanusitvany& t : Rows<Tanusitvany>(REC_Tanusitvany)) filled += t.TAN_RENDSZAM[0] != '\0';
    return {filled,
            Rows<Meresi_eredmeny>(REC_Meresi_eredmeny).size(),
            Rows<ECKRAKT::TANUS_KESZLEI>(ECKRAKT::REC_TANUS_KESZLEI, stock).size(),
            Rows<ECKRAKT::KESZLET_LEIRO>(ECKRAKT::REC_KESZLET_LEIRO, stock).size(),
            Rows<SZAMLA_FEJ>(REC_SZAMLA_FEJ).size(),
            Rows<ECK_Qo6::MunkalapLink>(ECK_Qo6::REC_MunkalapLink, ECK_Qo6::kDbNumber).size()};
  }
  static int OnRight(int right, int window, void* ctx) {
    auto* self = static_cast<Rights*>(ctx);
    self->asked.push_back({right, window});
    if (!self->refusing || right != self->refused) return 1;
    if (self->throwing) self->throwing();
    return 0;
  }

  // The person's part, every input the save needs, as the windows' own tests play it.
  void Fill(const Case& c, TComponent* frame) {
    const auto control = [frame](const char* name) {
      auto* found = static_cast<TControl*>(frame->FindComponent(name));
      if (!found) throw std::runtime_error(std::string("no control ") + name);
      return found;
    };
    auto* grid = static_cast<TStringGrid*>(control("sgTechnikaiAdatok"));
    if (c.window == 7 || c.window == 8) {
      TUser::Type(static_cast<TWinControl*>(control("meRegIglSzam")), "121234567");
      if (c.window == 7) TUser::Pick(static_cast<TComboBox*>(control("cbNaplo")), "B1401231000126");
      TUser::Click(control("BitBtn1"));
      TUser::Pick(static_cast<TComboBox*>(control("cbPotlasOka")), "Elveszett");
      auto* date = static_cast<TCustomEdit*>(control("dtErvenyesseg"));
      TUser::Clear(date);
      TUser::Type(date, FormatDateTime("yyyymmdd", Date() + 30).c_str());
      const struct {
        int col, row;
        const char* keys;
      } cells[] = {{1, 1, "080"},  {2, 1, "085"},      {1, 4, "07000900"}, {2, 4, "0850"}, {1, 5, "010030"},
                   {2, 5, "020"},  {1, 6, "0100"},     {2, 6, "0050"},     {1, 7, "20003000"},
                   {2, 7, "2500"}, {1, 8, "030"},      {2, 8, "020"},      {1, 9, "09701030"}, {2, 9, "1000"}};
      for (const auto& cell : cells) TUser::EditCell(grid, cell.col, cell.row, cell.keys);
      return;
    }
    TUser::Pick(static_cast<TComboBox*>(control("cbNaplo")), "B1401231000126");
    TUser::Click(control("BitBtn1"));
    TUser::Click(control("BitBtn2"));
    if (c.window == 13) {
      const struct {
        int col, row;
        const char* keys;
      } cells[] = {{1, 1, "08001000"}, {1, 2, "010"}, {1, 3, "0100"}, {1, 4, "20003000"}, {1, 5, "030"}, {1, 6, "09701030"}};
      for (const auto& cell : cells) TUser::EditCell(grid, cell.col, cell.row, cell.keys);
      return;
    }
    TypePetrolValues(grid);
    TUser::EditCell(grid, 1, 10, "09701030");
    TUser::EditCell(grid, 3, 10, "1000");
    PassAllChecks(static_cast<TListView*>(control("lvSzemrevetelezes")));
  }

  // Opens the window, fills it, and runs the save-and-print handler however disabled it is.
  void Play(const Case& c) {
    refused = c.right;
    refusing = c.when == When::AtOpening;
    driver.Modal("TfrmEcMain", [&](TCustomForm& form) {
      TComponent* frame = form.FindComponent(c.frame);
      ASSERT_NE(frame, nullptr);
      auto* button = static_cast<TControl*>(frame->FindComponent(c.button));
      ASSERT_NE(button, nullptr);
      refusing = true;
      Fill(c, frame);
      Application->Idle();
      auto* action = dynamic_cast<TCustomAction*>(button->Action());
      ASSERT_NE(action, nullptr);
      enabledAfterFill = button->Enabled() || action->Enabled();
      action->OnExecute(action);  // the handler itself, whatever the action shows
      Application->Idle();
      enabledAfterRun = action->Enabled();
      TUser::Click(static_cast<TControl*>(frame->FindComponent(c.cancel)));
    });
    // The clerk's picker, and the certifier's where the window has one: first rows.
    for (int staff = c.window == 7 || c.window == 8 ? 1 : 2; staff > 0; --staff)
      driver.Modal("TfrmDolgozoKereses", [](TCustomForm& picker) {
        TUser::Click(static_cast<TControl*>(picker.FindComponent("bOk")));
      });
  }

  std::vector<std::pair<int, int>> asked;
  int refused = 0;
  bool refusing = false;
  void (*throwing)() = nullptr;  // thrown instead of the refusal
  bool enabledAfterFill = true, enabledAfterRun = true;
};

TEST_F(Rights, ARefusedSaveAndPrintRightHoldsThroughEveryRecomputationAndItsHandlerWritesNothing) {
  const Case cases[] = {
      {6, 25, "fraTanusitvanyKiadas", "bibMent", "ToolButton8", When::AtOpening},
      {6, 25, "fraTanusitvanyKiadas", "bibMent", "ToolButton8", When::InBetween},
      {7, 27, "fraIglapPotlas", "bibMent", "ToolButton6", When::AtOpening},
      {7, 27, "fraIglapPotlas", "bibMent", "ToolButton6", When::InBetween},
      {8, 30, "fraPlakettPotlas", "BitBtn2", "ToolButton5", When::AtOpening},
      {8, 30, "fraPlakettPotlas", "BitBtn2", "ToolButton5", When::InBetween},
      {13, 25, "fraElsoForg", "bibMent", "ToolButton4", When::AtOpening},
      {13, 25, "fraElsoForg", "bibMent", "ToolButton4", When::InBetween},
      {13, 90, "fraElsoForg", "bibMent", "ToolButton4", When::AtOpening},
      {13, 90, "fraElsoForg", "bibMent", "ToolButton4", When::InBetween},
  };
  ASSERT_EQ(Module().SetRightPtr(this, &OnRight), 0);
  Gepjarmu car{};
  std::snprintf(car.GJ_RENDSZAM, sizeof car.GJ_RENDSZAM, "%s", "ABC-123");
  void* p = &car;
  ASSERT_EQ(QdbDefineKey(Db(), kDbNumber, REC_Gepjarmu, KEY_Gepjarmu_GJ_RENDSZAM), 0);
  ASSERT_EQ(QdbFindRec(Db(), kDbNumber, REC_Gepjarmu, sizeof car, &p), 0);
  for (const Case& c : cases) {
    SCOPED_TRACE("window " + std::to_string(c.window) + " right " + std::to_string(c.right) +
                 (c.when == When::AtOpening ? " at opening" : " in between"));
    const Counts before = Snapshot();
    asked.clear();
    saves.clear();
    // The first-registration window takes a car whose classification is not a new vehicle's.
    std::snprintf(car.BES_ID, sizeof car.BES_ID, "%s", Key(c.window == 13 ? 1 : 5).c_str());
    ASSERT_EQ(QdbDefineKey(Db(), kDbNumber, REC_Gepjarmu, KEY_Gepjarmu_GJ_ID), 0);
    ASSERT_EQ(QdbModRec(Db(), kDbNumber, REC_Gepjarmu, sizeof car, &p), 0);
    Play(c);
    Module().CallWin(c.window, &job, sizeof job);
    EXPECT_EQ(driver.Pending(), 0u);
    EXPECT_FALSE(enabledAfterFill);
    EXPECT_FALSE(enabledAfterRun);
    EXPECT_EQ(Snapshot(), before);
    EXPECT_TRUE(saves.empty());
    EXPECT_NE(std::find(asked.begin(), asked.end(), std::make_pair(c.right, c.window)), asked.end());
    EXPECT_EQ(station_->PrintedFiles().size(), 0u);
  }
}

// The settlement and print windows: a refused right keeps its action disabled from the opening
// and through the idle updates, and its handler, run anyway, shows and writes nothing.
class WindowRights : public Rights {
 protected:
  // The action of that name behind a control of the form, at any depth; null when none.
  static TCustomAction* ActionNamed(TComponent* owner, const std::string& name) {
    for (int i = 0; i < owner->ComponentCount(); ++i) {
      TComponent* c = owner->Components(i);
      if (auto* control = dynamic_cast<TControl*>(c))
        if (auto* action = dynamic_cast<TCustomAction*>(control->Action()); action && action->Name() == name)
          return action;
      if (TCustomAction* found = ActionNamed(c, name)) return found;
    }
    return nullptr;
  }
};

TEST_F(WindowRights, ARefusedRightKeepsItsActionDisabledAndItsHandlerIdle) {
  const struct {
    int window, right;
    const char* action;
    const char* prepare;  // a list filter to pick first, or none
    When when;
  } cases[] = {
      {4, 62, "aElszamolas", "Összes elszámolatlan napló", When::AtOpening},
      {4, 62, "aElszamolas", "Összes elszámolatlan napló", When::InBetween},
      {4, 84, "aVegelsz", nullptr, When::AtOpening},
      {4, 84, "aVegelsz", nullptr, When::InBetween},
      {10, 69, "aPrint1", nullptr, When::AtOpening},
      {10, 69, "aPrint1", nullptr, When::InBetween},
      {10, 70, "aPrint2", nullptr, When::AtOpening},
      {10, 70, "aPrint2", nullptr, When::InBetween},
  };
  ASSERT_EQ(Module().SetRightPtr(this, &OnRight), 0);
  for (const auto& c : cases) {
    SCOPED_TRACE("window " + std::to_string(c.window) + " right " + std::to_string(c.right) +
                 (c.when == When::AtOpening ? " at opening" : " in between"));
    refused = c.right;
    refusing = c.when == When::AtOpening;
    asked.clear();
    bool enabled = true;
    size_t shownBefore = 0, shownAfter = 0;
    driver.Modal("TfrmEcMain", [&](TCustomForm& form) {
      TCustomAction* action = ActionNamed(&form, c.action);
      ASSERT_NE(action, nullptr);
      refusing = true;
      if (c.prepare) {
        TUser::Pick(Named<TComboBox>(form, "cbFilter"), c.prepare);
        TUser::Select(Named<TListView>(form, "lvNaploList"), 0);
      }
      Application->Idle();
      enabled = c.when == When::AtOpening ? action->Enabled() : false;
      shownBefore = driver.Records().size();
      action->OnExecute(action);  // the handler itself, whatever the action shows
      shownAfter = driver.Records().size();
      form.SetModalResult(mrCancel);
    });
    const Counts before = Snapshot();
    EXPECT_EQ(Module().CallWin(c.window, nullptr, 0), 0) << Module().ErrText();
    EXPECT_EQ(driver.Pending(), 0u);
    EXPECT_FALSE(enabled);
    EXPECT_EQ(shownAfter, shownBefore);
    EXPECT_EQ(Snapshot(), before);
    EXPECT_TRUE(station_->PrintedFiles().empty());
    EXPECT_NE(std::find(asked.begin(), asked.end(), std::make_pair(c.right, c.window)), asked.end());
  }
}

// A rights callback that throws (each kind of exception) refuses the right, as a 0 would: the
// action stays disabled and its handler, run anyway, shows and prints nothing; the throw is told
// in the station's log, and the window opens again with the right granted.
TEST_F(WindowRights, ARightsCallbackThatThrowsRefusesTheRight) {
  ASSERT_EQ(Module().SetRightPtr(this, &OnRight), 0);
  refused = 69;
  for (const auto& kind : hosttest::kThrownKinds) {
    SCOPED_TRACE(kind.name);
    const std::string log = hosttest::StationLog(station_->Folder());
    throwing = kind.raise;
    refusing = true;
    asked.clear();
    bool enabled = true;
    size_t shownBefore = 0, shownAfter = 0;
    driver.Modal("TfrmEcMain", [&](TCustomForm& form) {
      TCustomAction* action = ActionNamed(&form, "aPrint1");
      ASSERT_NE(action, nullptr);
      Application->Idle();
      enabled = action->Enabled();
      shownBefore = driver.Records().size();
      action->OnExecute(action);
      shownAfter = driver.Records().size();
      form.SetModalResult(mrCancel);
    });
    EXPECT_EQ(Module().CallWin(10, nullptr, 0), 0) << Module().ErrText();
    EXPECT_EQ(driver.Pending(), 0u);
    EXPECT_FALSE(enabled);
    EXPECT_EQ(shownAfter, shownBefore);
    EXPECT_TRUE(station_->PrintedFiles().empty());
    EXPECT_NE(std::find(asked.begin(), asked.end(), std::make_pair(69, 10)), asked.end());
    const std::string added = hosttest::StationLog(station_->Folder()).substr(log.size());
    EXPECT_NE(added.find(std::string("A gazdaprogram jogosultsági ") + kind.logged), std::string::npos) << added;
    // Granted, the action is enabled.
    throwing = nullptr;
    refusing = false;
    driver.Modal("TfrmEcMain", [&](TCustomForm& form) {
      TCustomAction* action = ActionNamed(&form, "aPrint1");
      ASSERT_NE(action, nullptr);
      Application->Idle();
      enabled = action->Enabled();
      form.SetModalResult(mrCancel);
    });
    EXPECT_EQ(Module().CallWin(10, nullptr, 0), 0) << Module().ErrText();
    EXPECT_TRUE(enabled);
  }
}

}  // namespace
