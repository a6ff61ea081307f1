/*
 * Asks whether an exchange goes through the disk folder or the e-mail folder, and remembers the
 * folders per direction. SetMode must run before Init: it loads the two folders that Init then
 * checks against the channel modes. A channel click ends in ChooseChannel, which closes the dialog
 * with OK only when a folder is available. FormCloseQuery holds the form open until a button has
 * set canClose, and FormHide stores the folders after OK.
 */
#include "vod/frm_AskEdi.h"

#include "core/FormBuild.h"
#include "core/SharedDataModule.h"
#include "foundation/Files.h"
#include "platform/vcl/Dialogs.h"

TfrmAskEdi* frmAskEdi = nullptr;

namespace {

constexpr const char* kSection = "Vod";
constexpr const char* kCaption = "Vod feldolgozás";
constexpr const char* kFloppyPicker = "Floppy meghajtó kiválasztása";
constexpr const char* kMailPicker = "E-Mail könyvtár kiválasztása";

// An empty name is turned down before the disk is asked, so an unset ini key counts as no folder.
bool FolderExists(const AnsiString& folder) { return !folder.empty() && Files::DirectoryExists(folder, false); }

}  // namespace

TfrmAskEdi::TfrmAskEdi(TComponent* AOwner) : TForm(AOwner) {
  SetName("frmAskEdi");
  SetCaption("Vod");
  // Takes away the title bar's buttons, so closing goes through the form's own buttons;
  // FormCloseQuery refuses other attempts.
  BorderIcons = 0;
  Width = 600;
  Height = 320;
  Position = poMainFormCenter;
  HelpKeyword = "html\\betoltes.htm";
  HelpContext = 2300;
  TFont big;
  big.Name = "Arial";
  big.SetSize(14);
  big.Style = fsBold;
  lblPath = Place<TLabel>(this, this, "lblPath", 8, 10, 561, 39);
  lblPath->Font = big;
  lblPath->Font.Style = fsBold | fsItalic;
  lblPath->Font.Color = static_cast<TColor>(0xFF00001A);  // clHotLight, the system colour of hot-tracked items
  btnFloppy = Place<TButton>(this, this, "btnFloppy", 16, 56, 250, 100);
  btnFloppy->SetCaption("Lemez");
  btnMail = Place<TButton>(this, this, "btnMail", 328, 56, 250, 100);
  btnMail->SetCaption("E-mail");
  btnCancel = Place<TButton>(this, this, "btnCancel", 160, 176, 250, 100);
  btnCancel->SetCaption("Mégsem");
  btnFloppySel = Place<TButton>(this, this, "btnFloppySel", 16, 176, 49, 41);
  btnFloppySel->SetCaption("...");
  btnMailSel = Place<TButton>(this, this, "btnMailSel", 528, 176, 49, 41);
  btnMailSel->SetCaption("...");
  for (TButton* b : {btnFloppy, btnMail, btnCancel}) b->Font = big;
  btnFloppy->OnClick = [this](TObject* s) { btnFloppyClick(s); };
  btnMail->OnClick = [this](TObject* s) { btnMailClick(s); };
  btnCancel->OnClick = [this](TObject* s) { btnCancelClick(s); };
  btnFloppySel->OnClick = [this](TObject* s) { btnFloppySelClick(s); };
  btnMailSel->OnClick = [this](TObject* s) { btnMailSelClick(s); };
  OnCloseQuery = [this](TObject* s, bool& canClose) { FormCloseQuery(s, canClose); };
  OnHide = [this](TObject* s) { FormHide(s); };
}

void TfrmAskEdi::SetMode(bool receive) {
  receiveMode = receive;
  SetCaption(receive ? "Vod adatok fogadása" : "Vod adatok küldése");
  btnFloppy->SetCaption(receive ? "Lemezről" : "Lemezre");
  btnMail->SetCaption(receive ? "eMail-ből" : "eMail-be");
  // Each direction has its own pair of keys: receiving reads EMailIn and FloppyIn, sending
  // EMailOut and FloppyOut. FormHide picks the keys by the same flag, so the two places must stay
  // in step.
  emailFolder = dmShared->ReadIni(kSection, receive ? "EMailIn" : "EMailOut", "");
  floppyFolder = dmShared->ReadIni(kSection, receive ? "FloppyIn" : "FloppyOut", "");
}

