// The screens of the two replacement windows: TfraIglapPotlas (window 7) and
// TfraPlakettPotlas (window 8), both TfraPotlas. The sheet window has the log and the new
// sheet; the sticker window the replacement log's number. Every change goes to the data
// module of the frame's side; all state lives there.
#pragma once

#include "core/Qor_CustomMaskEdit.h"
#include "platform/vcl/Buttons.h"
#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Grids.h"
#include "platform/vcl/ToolEdit.h"
#include "process/JobControls.h"
#include "replacement/PotlasRules.h"

class TdmPotlas;

class TfraPotlas : public TFrame, public TJobControls {
 public:
  TfraPotlas(TComponent* AOwner, potlas::Side side);

  void FrameEnter(TObject* Sender);
  void meRegIglSzamChange(TObject* Sender);
  void cbNaploChange(TObject* Sender);
  void cbIgazololapSzamChange(TObject* Sender);
  void cbPlakettSzinChange(TObject* Sender);
  // The other inputs: the input check.
  void InputChange(TObject* Sender);
  void sgTechnikaiAdatokGetEditMask(TObject* Sender, int ACol, int ARow, AnsiString& Value);
  void sgTechnikaiAdatokSelectCell(TObject* Sender, int ACol, int ARow, bool& CanSelect);
  void sgTechnikaiAdatokExit(TObject* Sender);
  void sgTechnikaiAdatokKeyPress(TObject* Sender, char& Key);
  void cbOBDClick(TObject* Sender);

  const potlas::Side Side;
  QorCustomMaskEdit* meRegIglSzam;
  TComboBox* cbNaplo = nullptr;           // sheet window
  TComboBox* cbIgazololapSzam = nullptr;  // sheet window
  TEdit* ebPotlasiNaploszam = nullptr;    // sticker window
  TEdit* ebUgyintezo;
  TBitBtn* BitBtn1;
  TComboBox* cbPotlasOka;
  TComboBox* cbPlakettSzin;
  TDateEdit* dtErvenyesseg;
  TBitBtn* bibMent;
  TGroupBox* GroupBox5;
  TPanel* pOBD;
  TCheckBox* cbOBD;
  TStringGrid* sgTechnikaiAdatok;

 protected:
  TdmPotlas* Module() const;

 private:
  void ReformatCurrentCell();
};

class TfraIglapPotlas : public TfraPotlas {
 public:
  explicit TfraIglapPotlas(TComponent* AOwner);
  // Destroys dmIglapPotlas first: the data module never outlives its frame.
  ~TfraIglapPotlas() override;
};

class TfraPlakettPotlas : public TfraPotlas {
 public:
  explicit TfraPlakettPotlas(TComponent* AOwner);
  ~TfraPlakettPotlas() override;
};

extern TfraIglapPotlas* fraIglapPotlas;
extern TfraPlakettPotlas* fraPlakettPotlas;
