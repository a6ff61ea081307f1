/*
 * Fills a company data frame with a partner record and its address, a list of site rights and a
 * print setting, and runs the edit, save and cancel actions for it. Rows are read into partnerBuf
 * and addressBuf, and the Show methods copy these to the edits, so a cancelled edit can be undone
 * from memory. Init prepares the tabs and panels and loads the first partner. Database status
 * codes end in ShowStatus, and exceptions raised under Guarded end in a message box.
 */
#include "masterdata/Dm_cegadatok.h"

#include <cstdio>

#include "core/SharedDataModule.h"
#include "dbclient/DbDescError.h"
#include "masterdata/Fracegadatok.h"
#include "masterdata/MasterData.h"
#include "platform/vcl/Dialogs.h"
#include "platform/vcl/StdCtrls.h"

using namespace zovuzed;
using masterdata::HostText;
using masterdata::Key;
using masterdata::SetHostText;

TdmCegadatok* dmCegadatok = nullptr;

namespace {

// PAT_ID values by which LoadPartner finds the row for the station and for the site.
constexpr const char* kStation = "00000000000000000000002";
constexpr const char* kSite = "00000000000000000000001";
constexpr const char* kFailureCaption = "Hiba történt!";

DbHandler& CompanyDb() { return masterdata::Db("TdmCegadatok"); }

}  // namespace

// The owner must be a TfrCegadatok: for any other type the cast leaves frame null, and the methods
// below use it unchecked.
TdmCegadatok::TdmCegadatok(TComponent* AOwner) : TDataModule(AOwner), frame(dynamic_cast<TfrCegadatok*>(AOwner)) {
  SetName("dmCegadatok");
  alCegadatok = new TActionList(this);
  alCegadatok->SetName("alCegadatok");
  if (dmShared) alCegadatok->Images = dmShared->ilSharedToolbar;
  using masterdata::NewAction;
  DataSetEdit1 = NewAction(this, alCegadatok, "DataSetEdit1", "&Módosítás", "Edit", 2);
  DataSetPost1 = NewAction(this, alCegadatok, "DataSetPost1", "Menté&s", "Post", 4);
  DataSetCancel1 = NewAction(this, alCegadatok, "DataSetCancel1", "Mégs&em", "Kilépés mentés nélkül", 0);
  DataSetEdit1->OnExecute = [this](TObject* s) { Guarded([&] { DataSetEdit1Execute(s); }); };
  DataSetPost1->OnExecute = [this](TObject* s) { Guarded([&] { DataSetPost1Execute(s); }); };
  DataSetCancel1->OnExecute = [this](TObject* s) { Guarded([&] { DataSetCancel1Execute(s); }); };
  imlJogok = new TImageList(this);
  imlJogok->SetName("imlJogok");
  // Three slots, matching the image indexes 0 to 2 that LoadSite assigns.
  imlJogok->SetCount(3);
}

TdmCegadatok::~TdmCegadatok() {
  // Clears the global only if it still points here, so destroying one instance does not drop
  // another that has taken its place.
  if (dmCegadatok == this) dmCegadatok = nullptr;
}

void TdmCegadatok::Init() {
  DataSetCancel1->SetVisible(true);
  DataSetEdit1->SetVisible(false);
  DataSetPost1->SetVisible(false);
  SetEditing(false);  // on the panel of the tab shown when the window was last closed
  frame->tcCegadatok->Tabs().Clear();
  for (const char* caption : {"Felülvizsgálóhely", "Telephely", "Nyomtatások"}) frame->tcCegadatok->Tabs().Add(caption);
  frame->tcCegadatok->SetTabIndex(0);
  frame->pnlCegadatok->SetVisible(true);
  frame->pnlPrinter->SetVisible(false);
  // Under Guarded a QorExceptBase ends in a message box, and Init still goes on to hide frJogok.
  Guarded([this] { LoadStation(); });
  frame->frJogok->SetVisible(false);
}

