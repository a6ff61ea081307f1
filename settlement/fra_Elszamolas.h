// TfraElszamolas: the settlement window's screen: the toolbar with the actions of dmElszamolas,
// the filter and the list of unsettled logs, sorted by number.
#pragma once

#include <string>
#include <vector>

#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/StdCtrls.h"

class TfraElszamolas : public TFrame {
 public:
  // Builds the controls; the actions of dmElszamolas are bound when it exists.
  explicit TfraElszamolas(TComponent* AOwner);

  // Both filter entries back, the used-up filter chosen, the list refilled and selected.
  void Reload();
  // Refills the list for the chosen filter: 0 every unsettled log with a certificate, 1 those
  // of them with no sheet left in the issuable store, none for no choice.
  void cbFilterChange(TObject* Sender);
  void SelectAll();
  void ClearSelection();

  TToolBar* ToolBar1;
  TToolButton* tbnCancel;
  TToolButton* tbnSelectAll;
  TToolButton* tbnDeselectAll;
  TToolButton* tbnElszamolas;
  TToolButton* tbn_Vegelsz;
  TLabel* Label1;
  TComboBox* cbFilter;
  TListView* lvNaploList;
};

extern TfraElszamolas* fraElszamolas;