// Looks the mode up in a small table and sets both buttons from the matching row. With "enable"
// the channel is visible and clickable while its picker is hidden. A mode that is not in the table
// changes nothing, so the buttons keep their earlier state.
void TfrmAskEdi::ApplyButtonMode(TButton* channel, TButton* picker, const AnsiString& mode) {
  struct Row {
    const char* mode;
    bool visible, enabled, picker;
  };
  static const Row kModes[] = {
      {"selectable", true, true, true},
      {"enable", true, true, false},
      {"disable", true, false, false},
      {"hide", false, false, false},
  };
  for (const Row& row : kModes) {
    if (mode != row.mode) continue;
    channel->SetVisible(row.visible);
    channel->SetEnabled(row.enabled);
    picker->SetVisible(row.picker);
    return;
  }
}

bool TfrmAskEdi::Init(AnsiString floppyMode, AnsiString emailMode) {
  ApplyButtonMode(btnFloppy, btnFloppySel, floppyMode);
  ApplyButtonMode(btnMail, btnMailSel, emailMode);
  // A folder is demanded here only when the user could not pick another one. With "enable" and no
  // folder the channel is disabled after a message; with "selectable" it passes, because
  // ChooseChannel can still open the picker.
  if (btnFloppy->Enabled() && !btnFloppySel->Visible() && !FolderExists(floppyFolder)) {
    dmShared->MsgBox(kCaption, "Lemez nem választható és nincs megadva!\r\nEz a művelet letiltva!", MB_ICONERROR);
    btnFloppy->SetEnabled(false);
  }
  if (btnMail->Enabled() && !btnMailSel->Visible() && !FolderExists(emailFolder)) {
    dmShared->MsgBox(kCaption, "E kimenet nem választható és nincs megadva!\r\nEz a művelet letiltva!", MB_ICONERROR);
    btnMail->SetEnabled(false);
  }
  // One usable channel is enough. With floppyMode "enable", no disk folder and emailMode "hide",
  // both buttons are disabled by now and the result is false.
  if (btnFloppy->Enabled() || btnMail->Enabled()) return true;
  dmShared->MsgBox(kCaption, "Nincs választható kimeneti eszköz!\r\nÜzenet nem küldhető!", MB_ICONERROR);
  return false;
}

bool TfrmAskEdi::PickFolder(bool email) {
  AnsiString& folder = email ? emailFolder : floppyFolder;
  // The directory dialog works on a copy, so cancelling it leaves the member as it was; the
  // reference above decides which of the two folders is replaced.
  AnsiString chosen = folder;
  if (!SelectDirectory(email ? kMailPicker : kFloppyPicker, "", chosen)) return false;
  folder = chosen;
  return true;
}

void TfrmAskEdi::ChooseChannel(bool email) {
  emailChosen = email;
  const bool ready = FolderExists(email ? emailFolder : floppyFolder);
  // An existing folder goes straight to OK. Otherwise the picker must be visible, which is tested
  // first, and the user must choose a folder in it; if either fails, the dialog simply stays open.
  if (!ready && !((email ? btnMailSel : btnFloppySel)->Visible() && PickFolder(email))) return;
  // Has to be set along with the modal result, since FormCloseQuery would otherwise refuse the
  // close.
  canClose = true;
  SetModalResult(mrOk);
}

void TfrmAskEdi::btnFloppyClick(TObject*) { ChooseChannel(false); }
void TfrmAskEdi::btnMailClick(TObject*) { ChooseChannel(true); }
void TfrmAskEdi::btnFloppySelClick(TObject*) { PickFolder(false); }
void TfrmAskEdi::btnMailSelClick(TObject*) { PickFolder(true); }

void TfrmAskEdi::btnCancelClick(TObject*) {
  canClose = true;
  SetModalResult(mrCancel);
}

// CanClose is the caller's answer and canClose the member; they differ only in the case of the
// first letter.
void TfrmAskEdi::FormCloseQuery(TObject*, bool& CanClose) { CanClose = canClose; }

void TfrmAskEdi::FormHide(TObject*) {
  // A cancelled dialog writes nothing to the ini. After OK both folders are written, since the one
  // of the channel not chosen may have been picked anew too.
  if (ModalResult() != mrOk) return;
  dmShared->WriteIni(kSection, receiveMode ? "EMailIn" : "EMailOut", emailFolder);
  dmShared->WriteIni(kSection, receiveMode ? "FloppyIn" : "FloppyOut", floppyFolder);
}

void TfrmAskEdi::FormMouseMove(TObject* Sender) {
  if (Sender == btnFloppy || Sender == btnFloppySel)
    lblPath->SetCaption(floppyFolder);
  else if (Sender == btnMail || Sender == btnMailSel)
    lblPath->SetCaption(emailFolder);
  else
    lblPath->SetCaption("");
}
