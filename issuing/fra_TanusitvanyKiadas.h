// TfraTanusitvanyKiadas: the screen of certificate issuing (window code 6). The module core
// creates it once, hidden, on its host form. It shows the site, owner and vehicle, takes the
// log, the sheet, the staff, the values and the rating, and binds the actions of
// dmTanusitvanyKiadas; all state lives in the data module.
#pragma once

#include "process/JobFrame.h"
#include "process/SheetJob.h"

class TfraTanusitvanyKiadas : public TCheckedJobFrame, public TSheetJobControls {
 public:
  // Builds the frame's controls; the actions of dmTanusitvanyKiadas are bound when it exists.
  explicit TfraTanusitvanyKiadas(TComponent* AOwner);
  // Destroys dmTanusitvanyKiadas first: the data module never outlives its frame.
  ~TfraTanusitvanyKiadas() override;

  void sgTechnikaiAdatokGetEditMask(TObject* Sender, int ACol, int ARow, AnsiString& Value);
  void sgTechnikaiAdatokSetEditText(TObject* Sender, int ACol, int ARow, const AnsiString& Value);
  void sgTechnikaiAdatokKeyPress(TObject* Sender, char& Key);
  void cbOBDClick(TObject* Sender);

 private:
  TSheetJob* Job() const override;
  // Not in the ticked OBD rows.
  void ReformatCurrentCell() override;
};

extern TfraTanusitvanyKiadas* fraTanusitvanyKiadas;
