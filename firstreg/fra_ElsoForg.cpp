/*
 * Builds the first-registration screen and hands its events to the data module. The constructor
 * lays out the groups from top to bottom, binds the module's actions to buttons and wires the
 * inputs' change events. Grid events ask the module for edit masks and have it recheck the save
 * rule. The code tests dmElsoForg before using it.
 */
#include "firstreg/fra_ElsoForg.h"

#include "firstreg/dm_ElsoForg.h"
#include "process/ProcessFrame.h"

TfraElsoForg* fraElsoForg = nullptr;

using namespace procframe;

TfraElsoForg::TfraElsoForg(TComponent* AOwner) : TRatedJobFrame(AOwner) {
  SetName("fraElsoForg");
  Align = alClient;
  HelpKeyword = "html\\elso_forg.htm";
  HelpContext = 1500;
  OnEnter = [this](TObject* s) { FrameEnter(s); };
  // May be null: the screen is then still built, with buttons that carry no action.
  TdmElsoForg* dm = dmElsoForg;

  ToolBar1 = BuildToolBar(this, 123,
                          {{"ToolButton4", dm ? dm->aMegsem : nullptr},
                           {"ToolButton5", nullptr},
                           {"ToolButton1", dm ? dm->aFindRsz : nullptr},
                           {"ToolButton2", dm ? dm->aFindAlvsz : nullptr},
                           {"ToolButton6", nullptr},
                           {"ToolButton3", dm ? dm->aNyomtat : nullptr}});
  BuildOwnerGroup(this);
  BuildSheetGroup(this, dm ? dm->aUgyintKeres : nullptr);
  BuildVehicleGroup(this, 134);
  BuildDataGroup(this, 268);
  GroupBox5 = Group(this, "GroupBox5", "A felülvizsgálati technológiai adatok", 0, 362, 904, 290);
  BuildTechGrid(this, GroupBox5, 16);
  BuildRatingRows(this, GroupBox5, 204, dm ? dm->aTanadKeres : nullptr, dm ? dm->aNyomtat : nullptr);
  cbFelulvizsgalatMinositese->SetEnabled(false);

  for (TCustomEdit* e : {static_cast<TCustomEdit*>(meMunkalapszam), static_cast<TCustomEdit*>(meKMOraallas),
                         static_cast<TCustomEdit*>(ebUgyintezo), static_cast<TCustomEdit*>(ebFelulvizsgalatVegzo)})
    e->OnChange = [this](TObject* s) { InputChange(s); };
  cbNaplo->OnChange = [this](TObject* s) { cbNaploChange(s); };
  cbIgazololapSzam->OnChange = [this](TObject* s) { cbIgazololapSzamChange(s); };
  cbPlakettSzin->OnChange = [this](TObject* s) { cbPlakettSzinChange(s); };
  // Lends the grid to the data module, so it has to follow BuildTechGrid.
  if (dm) dm->sgTechnikaiAdatok = sgTechnikaiAdatok;
}

TfraElsoForg::~TfraElsoForg() {
  // Clearing the global after the delete lets the null checks in the grid handlers hold from then
  // on.
  delete dmElsoForg;
  dmElsoForg = nullptr;
  if (fraElsoForg == this) fraElsoForg = nullptr;
}

TSheetJob* TfraElsoForg::Job() const { return dmElsoForg; }

void TfraElsoForg::sgTechnikaiAdatokGetEditMask(TObject*, int ACol, int ARow, AnsiString& Value) {
  if (dmElsoForg) Value = dmElsoForg->EditMask(ACol, ARow);
}

void TfraElsoForg::sgTechnikaiAdatokSetEditText(TObject*, int, int, const AnsiString&) {
  if (dmElsoForg) dmElsoForg->UpdateActionState();
}

void TfraElsoForg::ReformatCurrentCell() {
  TStringGrid* g = sgTechnikaiAdatok;
  // A grid of two rows or fewer is left as it is.
  if (g->RowCount() <= 2 || !dmElsoForg) return;
  TdmElsoForg& dm = *dmElsoForg;
  // The row's measurement type decides how the typed text is formatted before it goes back into
  // the same cell.
  g->SetCells(g->Col(), g->Row(), dm.tanBase->GetCellEditText(g, g, dm.RowTypeId(g->Row())));
}

