// The controls every job window names alike: its tool bar, the owner and user, the worksheet
// number, the vehicle and its data. The frames derive from it; process/ProcessFrame.h builds
// and fills them.
#pragma once

#include "core/Qor_CustomMaskEdit.h"
#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/StdCtrls.h"

struct TJobControls {
  TToolBar* ToolBar1 = nullptr;
  // Owner and user.
  TGroupBox* GroupBox1 = nullptr;
  TLabel* lFHNeve = nullptr;
  TLabel* lFHCime = nullptr;
  TLabel* lTULNeve = nullptr;
  TLabel* lTULCime = nullptr;
  // The worksheet.
  TGroupBox* GroupBox6 = nullptr;
  QorCustomMaskEdit* meMunkalapszam = nullptr;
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
};
