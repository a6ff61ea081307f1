// TfraIglap: the screen of the marking window. The module core creates it once, hidden, on
// its host form. The left half marks one certificate sheet chosen in the sheet search, the
// right half a number of stickers of one type; each half checks its input, hands it to
// dmIglap and clears itself after a successful marking.
#pragma once

#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/StdCtrls.h"
#include "process/StoreItem.h"

class TfraIglap : public TFrame {
 public:
  // Builds the controls; the actions of dmIglap are bound when it exists.
  explicit TfraIglap(TComponent* AOwner);

  // load: the four boxes filled from dmIglap's lists; then both halves cleared.
  void Prepare(bool load);
  void ClearSheetSide();
  void ClearStickerSide();
  // The input checks in their order; the first failure is shown under "Hibás adat".
  bool CheckSheetInput();
  bool CheckStickerInput();

  void btnIglapSearchClick(TObject* Sender);
  void cbIglapUjAllapotChange(TObject* Sender);
  void btnIglapOkClick(TObject* Sender);
  void btnPlaOkClick(TObject* Sender);

  StoreItem ChosenSheet;  // the sheet last taken from the search

  TToolBar* tbMain;
  TToolButton* tbMegsem;
  TGroupBox* gbIglap;
  TLabel* lblIglapSzam;
  TEdit* eIglapSzam;
  TButton* btnIglapSearch;
  TLabel* lblTipusa;
  TEdit* eTipusa;
  TLabel* lblIglapAllapot;
  TEdit* eIglapAllapot;
  TLabel* lblIglapUjAllapot;
  TComboBox* cbIglapUjAllapot;
  TLabel* lblUgyintezo;
  TEdit* ebUgyintezo;
  TButton* btnUgyintezo;
  TButton* btnIglapOk;
  TGroupBox* gbPlakett;
  TLabel* lblPlakett;
  TComboBox* cbPlaTipus;
  TLabel* lblPlaAllapot;
  TComboBox* cbPlaAllapot;
  TLabel* lblPlaSzam;
  TEdit* ePlaCount;
  TUpDown* UpDownCount;
  TLabel* lblPlaUjallapot;
  TComboBox* cbPlaUjallapot;
  TButton* btnPlaOk;

 private:
  void ShowClerk(bool visible);
  // The chosen new state's store id; "" when none is chosen.
  std::string ChosenMarkState(const TComboBox* box) const;
};

extern TfraIglap* fraIglap;
