#include "vod/EdiMngr.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "base/ThreadEnd.h"
#include "core/SharedDataModule.h"
#include "dbclient/DbTransLevel.h"
#include "dbclient/dbHandler.h"
#include "edi/EdiFolders.h"
#include "foundation/Files.h"
#include "platform/vcl/Dialogs.h"
#include "schema/ecknaplo.h"
#include "vod/EdiFiles.h"
#include "vod/MessageOutbox.h"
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

// The stored file names of the messages, joined by ", ".
std::string Names(IniHandler* ini, const std::vector<int32_t>& ids) {
  EdiFiles files;
  files.Open(ini, dmShared->GetDbDescMap());
  std::string names;
  for (int32_t id : ids) {
    MsgStoreType record;
    if (!files.Find(id, &record, nullptr)) continue;
    names += (names.empty() ? "" : ", ") + record.FileName;
  }
  return names;
}

void CheckStatus(int status) {
  if (status != 0) throw Exception(DbHandler::ErrorText(status));
}

// How long a receive waits while another workstation receives, and the pause between looks.
constexpr int kReceiveWaitMs = 10000;
constexpr int kReceiveLookMs = 50;

// The station's receive turn: one workstation at a time brings the messages in from a medium
// and applies them, so that a message is taken from the medium and applied once. The turn is
// the record lock of message store number 0, which no row uses. It is held only while the
// messages are read and applied, never while a clerk reads, and ends on every path, and with
// the process.
class ReceiveTurn {
 public:
  explicit ReceiveTurn(DbHandler& db) : db_(db) {}
  ReceiveTurn(const ReceiveTurn&) = delete;
  ReceiveTurn& operator=(const ReceiveTurn&) = delete;
  ~ReceiveTurn() {
    if (!held_) return;
    try {
      db_.UnlockRecord(ecknaplo::kDbNumber, ecknaplo::REC_MessageStore, 0);
    } catch (...) {
      // The lock ends with the connection.
    }
  }
  // 0 once held; 10005 when another workstation kept its turn all the while; else the
  // server's status.
  int Take() {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kReceiveWaitMs);
    for (;;) {
      const int status = db_.LockRecord(ecknaplo::kDbNumber, ecknaplo::REC_MessageStore, 0);
      held_ = status == 0;
      if (status != 10005 || std::chrono::steady_clock::now() >= until) return status;
      std::this_thread::sleep_for(std::chrono::milliseconds(kReceiveLookMs));
    }
  }

 private:
  DbHandler& db_;
  bool held_ = false;
};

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
  if (!showMessages) return;
  // Inside a transaction the box waits for its end (MsgBox).
  dmShared->MsgBox(caption, lastError, MB_ICONERROR);
}

