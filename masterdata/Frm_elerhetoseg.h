// TfrmElerhetoseg: the dialog "Elérhetőség" in which one contact's kind and text are entered.
// The caller fills Contact, calls Prepare and shows it; after "Ment" (modal result 1)
// Contact holds the chosen kind and the text, its ele_id untouched.
#pragma once

#include <vector>

#include "platform/vcl/Forms.h"
#include "platform/vcl/StdCtrls.h"
#include "schema/zovuzed.h"

class TfrmElerhetoseg : public TForm {
 public:
  explicit TfrmElerhetoseg(TComponent* AOwner);

  // Fills the dialog from Contact: 0, or the status of a failed read of the kinds (the
  // dialog then stays unfilled).
  int Prepare();
  void FormActivate(TObject* Sender);
  void cbTipusChange(TObject* Sender);
  void eAdatChange(TObject* Sender);
  void bOkClick(TObject* Sender);
  void bCancelClick(TObject* Sender);

  TLabel* Label1;
  TComboBox* cbTipus;
  TLabel* Label2;
  TEdit* eAdat;
  TButton* bOk;
  TButton* bCancel;

  std::vector<zovuzed::Eler_tipus> Kinds;
  zovuzed::Elerhetoseg Contact{};
};
