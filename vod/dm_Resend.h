// TdmResend: the resend window (window code 12): the messages the station sent, newest first,
// with the log numbers the selected one carried; the selected message's file is written again
// into a folder the user chooses. Its frame is fraResend.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "foundation/IniHandler.h"
#include "platform/vcl/ActnList.h"
#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/Forms.h"
#include "vod/EdiFiles.h"

class TdmResend : public TDataModule {
 public:
  explicit TdmResend(TComponent* AOwner);
  ~TdmResend() override;

  // firstLoad: only makes aCancel visible. Otherwise clears the frame, opens "Vod.ini" and the
  // message store, reads the site, the station and its county (a missing one: false, the lists
  // stay empty), fills the station fields and lists the messages.
  bool Init(bool firstLoad);
  // The sent messages (process 'A', direction 'O'), newest first; the first row selected.
  bool ListMessages();
  // The kept record's file into the folder the user chooses; then its copy left in the
  // outbox by an interrupted delivery and the leftovers of interrupted deliveries in both
  // folders are removed, and a message waiting for a medium is marked delivered.
  bool Resend(int index);
  // The log numbers of the selected message, from the VOD library.
  void ShowLogNumbers();
  void aResendExecute(TObject* Sender);
  void aResendUpdate(TObject* Sender);
  void aCancelExecute(TObject* Sender);
  // The message list's selection.
  void lvUzenetekSelectItem(TObject* Sender, TListItem* Item, bool Selected);

  TActionList* alResend;
  TAction* aResend;
  TAction* aCancel;

  AnsiString CountyCode;
  AnsiString InstallerCode;
  std::vector<MsgStoreType> Records;  // row i of the message list
  std::map<char, std::string> KindCaptions;
  bool MessageSelected = false;

 private:
  EdiFiles store;
  IniHandler* vodIni = nullptr;
};

extern TdmResend* dmResend;
