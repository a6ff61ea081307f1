// MessageHandler: the e-mail envelope written beside an outgoing VOD message file (one ".env"
// file, the client dataset's XML data packet of one row) and a registry of named settings keys
// of ".\EcKulso.ini", read afresh whenever asked for.
#pragma once

#include <map>
#include <string>
#include <utility>

#include "foundation/IniHandler.h"
#include "platform/vcl/DBClient.h"

class MessageHandler {
 public:
  // QorExceptBaseArg 8 "Default Ini Handler" when the shared data module has no settings store.
  MessageHandler();
  ~MessageHandler();
  MessageHandler(const MessageHandler&) = delete;
  MessageHandler& operator=(const MessageHandler&) = delete;

  // Writes folder + "\" + fileName with the extension ".env"; an empty fileName receives a
  // time-stamp name. The sender comes from "MESSAGES"/"EMail"; none: QorExceptBase "Az email
  // cim nincs beállítva az ini fájlban!" and nothing written. Other failures pass on.
  bool WriteEnvelope(AnsiString appName, AnsiString subject, AnsiString recipient, AnsiString& fileName,
                     AnsiString folder, AnsiString otherInstruction);
  // "yyyymmdd_hhnnss_" and the milliseconds without leading zeros.
  AnsiString MakeFileName();
  // name (empty: ident) stands for (section, ident). A registered name: "A %s kulcs már
  // létezik!" with throwIfExists, else false.
  bool SetKey(AnsiString section, AnsiString ident, AnsiString name, bool throwIfExists);
  // The current value of a registered key (empty stays empty). Not registered or absent from
  // the file: "A %s kulcs nem található!" with throwIfMissing, else "".
  AnsiString GetKey(AnsiString name, bool throwIfMissing);

  TClientDataSet* Envelope() const { return envelope; }

 private:
  TClientDataSet* envelope;
  std::map<AnsiString, std::pair<AnsiString, AnsiString>> keys;
  IniHandler* ini;
};

extern MessageHandler* messageHandler;
