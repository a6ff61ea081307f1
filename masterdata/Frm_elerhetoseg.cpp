/*
 * Lets the user choose a contact's kind and type its text, working on the public Contact record.
 * Prepare reads the kinds into Kinds and adds the combo lines in the same order, so the selected
 * line is also an index into Kinds. Contact is written only in bOkClick, so cancelling leaves it
 * as the caller filled it.
 */
#include "masterdata/Frm_elerhetoseg.h"

#include "core/FormBuild.h"
#include "masterdata/MasterData.h"

using namespace zovuzed;
using masterdata::HostText;
using masterdata::SetHostText;

TfrmElerhetoseg::TfrmElerhetoseg(TComponent* AOwner) : TForm(AOwner) {
  SetDialog(this, "frmElerhetoseg", biSystemMenu, 352, 141, poMainFormCenter);
  SetCaption("Elérhetőség");
  Label1 = Place<TLabel>(this, this, "Label1", 16, 24, 100, 13);
  Label1->SetCaption("Elérhetőség típusa:");
  cbTipus = Place<TComboBox>(this, this, "cbTipus", 120, 20, 217, 21);
  cbTipus->Style = csDropDownList;
  cbTipus->TabStop = true;
  Label2 = Place<TLabel>(this, this, "Label2", 16, 56, 100, 13);
  Label2->SetCaption("Adat:");
  eAdat = Place<TEdit>(this, this, "eAdat", 120, 52, 217, 21);
  eAdat->TabStop = true;
  bOk = Place<TButton>(this, this, "bOk", 176, 100, 75, 25);
  bOk->SetCaption("Ment");
  bOk->Default = true;
  // Starts disabled; the change handlers enable it once a kind is chosen and the text is not
  // empty.
  bOk->SetEnabled(false);
  bCancel = Place<TButton>(this, this, "bCancel", 262, 100, 75, 25);
  bCancel->SetCaption("Mégse");
  bCancel->Cancel = true;
  OnActivate = [this](TObject* s) { FormActivate(s); };
  cbTipus->OnChange = [this](TObject* s) { cbTipusChange(s); };
  eAdat->OnChange = [this](TObject* s) { eAdatChange(s); };
  bOk->OnClick = [this](TObject* s) { bOkClick(s); };
  bCancel->OnClick = [this](TObject* s) { bCancelClick(s); };
}

int TfrmElerhetoseg::Prepare() {
  const int status = masterdata::Db("TfrmElerhetoseg::Prepare").GetAllRec(kDbNumber, Kinds, REC_Eler_tipus);
  // This status is reported as success, but nothing is filled: without lines no kind can be
  // chosen, and bOk stays disabled.
  if (status == 10002) return 0;
  if (status != 0) return status;
  for (const Eler_tipus& kind : Kinds) cbTipus->Items().Add(HostText(kind.ELT_NEV));
  // Stays unselected when no kind has Contact's key, as for a new contact with an empty one.
  cbTipus->SetItemIndex(-1);
  for (size_t i = 0; i < Kinds.size(); ++i)
    if (HostText(Kinds[i].ELT_ID) == HostText(Contact.ELT_ID)) {
      cbTipus->SetItemIndex(static_cast<int>(i));
      break;
    }
  eAdat->SetText(HostText(Contact.ELE_ADAT));
  return 0;
}

void TfrmElerhetoseg::FormActivate(TObject*) {
  eAdat->MaxLength = 80;
  // In the VCL, SetFocus raises an exception on a control that cannot take the focus.
  if (cbTipus->CanFocus()) cbTipus->SetFocus();
}

void TfrmElerhetoseg::cbTipusChange(TObject*) { bOk->SetEnabled(!cbTipus->Text().empty() && !eAdat->Text().empty()); }

void TfrmElerhetoseg::eAdatChange(TObject* Sender) { cbTipusChange(Sender); }

void TfrmElerhetoseg::bOkClick(TObject*) {
  SetHostText(Contact.ELE_ADAT, eAdat->Text());
  const int index = cbTipus->ItemIndex();
  if (index >= 0 && static_cast<size_t>(index) < Kinds.size())
    SetHostText(Contact.ELT_ID, HostText(Kinds[static_cast<size_t>(index)].ELT_ID));
  else
    SetHostText(Contact.ELT_ID, "");
  SetModalResult(mrOk);
}

void TfrmElerhetoseg::bCancelClick(TObject*) { SetModalResult(mrCancel); }
