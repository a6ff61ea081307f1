// TfraCsakMeres: the screen of the measurement-only job. The module core creates it once,
// hidden, on its host form. It shows the station, owner and vehicle, takes the job's inputs
// and binds the actions of dmCsakMeres; its grid handlers keep the technical-data cells.
#pragma once

#include "process/JobFrame.h"

class TfraCsakMeres : public TCheckedJobFrame {
 public:
  // Builds the frame's controls; the actions of dmCsakMeres are bound when it exists.
  explicit TfraCsakMeres(TComponent* AOwner);

  void InputChange(TObject* Sender);
  void cbFormatumChange(TObject* Sender);
  void sgTechnikaiAdatokGetEditMask(TObject* Sender, int ACol, int ARow, AnsiString& Value);
  void sgTechnikaiAdatokSetEditText(TObject* Sender, int ACol, int ARow, const AnsiString& Value);
  void sgTechnikaiAdatokKeyPress(TObject* Sender, char& Key);
  void cbOBDClick(TObject* Sender);

  TComboBox* cbFormatum;

 private:
  // Not in the ticked OBD rows.
  void ReformatCurrentCell() override;
};

extern TfraCsakMeres* fraCsakMeres;
