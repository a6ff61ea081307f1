// TfraTanusitvanyKiadas: the screen of certificate issuing (window code 6). The module core
// creates it once, hidden, on its host form. It shows the site, owner and vehicle, takes the
// log, the sheet, the staff, the values and the rating, and binds the actions of
// dmTanusitvanyKiadas; all state lives in the data module.
#pragma once

#include "core/Qor_CustomMaskEdit.h"
#include "platform/vcl/Buttons.h"
#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Grids.h"
#include "process/JobControls.h"

class TfraTanusitvanyKiadas : public TFrame, public TJobControls {
 public:
  // Builds the frame's controls; the actions of dmTanusitvanyKiadas are bound when it exists.
  explicit TfraTanusitvanyKiadas(TComponent* AOwner);
  // Destroys dmTanusitvanyKiadas first: the data module never outlives its frame.
  ~TfraTanusitvanyKiadas() override;

  void FrameEnter(TObject* Sender);
  void lvSzemrevetelezesDblClick(TObject* Sender);
  void lvSzemrevetelezesKeyPress(TObject* Sender, char& Key);
  void cbNaploChange(TObject* Sender);
  void cbIgazololapSzamChange(TObject* Sender);
  void cbPlakettSzinChange(TObject* Sender);
  // meMunkalapszam, meKMOraallas, the rating combo and the two staff fields.
  void InputChange(TObject* Sender);
  void sgTechnikaiAdatokGetEditMask(TObject* Sender, int ACol, int ARow, AnsiString& Value);
  void sgTechnikaiAdatokSetEditText(TObject* Sender, int ACol, int ARow, const AnsiString& Value);
  void sgTechnikaiAdatokSelectCell(TObject* Sender, int ACol, int ARow, bool& CanSelect);
  void sgTechnikaiAdatokExit(TObject* Sender);
  void sgTechnikaiAdatokKeyPress(TObject* Sender, char& Key);
  void cbOBDClick(TObject* Sender);

  TComboBox* cbNaplo;
  TComboBox* cbIgazololapSzam;
  TEdit* ebUgyintezo;
  TBitBtn* BitBtn1;
  TLabel* laErv;
  TGroupBox* GroupBox4;
  TListView* lvSzemrevetelezes;
  TGroupBox* GroupBox5;
  TPanel* pOBD;
  TCheckBox* cbOBD;
  TPanel* Panel1;
  TStringGrid* sgTechnikaiAdatok;
  TComboBox* cbFelulvizsgalatMinositese;
  TEdit* ebFelulvizsgalatVegzo;
  TBitBtn* BitBtn2;
  TComboBox* cbPlakettSzin;
  TBitBtn* bibMent;

 private:
  // Leaving a cell: its text fitted to the row's mask, except in the ticked OBD rows.
  void ReformatCurrentCell();
};

extern TfraTanusitvanyKiadas* fraTanusitvanyKiadas;
