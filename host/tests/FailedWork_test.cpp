// A piece of work that fails on a database write rolls back, tells the clerk, and leaves the
// next window of the same process working as in a fresh one.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/tests/JobFixture.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Grids.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/vcl/User.h"

namespace {

using namespace ecknaplo;

class FailedWork : public hosttest::JobTest {
 protected:
  // The marking window: B2600004 marked damaged, the question answered yes.
  void MarkDamaged() {
    driver.Modal("TfrmEcMain", [](TCustomForm& form) {
      auto* frame = static_cast<TControl*>(form.FindComponent("fraIglap"));
      ASSERT_NE(frame, nullptr);
      TUser::Click(static_cast<TControl*>(frame->FindComponent("btnIglapSearch")));
      TUser::Pick(static_cast<TComboBox*>(frame->FindComponent("cbIglapUjAllapot")), "Sérült");
      TUser::Click(static_cast<TControl*>(frame->FindComponent("btnIglapOk")));
      TUser::Click(static_cast<TControl*>(frame->FindComponent("tbMegsem")));
    });
    driver.Modal("TfrmIglapSearch", [](TCustomForm& form) {
      TUser::Type(static_cast<TEdit*>(form.FindComponent("eFilter")), "B2600004");
      TUser::SelectCell(static_cast<TStringGrid*>(form.FindComponent("gList")), 0, 1);
      TUser::Click(static_cast<TControl*>(form.FindComponent("bbtnOk")));
    });
    driver.Answer(IDYES);
  }
};

// For each write of the marking that fails: the clerk is told, nothing is marked, and window 6
// then opens and offers the log's first sheet.
TEST_F(FailedWork, AfterAFailedMarkingTheIssuingWindowOpensAndOffersTheFirstSheet) {
  const char* const points[] = {"NewRec", "ModRec", "EndTransaction"};
  for (const char* point : points) {
    SCOPED_TRACE(point);
    driver.ClearRecords();
    MarkDamaged();
    qordb::SetFault(point, 10006, 1);
    EXPECT_EQ(Module().CallWin(3, nullptr, 0), 0) << Module().ErrText();
    qordb::ClearFaults();
    EXPECT_EQ(driver.Pending(), 0u);
    bool told = false;
    for (const TDriverRecord& box : driver.Boxes()) told = told || box.text.find("Fájl írási hiba!") != std::string::npos;
    EXPECT_TRUE(told);
    EXPECT_TRUE(Rows<MARKLOG>(REC_MARKLOG).empty());

    driver.ClearRecords();
    AnsiString offered;
    driver.Modal("TfrmEcMain", [&offered](TCustomForm& form) {
      TUser::Pick(Named<TComboBox>(form, "cbNaplo"), "B1401231000126");
      offered = Named<TComboBox>(form, "cbIgazololapSzam")->Text();
      TUser::Click(Named<TControl>(form, "ToolButton8"));
    });
    EXPECT_EQ(Module().CallWin(6, &job, sizeof job), 0) << Module().ErrText();
    EXPECT_EQ(driver.Pending(), 0u);
    EXPECT_EQ(offered, "B2600001");
    for (const TDriverRecord& box : driver.Boxes()) ADD_FAILURE() << box.caption << ": " << box.text;
  }
}

}  // namespace
