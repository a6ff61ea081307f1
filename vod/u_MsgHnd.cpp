/*
 * Writes one-row envelope files through a client dataset and resolves registered names to values
 * in the settings store. The constructor fixes the dataset's columns once, and WriteEnvelope
 * rebuilds the dataset from them on each call, so no row carries over. SetKey stores only where a
 * value lives; GetKey goes to the store for the value itself. Both the sender lookup and GetKey
 * rely on the same marker to recognise a missing entry.
 */
#include "vod/u_MsgHnd.h"

#include "core/SharedDataModule.h"
#include "foundation/Files.h"
#include "foundation/QorExcept.h"
#include "platform/vcl/SysUtils.h"

// Starts null, so a handler must be created and stored here before other code uses it.
MessageHandler* messageHandler = nullptr;

namespace {

// A value the settings store gives for a missing section or key.
const char* const kUnset = " ";

}  // namespace

MessageHandler::MessageHandler() : envelope(new TClientDataSet(nullptr)), ini(nullptr) {
  envelope->SetName("cdsEnv");
  TFieldDefs& d = envelope->FieldDefs();
  d.Add("APP_NAME", ftString, 30);
  for (const char* name : {"APP_VERSION_MAJOR", "APP_VERSION_MINOR", "SERV_PACK_VERSION_MAJOR", "SERV_PACK_VERSION_MINOR",
                           "SERV_PACK_VERSION_RELEASE", "SERV_PACK_VERSION_BUILD", "SERV_PACKS_NUMBER", "ATTACHENT_NUMBER"})
    d.Add(name, ftInteger);
  d.Add("SENDER", ftString, 50);
  d.Add("SUBJECT", ftString, 50);
  d.Add("RECIPIENT", ftString, 50);
  d.Add("DATE_OF_SEND", ftDate);
  d.Add("DATE_OF_ARRIVE", ftDate);
  d.Add("ANSWER_TYPE", ftInteger);
  d.Add("OTHER_INSTRUCTION", ftString, 200);
  d.Add("SENDER_CODE", ftString, 16);
  // The settings handler is borrowed from the shared data module and not deleted here, so it must
  // outlive this object.
  ini = dmShared ? dmShared->GetIniHandler() : nullptr;
  if (!ini) {
    // A constructor that throws never gets its destructor run, so the dataset has to be freed by
    // hand.
    delete envelope;
    throw QorExceptBaseArg(8, QorErrPos("u_MsgHnd", "MessageHandler::MessageHandler", 41),
                           StrVector() << "Default Ini Handler");
  }
}

MessageHandler::~MessageHandler() {
  delete envelope;
  keys.clear();
}

AnsiString MessageHandler::MakeFileName() {
  // In this format "nn" means minutes, as "mm" is the month. At 14:07:09 on 5 March 2024 with 7 ms
  // the result is "20240305_140709_7".
  const AnsiString stamp = FormatDateTime("yyyymmdd_hhnnss_", Now());
  uint16_t h = 0, m = 0, s = 0, ms = 0;
  DecodeTime(Now(), h, m, s, ms);
  return stamp + std::to_string(ms);
}

bool MessageHandler::WriteEnvelope(AnsiString appName, AnsiString subject, AnsiString recipient, AnsiString& fileName,
                                   AnsiString folder, AnsiString otherInstruction) {
  // A missing entry comes back as one space, which Trim empties, so missing, empty and blank
  // senders all end in the same error. The check comes first, so a failed call leaves fileName and
  // the dataset untouched.
  const AnsiString sender = ini->Read("MESSAGES", "EMail", kUnset);
  if (Trim(sender).empty()) throw QorExceptBase("Az email cim nincs beállítva az ini fájlban!");
  if (fileName.empty()) fileName = MakeFileName() + ".env";
  // With FileName empty, opening and closing the dataset neither loads nor saves a file. Close
  // then drops any earlier row, and CreateDataSet builds an empty set from the field definitions,
  // which keeps the packet to one row.
  envelope->FileName = "";
  envelope->Close();
  envelope->CreateDataSet();
  envelope->Append();
  const auto set = [this](const char* field, const AnsiString& value) { envelope->FieldByName(field)->SetAsString(value); };
  const auto number = [this](const char* field, int value) { envelope->FieldByName(field)->SetAsInteger(value); };
  set("APP_NAME", appName);
  number("APP_VERSION_MAJOR", 1);
  number("APP_VERSION_MINOR", 0);
  number("SERV_PACK_VERSION_MAJOR", 0);
  number("SERV_PACK_VERSION_MINOR", 0);
  number("SERV_PACK_VERSION_RELEASE", 0);
  number("SERV_PACK_VERSION_BUILD", 0);
  number("SERV_PACKS_NUMBER", 1);
  number("ATTACHENT_NUMBER", 1);
  set("SENDER", sender);
  set("SUBJECT", subject);
  set("RECIPIENT", recipient);
  envelope->FieldByName("DATE_OF_SEND")->SetAsDateTime(Date());
  set("DATE_OF_ARRIVE", "");
  number("ANSWER_TYPE", 0);
  set("OTHER_INSTRUCTION", otherInstruction);
  set("SENDER_CODE", "");
  // Post moves the row from the edit buffer into the data; it has to come before the save.
  envelope->Post();
  // "MSG001.dat" in folder "mail" becomes "mail\MSG001.env", while a generated name already ends
  // in ".env" and stays as it is.
  envelope->SaveToFile(Files::ChangeFileExt(folder + "\\" + fileName, ".env"), dfXML);
  envelope->FileName = "";
  envelope->Close();
  // False is never returned; failures leave as exceptions.
  return true;
}

// Only the location is recorded. Whether the entry exists in the store shows up first in GetKey.
bool MessageHandler::SetKey(AnsiString section, AnsiString ident, AnsiString name, bool throwIfExists) {
  if (name.empty()) name = ident;
  if (keys.count(name)) {
    if (throwIfExists)
      throw QorExceptBaseArg("A %s kulcs már létezik!", QorErrPos("u_MsgHnd", "MessageHandler::SetKey", 113),
                             StrVector() << name);
    return false;
  }
  keys[name] = {section, ident};
  return true;
}

// An unregistered name and a registered one with no stored value share the same ending: the
// exception or "".
AnsiString MessageHandler::GetKey(AnsiString name, bool throwIfMissing) {
  const auto key = keys.find(name);
  if (key != keys.end()) {
    const AnsiString value = ini->Read(key->second.first, key->second.second, kUnset);
    // The marker is a space, not "", so an entry that is present but empty is still returned as a
    // found value.
    if (value != kUnset) return value;
  }
  if (throwIfMissing)
    throw QorExceptBaseArg("A %s kulcs nem található!", QorErrPos("u_MsgHnd", "MessageHandler::GetKey", 128),
                           StrVector() << name);
  return "";
}
