// The controls every job window names alike: its tool bar, the owner and user, the worksheet
// number, the vehicle and its data, the clerk, the technical-data grid, the sticker colour and
// the save-and-print button; then the rating rows and the subjective checks of the windows
// that have them. process/JobFrame.h derives the frames from them; process/ProcessFrame.h
// builds and fills them.
#pragma once

#include "core/Qor_CustomMaskEdit.h"
#include "platform/vcl/Buttons.h"
#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Grids.h"
#include "platform/vcl/StdCtrls.h"

struct TJobControls {
  TToolBar* ToolBar1 = nullptr;
  // Owner and user.
  TGroupBox* GroupBox1 = nullptr;
  TLabel* lFHNeve = nullptr;
  TLabel* lFHCime = nullptr;
  TLabel* lTULNeve = nullptr;
  TLabel* lTULCime = nullptr;
  // The worksheet and the clerk.
  TGroupBox* GroupBox6 = nullptr;
  QorCustomMaskEdit* meMunkalapszam = nullptr;
  TEdit* ebUgyintezo = nullptr;
  TBitBtn* BitBtn1 = nullptr;
  // The vehicle.
  TGroupBox* GroupBox2 = nullptr;
  TLabel* lRendszam = nullptr;
  TLabel* lGyartmany = nullptr;
  TLabel* lTipusKivitel = nullptr;
  TLabel* lAlvazszam = nullptr;
  QorCustomMaskEdit* meKMOraallas = nullptr;
  TLabel* lHajtoanyag = nullptr;
  TLabel* lGyartmanyKodszam = nullptr;
  TLabel* lTipusKodszam = nullptr;
  TLabel* lMotorTipusJel = nullptr;
  TLabel* lMotorKivitelKeverek = nullptr;
  TLabel* lGyartasiEv = nullptr;
  QorCustomMaskEdit* meForgHelyEv = nullptr;
  // Its data.
  TGroupBox* GroupBox3 = nullptr;
  TLabel* lJarmufajta = nullptr;
  TLabel* lKornyOsztaly = nullptr;
  TLabel* lHasznalatModja = nullptr;
  TLabel* laKelt = nullptr;
  // The technical data, the sticker colour and save-and-print.
  TGroupBox* GroupBox5 = nullptr;
  TStringGrid* sgTechnikaiAdatok = nullptr;
  TComboBox* cbPlakettSzin = nullptr;
  TBitBtn* bibMent = nullptr;
};

// The expiry date, the grid's panel, the rating and the certifier.
struct TRatingControls {
  TLabel* laErv = nullptr;
  TPanel* Panel1 = nullptr;
  TComboBox* cbFelulvizsgalatMinositese = nullptr;
  TEdit* ebFelulvizsgalatVegzo = nullptr;
  TBitBtn* BitBtn2 = nullptr;
};

// The subjective checks and the OBD tick.
struct TCheckControls {
  TGroupBox* GroupBox4 = nullptr;
  TListView* lvSzemrevetelezes = nullptr;
  TPanel* pOBD = nullptr;
  TCheckBox* cbOBD = nullptr;
};
