// EdiManager: the VOD exchanges of the module over the transport: the user chooses the medium,
// the library builds a settlement or an installation request which goes to the chosen folder
// (with e-mail envelopes when the e-mail folder was chosen), or incoming messages are brought
// in and processed. Each exchange runs under the busy window and ends true or false; a failure
// keeps its text and, with showMessages, shows it.
#pragma once

#include <optional>
#include <string>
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
  // Kind "QORECE" with the log numbers (may be empty). Inside a transaction the library only
  // stores the message: it reaches the outbox and the medium with DeliverStored, after the
  // commit.
  bool SendSettlement(std::vector<AnsiString>* logNumbers);
  // Asks for the medium of the next send now, before the caller opens its transaction, so that
  // no dialog waits inside it; true at once when one is chosen already. false: cancelled or
  // no usable channel (nothing shown beyond the dialog's own).
  bool ChooseMedium();
  // After the commit of the transaction a send stored its message in: writes the stored
  // message into the outbox and hands that one file to the chosen medium (with envelopes for
  // e-mail); a file another delivery left in the outbox stays there. true when there was
  // nothing to deliver. A failure is shown with what happened: the message is stored, and the
  // resend window writes it out again (an interrupted delivery is finished the same way).
  bool DeliverStored();
  // Forgets the chosen medium and a stored message not delivered (its transaction rolled
  // back, or it was delivered).
  void DropStored();
  // Kind "QORECT" without parameters.
  bool SendSetupRequest();
  bool Receive();
  // An envelope for every "*.dat" of folder, to the recipient of the key "EMail".
  bool SendByEMail(AnsiString folder);

  const AnsiString& LastError() const { return lastError; }
  EdiHandlerEx* Handler() const { return handler; }

 private:
  // A send workflow: the message the library builds, and only it, goes to the chosen medium.
  // Inside a transaction the library only stores it and it is kept for DeliverStored.
  // Otherwise, when a step after the build fails, the files it built are removed again
  // (outbox and medium).
  bool SendMessage(const char* kind, std::vector<AnsiString>* params);
  // Keeps and shows a failure.
  void Report(const AnsiString& text, const char* caption);

  // The medium chosen ahead of a send, and the stored message waiting for its commit.
  struct Medium {
    AnsiString folder;
    bool email = false;
  };
  std::optional<Medium> chosen;
  struct Stored {
    Medium medium;
    int32_t id = 0;
    std::string fileName;
  };
  std::optional<Stored> stored;

  EdiHandlerEx* handler = nullptr;
  IniHandler* ini = nullptr;
  AnsiString lastError;
  bool showMessages;
  bool ownsIni = false;
};

extern EdiManager* ediManager;
