#include "vod/EdiMngr.h"

#include <memory>
#include <set>
#include <string>

#include "core/SharedDataModule.h"
#include "dbclient/dbHandler.h"
#include "platform/vcl/Dialogs.h"
#include "foundation/Files.h"
#include "platform/edi/EdiFolders.h"
#include "vod/EdiFiles.h"
#include "vod/frm_AskEdi.h"
#include "vod/u_MsgHnd.h"

EdiManager* ediManager = nullptr;

namespace {

constexpr const char* kSendCaption = "Vod feldolgozás";
constexpr const char* kReceiveCaption = "Vod fogadás";

// The busy window for one exchange, put away on every path.
struct Busy {
  Busy() { dmShared->ShowBusy(true); }
  ~Busy() { dmShared->ShowBusy(false); }
};

std::set<std::string> MessageFiles(const std::string& folder) {
  std::set<std::string> names;
  FileNameList paths;
  if (!folder.empty()) Files::ListFileNames(folder, vodfolders::kMessageMask, &paths, false);
  for (const std::string& path : paths) names.insert(Files::ExtractFileName(path));
  return names;
}

}  // namespace

EdiManager::EdiManager(bool showMessages) : showMessages(showMessages) {
  if (!messageHandler)
    throw QorExceptBaseArg(8, QorErrPos(".\\EdiMngr", "EdiManager::EdiManager", 23), StrVector() << "MessageHandler");
  ini = dmShared ? dmShared->GetIniHandler() : nullptr;
  if (!ini) {
    ini = IniHandlerEx::Create(".\\EcKulso.ini", IniHandlerEx::DefaultOptions(), nullptr);
    ownsIni = true;
  }
  try {
    handler = NewEdiHandlerEx(ini, dmShared ? dmShared->GetDbDescMap()->GetHandle() : nullptr);
  } catch (...) {
    if (ownsIni) delete ini;
    throw;
  }
}

EdiManager::~EdiManager() {
  delete handler;
  if (ownsIni) delete ini;
}

void EdiManager::Report(const AnsiString& text, const char* caption) {
  lastError = text;
  if (showMessages) dmShared->MsgBox(caption, lastError, MB_ICONERROR);
}

bool EdiManager::AskMedium(bool receive, AnsiString* folder, bool* emailChosen) {
  bool chosen = false;
  try {
    std::unique_ptr<TfrmAskEdi> dialog(new TfrmAskEdi(nullptr));
    frmAskEdi = dialog.get();
    struct Clear {
      ~Clear() { frmAskEdi = nullptr; }
    } clear;
    dialog->SetMode(receive);
    const AnsiString emailMode = ini->Read(vodfolders::kSection, "BtnEMail", "disable");
    const AnsiString floppyMode = ini->Read(vodfolders::kSection, "BtnFloppy", "disable");
    if (dialog->Init(floppyMode, emailMode) && dialog->ShowModal() == mrOk) {
      if (emailChosen) *emailChosen = dialog->EmailChosen();
      *folder = dialog->EmailChosen() ? dialog->EmailFolder() : dialog->FloppyFolder();
      chosen = true;
    }
  } catch (const Exception& e) {
    Report(e.Message(), "Könyvtár választás");
  } catch (const QorExceptBase& e) {
    Report(e.what(), "Könyvtár választás");
  }
  return chosen;
}

bool EdiManager::ChooseMedium() {
  if (chosen) return true;
  Medium medium;
  if (!AskMedium(false, &medium.folder, &medium.email)) return false;
  chosen = medium;
  return true;
}

void EdiManager::DropStored() {
  chosen.reset();
  stored.reset();
}