bool EdiManager::AskMedium(bool receive, AnsiString* folder, bool* emailChosen) {
  bool chosen = false;
  try {
    std::unique_ptr<TfrmAskEdi> dialog(new TfrmAskEdi(nullptr));
    frmAskEdi = dialog.get();
    struct Clear {
      ~Clear() { frmAskEdi = nullptr; }
    } clear;
    // The dialog offers a removable medium's folder only while a medium is mounted there.
    vodfolders::MarkRemovableMedia(*ini);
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

bool EdiManager::SendMessage(const char* kind, std::vector<AnsiString>* params, const char* done) {
  if (!ChooseMedium()) {
    dmShared->ShowBusy(false);
    return false;
  }
  const Medium medium = *chosen;
  chosen.reset();
  DbHandler& db = *dmShared->Db;
  const bool inTransaction = db.GetDepth() > 0;
  try {
    Busy busy;
    DbTransLevel level(db, "Vod uzenet kuldese");
    CheckStatus(level.Status());
    // Inside the transaction the library only stores the message: the newest sent one.
    if (!handler->Send(kind, params)) throw Exception(handler->GetLastError());
    std::vector<MsgStoreType> sent;
    EdiFiles files;
    files.Open(ini, dmShared->GetDbDescMap());
    if (!files.List('A', 'O', &sent)) throw Exception("Az elkészült üzenet nem található!");
    CheckStatus(vodoutbox::Keep(db, sent.back().Id));
    CheckStatus(level.End(true));
  } catch (const Exception& e) {
    Report(e.Message(), kSendCaption);  // the handler's text, or our own
    return false;
  } catch (const QorExceptBase& e) {
    Report(e.what(), kSendCaption);
    return false;
  }
  if (!inTransaction) return Deliver(medium, done);
  stored = Stored{medium, done};
  return true;
}

bool EdiManager::DeliverStored() {
  if (!stored) return true;
  const Stored message = *stored;
  DropStored();
  return Deliver(message.medium, message.done);
}

bool EdiManager::Deliver(const Medium& medium, const char* done) {
  Busy busy;
  DbHandler& db = *dmShared->Db;
  std::vector<int32_t> waiting, handed;  // handed: standing on the medium
  AnsiString failure;
  try {
    EdiFiles files;
    files.Open(ini, dmShared->GetDbDescMap());
    CheckStatus(vodoutbox::Waiting(db, &waiting));
    const std::string outbox = handler->GetOutDir();
    if (outbox.empty()) throw Exception("Konfigurációs adatok hiányosak!");
    Files::ForceOwnFolder(outbox, true);  // never a link leading the message out of the station
    for (int32_t id : waiting) {
      MsgStoreType record;
      QorBuf content;
      // One that stands whole on the medium was delivered; only its mark was lost.
      const bool found = files.Find(id, &record, &content);
      const std::string bytes =
          content.Size() ? std::string(reinterpret_cast<const char*>(content.Data()), content.Size()) : std::string();
      if (found && handler->StandsWhole(medium.folder, record.FileName, bytes)) {
        handler->WrittenAgain(record.FileName, medium.folder, bytes);
        handed.push_back(id);
        continue;
      }
      if (!found || !files.WriteToFile(id, outbox, true))
        throw Exception("A(z) " + (record.FileName.empty() ? std::to_string(id) : record.FileName) +
                        " üzenet nem írható a kimenő könyvtárba!");
      const std::vector<std::string> names{record.FileName}, contents{bytes};
      if (!handler->HandOver(medium.folder, &names, &contents)) {
        // The store keeps it: the copy written goes from the outbox, entered as a folder of its
        // own, only while it is that copy.
        vodfolders::RemoveCopy(Files::IncludeTrailingBackslash(outbox) + record.FileName, bytes,
                               Files::ExtractFilePath(Files::ExcludeTrailingBackslash(outbox), false));
        throw Exception(handler->GetLastError());
      }
      handed.push_back(id);
    }
    // By e-mail a message is delivered with its envelope.
    if (medium.email) SendByEMail(medium.folder);
  } catch (const Exception& e) {
    failure = e.Message();
  } catch (const QorExceptBase& e) {
    failure = e.what();
  }
  if (failure.empty() || !medium.email) {
    try {
      for (int32_t id : handed) {
        CheckStatus(vodoutbox::Delivered(db, id));
        waiting.erase(std::find(waiting.begin(), waiting.end(), id));
      }
    } catch (const Exception& e) {
      if (failure.empty()) failure = e.Message();
    } catch (const QorExceptBase& e) {
      if (failure.empty()) failure = e.what();
    }
  }
  if (failure.empty()) return true;
  std::string names;
  try {
    names = Names(ini, waiting);
  } catch (...) {
    ec::PassThreadEnd();
    // the names are only for the text
  }
  if (names.empty()) {
    Report(failure, kSendCaption);
  } else {
    Report(failure + "\r\n" + done + ", a(z) " + names +
               " üzenet tárolva van: a következő küldés kiírja, vagy az Újraküldés ablakból újra kiírható.",
           kSendCaption);
  }
  return false;
}

bool EdiManager::SendSettlement(std::vector<AnsiString>* logNumbers) {
  return SendMessage(vodfolders::kSettlementKind, logNumbers, "Az elszámolás megtörtént");
}

bool EdiManager::SendSetupRequest() { return SendMessage(vodfolders::kSetupRequestKind, nullptr, "A kérelem elkészült"); }

bool EdiManager::Receive() {
  AnsiString folder;
  if (!AskMedium(true, &folder, nullptr)) {
    dmShared->ShowBusy(false);
    return false;
  }
  Busy busy;
  // The turn is held only while the messages are read and applied: what the transport shows
  // meanwhile (its boxes, the processing report) is collected, and shown once it is given back.
  EdiHandlerEx::Telling told;
  std::optional<AnsiString> failure;
  std::exception_ptr passing;  // another standard exception: passes on after the telling
  try {
    EdiHandlerEx::Hold hold(*handler, &told);
    ReceiveTurn turn(*dmShared->Db);
    const int taken = turn.Take();
    if (taken != 0)
      failure = taken == 10005 ? AnsiString("Egy másik munkaállomás éppen üzeneteket fogad. Kérem, próbálja újra, ha végzett.")
                               : AnsiString(DbHandler::ErrorText(taken));
    else if (!handler->LoadFromFloppy(folder) || !handler->Receive())
      failure = handler->GetLastError();
  } catch (const Exception&) {
    failure = handler->GetLastError();
  } catch (const QorExceptBase& e) {
    failure = e.what();
  } catch (const std::exception&) {
    passing = std::current_exception();
  }
  for (const auto& show : told) {
    try {
      show();
    } catch (const Exception& e) {
      if (!failure) failure = e.Message();
    } catch (const QorExceptBase& e) {
      if (!failure) failure = e.what();
    }
  }
  if (passing) std::rethrow_exception(passing);
  if (!failure) return true;
  Report(*failure, kReceiveCaption);
  return false;
}

bool EdiManager::SendByEMail(AnsiString folder) {
  const std::vector<std::string> files =
      vodfolders::TakenNames(vodfolders::ListEntries(folder, vodfolders::kMessageMask));
  const AnsiString recipient = messageHandler->GetKey("EMail", true);
  if (recipient.empty()) throw QorExceptBase("A címzett címe nincs megadva!");
  for (const std::string& file : files) {
    AnsiString name = file;
    messageHandler->WriteEnvelope("ECB EC adatok", "Elszámolás", recipient, name, folder, "");
  }
  return true;
}

void TellWaitingMessages() {
  if (!dmShared || !dmShared->Db) return;
  std::string names;
  try {
    std::vector<int32_t> waiting;
    if (vodoutbox::Waiting(*dmShared->Db, &waiting) != 0 || waiting.empty()) return;
    names = Names(dmShared->GetIniHandler(), waiting);
  } catch (...) {
    ec::PassThreadEnd();
    return;  // the next send delivers them all the same
  }
  if (names.empty()) return;
  dmShared->MsgBox(kSendCaption,
                   "A(z) " + names + " üzenet tárolva van, de még nem került kiküldésre.\r\n"
                   "A következő elszámolás vagy Vod küldés a saját üzenetével együtt kiírja.",
                   MB_ICONWARNING);
}
