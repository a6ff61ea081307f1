#include "edi/Edi2Rdm.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <type_traits>
#include <vector>

#include "base/MadeAnewInChild.h"
#include "base/ThreadEnd.h"
#include "edi/EdiDatabase.h"
#include "edi/EdiFolders.h"
#include "edi/EdiMessage.h"
#include "foundation/Files.h"
#include "foundation/IniHandler.h"
#include "platform/win/WinLibrary.h"

static_assert(std::is_same_v<decltype(&EdiInit), EdiInitFn>);
static_assert(std::is_same_v<decltype(&EdiKuldes), EdiKuldesFn>);
static_assert(std::is_same_v<decltype(&EdiFogadas), EdiFogadasFn>);
static_assert(std::is_same_v<decltype(&EdiErrText), EdiErrTextFn>);
static_assert(std::is_same_v<decltype(&GetReportLineCount), GetReportLineCountFn>);
static_assert(std::is_same_v<decltype(&GetReportLine), GetReportLineFn>);
static_assert(std::is_same_v<decltype(&ClearReport), ClearReportFn>);
static_assert(std::is_same_v<decltype(&GetNaploszam), GetNaploszamFn>);

namespace {

using edi::EdiError;

constexpr const char* kSettingsFile = ".\\EcKulso.ini";
constexpr const char* kVodIni = ".\\Vod.ini";
constexpr const char* kProcessedFolder = "Feldolgozott";
constexpr const char* kRefusedFolder = "Hibas";

std::mutex stateMutex;
using Lock = std::lock_guard<std::mutex>;

struct State {
  QdbHandle h = 0;
  std::string error;
  std::vector<std::string> report;
} state;
// A child forked while another thread was inside the library has it uninitialised (EdiInit anew).
[[maybe_unused]] const bool stateAnewInChild = forkfresh::MadeAnewInChild<stateMutex, state>();

int32_t CopyText(const std::string& text, char* buffer, int32_t size) {
  if (!buffer || size < 1) return 0;
  const size_t n = std::min(text.size(), static_cast<size_t>(size - 1));
  std::memcpy(buffer, text.data(), n);
  buffer[n] = '\0';
  return static_cast<int32_t>(n);
}

int32_t Refuse(int32_t status, const std::string& text) {
  state.error = text;
  return status;
}

// The entry's work, its refusals turned into a status and the last error text.
template <class Work>
int32_t Guarded(Work work) {
  if (!state.h) return Refuse(EDI_NOT_INITIALISED, "A Vod könyvtár nincs inicializálva!");
  try {
    return work();
  } catch (const EdiError& e) {
    return Refuse(e.status, e.what());
  } catch (const std::exception& e) {  // settings and file errors
    return Refuse(EDI_FAILED, e.what());
  } catch (...) {
    ec::PassThreadEnd();
    return Refuse(EDI_FAILED, "Ismeretlen hiba!");
  }
}

std::string Folder(const char* key) {
  IniHandlerEx ini(kSettingsFile, IniOptions{ihIgnoreCase}, nullptr);
  const std::string folder = vodfolders::Resolve(ini, key);
  if (folder.empty())
    throw EdiError(EDI_FAILED, std::string("A Vod ") + (key == vodfolders::kInKey ? "beérkező" : "kimenő") +
                                   " könyvtára nincs megadva!");
  return folder;
}

// The installer code of "Vod.ini" (section "common", key "TelepitoKod"); "" without one.
std::string InstallerCode() {
  IniHandlerEx ini(kVodIni, IniOptions{ihAllowMissing, ihIgnoreCase}, nullptr);
  return ini.Read("common", "TelepitoKod", "");
}

// Writes the code into "Vod.ini", keeping the file's other keys; the store writes a temporary
// file and renames it when complete.
void WriteInstallerCode(const std::string& code) {
  IniHandlerEx ini(kVodIni, IniOptions{ihAllowMissing, ihIgnoreCase}, nullptr);
  ini.Write("common", "TelepitoKod", code);
  ini.Save();
}

// The text of a failed "Vod.ini" write, after the article ("a " or "A ").
std::string UnwrittenCode(const char* article, const std::exception& e) {
  return std::string(article) + "telepítőkód nem írható a Vod.ini-be: " + e.what();
}

// Whether the caller holds a transaction open on the connection. Asked with the begin that waits
// for nobody: another workstation's open transaction is not the caller's, and is not waited for.
bool InCallersTransaction() {
  const int st = QdbBeginTransactionNow(state.h, "Vod", 0, nullptr);
  if (st == 0) QdbEndTransaction(state.h, 0);
  return st == 10023;
}

// "Vod.ini" follows the installer code of the last reply the station committed: written again
// when it is missing or holds another code. Never called inside the caller's transaction,
// whose replies are not committed yet: the next start or receive writes their code.
void FollowInstallerCode() {
  const std::string code = edi::LastInstallerCode(state.h);
  if (!code.empty() && InstallerCode() != code) WriteInstallerCode(code);
}

// FollowInstallerCode, its failure told as a text ("" when done).
std::string TryFollowInstallerCode() {
  try {
    FollowInstallerCode();
    return "";
  } catch (const std::exception& e) {
    return UnwrittenCode("A ", e);
  }
}

// No message of the library comes near this size: a file beyond it is not read.
constexpr size_t kMessageLimit = 1 << 20;

// A file of the inbox not taken by this receive: it stays there, told with why.
struct Waiting {
  std::string why;
};

// Why a file still being written waits, in brackets' words.
std::string UnsettledWhy(vodfolders::ReadResult read) {
  if (read == vodfolders::ReadResult::Writing) return "egy program írásra nyitva tartja";
  return "az utóbbi " + std::to_string(vodfolders::kSettleSeconds) + " másodpercben változott";
}

// The whole message of a file that stood still; *stamp: the file read, as it stood before the
// read. A file still changing, or whose entry turned out to be no plain file at the read, is a
// Waiting; an empty one that stood still is refused.
std::string ReadWhole(const std::string& path, vodfolders::FileStamp* stamp) {
  std::string bytes;
  const vodfolders::ReadResult read = vodfolders::ReadPlainFile(path, kMessageLimit, &bytes, true, stamp);
  if (read == vodfolders::ReadResult::TooLong)
    throw edi::EdiRefusal("Az üzenet hosszabb " + std::to_string(kMessageLimit) + " bájtnál.");
  if (read == vodfolders::ReadResult::NotPlain)
    throw Waiting{"a fájl nem olvasható be, mert " + vodfolders::BlockedText(path) + "; a beérkező könyvtárban marad."};
  if (read == vodfolders::ReadResult::Unsettled || read == vodfolders::ReadResult::Writing)
    throw Waiting{"az üzenet még íródik (" + UnsettledWhy(read) +
                  "), nincs feldolgozva; a beérkező könyvtárban marad, amíg teljesen meg nem érkezik."};
  if (read != vodfolders::ReadResult::Read) throw EdiError(EDI_FAILED, "Az üzenet nem olvasható: " + path);
  if (bytes.empty()) throw edi::EdiRefusal("Az üzenet üres.");
  return bytes;
}

// Writes a whole file under its final name (see vodfolders::WriteWholeFile), below base only
// into folders of their own.
void WriteWhole(const std::string& path, const std::string& bytes, const std::string& base) {
  const vodfolders::WriteResult written = vodfolders::WriteWholeFile(path, bytes.data(), bytes.size(), base);
  if (written == vodfolders::WriteResult::Blocked)
    throw EdiError(EDI_FAILED, "Az üzenet nem írható: " + path + ", mert " + vodfolders::BlockedText(path) + ".");
  if (written != vodfolders::WriteResult::Written) throw EdiError(EDI_FAILED, "Az üzenet nem írható: " + path);
}

// A received message applied and committed whose aftermath (its installer code) failed.
struct Unsaved : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// The entries of a parameter block: NUL-terminated texts one after another.
std::vector<std::string> Entries(const char* block, int32_t length) {
  if (length < 0 || (length > 0 && !block)) throw EdiError(EDI_FAILED, "Hibás paraméterblokk!");
  std::vector<std::string> entries;
  int32_t start = 0;
  while (start < length) {
    const void* nul = std::memchr(block + start, '\0', static_cast<size_t>(length - start));
    if (!nul) throw EdiError(EDI_FAILED, "Hibás paraméterblokk!");
    const int32_t end = static_cast<int32_t>(static_cast<const char*>(nul) - block);
    entries.emplace_back(block + start, static_cast<size_t>(end - start));
    start = end + 1;
  }
  return entries;
}

int32_t Send(const std::string& kind, const std::vector<std::string>& entries) {
  edi::Message message;
  message.kind = kind;
  if (kind == edi::kSettlement) {
    for (const std::string& number : entries) {
      if (!edi::LogExists(state.h, number)) throw EdiError(EDI_FAILED, "A " + number + " számú napló nem található!");
      message.lines.push_back({"NAPLO", {number}});
    }
  } else if (kind == edi::kSetupRequest) {
    if (!entries.empty()) throw EdiError(EDI_FAILED, "A telepítési kérelemnek nincs paramétere!");
    message.lines.push_back({"TELEPITOKOD", {InstallerCode()}});
  } else {
    throw EdiError(EDI_FAILED, "Ismeretlen üzenettípus: " + kind);
  }
  const std::string outbox = Folder(vodfolders::kOutKey);
  Files::ForceOwnFolder(outbox, true);  // never a link leading the message out of the station
  edi::StepTransaction transaction(state.h, "Vod üzenet küldése");
  int32_t now = 0;
  message.created = edi::ServerTimeText(state.h, &now);
  message.number = edi::NextMessageNumber(state.h);
  const std::string name = edi::FileName(kind, message.number);
  const std::string bytes = edi::Format(message);
  edi::StoreMessage(state.h, message.number, name, edi::KindLetter(kind), 'O', now, bytes);
  // In the caller's transaction the message is only stored: the caller writes it out after
  // its commit. In our own it reaches the outbox once committed.
  if (!transaction.Own()) return 0;
  transaction.Commit();
  try {
    WriteWhole(outbox + "\\" + name, bytes, Files::ExtractFilePath(outbox, false));
  } catch (const EdiError& e) {
    throw EdiError(EDI_FAILED, std::string(e.what()) + " Az üzenet tárolva van, újraküldhető.");
  }
  return 0;
}

// Applies and stores one received message in one transaction; returns its report text. The
// installer code of a setup reply goes into "Vod.ini" once the message is committed: by this
// step when the transaction is its own, else by the next start or receive.
std::string Apply(const std::string& name, const std::string& bytes) {
  const edi::Message message = edi::Parse(bytes);
  if (message.kind != edi::kSetupReply && message.kind != edi::kLogIssue)
    throw edi::EdiRefusal("Nem fogadható üzenettípus: " + message.kind);
  edi::StepTransaction transaction(state.h, "Vod üzenet fogadása");
  const bool own = transaction.Own();
  int32_t now = 0;
  edi::ServerTimeText(state.h, &now);
  std::string what, installerCode;
  if (message.kind == edi::kSetupReply) {
    installerCode = edi::ApplySetupReply(state.h, message);
    what = "telepítési adatok beolvasva (telepítőkód: " + installerCode + ")";
  } else {
    edi::ApplyLogIssue(state.h, message, now);
    what = "a(z) " + edi::LogNumbers(message).front() + " számú napló kiadása beolvasva (" +
           std::to_string(message.Lines("LAP").size()) + " igazolólap)";
  }
  edi::StoreMessage(state.h, edi::NextMessageNumber(state.h), name, edi::KindLetter(message.kind), 'I', now, bytes);
  transaction.Commit();
  if (message.kind == edi::kSetupReply && own) {
    try {
      WriteInstallerCode(installerCode);
    } catch (const std::exception& e) {
      // Applied and stored all the same: said so, never as a refusal.
      throw Unsaved(what + ", de " + UnwrittenCode("a ", e));
    }
  }
  return what;
}

// Told of a name that no longer names the file read under it.
constexpr const char* kReplaced =
    "a fájl a beolvasása óta megváltozott, vagy másik fájl került a helyére: az a beérkező könyvtárban marad a "
    "következő fogadásig";

// Whether path still names the file read, unchanged, and holds the bytes read (when known).
bool StillThere(const std::string& path, const vodfolders::FileStamp& read, const std::string* bytes) {
  return bytes ? vodfolders::StillHolds(path, read, *bytes) : vodfolders::StillNames(path, read);
}

// Moves the file read (as read stamps it, holding bytes; none known: judged by the stamp) from
// the inbox into folder. False, the entry left as it is, when the name no longer names that file
// unchanged.
bool MoveOut(const std::string& inbox, const std::string& name, const char* folder, const vodfolders::FileStamp& read,
             const std::string* bytes) {
  if (!StillThere(inbox + "\\" + name, read, bytes)) return false;
  const std::string target = inbox + "\\" + folder;
  // Made or entered only as a folder of the inbox's own, the inbox entered as a folder of its own
  // too: a link at either never takes the file out.
  if (!Files::MoveFile(inbox + "\\" + name, target + "\\" + name, Files::ExtractFilePath(inbox, false), 3, true))
    throw EdiError(EDI_FAILED, "A fájl nem vihető át ide: " + target + "\\" + vodfolders::ShownName(name));
  return true;
}

int32_t Receive() {
  const bool joined = InCallersTransaction();
  int32_t first = 0;
  const auto failure = [&first](int32_t status, const std::string& text) {
    if (!first) first = Refuse(status, text);
  };
  if (const std::string failed = joined ? "" : TryFollowInstallerCode(); !failed.empty()) {
    state.report.push_back(failed);
    failure(EDI_FAILED, failed);
  }
  const std::string inbox = Folder(vodfolders::kInKey);
  Files::ForceOwnFolder(inbox, true);  // never a link leading the messages out of the station
  std::vector<vodfolders::Entry> entries = vodfolders::ListEntries(
      inbox, vodfolders::kMessageMask, {inbox + "\\" + kProcessedFolder, inbox + "\\" + kRefusedFolder}, true);
  std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.name < b.name; });
  if (entries.empty()) {
    state.report.push_back("Nincs beolvasandó üzenet.");
    return first;
  }
  // A file that is not taken stays in the inbox, told at every receive; the others go on.
  const auto leave = [&](const std::string& text) {
    state.report.push_back(text);
    failure(EDI_FAILED, text);
  };
  // Every file's watch begins before the first is taken: the receive waits for them once.
  std::vector<std::string> paths;
  for (const std::string& name : vodfolders::TakenNames(entries)) paths.push_back(inbox + "\\" + name);
  vodfolders::Sight(paths, kMessageLimit);
  for (size_t at = 0; at < entries.size(); ++at) {
    const std::string& name = entries[at].name;
    const std::string shown = vodfolders::ShownName(name);
    if (!entries[at].fault.empty()) {
      leave(shown + ": a fájl nem olvasható be, mert " + entries[at].fault + "; a beérkező könyvtárban marad.");
      continue;
    }
    std::string what, bytes;
    const std::string* readBytes = nullptr;  // once read whole
    vodfolders::FileStamp read;
    try {
      bytes = ReadWhole(inbox + "\\" + name, &read);
      readBytes = &bytes;
      // A file still arriving waits; one whose bytes no continuation makes a message is read (and
      // refused) now, as the parser reads it.
      if (vodfolders::ArrivalOf(bytes) == vodfolders::Arrival::Arriving) {
        leave(shown + ": az üzenet nem teljes (utolsó sora nincs lezárva), nincs feldolgozva; a beérkező "
                      "könyvtárban marad, amíg teljesen meg nem érkezik.");
        continue;
      }
      // A file applied before whose move out failed: applied, not again and not refused.
      what = edi::IsStoredReceived(state.h, name, bytes) ? "már feldolgozott üzenet" : Apply(name, bytes);
    } catch (const Waiting& e) {
      leave(shown + ": " + e.why);
      continue;
    } catch (const Unsaved& e) {
      what = e.what();
      failure(EDI_FAILED, shown + ": " + what);
    } catch (const edi::EdiRefusal& e) {  // what the message says: set aside
      state.report.push_back(shown + ": " + e.what());
      failure(e.status, shown + ": " + e.what());
      try {
        if (!MoveOut(inbox, name, kRefusedFolder, read, readBytes)) state.report.push_back(shown + ": " + kReplaced + ".");
      } catch (const std::exception& moved) {
        state.report.push_back(shown + ": " + moved.what());
      }
      continue;
    } catch (const std::exception& e) {
      // A failure of ours (the database, the disk, the settings): nothing of the message is
      // written; it and the files after it wait in the inbox for the next receive.
      const auto* error = dynamic_cast<const EdiError*>(&e);
      const std::string text = shown + ": az üzenet nincs feldolgozva, a beérkező könyvtárban marad a következő "
                                       "fogadásig: " + e.what();
      state.report.push_back(text);
      failure(error ? error->status : EDI_FAILED, text);
      if (const size_t left = entries.size() - at - 1)
        state.report.push_back("További " + std::to_string(left) + " üzenet maradt feldolgozatlanul a beérkező könyvtárban.");
      break;
    }
    // Inside the caller's transaction the file waits in the inbox for that commit (the next
    // receive finds it stored and moves it) or its rollback (applied again then).
    if (joined) {
      state.report.push_back(shown + ": " + what + " (a fájl a tranzakció lezárásáig a beérkező könyvtárban marad)");
      continue;
    }
    try {
      if (!MoveOut(inbox, name, kProcessedFolder, read, readBytes)) {
        what += std::string(" (") + kReplaced + ")";
        failure(EDI_FAILED, shown + ": " + what);
      }
    } catch (const std::exception& e) {
      what += " (a fájl a beérkező könyvtárban maradt: " + std::string(e.what()) + ")";
      failure(EDI_FAILED, shown + ": " + what);
    }
    state.report.push_back(shown + ": " + what);
  }
  return first;
}

