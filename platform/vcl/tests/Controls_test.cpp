/*
 * Builds windowed and plain controls on one panel and compares the tab order with the windowed
 * children found by a scan. It then moves the controls to the form, takes one off its parent, and
 * checks the order again across both levels.
 */
#include "platform/vcl/Controls.h"

#include <gtest/gtest.h>

#include "platform/vcl/Buttons.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Grids.h"
#include "platform/vcl/Mask.h"
#include "platform/vcl/StdCtrls.h"

namespace {

// The windowed controls, and only they, join their parent's tab order and leave it with the parent.
TEST(ControlTest, OnlyWindowedControlsTakePartInTheTabOrder) {
  TForm form(nullptr);
  auto* panel = new TPanel(&form);
  panel->SetParent(&form);
  // The edit, mask edit, group box, string grid and check box are windowed, which gives the five
  // entries expected below. The positions matter, as later lines pick made[3] and made[5].
  std::vector<TControl*> made = {new TLabel(&form),   new TEdit(&form),  new TImage(&form),       new TMaskEdit(&form),
                                 new TBevel(&form),   new TGroupBox(&form), new TSpeedButton(&form), new TStringGrid(&form),
                                 new TCheckBox(&form)};
  for (TControl* c : made) c->SetParent(panel);
  // Lists the direct windowed children in control order, which equals the tab order as long as no
  // test line sets TabOrder.
  const auto windowed = [&](const TWinControl* parent) {
    std::vector<TWinControl*> list;
    for (int i = 0; i < parent->ControlCount(); ++i)
      if (auto* w = dynamic_cast<TWinControl*>(parent->Controls(i))) list.push_back(w);
    return list;
  };
  std::vector<TWinControl*> order;
  panel->GetTabOrderList(order);
  EXPECT_EQ(order, windowed(panel));
  EXPECT_EQ(order.size(), 5u);
  // The group box, made[5], stays behind, so the panel still has a child to list after the move.
  for (TControl* c : made)
    if (c != made[5]) c->SetParent(&form);
  made[3]->SetParent(nullptr);
  order.clear();
  form.GetTabOrderList(order);
  // The form's list goes depth first: the panel, then the panel's own children, then the form's
  // remaining windowed controls.
  std::vector<TWinControl*> expected = {panel};
  for (TWinControl* w : windowed(panel)) expected.push_back(w);
  for (TWinControl* w : windowed(&form))
    if (w != panel) expected.push_back(w);
  EXPECT_EQ(order, expected);
  // Without a parent the mask edit has no place in a tab order, which is reported as -1.
  EXPECT_EQ(dynamic_cast<TWinControl*>(made[3])->TabOrder(), -1);
}

}  // namespace
