#include "platform/vcl/Snapshot.h"

#include <gtest/gtest.h>

#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Grids.h"
#include "platform/vcl/Mask.h"

namespace {

template <class T>
T* Make(TComponent* owner, TWinControl* parent, const AnsiString& name) {
  auto* c = new T(owner);
  c->SetName(name);
  c->SetParent(parent);
  return c;
}

TEST(SnapshotTest, ShowsVisibleControlsInTabOrderWithValues) {
  TForm form(nullptr);
  form.SetName("frmTeszt");
  form.SetCaption("Teszt");
  auto* panel = Make<TPanel>(&form, &form, "Panel1");
  auto* label = Make<TLabel>(&form, panel, "lbNev");
  label->SetCaption("Név:");
  auto* second = Make<TEdit>(&form, panel, "eNev");
  auto* first = Make<TMaskEdit>(&form, panel, "meSzam");
  first->SetEditMask("9999;1;_");
  first->SetText("12");
  first->SetTabOrder(0);
  second->SetText("Kovács");
  second->ReadOnly = true;
  auto* check = Make<TCheckBox>(&form, &form, "cbOBD");
  check->SetCaption("OBD");
  check->SetEnabled(false);
  auto* hidden = Make<TEdit>(&form, &form, "eRejtett");
  hidden->Hide();
  auto* grid = Make<TStringGrid>(&form, &form, "sgAdat");
  grid->SetColCount(2);
  grid->SetRowCount(2);
  grid->SetCells(0, 0, "Mérés");
  grid->SetCells(1, 1, "0,5");
  EXPECT_EQ(FormSnapshot(form),
            "frmTeszt TForm \"Teszt\"\n"
            "  Panel1 TPanel\n"
            "    lbNev TLabel \"Név:\"\n"
            "    meSzam TMaskEdit \"12__\"\n"
            "    eNev TEdit \"Kovács\" read-only\n"
            "  cbOBD TCheckBox [ ] \"OBD\" disabled\n"
            "  sgAdat TStringGrid 2x2 at 1,1\n"
            "      Mérés | \n"
            "    >  | 0,5\n");
}

}  // namespace