int32_t LogNumbersOf(int32_t id, char* buffer, int32_t size) {
  std::string bytes;
  if (!edi::ReadStoredMessage(state.h, id, &bytes)) return 10002;
  std::string text;
  if (!bytes.empty()) {
    for (const std::string& number : edi::LogNumbers(edi::Parse(bytes))) text += number + "%";
    if (!text.empty()) text.pop_back();
  }
  CopyText(text, buffer, size);
  return 0;
}

#define EDI_EXPORT(name, bytes, fn) {"_" #name "@" #bytes, reinterpret_cast<FARPROC>(&fn)},

const WinExport kExports[] = {
    EDI_EXPORT(EdiInit, 4, EdiInit)
    EDI_EXPORT(EdiKuldes, 12, EdiKuldes)
    EDI_EXPORT(EdiFogadas, 0, EdiFogadas)
    EDI_EXPORT(EdiErrText, 8, EdiErrText)
    EDI_EXPORT(GetReportLineCount, 0, GetReportLineCount)
    EDI_EXPORT(GetReportLine, 12, GetReportLine)
    EDI_EXPORT(ClearReport, 0, ClearReport)
    EDI_EXPORT(GetNaploszam, 12, GetNaploszam)
    {nullptr, nullptr},
};

}  // namespace

