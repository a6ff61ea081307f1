/*
 * Builds the certificate-issuing screen in code and forwards its events to the data module reached
 * through the dmTanusitvanyKiadas global. Toolbar and group buttons take the module's actions
 * during construction, so the module has to exist before the frame for them to be bound. The grid
 * handlers leave masks, cell text and OBD keys to the techgrid helpers; typed cell text and OBD
 * keys are followed by a refresh of the save and print states.
 */
#include "issuing/fra_TanusitvanyKiadas.h"

#include "issuing/dm_TanusitvanyKiadas.h"
#include "process/ProcessFrame.h"
#include "process/ProcessShared.h"
#include "process/TechGrid.h"

TfraTanusitvanyKiadas* fraTanusitvanyKiadas = nullptr;

using namespace procframe;
using tanbase::HostText;

TfraTanusitvanyKiadas::TfraTanusitvanyKiadas(TComponent* AOwner) : TCheckedJobFrame(AOwner) {
  SetName("fraTanusitvanyKiadas");
  Align = alClient;
  HelpKeyword = "html\\Tanusitvany.htm";
  HelpContext = 1100;
  OnEnter = [this](TObject* s) { FrameEnter(s); };
  // Read once here. With no data module the buttons are built with null actions, and nothing in
  // this class binds them later.
  TdmTanusitvanyKiadas* dm = dmTanusitvanyKiadas;

  ToolBar1 = BuildToolBar(this, 138,
                          {{"ToolButton1", dm ? dm->aRendszamKeres : nullptr},
                           {"ToolButton2", dm ? dm->aAlvazszamKeres : nullptr},
                           {"ToolButton3", nullptr},
                           {"ToolButton4", dm ? dm->aKeresTanusitvany : nullptr},
                           {"ToolButton5", nullptr},
                           {"ToolButton6", dm ? dm->aMent : nullptr},
                           {"ToolButton7", dm ? dm->aNyomtat : nullptr},
                           {"ToolButton8", dm ? dm->aMegsem : nullptr}});
  if (auto* hidden = dynamic_cast<TControl*>(FindComponent("ToolButton5"))) hidden->SetVisible(false);

  BuildOwnerGroup(this);

  BuildSheetGroup(this, dm ? dm->aUgyintKeres : nullptr);

  BuildJobGroups(this, dm ? dm->aTanadKeres : nullptr, dm ? dm->aNyomtat : nullptr);

  for (TCustomEdit* e : {static_cast<TCustomEdit*>(meMunkalapszam), static_cast<TCustomEdit*>(meKMOraallas),
                         static_cast<TCustomEdit*>(ebUgyintezo), static_cast<TCustomEdit*>(ebFelulvizsgalatVegzo)})
    e->OnChange = [this](TObject* s) { InputChange(s); };
  cbFelulvizsgalatMinositese->OnChange = [this](TObject* s) { InputChange(s); };
  cbNaplo->OnChange = [this](TObject* s) { cbNaploChange(s); };
  cbIgazololapSzam->OnChange = [this](TObject* s) { cbIgazololapSzamChange(s); };
  cbPlakettSzin->OnChange = [this](TObject* s) { cbPlakettSzinChange(s); };
}

TfraTanusitvanyKiadas::~TfraTanusitvanyKiadas() {
  // The global still points to the module while its destructor runs and is cleared straight
  // afterwards, so the null checks in the grid handlers hold from then on.
  delete dmTanusitvanyKiadas;
  dmTanusitvanyKiadas = nullptr;
  if (fraTanusitvanyKiadas == this) fraTanusitvanyKiadas = nullptr;
}

TSheetJob* TfraTanusitvanyKiadas::Job() const { return dmTanusitvanyKiadas; }

void TfraTanusitvanyKiadas::sgTechnikaiAdatokGetEditMask(TObject*, int ACol, int ARow, AnsiString& Value) {
  // Column 0 and row 0 hold no measured values, so Value stays as the grid passed it. Data rows
  // start at 1, which matches the 1-based RowTypeId.
  if (ACol < 1 || ARow < 1 || !dmTanusitvanyKiadas) return;
  TdmTanusitvanyKiadas& dm = *dmTanusitvanyKiadas;
  Value = techgrid::EditMask(ACol, ARow, dm.IsGasOnly(), cbOBD->Checked(),
                             HostText(dm.Certificate->Vehicle.KVO_ID) == tanbase::kId1,
                             [&](int index) { return dm.Certificate->GetEditMask(dm.RowTypeId(ARow), index); });
}

void TfraTanusitvanyKiadas::sgTechnikaiAdatokSetEditText(TObject*, int ACol, int ARow, const AnsiString& Value) {
  techgrid::SetEditText(sgTechnikaiAdatok, ACol, ARow, Value);
  if (dmTanusitvanyKiadas) dmTanusitvanyKiadas->UpdateActions(true);
}

void TfraTanusitvanyKiadas::ReformatCurrentCell() {
  TStringGrid* g = sgTechnikaiAdatok;
  const int r = g->Row();
  // With OBD ticked, rows 5 and 6 are edited through ObdKeyPress, and reformatting them by
  // measurement type would overwrite that text.
  if (cbOBD->Checked() && (r == 5 || r == 6)) return;
  if (g->RowCount() < 3 || !dmTanusitvanyKiadas) return;
  TdmTanusitvanyKiadas& dm = *dmTanusitvanyKiadas;
  g->SetCells(g->Col(), r, dm.Certificate->GetCellEditText(g, g, dm.RowTypeId(r)));
}

void TfraTanusitvanyKiadas::sgTechnikaiAdatokKeyPress(TObject*, char& Key) {
  // Without OBD the key passes through unchanged, and SetEditText refreshes the actions instead.
  if (!cbOBD->Checked()) return;
  techgrid::ObdKeyPress(sgTechnikaiAdatok, Key);
  if (dmTanusitvanyKiadas) dmTanusitvanyKiadas->UpdateActions(true);
}

void TfraTanusitvanyKiadas::cbOBDClick(TObject*) {
  techgrid::ObdClick(sgTechnikaiAdatok, cbOBD->Checked(),
                     dmTanusitvanyKiadas ? dmTanusitvanyKiadas->MeasurementValues : nullptr);
}
