// EdiManager: the VOD exchanges of the module over the transport: the user chooses the medium,
// the library builds a settlement or an installation request which goes to the chosen folder
// (with e-mail envelopes when the e-mail folder was chosen), or incoming messages are brought
// in and processed. Each exchange runs under the busy window and ends true or false; a failure
// keeps its text and, with showMessages, shows it.
#pragma once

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
  // Kind "QORECE" with the log numbers (may be empty).
  bool SendSettlement(std::vector<AnsiString>* logNumbers);
  // Kind "QORECT" without parameters.
  bool SendSetupRequest();
  bool Receive();
  // An envelope for every "*.dat" of folder, to the recipient of the key "EMail".
  bool SendByEMail(AnsiString folder);

  const AnsiString& LastError() const { return lastError; }
  EdiHandlerEx* Handler() const { return handler; }

 private:
  // A send workflow: the message the library builds goes to the chosen medium. When a step
  // after the build fails, the files it built are removed again (outbox and medium), so a
  // message whose caller then rolls back is never delivered.
  bool SendMessage(const char* kind, std::vector<AnsiString>* params);
  // Keeps and shows a failure.
  void Report(const AnsiString& text, const char* caption);

  EdiHandlerEx* handler = nullptr;
  IniHandler* ini = nullptr;
  AnsiString lastError;
  bool showMessages;
  bool ownsIni = false;
};

extern EdiManager* ediManager;
