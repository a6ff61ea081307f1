// TfrCegadatok: the station and site data window. Three tabs over two panels: the station
// and the site (partner, address, rights) and the receipt print setting. It creates its
// data module dmCegadatok, whose actions its toolbar shows.
#pragma once

#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/TabControl.h"

class TdmCegadatok;

class TfrCegadatok : public TFrame {
 public:
  explicit TfrCegadatok(TComponent* AOwner);

  void tcCegadatokChanging(TObject* Sender, bool& AllowChange);
  void tcCegadatokChange(TObject* Sender);
  // The three actions are shown on the print tab only.
  void ShowEditActions();
  // The panel of the shown tab: pnlPrinter on the print tab, pnlCegadatok on the others.
  TPanel* ShownPanel() const;

  TdmCegadatok* dm;
  TTabControl* tcCegadatok;
  TToolBar* tbCegadatok;
  TToolButton* tbEdit;
  TToolButton* tbCancel;
  TToolButton* tbSave;
  TPanel* pnlCegadatok;
  TGroupBox* gbAdatok;
  TEdit* eNev;
  TEdit* eAzonosito;
  TEdit* ePFSZam;
  TEdit* eAdoszam;
  TGroupBox* gbElerhetoseg;
  TEdit* eIrszam;
  TEdit* eTelepules;
  TEdit* eKozter;
  TEdit* eHazszam;
  TGroupBox* frJogok;
  TListView* sgrJogok;
  TLabel* lNote;
  TPanel* pnlPrinter;
  TGroupBox* gbBizPrint;
  TCheckBox* cbPrintDiffPage;
};

extern TfrCegadatok* frCegadatok;
