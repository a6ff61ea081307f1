// TfraElsoForg: the screen of the first-registration job (window code 13). The module core
// creates it once, hidden, on its host form. It shows the site, owner and vehicle, takes the
// worksheet number, log, sheet, staff, the factory data and the colour, and binds the
// actions of dmElsoForg; all state lives in the data module.
#pragma once

#include "process/JobFrame.h"
#include "process/SheetJob.h"

class TfraElsoForg : public TRatedJobFrame, public TSheetJobControls {
 public:
  // Builds the frame's controls; the actions of dmElsoForg are bound when it exists.
  explicit TfraElsoForg(TComponent* AOwner);
  // Destroys dmElsoForg first: the data module never outlives its frame.
  ~TfraElsoForg() override;

  void sgTechnikaiAdatokGetEditMask(TObject* Sender, int ACol, int ARow, AnsiString& Value);
  void sgTechnikaiAdatokSetEditText(TObject* Sender, int ACol, int ARow, const AnsiString& Value);

 private:
  TSheetJob* Job() const override;
  void ReformatCurrentCell() override;
};

extern TfraElsoForg* fraElsoForg;
