#include "core/frm_EcMain.h"

TfrmEcMain* frmEcMain = nullptr;

TfrmEcMain::TfrmEcMain(TComponent* AOwner) : TForm(AOwner) {
  SetName("frmEcMain");
  BorderStyle = bsDialog;
  BorderIcons = 0;
  ClientWidth = 792;
  ClientHeight = 573;
  Position = poDesktopCenter;
  Font.Name = "MS Sans Serif";
  Font.Height = -11;
}