// Switches the actions and the panel on show between viewing and editing. Only ShownPanel is
// changed, so the call must come while the intended panel is visible. Cancel stays enabled in both
// states because it also closes the window.
void TdmCegadatok::SetEditing(bool value) {
  DataSetPost1->SetEnabled(value);
  DataSetEdit1->SetEnabled(!value);
  DataSetCancel1->SetEnabled(true);
  SetPanelReadOnly(frame->ShownPanel(), !value);
  editing = value;
}

// Walks the child controls recursively and leaves the container itself alone. Edits are tested
// first because they are windowed controls too: they stay enabled and turn read-only with a grey
// background, while other windowed controls are disabled and searched in turn.
void TdmCegadatok::SetPanelReadOnly(TWinControl* container, bool readOnly) {
  for (int i = 0; i < container->ControlCount(); ++i) {
    TControl* control = container->Controls(i);
    if (auto* edit = dynamic_cast<TCustomEdit*>(control)) {
      edit->ReadOnly = readOnly;
      edit->Color = readOnly ? clBtnFace : clWindow;
    } else if (auto* windowed = dynamic_cast<TWinControl*>(control)) {
      windowed->SetEnabled(!readOnly);
      SetPanelReadOnly(windowed, readOnly);
    }
  }
}

void TdmCegadatok::LoadPartner(const char* kind) {
  // Blanks both buffers and the edits first, so that a failed read cannot leave the previous
  // partner on screen.
  partnerBuf = Partner{};
  ShowPartner();
  addressBuf = Cimek{};
  ShowAddress();
  // The search key goes in only now, since the reset above would have wiped it.
  SetHostText(partnerBuf.PAT_ID, kind);
  DbHandler& db = CompanyDb();
  int status = db.DefineKey(kDbNumber, REC_Partner, KEY_Partner_PAT_ID);
  if (status == 0) status = db.FindRec(kDbNumber, partnerBuf, REC_Partner, 1);
  if (status == 0) {
    ShowPartner();
    status = db.DefineKey(kDbNumber, REC_Cimek, KEY_Cimek_CIM_ID);
  }
  if (status == 0) {
    // The partner row names its address through CIM_ID, so this step needs the first read to have
    // succeeded.
    SetHostText(addressBuf.CIM_ID, HostText(partnerBuf.CIM_ID));
    status = db.FindRec(kDbNumber, addressBuf, REC_Cimek, 1);
  }
  if (status == 0) ShowAddress();
  // Status 10002 gives no message; the fields not yet filled just stay blank.
  if (status != 0 && status != 10002) ShowStatus("Hiba történt : %i", status);
}

void TdmCegadatok::LoadStation() { LoadPartner(kStation); }

void TdmCegadatok::LoadSite() {
  // Has to come first: the rights below are looked up with the PAR_ID that this leaves in
  // partnerBuf.
  LoadPartner(kSite);
  TListItems& items = frame->sgrJogok->Items();
  items.Clear();
  DbHandler& db = CompanyDb();
  std::vector<Telephely_Jog_Kat> categories;
  const int listed = db.GetAllRec(kDbNumber, categories, REC_Telephely_Jog_Kat);
  if (listed != 0) {
    if (!DbHandler::IsAnswer(listed)) ShowStatus("Hiba történt : %i", listed);
    return;
  }
  for (const Telephely_Jog_Kat& category : categories) {
    TListItem* item = items.Add();
    item->SetCaption(HostText(category.TJK_NEV));
    Telephely_Jog right{};
    SetHostText(right.TJK_ID, HostText(category.TJK_ID));
    SetHostText(right.PAR_ID, HostText(partnerBuf.PAR_ID));
    const int status = db.FindRec(kDbNumber, right, REC_Telephely_Jog, KEY_Telephely_Jog_TJK_PAR);
    // Without a row the right is not held; a failed read shows no lights at all.
    if (!DbHandler::IsAnswer(status)) {
      items.Clear();
      ShowStatus("Hiba történt : %i", status);
      return;
    }
    // A category without a row gets image 0, a row with a nonzero TJ_JELZO image 1, and a row with
    // zero image 2.
    item->ImageIndex = status != 0 ? 0 : right.TJ_JELZO != 0 ? 1 : 2;
  }
}

