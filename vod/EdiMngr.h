// EdiManager: the VOD exchanges of the module over the transport: the user chooses the medium,
// the library builds a settlement or an installation request which goes to the chosen folder
// (with e-mail envelopes when the e-mail folder was chosen), or incoming messages are brought
// in and processed. Each exchange runs under the busy window and ends true or false; a failure
// keeps its text and, with showMessages, shows it.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "foundation/IniHandler.h"
#include "platform/vcl/SysUtils.h"
#include "vod/EdiHandler.h"

class EdiManager {
 public:
  // QorExceptBaseArg 8 "MessageHandler" without the global message handler. Initialises the
  // VOD library on the module's connection.
  explicit EdiManager(bool showMessages);
  ~EdiManager();
  EdiManager(const EdiManager&) = delete;
  EdiManager& operator=(const EdiManager&) = delete;

  // The medium dialog; true with the chosen folder (and whether it is the e-mail folder).
  bool AskMedium(bool receive, AnsiString* folder, bool* emailChosen);
  // Kind "QORECE" with the log numbers (may be empty). Inside a transaction the message is
  // only stored: it reaches the outbox and the medium with DeliverStored, after the commit.
  bool SendSettlement(std::vector<AnsiString>* logNumbers);
  // Asks for the medium of the next send now, before the caller opens its transaction, so that
  // no dialog waits inside it; true at once when one is chosen already. false: cancelled or
  // no usable channel (nothing shown beyond the dialog's own).
  bool ChooseMedium();
  // After the commit of the transaction a send stored its message in: Deliver onto the medium
  // chosen for that send. true when there was nothing to deliver.
  bool DeliverStored();
  // Forgets the chosen medium and the medium of a stored message (its transaction rolled
  // back, or it was delivered).
  void DropStored();
  // Kind "QORECT" without parameters.
  bool SendSetupRequest();
  // The medium dialog; then, holding the station's receive turn (one workstation at a time),
  // the messages are brought in from the medium and applied. The transport's boxes, the
  // processing report and the failure's box are shown once the turn is given back.
  bool Receive();
  // An envelope for every "*.dat" of folder, to the recipient of the key "EMail".
  bool SendByEMail(AnsiString folder);

  const AnsiString& LastError() const { return lastError; }
  EdiHandlerEx* Handler() const { return handler; }

 private:
  // A send workflow: the library builds the message and stores it with its outbox row in one
  // transaction (the caller's, or one of its own that commits it); then every waiting message,
  // this one among them, goes to the chosen medium (inside the caller's transaction only after
  // its commit, through DeliverStored). done says what stands when the delivery fails.
  bool SendMessage(const char* kind, std::vector<AnsiString>* params, const char* done);
  // The medium of a send.
  struct Medium {
    AnsiString folder;
    bool email = false;
  };
  // Every stored message waiting for a medium (vod/MessageOutbox.h), oldest first: written from
  // the store into the outbox (replacing a copy an interrupted delivery left there) and handed
  // over to the medium; each is marked delivered once it stands there (by e-mail once the
  // envelopes are written too). A failure stops the round, leaves the outbox without the failed
  // message's copy and is shown with done and the messages still waiting (the next send or the
  // resend window writes them; a repeated delivery replaces the file of the same name).
  bool Deliver(const Medium& medium, const char* done);
  // Keeps and shows a failure.
  void Report(const AnsiString& text, const char* caption);

  // The medium chosen ahead of a send, and the one of a message stored in the caller's
  // transaction waiting for its commit.
  std::optional<Medium> chosen;
  struct Stored {
    Medium medium;
    const char* done = "";
  };
  std::optional<Stored> stored;

  EdiHandlerEx* handler = nullptr;
  IniHandler* ini = nullptr;
  AnsiString lastError;
  bool showMessages;
  bool ownsIni = false;
};

extern EdiManager* ediManager;

// At the module's first start: tells the user once, under "Vod feldolgozás", which stored
// messages wait for a medium (the next send delivers them). Throws nothing.
void TellWaitingMessages();