bool EdiManager::SendMessage(const char* kind, std::vector<AnsiString>* params) {
  if (!ChooseMedium()) {
    dmShared->ShowBusy(false);
    return false;
  }
  const Medium medium = *chosen;
  chosen.reset();
  Busy busy;
  std::set<std::string> built;
  try {
    const std::set<std::string> before = MessageFiles(handler->GetOutDir());
    const bool inTransaction = dmShared && dmShared->Db && dmShared->Db->GetDepth() > 0;
    if (!handler->Send(kind, params)) throw Exception(handler->GetLastError());
    if (inTransaction) {
      // Stored only: the newest message sent is this one; it leaves after the commit.
      EdiFiles files;
      files.Open(ini, dmShared->GetDbDescMap());
      std::vector<MsgStoreType> sent;
      if (!files.List('A', 'O', &sent)) throw Exception("Az elkészült üzenet nem található!");
      stored = Stored{medium, sent.back().Id, sent.back().FileName};
      return true;
    }
    for (const std::string& name : MessageFiles(handler->GetOutDir()))
      if (!before.count(name)) built.insert(name);
    // Only what this send built: a file an interrupted delivery left is no part of it.
    const std::vector<std::string> names(built.begin(), built.end());
    if (!handler->HandOver(medium.folder, &names)) throw Exception(handler->GetLastError());
    if (medium.email) SendByEMail(medium.folder);
    return true;
  } catch (const Exception& e) {
    Report(e.Message(), kSendCaption);  // the handler's text, or our own
  } catch (const QorExceptBase& e) {
    Report(e.what(), kSendCaption);
  }
  for (const std::string& name : built) {
    Files::DeleteFile(handler->GetOutDir() + "\\" + name, true, false);
    Files::DeleteFile(vodfolders::Normalise(medium.folder) + "\\" + name, true, false);
  }
  return false;
}

bool EdiManager::DeliverStored() {
  if (!stored) return true;
  const Stored message = *stored;
  DropStored();
  Busy busy;
  AnsiString failure;
  try {
    EdiFiles files;
    files.Open(ini, dmShared->GetDbDescMap());
    if (!files.WriteToFile(message.id, handler->GetOutDir()))
      throw Exception("A(z) " + message.fileName + " üzenet nem írható a kimenő könyvtárba!");
    const std::vector<std::string> names{message.fileName};
    if (!handler->HandOver(message.medium.folder, &names)) throw Exception(handler->GetLastError());
    if (message.medium.email) SendByEMail(message.medium.folder);
    return true;
  } catch (const Exception& e) {
    failure = e.Message();
  } catch (const QorExceptBase& e) {
    failure = e.what();
  }
  Report(failure + "\r\nAz elszámolás megtörtént, a(z) " + message.fileName +
             " üzenet tárolva van: az Újraküldés ablakból újra kiírható.",
         kSendCaption);
  return false;
}

bool EdiManager::SendSettlement(std::vector<AnsiString>* logNumbers) { return SendMessage("QORECE", logNumbers); }

bool EdiManager::SendSetupRequest() { return SendMessage("QORECT", nullptr); }

bool EdiManager::Receive() {
  AnsiString folder;
  if (!AskMedium(true, &folder, nullptr)) {
    dmShared->ShowBusy(false);
    return false;
  }
  Busy busy;
  try {
    if (!handler->LoadFromFloppy(folder) || !handler->Receive()) throw Exception(handler->GetLastError());
    return true;
  } catch (const Exception&) {
    Report(handler->GetLastError(), kReceiveCaption);
  } catch (const QorExceptBase& e) {
    Report(e.what(), kReceiveCaption);
  }
  return false;
}

bool EdiManager::SendByEMail(AnsiString folder) {
  FileInfoList files;
  Files::List(folder, vodfolders::kMessageMask, &files, false);
  const AnsiString recipient = messageHandler->GetKey("EMail", true);
  if (recipient.empty()) throw QorExceptBase("A címzett címe nincs megadva!");
  for (const QorFileInfo& file : files) {
    AnsiString name = file.name;
    messageHandler->WriteEnvelope("ECB EC adatok", "Elszámolás", recipient, name, folder, "");
  }
  return true;
}