// Shows the stored choice in the check box. Status 10002 turns it grey, so that a missing setting
// does not look like a stored no.
void TdmCegadatok::LoadPrintSetting() {
  PrintInfo setting{};
  SetHostText(setting.PRI_ID, Key(1));
  const int status = CompanyDb().FindRec(kDbNumber, setting, REC_PrintInfo, KEY_PrintInfo_PRI_ID);
  if (status == 0)
    frame->cbPrintDiffPage->SetChecked(setting.PRI_DIFF_PAGE == 1);
  else if (status == 10002)
    frame->cbPrintDiffPage->SetState(cbGrayed);
  else
    ShowStatus("Hiba történt : %i", status);
}

void TdmCegadatok::ShowPartner() {
  frame->eNev->SetText(HostText(partnerBuf.PAR_NEV));
  frame->eAzonosito->SetText(HostText(partnerBuf.PAR_AZONOSITO));
  frame->ePFSZam->SetText(HostText(partnerBuf.PAR_PENZFORGSZ));
  frame->eAdoszam->SetText(HostText(partnerBuf.PAR_ADOSZAM));
}

void TdmCegadatok::ShowAddress() {
  frame->eIrszam->SetText(HostText(addressBuf.CIM_IRSZAM));
  frame->eTelepules->SetText(HostText(addressBuf.CIM_TELEPULES));
  frame->eKozter->SetText(HostText(addressBuf.CIM_KOZTER));
  frame->eHazszam->SetText(HostText(addressBuf.CIM_HAZSZAM));
}

void TdmCegadatok::ShowStatus(const char* format, int status) {
  char text[64];
  std::snprintf(text, sizeof text, format, status);
  const std::string problem = ServerFileProblemFor(status);
  // The inner parentheses make a std::string first; text and the literal are both plain character
  // arrays and could not be added directly.
  ShowFailure(problem.empty() ? std::string(text) : text + ("\n" + problem));
}

void TdmCegadatok::ShowFailure(const std::string& text) {
  Application->MessageBox(text, kFailureCaption, MB_OK | MB_ICONERROR);
}

// Turns a QorExceptBase from the work into a message box; other exception types pass through to
// the caller.
void TdmCegadatok::Guarded(const std::function<void()>& work) {
  try {
    work();
  } catch (const QorExceptBase& e) {
    ShowFailure(e.what());
  }
}

void TdmCegadatok::DataSetEdit1Execute(TObject*) { SetEditing(true); }

void TdmCegadatok::DataSetPost1Execute(TObject*) {
  // Leaves edit mode before writing, so the panel is read-only again even if the save fails.
  SetEditing(false);
  PrintInfo setting{};
  SetHostText(setting.PRI_ID, Key(1));
  // Only a ticked box stores 1. A box still grey from LoadPrintSetting is saved as 0 and comes
  // back unticked, no longer grey.
  setting.PRI_DIFF_PAGE = frame->cbPrintDiffPage->State() == cbChecked ? 1 : 0;
  setting.PRI_COUNT = 3;
  DbHandler& db = CompanyDb();
  int status = db.ModRec(kDbNumber, &setting, REC_PrintInfo, KEY_PrintInfo_PRI_ID);
  // Tries to change the row first and inserts it only on 10002, so the first save creates the
  // setting and later ones update it.
  if (status == 10002) status = db.NewRec(kDbNumber, &setting, REC_PrintInfo);
  if (status != 0) ShowStatus("Hiba történt : %i", status);
}

void TdmCegadatok::DataSetCancel1Execute(TObject*) {
  // The first press during an edit restores the fields and clears editing, so a second press
  // closes the window. Partner and address come back from the buffers, while the print setting has
  // none and is read again from the database.
  if (editing) {
    SetEditing(false);
    ShowPartner();
    ShowAddress();
    LoadPrintSetting();
  } else {
    masterdata::CloseHoldingForm(frame, mrCancel);
  }
}