extern "C" __attribute__((visibility("default"))) const WinExport* EcWinExportTable() { return kExports; }

extern "C" int32_t EdiInit(intptr_t hostDb) {
  Lock lock(stateMutex);
  state.h = hostDb;
  Guarded([] {
    const std::string failed = InCallersTransaction() ? "" : TryFollowInstallerCode();
    return failed.empty() ? 0 : Refuse(EDI_FAILED, failed);
  });
  return 0;
}

extern "C" int32_t EdiKuldes(const char* kind, const char* block, int32_t length) {
  Lock lock(stateMutex);
  return Guarded([&] { return Send(kind ? kind : "", Entries(block, length)); });
}

extern "C" int32_t EdiFogadas() {
  Lock lock(stateMutex);
  const int32_t rc = Guarded([] { return Receive(); });
  if (rc != 0 && state.report.empty()) state.report.push_back(state.error);
  return rc;
}

extern "C" int32_t EdiErrText(char* buffer, int32_t size) {
  Lock lock(stateMutex);
  return CopyText(state.error, buffer, size);
}

extern "C" int32_t GetReportLineCount() {
  Lock lock(stateMutex);
  return static_cast<int32_t>(state.report.size());
}

extern "C" int32_t GetReportLine(char* buffer, int32_t size, int32_t index) {
  Lock lock(stateMutex);
  if (index < 0 || static_cast<size_t>(index) >= state.report.size()) {
    CopyText("", buffer, size);
    return -1;
  }
  return CopyText(state.report[static_cast<size_t>(index)], buffer, size);
}

extern "C" int32_t ClearReport() {
  Lock lock(stateMutex);
  state.report.clear();
  return 0;
}

extern "C" int32_t GetNaploszam(int32_t id, char* buffer, int32_t size) {
  Lock lock(stateMutex);
  CopyText("", buffer, size);
  return Guarded([&] { return LogNumbersOf(id, buffer, size); });
}
