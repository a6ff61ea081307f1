// TfrmAskEdi: the medium of one VOD exchange: the disk folder or the e-mail folder, for
// receiving or sending. The channel modes ("selectable", "enable", "disable", "hide") say
// which channel may be used and whether another folder may be picked; the folders of the mode
// are read from section "Vod" of ".\EcKulso.ini" and written back after OK.
#pragma once

#include "platform/vcl/Forms.h"
#include "platform/vcl/StdCtrls.h"

class TfrmAskEdi : public TForm {
 public:
  explicit TfrmAskEdi(TComponent* AOwner);

  // Receiving or sending: captions and the two folders of the mode.
  void SetMode(bool receive);
  // Applies the modes and checks that a channel is left; false: the dialog is not shown.
  bool Init(AnsiString floppyMode, AnsiString emailMode);
  void ApplyButtonMode(TButton* channel, TButton* picker, const AnsiString& mode);

  void btnFloppyClick(TObject* Sender);
  void btnMailClick(TObject* Sender);
  void btnCancelClick(TObject* Sender);
  void btnFloppySelClick(TObject* Sender);
  void btnMailSelClick(TObject* Sender);
  void FormCloseQuery(TObject* Sender, bool& CanClose);
  void FormHide(TObject* Sender);
  // The mouse over Sender: the folder of that channel in lblPath.
  void FormMouseMove(TObject* Sender);

  bool EmailChosen() const { return emailChosen; }
  const AnsiString& EmailFolder() const { return emailFolder; }
  const AnsiString& FloppyFolder() const { return floppyFolder; }

  TLabel* lblPath;
  TButton* btnFloppy;
  TButton* btnMail;
  TButton* btnCancel;
  TButton* btnFloppySel;
  TButton* btnMailSel;

 private:
  // A channel button: the folder exists: close with OK; else the picker when it is shown.
  void ChooseChannel(bool email);
  bool PickFolder(bool email);

  AnsiString emailFolder;
  AnsiString floppyFolder;
  bool emailChosen = false;
  bool receiveMode = false;
  bool canClose = false;
};

extern TfrmAskEdi* frmAskEdi;
