/*
 * Runs the first-start dialog that asks for the station's settings and reads the reply.
 * CheckSettingsWithSetupDialog creates the form, whose constructor already looks for a "Partner"
 * row, and shows it only when there is none. One button sends the request through ediManager,
 * another receives the reply and repeats the check. The answer to the caller is the
 * settingsPresent flag, not the way the dialog was closed.
 */
#include "vod/frm_Setup.h"

#include <memory>

#include "base/ThreadEnd.h"
#include "core/FormBuild.h"
#include "core/SharedDataModule.h"
#include "platform/vcl/Dialogs.h"
#include "dbclient/DbDesc.h"
#include "vod/EdiMngr.h"

TfrmSetupMsg* frmSetupMsg = nullptr;

namespace {

constexpr const char* kSetupCaption = "Telepítés";

EdiManager& Manager(const char* function) {
  // Turns a null ediManager into an exception naming the calling method, so the handlers can use
  // the reference without a test of their own.
  if (!ediManager) throw QorExceptBaseArg(8, QOR_POS(function), StrVector() << "ediManager");
  return *ediManager;
}

const char* const kExplanation =
    "A program működéséhez szükséges beállítási adatokat a területileg illetékes\n"
    "Közlekedési Felügyelet adja meg. Ezek nélkül a program nem használható. \n"
    "A Felügyelet a szükséges beállítási adatokat a program első futtatása során \n"
    "generált kérelem alapján adja ki.\n"
    "A \"Kérelem generálása\" gombra kattintva előállíthat egy üzenetet.\n"
    "Helyezzen egy floppy lemezt a hajlékonylemez meghajtójába.\n"
    "Az üzenet elkészülése után, jutassa el a területileg illetékes Felügyelethez, \n"
    "és megkapja a szükséges adatokat egy válaszüzenetben.\n"
    "\n"
    "A \"Válaszüzenet beolvasása\" gombra kattintva beolvashatja a Felügyelet \n"
    "válaszüzenetét, mellyel használatba veheti a programot.\n"
    "\n"
    "A \"Kilépés\" gombra kattintva leállíthatja a programot.";

TButton* BigButton(TfrmSetupMsg* form, const char* name, const char* caption, int left, int top, int width, int tab) {
  // The fixed height of 35 is what the layout counts on: the first row stands at 176 and the
  // second at 176 + 35 = 211.
  auto* b = Place<TButton>(form, form, name, left, top, width, 35);
  b->SetCaption(caption);
  b->Font.SetSize(12);
  b->Font.Style = fsBold;
  b->SetTabOrder(tab);
  return b;
}

}  // namespace

TfrmSetupMsg::TfrmSetupMsg(TComponent* AOwner) : TForm(AOwner) {
  SetDialog(this, "frmSetupMsg", biSystemMenu, 377, 246, poDesktopCenter);
  SetCaption(kSetupCaption);
  Label1 = Place<TLabel>(this, this, "Label1", 0, 0, 377, 169);
  Label1->Align = alTop;
  Label1->SetCaption(kExplanation);
  btnGen = BigButton(this, "btnGen", "Kérelem generálása", 2, 176, 186, 0);
  btnExit = BigButton(this, "btnExit", "Kilépés", 190, 176, 186, 1);
  btnValasz = BigButton(this, "btnValasz", "Válaszüzenet beolvasása", 2, 211, 374, 2);
  btnGen->OnClick = [this](TObject* s) { btnGenClick(s); };
  btnExit->OnClick = [this](TObject* s) { btnExitClick(s); };
  btnValasz->OnClick = [this](TObject* s) { btnValaszClick(s); };
  settingsPresent = CheckStationSettings();
}

bool TfrmSetupMsg::CheckStationSettings() {
  DbDescription base = *dmShared->GetDbDescMap()->GetDescriptor("ZOVUZED");
  // Success in reaching the first row is the whole test; what the row contains is not looked at.
  return base.Go("Partner", rdmFirst);
}

void TfrmSetupMsg::btnGenClick(TObject*) {
  try {
    // A false return shows no message from here and leaves the dialog open for another try.
    if (!Manager("TfrmSetupMsg::btnGenClick").SendSetupRequest()) return;
    dmShared->ShowMsg(kSetupCaption, "Kérelem generálása sikeresen megtörtént.", MB_ICONINFORMATION);
    // Closes the dialog although the settings are still absent, since the reply comes later.
    // settingsPresent stays false, so CheckSettingsWithSetupDialog reports false despite the OK.
    SetModalResult(mrOk);
  } catch (const Exception& e) {
    dmShared->ShowVclError(e, "Kérelem generálása");
  } catch (const QorExceptBase& e) {
    dmShared->ShowQorError(e, "Kérelem generálása");
  } catch (const std::exception& e) {
    dmShared->ShowStdError(e, "Kérelem generálása");
  } catch (...) {
    ec::PassThreadEnd();
    // An exception of unknown type has no text to show, so it is wrapped in one that carries this
    // method's position.
    dmShared->ShowQorError(QorExceptBase(1, QorErrPos("frm_Setup", "TfrmSetupMsg::btnGenClick", 37)), "Kérelem generálása");
  }
}

void TfrmSetupMsg::btnValaszClick(TObject*) {
  if (!Manager("TfrmSetupMsg::btnValaszClick").Receive()) return;
  // A received message need not have brought the "Partner" row, so the database is asked again.
  // Without the row the dialog stays open after the message box.
  settingsPresent = CheckStationSettings();
  dmShared->ShowMsg(kSetupCaption, "Válaszüzenet feldolgozása sikeresen megtörtént.", MB_ICONINFORMATION);
  if (settingsPresent) SetModalResult(mrOk);
}

void TfrmSetupMsg::btnExitClick(TObject*) { SetModalResult(mrCancel); }

bool CheckSettingsWithSetupDialog() {
  std::unique_ptr<TfrmSetupMsg> dialog(new TfrmSetupMsg(nullptr));
  frmSetupMsg = dialog.get();
  // Declared after dialog and therefore destroyed before it: the global is null by the time the
  // form is freed, on an early return and on an exception too.
  struct Clear {
    ~Clear() { frmSetupMsg = nullptr; }
  } clear;
  if (dialog->SettingsPresent()) return true;
  dialog->ShowModal();
  return dialog->SettingsPresent();
}
