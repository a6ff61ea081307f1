// The screens of the two replacement windows: TfraIglapPotlas (window 7) and
// TfraPlakettPotlas (window 8), both TfraPotlas. The sheet window has the log and the new
// sheet; the sticker window the replacement log's number. Every change goes to the data
// module of the frame's side; all state lives there.
#pragma once

#include "platform/vcl/ToolEdit.h"
#include "process/JobFrame.h"
#include "replacement/PotlasRules.h"

class TdmPotlas;

class TfraPotlas : public TJobFrame {
 public:
  TfraPotlas(TComponent* AOwner, potlas::Side side);

  void meRegIglSzamChange(TObject* Sender);
  void cbNaploChange(TObject* Sender);
  void cbIgazololapSzamChange(TObject* Sender);
  void cbPlakettSzinChange(TObject* Sender);
  // The other inputs: the input check.
  void InputChange(TObject* Sender);
  void sgTechnikaiAdatokGetEditMask(TObject* Sender, int ACol, int ARow, AnsiString& Value);
  void sgTechnikaiAdatokKeyPress(TObject* Sender, char& Key);
  void cbOBDClick(TObject* Sender);

  const potlas::Side Side;
  QorCustomMaskEdit* meRegIglSzam;
  TComboBox* cbNaplo = nullptr;           // sheet window
  TComboBox* cbIgazololapSzam = nullptr;  // sheet window
  TEdit* ebPotlasiNaploszam = nullptr;    // sticker window
  TComboBox* cbPotlasOka;
  TDateEdit* dtErvenyesseg;
  TPanel* pOBD;
  TCheckBox* cbOBD;

 protected:
  TdmPotlas* Module() const;

 private:
  void ReformatCurrentCell() override;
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
