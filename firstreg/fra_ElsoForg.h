// TfraElsoForg: the screen of the first-registration job (window code 13). The module core
// creates it once, hidden, on its host form. It shows the site, owner and vehicle, takes the
// worksheet number, log, sheet, staff, the factory data and the colour, and binds the
// actions of dmElsoForg; all state lives in the data module.
#pragma once

#include "core/Qor_CustomMaskEdit.h"
#include "platform/vcl/Buttons.h"
#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Grids.h"
#include "process/JobControls.h"

class TfraElsoForg : public TFrame, public TJobControls {
 public:
  // Builds the frame's controls; the actions of dmElsoForg are bound when it exists.
  explicit TfraElsoForg(TComponent* AOwner);
  // Destroys dmElsoForg first: the data module never outlives its frame.
  ~TfraElsoForg() override;

  void FrameEnter(TObject* Sender);
  void cbNaploChange(TObject* Sender);
  void cbIgazololapSzamChange(TObject* Sender);
  void cbPlakettSzinChange(TObject* Sender);
  // meMunkalapszam, meKMOraallas and the two staff fields.
  void InputChange(TObject* Sender);
  void sgTechnikaiAdatokGetEditMask(TObject* Sender, int ACol, int ARow, AnsiString& Value);
  void sgTechnikaiAdatokSetEditText(TObject* Sender, int ACol, int ARow, const AnsiString& Value);
  void sgTechnikaiAdatokSelectCell(TObject* Sender, int ACol, int ARow, bool& CanSelect);
  void sgTechnikaiAdatokExit(TObject* Sender);

  TComboBox* cbNaplo;
  TComboBox* cbIgazololapSzam;
  TEdit* ebUgyintezo;
  TBitBtn* BitBtn1;
  TLabel* laErv;
  TGroupBox* GroupBox5;
  TPanel* Panel1;
  TStringGrid* sgTechnikaiAdatok;
  TComboBox* cbFelulvizsgalatMinositese;
  TEdit* ebFelulvizsgalatVegzo;
  TBitBtn* BitBtn2;
  TComboBox* cbPlakettSzin;
  TBitBtn* bibMent;

 private:
  // Leaving a cell: its text fitted to the row's mask.
  void ReformatCurrentCell();
};

extern TfraElsoForg* fraElsoForg;
