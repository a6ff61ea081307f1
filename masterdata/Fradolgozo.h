// TfrDolgozo: the employee window (window code 0, "Dolgozó adata"): personal data, address,
// workplace data, contacts and, for a certifier, the qualification categories. Its toolbar
// shows the "Dataset" actions of dmDolgozo, of which start-up leaves only "Mégsem" visible.
// Destroying the frame also destroys dmDolgozo.
#pragma once

#include <vector>

#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Grids.h"
#include "platform/vcl/ToolEdit.h"
#include "schema/zovuzed.h"

class TfrDolgozo : public TFrame {
 public:
  explicit TfrDolgozo(TComponent* AOwner);
  ~TfrDolgozo() override;

  // Shows each part whose pointer is given; the withdrawals produce no output.
  void ShowEmployee(const zovuzed::Dolgozo* employee, const zovuzed::Cimek* address,
                    const std::vector<zovuzed::Dolgozo_megvonas>* withdrawals,
                    const std::vector<zovuzed::Elerhetoseg>* contacts);
  // The screen into the employee and its address (keys, creation time and deleted flag kept).
  void GetFields(zovuzed::Dolgozo& employee, zovuzed::Cimek& address);
  // Empty texts, no dates, no selections, an empty contact grid.
  void ClearFields();
  // The employee kinds' names into cbx_Type.
  void FillKinds();
  void SetMaxLengths();

  TToolBar* ToolBar1;
  TEdit* ed_Nev;
  TEdit* ed_AnyN;
  TEdit* ed_LekN;
  TEdit* ed_SzulHely;
  TDateEdit* ded_SzulIdo;
  TGroupBox* gb_Cim;
  TEdit* ed_Irszam;
  TEdit* ed_Telep;
  TEdit* ed_Kozter;
  TEdit* ed_Hsz;
  TGroupBox* gb_Munkahely;
  TEdit* ed_Azon;
  TComboBox* cbx_Login;
  TComboBox* cbx_Type;
  TDateEdit* ded_BelDat;
  TDateEdit* ded_KilDat;
  TGroupBox* gb_Eler;
  TStringGrid* sgr_Eler;
  TEdit* ed_PenzForgSzam;
  TEdit* ed_Adoszam;
  TGroupBox* frJogok;
  TListView* sgrJogok;
  TLabel* lNote;
};

extern TfrDolgozo* frDolgozo;
