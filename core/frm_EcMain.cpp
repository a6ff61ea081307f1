/*
 * Builds a form in code, with its font set explicitly.
 */
#include "core/frm_EcMain.h"

#include "core/FormBuild.h"

TfrmEcMain* frmEcMain = nullptr;

TfrmEcMain::TfrmEcMain(TComponent* AOwner) : TForm(AOwner) {
  SetDialog(this, "frmEcMain", 0, 792, 573, poDesktopCenter);
  Font.Name = "MS Sans Serif";
  // Negative gives character height without internal leading: 11 pixels, about 8 points at 96 dpi.
  Font.Height = -11;
}
