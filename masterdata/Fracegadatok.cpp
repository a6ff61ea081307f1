/*
 * Builds the station and site window in code and decides by tab which of its panels is seen. The
 * data module is created first in the constructor, because the toolbar and the rights list take
 * their actions and images from it. A click on a tab passes tcCegadatokChanging, which refuses it
 * while the data module is editing. Then tcCegadatokChange sets what is visible and has the data
 * module load that tab's data.
 */
#include "masterdata/Fracegadatok.h"

#include "core/FormBuild.h"
#include "core/SharedDataModule.h"
#include "masterdata/Dm_cegadatok.h"

TfrCegadatok* frCegadatok = nullptr;

namespace {

// A disabled, display-only edit under its caption label.
TEdit* ShownEdit(TComponent* owner, TWinControl* parent, const char* caption, const char* name, int left, int top,
                 int width, int maxLength) {
  auto* label = Place<TLabel>(owner, parent, "", left, top, width, 13);
  label->SetCaption(caption);
  auto* e = Place<TEdit>(owner, parent, name, left, top + 16, width, 21);
  // A maxLength of 0, as the address fields pass, means no limit in the VCL.
  e->MaxLength = maxLength;
  e->SetEnabled(false);
  return e;
}

TGroupBox* Group(TComponent* owner, TWinControl* parent, const char* name, const char* caption, int top, int height) {
  return PlaceGroup(owner, parent, name, caption, 8, top, 520, height);
}

}  // namespace

TfrCegadatok::TfrCegadatok(TComponent* AOwner) : TFrame(AOwner) {
  SetName("frCegadatok");
  Align = alClient;
  HelpKeyword = "html\\Cegadat.htm";
  HelpContext = 1800;
  dm = new TdmCegadatok(this);
  // The global and the member point to the same module, which this frame owns, so it must not
  // outlive the frame.
  dmCegadatok = dm;

  tbCegadatok = PlaceActionToolBar(this, this, "tbCegadatok", 540, 75, dmShared ? dmShared->ilSharedToolbar : nullptr,
                                   {{"tbEdit", dm->DataSetEdit1},
                                    {"", nullptr},
                                    {"tbCancel", dm->DataSetCancel1},
                                    {"tbSave", dm->DataSetPost1}});
  // FindComponent searches the frame's own components by name. These strings must match the
  // toolbar entries above, or the pointer is null.
  tbEdit = static_cast<TToolButton*>(FindComponent("tbEdit"));
  tbCancel = static_cast<TToolButton*>(FindComponent("tbCancel"));
  tbSave = static_cast<TToolButton*>(FindComponent("tbSave"));

  tcCegadatok = Place<TTabControl>(this, this, "tcCegadatok", 0, 36, 540, 420);
  tcCegadatok->Align = alClient;
  tcCegadatok->OnChanging = [this](TObject* s, bool& allow) { tcCegadatokChanging(s, allow); };
  // Only this handler starts loads, so it runs inside the data module's Guarded; the one above
  // just reads a flag.
  tcCegadatok->OnChange = [this](TObject* s) { dm->Guarded([&] { tcCegadatokChange(s); }); };

  pnlCegadatok = Place<TPanel>(this, tcCegadatok, "pnlCegadatok", 4, 24, 532, 390);
  gbAdatok = Group(this, pnlCegadatok, "gbAdatok", "", 0, 110);
  eNev = ShownEdit(this, gbAdatok, "Név", "eNev", 8, 16, 500, 80);
  eAzonosito = ShownEdit(this, gbAdatok, "Azonosító", "eAzonosito", 8, 56, 120, 15);
  ePFSZam = ShownEdit(this, gbAdatok, "Pénzforgalmi szám", "ePFSZam", 136, 56, 180, 30);
  eAdoszam = ShownEdit(this, gbAdatok, "Adószám", "eAdoszam", 324, 56, 180, 30);
  gbElerhetoseg = Group(this, pnlCegadatok, "gbElerhetoseg", "", 114, 70);
  eIrszam = ShownEdit(this, gbElerhetoseg, "Ir.szám", "eIrszam", 8, 16, 60, 0);
  eTelepules = ShownEdit(this, gbElerhetoseg, "Település", "eTelepules", 76, 16, 140, 0);
  eKozter = ShownEdit(this, gbElerhetoseg, "Közterület", "eKozter", 224, 16, 200, 0);
  eHazszam = ShownEdit(this, gbElerhetoseg, "Házszám", "eHazszam", 432, 16, 76, 0);
  frJogok = Group(this, pnlCegadatok, "frJogok", "Jogok", 188, 160);
  sgrJogok = Place<TListView>(this, frJogok, "sgrJogok", 8, 16, 500, 136);
  sgrJogok->ViewStyle = vsReport;
  sgrJogok->ReadOnly = true;
  sgrJogok->RowSelect = true;
  sgrJogok->Color = clBtnFace;
  sgrJogok->Columns().Add()->AutoSize = true;
  sgrJogok->SmallImages = dm->imlJogok;
  lNote = Place<TLabel>(this, pnlCegadatok, "lNote", 8, 360, 520, 16);
  lNote->Font.Style = fsBold;
  lNote->SetCaption("A felülvizsgálóhely adatait csak a Közlekedési Felügyelet módosíthatja!");

  // Both panels take the same rectangle (4, 24, 532 by 390), so tcCegadatokChange shows exactly
  // one of them.
  pnlPrinter = Place<TPanel>(this, tcCegadatok, "pnlPrinter", 4, 24, 532, 390);
  gbBizPrint = Group(this, pnlPrinter, "gbBizPrint", "Pénztár bizonylat", 0, 60);
  cbPrintDiffPage = Place<TCheckBox>(this, gbBizPrint, "cbPrintDiffPage", 8, 24, 300, 17);
  cbPrintDiffPage->SetCaption("Minden példány külön lapra");
  cbPrintDiffPage->SetEnabled(false);
}

// An open edit holds the user on the print tab until it is saved or cancelled, so a tab change
// cannot reload over it.
void TfrCegadatok::tcCegadatokChanging(TObject*, bool& AllowChange) { AllowChange = !dm->Editing(); }

void TfrCegadatok::tcCegadatokChange(TObject*) {
  const int tab = tcCegadatok->TabIndex();
  // Tabs 0 and 1 share this panel. An index outside 0 to 2, such as -1 for no tab, would show it
  // too but load nothing.
  pnlCegadatok->SetVisible(tab != 2);
  pnlPrinter->SetVisible(tab == 2);
  ShowEditActions();
  if (tab == 0) {
    dm->LoadStation();
    // The rights belong to the site alone, so their group on the shared panel is hidden here and
    // shown again on tab 1.
    frJogok->SetVisible(false);
  } else if (tab == 1) {
    dm->LoadSite();
    frJogok->SetVisible(true);
  } else if (tab == 2) {
    dm->LoadPrintSetting();
  }
}

void TfrCegadatok::ShowEditActions() {
  const bool printTab = tcCegadatok->TabIndex() == 2;
  dm->DataSetEdit1->SetVisible(printTab);
  dm->DataSetPost1->SetVisible(printTab);
  dm->DataSetCancel1->SetVisible(printTab);
}

// Goes by the tab index and not by the panels' visibility, so the answer is right even before
// tcCegadatokChange has run.
TPanel* TfrCegadatok::ShownPanel() const { return tcCegadatok->TabIndex() == 2 ? pnlPrinter : pnlCegadatok; }
