// TfraCsakMeres: the screen of the measurement-only job. The module core creates it once,
// hidden, on its host form. It shows the station, owner and vehicle, takes the job's inputs
// and binds the actions of dmCsakMeres; its grid handlers keep the technical-data cells.
#pragma once

#include "core/Qor_CustomMaskEdit.h"
#include "platform/vcl/Buttons.h"
#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Grids.h"
#include "process/JobControls.h"

class TfraCsakMeres : public TFrame, public TJobControls {
 public:
  // Builds the frame's controls; the actions of dmCsakMeres are bound when it exists.
  explicit TfraCsakMeres(TComponent* AOwner);

  void FrameEnter(TObject* Sender);
  void InputChange(TObject* Sender);
  void cbFormatumChange(TObject* Sender);
  void lvSzemrevetelezesDblClick(TObject* Sender);
  void lvSzemrevetelezesKeyPress(TObject* Sender, char& Key);
  void sgTechnikaiAdatokGetEditMask(TObject* Sender, int ACol, int ARow, AnsiString& Value);
  void sgTechnikaiAdatokSetEditText(TObject* Sender, int ACol, int ARow, const AnsiString& Value);
  void sgTechnikaiAdatokSelectCell(TObject* Sender, int ACol, int ARow, bool& CanSelect);
  void sgTechnikaiAdatokExit(TObject* Sender);
  void sgTechnikaiAdatokKeyPress(TObject* Sender, char& Key);
  void cbOBDClick(TObject* Sender);

  TEdit* ebUgyintezo;
  TBitBtn* BitBtn1;
  TComboBox* cbFormatum;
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

extern TfraCsakMeres* fraCsakMeres;
