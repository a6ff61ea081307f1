/*
 * Builds the measurement-only screen and passes its events to the data module behind dmCsakMeres.
 * The constructor makes the control groups, binds the module's actions to buttons and hooks the
 * inputs, so that a change in one of them recomputes the save and print states. Grid edits take
 * the same path once the techgrid helper has handled the cell. The handlers look at dmCsakMeres on
 * each call and do without it while it is null.
 */
#include "measureonly/fra_CsakMeres.h"

#include "process/ProcessFrame.h"
#include "core/SharedDataModule.h"
#include "foundation/QorUtils.h"
#include "measureonly/dm_CsakMeres.h"
#include "process/ProcessShared.h"
#include "process/TechGrid.h"

using tanbase::HostText;

TfraCsakMeres* fraCsakMeres = nullptr;

using namespace procframe;

TfraCsakMeres::TfraCsakMeres(TComponent* AOwner) : TCheckedJobFrame(AOwner) {
  SetName("fraCsakMeres");
  Align = alClient;
  HelpKeyword = "html\\Csak_meres.htm";
  HelpContext = 1400;
  OnEnter = [this](TObject* s) { FrameEnter(s); };
  // The actions are bound once, here, so the data module has to exist before the frame; without it
  // the buttons are built with a null action.
  TdmCsakMeres* dm = dmCsakMeres;

  ToolBar1 = BuildToolBar(this, 123,
                          {{"ToolButton1", dm ? dm->aMegsem : nullptr},
                           {"ToolButton2", dm ? dm->aRendszamKereses : nullptr},
                           {"ToolButton3", dm ? dm->aAlvazszamKereses : nullptr},
                           {"ToolButton4", nullptr},
                           {"ToolButton5", dm ? dm->aMent : nullptr},
                           {"ToolButton6", dm ? dm->aNyomtat : nullptr}});

  BuildOwnerGroup(this);

  GroupBox6 = Group(this, "GroupBox6", "Munkalap és igazolólapszám", 484, 40, 420, 90);
  Labelled(this, GroupBox6, "Munkalapszám:", nullptr, 16);
  meMunkalapszam = MaskEdit(this, GroupBox6, "meMunkalapszam", "99999999;1;_", 14);
  Labelled(this, GroupBox6, "Ügyintéző:", nullptr, 40);
  ebUgyintezo = StaffEdit(this, GroupBox6, "ebUgyintezo", 38);
  BitBtn1 = ActionButton(this, GroupBox6, "BitBtn1", dm ? dm->aUgyintKeres : nullptr, 412, 38, 21);
  Labelled(this, GroupBox6, "Formátum:", nullptr, 64);
  cbFormatum = DropDown(this, GroupBox6, "cbFormatum", 210, 62);
  // Sorting moves the items away from their index in Formats, which is why the selected format is
  // found by the combo's text.
  cbFormatum->SetSorted(true);

  BuildJobGroups(this, dm ? dm->aTanadKeres : nullptr, dm ? dm->aNyomtat : nullptr);

  for (TCustomEdit* e : {static_cast<TCustomEdit*>(meMunkalapszam), static_cast<TCustomEdit*>(meKMOraallas),
                         static_cast<TCustomEdit*>(ebUgyintezo), static_cast<TCustomEdit*>(ebFelulvizsgalatVegzo)})
    e->OnChange = [this](TObject* s) { InputChange(s); };
  for (TComboBox* c : {cbFelulvizsgalatMinositese, cbPlakettSzin}) c->OnChange = [this](TObject* s) { InputChange(s); };
  cbFormatum->OnChange = [this](TObject* s) { cbFormatumChange(s); };
}

void TfraCsakMeres::InputChange(TObject*) {
  if (dmCsakMeres) dmCsakMeres->UpdateActionState(true);
}

void TfraCsakMeres::cbFormatumChange(TObject*) {
  if (!dmCsakMeres) return;
  // The format comes first: it rebuilds the grid and sets the sticker colour, and the states
  // computed next depend on both.
  dmCsakMeres->ApplySheetFormat();
  dmCsakMeres->UpdateActionState(true);
}

void TfraCsakMeres::sgTechnikaiAdatokGetEditMask(TObject*, int ACol, int ARow, AnsiString& Value) {
  if (ACol < 1 || ARow < 1 || !dmCsakMeres) return;
  TdmCsakMeres& dm = *dmCsakMeres;
  // The mask depends on the fuel, the OBD box and whether the vehicle's KVO_ID is kId1; the
  // callback supplies the masks of the row's own type.
  Value = techgrid::EditMask(ACol, ARow, dm.IsGasOnly(), cbOBD->Checked(),
                             HostText(dm.Process->Vehicle.KVO_ID) == tanbase::kId1,
                             [&](int index) { return dm.Process->GetEditMask(dm.RowTypeId(ARow), index); });
}

void TfraCsakMeres::sgTechnikaiAdatokSetEditText(TObject*, int ACol, int ARow, const AnsiString& Value) {
  if (sgTechnikaiAdatok->RowCount() <= 1) return;
  techgrid::SetEditText(sgTechnikaiAdatok, ACol, ARow, Value);
  if (dmCsakMeres) dmCsakMeres->UpdateActionState(true);
}

void TfraCsakMeres::ReformatCurrentCell() {
  TStringGrid* g = sgTechnikaiAdatok;
  const int r = g->Row();
  // With the box ticked, rows 5 and 6 take text such as "OBD", so they stay as typed.
  if (cbOBD->Checked() && (r == 5 || r == 6)) return;
  if (g->RowCount() <= 2 || !dmCsakMeres) return;
  g->SetCells(g->Col(), r, dmCsakMeres->Process->GetCellEditText(g, g, dmCsakMeres->RowTypeId(r)));
}

void TfraCsakMeres::sgTechnikaiAdatokKeyPress(TObject*, char& Key) {
  if (cbOBD->Checked()) techgrid::ObdKeyPress(sgTechnikaiAdatok, Key);
}

void TfraCsakMeres::cbOBDClick(TObject*) {
  // Without the host's record there is nothing to restore.
  techgrid::ObdClick(sgTechnikaiAdatok, cbOBD->Checked(), dmCsakMeres ? dmCsakMeres->HostValues : nullptr);
}
