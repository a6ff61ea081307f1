#include "vod/EdiHandler.h"

#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <thread>

#include "base/ThreadEnd.h"
#include "core/SharedDataModule.h"
#include "core/frm_QorPreview.h"
#include "edi/EdiFolders.h"
#include "foundation/Files.h"
#include "platform/vcl/Dialogs.h"
#include "vod/AsideRecords.h"
#include "vod/EdiFiles.h"
#include "vod/frm_ReportPrint.h"

namespace {

constexpr const char* kLoadCaption = "Vod lemezbetöltés";
constexpr const char* kSaveCaption = "Vod lemezre írás";
constexpr const char* kArchiveCaption = "Vod archiválás";
constexpr const char* kNotConfigured = "Konfigurációs adatok hiányosak!";
constexpr const char* kStillWritten = "még íródik (olvasás közben változott), a hordozón marad";
constexpr const char* kReplaced = "a neve alatt közben másik fájl jelent meg, az a hordozón marad";

// A file of the medium beyond this size is no message: it is not brought in.
constexpr size_t kTransferLimit = 16 << 20;

// How often, and how far apart, a hand-over tries to take a message's copy from the outbox.
constexpr int kOutboxTries = 5;
constexpr int kOutboxPauseMs = 20;

// Why a file of the medium that was not read whole stays there (error: the system's reason of a
// failed read).
std::string Unread(vodfolders::ReadResult read, const std::string& path, DWORD error) {
  switch (read) {
    case vodfolders::ReadResult::Unsettled:
      return "még íródik (az utóbbi " + std::to_string(vodfolders::kSettleSeconds) + " másodpercben változott)";
    case vodfolders::ReadResult::Writing: return "még íródik (egy program írásra nyitva tartja)";
    case vodfolders::ReadResult::NotPlain: return vodfolders::BlockedText(path);
    case vodfolders::ReadResult::TooLong: return "nagyobb " + std::to_string(kTransferLimit) + " bájtnál, nem üzenet";
    default: return "nem olvasható: " + vodfolders::SystemText(error);
  }
}

// A file of the medium that could not be looked at: why ("" when it can, or is gone).
std::string Unreachable(const WinFolder& medium, const std::string& path) {
  if (!medium.Reached()) return "nem érhető el: " + vodfolders::NotReadyText();
  vodfolders::FileStamp now;
  vodfolders::ReadResult result = vodfolders::ReadResult::Read;
  if (vodfolders::StampOf(path, &now, &result) || result != vodfolders::ReadResult::Failed) return "";
  const DWORD error = ::GetLastError();
  if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return "";
  return error == ERROR_NOT_READY ? "nem érhető el: " + vodfolders::NotReadyText()
                                  : "nem olvasható: " + vodfolders::SystemText(error);
}

// Whether the station's store holds a received message of that name with exactly those bytes:
// one the library applied. A store that cannot be read holds none here (the library's own test
// still applies a message once).
bool TakenBefore(IniHandler* ini, const std::string& name, const std::string& bytes) {
  if (!dmShared || !dmShared->GetDbDescMap()) return false;
  try {
    EdiFiles files;
    files.Open(ini, dmShared->GetDbDescMap());
    return files.HoldsReceived(name, bytes);
  } catch (...) {
    ec::PassThreadEnd();
    return false;
  }
}

// The message files of the folders, each read once, by the hash of their bytes.
std::multimap<uint64_t, std::string> MessagesIn(const std::vector<std::string>& folders) {
  std::multimap<uint64_t, std::string> messages;
  for (const std::string& folder : folders)
    for (const std::string& name : vodfolders::TakenNames(vodfolders::ListEntries(folder, vodfolders::kMessageMask))) {
      std::string bytes;
      if (vodfolders::ReadPlainFile(folder + "\\" + name, kTransferLimit, &bytes) == vodfolders::ReadResult::Read)
        messages.emplace(vodfolders::BytesHash(bytes), folder + "\\" + name);
    }
  return messages;
}

// Whether one of the messages (MessagesIn) holds exactly bytes, as it stands now.
bool OneHolds(const std::multimap<uint64_t, std::string>& messages, const std::string& bytes) {
  const auto [from, to] = messages.equal_range(vodfolders::BytesHash(bytes));
  for (auto at = from; at != to; ++at) {
    std::string standing;
    if (vodfolders::ReadPlainFile(at->second, bytes.size(), &standing) == vodfolders::ReadResult::Read && standing == bytes)
      return true;
  }
  return false;
}

// Whether name in the medium is one the deletion of earlier versions moved a message aside to
// ("<name>.~w<unique>.dat"), by a process that no longer works on it: no message of its own.
bool EarlierAside(const WinFolder& medium, const std::string& name) {
  if (name.find(".~w") == std::string::npos) return false;
  const WinWriter writer = WinUniqueNameWriter(medium.Descriptor(), name, ".dat");
  return writer != WinWriter::Foreign && writer != WinWriter::Running;
}

// Deletes the file name of the medium while it is the file read (stamp read, bytes): looked at
// aside, or under its own name where it cannot be moved aside (WinDeleteFileInIf). Each move aside
// is recorded first as the message original (vodaside::Records of the inbox), and the record goes
// once no file of it stands aside; a file left aside (another one that took the name, its name not
// given back) stays recorded as it stands. Its result; *unnoted: a move aside could not be
// recorded, and nothing was moved or deleted (GetLastError: why).
bool DeleteRead(const WinFolder& medium, const std::string& inbox, const std::string& name, const std::string& original,
                const vodfolders::FileStamp& read, const std::string& bytes, WinDeletion* how, bool* unnoted) {
  const auto meant = [&](const std::string& path) {
    return path.substr(path.find_last_of('\\') + 1) == name ? vodfolders::StillHolds(path, read, bytes)
                                                             : vodfolders::MovedHolds(path, read, bytes);
  };
  vodaside::Records records(inbox);
  vodaside::Record noted;
  *unnoted = false;
  const auto note = [&](const std::string& aside) {
    records.Drop(noted);  // the name noted before was taken meanwhile: nothing went there
    noted = {};
    *unnoted = !records.Note(medium.Path(), aside, original, bytes, &noted);
    return !*unnoted;
  };
  const bool deleted = WinDeleteFileInIf(medium, name, true, meant, how, note) != FALSE;
  const DWORD error = ::GetLastError();
  std::string standing;
  if (!noted.file.empty() && how->keptAside != noted.aside) {
    records.Drop(noted);
  } else if (!noted.file.empty() &&
             vodfolders::ReadPlainFile(medium.Path() + "\\" + noted.aside, kTransferLimit, &standing) ==
                 vodfolders::ReadResult::Read &&
             !noted.Holds(standing)) {
    vodaside::Record again;
    if (records.Note(medium.Path(), noted.aside, original, standing, &again)) records.Drop(noted);
  }
  ::SetLastError(error);
  return deleted;
}

// Why the file at path of the medium dir could not be deleted (error: the system's reason;
// unnoted: its move aside could not be recorded).
std::string Undeleted(const std::string& dir, const std::string& path, DWORD error, bool unnoted) {
  if (error == ERROR_NOT_READY) return vodfolders::NotReachedText(dir);
  const std::string undeleted = QorFileExcept(708, StrVector(path)).what();
  if (unnoted) return undeleted + ": a félretétele nem jegyezhető fel (" + vodfolders::SystemText(error) + ")";
  return undeleted + ": " + vodfolders::SystemText(error);
}

// A failure of a folder operation, caught and shown by the operation.
struct FolderError {
  std::string text;
};

[[noreturn]] void Fail(const std::string& text) { throw FolderError{text}; }

void Show(const char* caption, const std::string& text) { MessageBoxA(nullptr, text.c_str(), caption, MB_ICONERROR); }

// Runs a folder operation; its failure text goes to failed. LoadFromFloppy also takes the
// standard exceptions other than QorExceptBase; the others let them pass.
template <class Work, class Failed>
bool FolderOperation(bool anyStandard, Work work, Failed failed) {
  try {
    return work();
  } catch (const FolderError& e) {
    return failed(e.text);
  } catch (const Exception& e) {
    return failed(e.Message());
  } catch (const QorExceptBase& e) {
    return failed(e.what());
  } catch (const std::exception& e) {
    if (!anyStandard) throw;
    return failed(e.what());
  }
}

}  // namespace

EdiHandlerEx::EdiHandlerEx(IniHandler* ini, void* hostDb) : ini(ini), library(EdiDll()) {
  library.Init(reinterpret_cast<intptr_t>(hostDb));
}

EdiHandlerEx* NewEdiHandlerEx(IniHandler* ini, void* hostDb) { return new EdiHandlerEx(ini, hostDb); }

std::string EdiHandlerEx::GetOutDir() { return vodfolders::Resolve(*ini, vodfolders::kOutKey); }
std::string EdiHandlerEx::GetInDir() { return vodfolders::Resolve(*ini, vodfolders::kInKey); }
std::string EdiHandlerEx::GetArchiveDir() { return GetOutDir() + "\\Archive"; }

bool EdiHandlerEx::Failed(const char* caption, const std::string& text) {
  lastError = text;
  Tell(told, [caption, text] { Show(caption, text); });
  return false;
}

void EdiHandlerEx::Tell(Telling* told, std::function<void()> show) {
  if (told)
    told->push_back(std::move(show));
  else
    show();
}

void EdiHandlerEx::CheckMedium(const std::string& dir) {
  for (const std::string& exchange : {GetInDir(), GetOutDir()})
    if (!exchange.empty() && vodfolders::SameFolder(dir, exchange))
      Fail("A választott könyvtár a Vod munkakönyvtára (" + dir + "), ide nem lehet üzenetet másolni!");
  vodfolders::MarkRemovableMedia(*ini);
  if (const std::string fault = vodfolders::MediumFault(dir); !fault.empty()) Fail(fault);
}

bool EdiHandlerEx::LoadFromFloppy(std::string dir) {
  return FolderOperation(true, [&] {
    const std::string inbox = GetInDir();
    if (dir.empty()) dir = ini->Read(vodfolders::kSection, "FloppyIn", "");
    dir = vodfolders::Normalise(dir);
    if (dir.empty() || inbox.empty()) Fail(kNotConfigured);
    CheckMedium(dir);
    Files::ForceOwnFolder(inbox, true);  // never a link leading the messages out of the station
    RemoveLeftovers(inbox, told);
    // The medium is held open once: what is listed and deleted there is its own, never the
    // station's disk beneath it once it is taken out. A folder that is not there holds nothing.
    // A medium that cannot be opened or listed (a medium whose driver died) is no empty one.
    WinFolder medium;
    if (!medium.Open(dir.c_str())) {
      const DWORD error = ::GetLastError();
      if (error == ERROR_PATH_NOT_FOUND || error == ERROR_FILE_NOT_FOUND) return true;
      Fail(vodfolders::UnreadableText(dir, error));
    }
    // A name is joined to the folders only when it is a plain name of a plain file that stood
    // still; the others stay on the medium, named to the person, and the rest is brought in all
    // the same. Every file's watch begins before the first is taken: the load waits once.
    std::vector<std::string> left, kept, inPlace;
    bool unread = false;  // a file stays unread as the medium or the file could not be read
    // What a deletion cut short left aside goes first: never taken for a message of its own.
    ClearAside(medium, true, &left, &kept, &unread, &inPlace);
    DWORD listed = ERROR_SUCCESS;
    std::vector<vodfolders::Entry> entries = vodfolders::ListEntries(medium, vodfolders::kMessageMask, {inbox}, &listed);
    std::erase_if(entries, [&](const vodfolders::Entry& entry) { return EarlierAside(medium, entry.name); });
    if (!medium.Reached()) Fail(vodfolders::NotReachedText(dir));
    if (listed != ERROR_SUCCESS) Fail(vodfolders::UnreadableText(dir, listed));
    std::vector<std::string> paths;
    for (const std::string& name : vodfolders::TakenNames(entries)) paths.push_back(dir + "\\" + name);
    vodfolders::Sight(paths, kTransferLimit);
    for (const vodfolders::Entry& entry : entries) {
      const std::string fault =
          entry.fault.empty() ? BringIn(medium, inbox, entry.name, &kept, &unread, &inPlace) : entry.fault;
      if (!fault.empty()) left.push_back(vodfolders::ShownName(entry.name) + ": " + fault);
    }
    const std::string leftText = left.empty() ? "" : LeftOnMedium(left);
    const std::string keptText = kept.empty() ? "" : KeptOnMedium(kept);
    const std::string inPlaceText = inPlace.empty() ? "" : DeletedInPlace(inPlace);
    // A message standing there unread is a failed load: the receive never tells the medium empty.
    if (unread) {
      std::string text;
      for (const std::string& part : {leftText, keptText, inPlaceText})
        if (!part.empty()) text += (text.empty() ? "" : "\r\n") + part;
      Fail(text);
    }
    for (const std::string& text : {leftText, keptText, inPlaceText})
      if (!text.empty()) Tell(told, [text] { MessageBoxA(nullptr, text.c_str(), kLoadCaption, MB_ICONWARNING); });
    return true;
  }, [this](const std::string& text) { return Failed(kLoadCaption, text); });
}

std::string EdiHandlerEx::BringIn(const WinFolder& medium, const std::string& inbox, const std::string& name,
                                  std::vector<std::string>* kept, bool* unread, std::vector<std::string>* inPlace,
                                  const std::string& inboxName) {
  const std::string& dir = medium.Path();
  const std::string& copyName = inboxName.empty() ? name : inboxName;
  const std::string source = dir + "\\" + name, target = inbox + "\\" + copyName;
  std::string bytes;
  vodfolders::FileStamp read;
  const vodfolders::ReadResult result = vodfolders::ReadPlainFile(source, kTransferLimit, &bytes, true, &read);
  const DWORD readError = result == vodfolders::ReadResult::Failed ? ::GetLastError() : ERROR_SUCCESS;
  // Only a file of the medium held open is taken: none of the station's disk beneath it, read
  // there once the medium was taken out.
  if (!medium.Reached() || (result == vodfolders::ReadResult::Read && read.volume != medium.Volume()) ||
      readError == ERROR_NOT_READY) {
    *unread = true;
    return "nem érhető el: " + vodfolders::NotReadyText();
  }
  if (result == vodfolders::ReadResult::Failed) *unread = true;
  if (result != vodfolders::ReadResult::Read) return Unread(result, source, readError);
  // The station's own message waits on the medium for the authority: read only, left as it is.
  if (vodfolders::StationsOwn(bytes)) return "";
  const std::string blocked = "a beérkező könyvtárban " + vodfolders::BlockedText(target);
  if (!vodfolders::EntryFault(target).empty()) return blocked;
  // The copy takes its name in the inbox, entered as a folder of its own, once whole; the receive
  // takes it as it stands.
  const std::string base = Files::ExtractFilePath(inbox, false);
  const vodfolders::WriteResult written = vodfolders::WriteWholeFile(target, bytes.data(), bytes.size(), base);
  if (written == vodfolders::WriteResult::Blocked) return blocked;
  if (written != vodfolders::WriteResult::Written) return "nem vihető át a beérkező könyvtárba";
  vodfolders::FileStamp copied;
  const bool ours = vodfolders::StampOf(target, &copied) && vodfolders::StillHolds(target, copied, bytes);
  if (ours) vodfolders::Vouch(copied);
  // The copy is removed again when the medium's file changed since it was read, or was taken
  // before.
  const auto withdraw = [&] {
    if (ours) vodfolders::StillHolds(target, copied, bytes, [&] { WinDeleteFileBelow(target.c_str(), base.c_str()); });
  };
  // The medium's file goes only while it is still the file read, unchanged, and no one writes it;
  // a file put at its name after that look stays (WinDeleteFileInIf, which looks at it again once
  // moved aside). Nothing holds it open meanwhile: a driver that keeps a removed open file under a
  // hidden name needs a free entry for that.
  std::string undeleted;
  WinDeletion how;
  bool unnoted = false;
  const bool same = vodfolders::StillHolds(source, read, bytes);
  // Deleted through the medium held open, and told done once the system took it from there.
  if (same && !DeleteRead(medium, inbox, name, copyName, read, bytes, &how, &unnoted)) {
    const DWORD error = ::GetLastError();
    // Gone meanwhile: taken all the same.
    if (error != ERROR_FILE_NOT_FOUND)
      undeleted = error == ERROR_FILE_EXISTS ? kReplaced : Undeleted(dir, source, error, unnoted);
  }
  const std::string shown = vodfolders::ShownName(name);
  // Not moved aside (a root folder without a free entry): deleted under its name once looked at.
  if (same && undeleted.empty() && how.asideError != ERROR_SUCCESS)
    inPlace->push_back(shown + ": a beérkező könyvtárba került; félre nem tehető (" +
                       vodfolders::SystemText(how.asideError) + "), a helyén ellenőrizve törölve");
  // A file that could not be given its name back stays aside; the next load takes it up.
  if (!how.keptAside.empty()) undeleted += "; " + how.keptAside + " néven a hordozón marad";
  if (!same) {
    // One that cannot be looked at stands there unread; one that changed is still being written.
    const std::string unreachable = Unreachable(medium, source);
    withdraw();
    if (!unreachable.empty()) *unread = true;
    return unreachable.empty() ? kStillWritten : unreachable;
  }
  if (undeleted.rfind(kReplaced, 0) == 0) {
    kept->push_back(shown + ": a beérkező könyvtárba került; " + undeleted);
    return "";
  }
  if (undeleted.empty()) return "";
  // A medium that cannot be written: the message is taken once, and stays there.
  if (TakenBefore(ini, copyName, bytes)) {
    withdraw();
    kept->push_back(shown + ": már beolvasott üzenet, nem kerül be újra; " + undeleted);
  } else {
    kept->push_back(shown + ": a beérkező könyvtárba került; " + undeleted);
  }
  return "";
}

void EdiHandlerEx::ClearAside(const WinFolder& medium, bool load, std::vector<std::string>* left,
                              std::vector<std::string>* kept, bool* unread, std::vector<std::string>* inPlace) {
  const std::string inbox = GetInDir();
  const auto stays = [&](const std::string& name, const std::string& why) {
    if (left) left->push_back(vodfolders::ShownName(name) + ": " + why);
  };
  // Whether the station holds the message (waiting, applied or refused): its folders read once,
  // when first asked.
  std::optional<std::multimap<uint64_t, std::string>> holding;
  const auto held = [&](const std::string& bytes) {
    if (!holding && !inbox.empty()) holding = MessagesIn({inbox, inbox + "\\Feldolgozott", inbox + "\\Hibas"});
    return (holding && OneHolds(*holding, bytes)) || TakenBefore(ini, "", bytes);
  };
  // Goes: untold when the station holds it, else (at a load) received under the name it had.
  const auto clear = [&](const std::string& name, const std::string& bytes, const vodfolders::FileStamp& read,
                         const std::string& original) {
    if (held(bytes)) {
      WinDeletion how;
      bool unnoted = false;
      if (DeleteRead(medium, inbox, name, original, read, bytes, &how, &unnoted) ||
          ::GetLastError() == ERROR_FILE_NOT_FOUND)
        return;
      const DWORD error = ::GetLastError();
      if (kept)
        kept->push_back(vodfolders::ShownName(name) + ": már beolvasott üzenet, nem kerül be újra; " +
                        Undeleted(medium.Path(), medium.Path() + "\\" + name, error, unnoted));
      return;
    }
    if (!load || inbox.empty()) return;
    if (const std::string fault = BringIn(medium, inbox, name, kept, unread, inPlace, original); !fault.empty())
      stays(name, fault);
  };
  // Reads the file name of the medium whole, without a watch: true with its bytes, else *result
  // (and the last error) tells why not.
  const auto look = [&](const std::string& name, std::string* bytes, vodfolders::FileStamp* read,
                        vodfolders::ReadResult* result) {
    const std::string path = medium.Path() + "\\" + name;
    *result = vodfolders::ReadPlainFile(path, kTransferLimit, bytes, false, read);
    return *result == vodfolders::ReadResult::Read;
  };
  // A file of a name aside is the station's only as its record tells: a user's file of such a name
  // is never looked at. A record whose move never came, or whose file went, goes.
  if (!inbox.empty()) {
    vodaside::Records records(inbox);
    enum class Aside { Recorded, None, Unread };
    for (const vodaside::Record& record : records.Of(medium.Path())) {
      std::string bytes;
      vodfolders::FileStamp read;
      vodfolders::ReadResult result;
      DWORD error = ERROR_SUCCESS;
      // What stands under its name aside.
      const auto standing = [&] {
        if (look(record.aside, &bytes, &read, &result)) return record.Holds(bytes) ? Aside::Recorded : Aside::None;
        error = ::GetLastError();
        return result == vodfolders::ReadResult::Failed && error != ERROR_FILE_NOT_FOUND ? Aside::Unread : Aside::None;
      };
      const Aside before = standing();
      if (before == Aside::Recorded) {
        clear(record.aside, bytes, read, record.name);
        if (standing() == Aside::None) records.Drop(record);
      } else if (before == Aside::Unread) {
        if (unread) *unread = true;
        stays(record.aside, Unread(result, medium.Path() + "\\" + record.aside, error));
      } else if (record.Settled()) {
        records.Drop(record);
      }
    }
  }
  // What deletions of earlier versions left aside under a message's name ("<name>.~w<unique>.dat").
  for (const vodfolders::Entry& entry : vodfolders::ListEntries(medium, "*.dat.~w*.dat")) {
    if (!EarlierAside(medium, entry.name)) continue;
    if (!entry.fault.empty()) {
      stays(entry.name, entry.fault);
      continue;
    }
    std::string bytes;
    vodfolders::FileStamp read;
    vodfolders::ReadResult result;
    if (look(entry.name, &bytes, &read, &result)) {
      clear(entry.name, bytes, read, entry.name.substr(0, entry.name.find(".~w")));
      continue;
    }
    const DWORD error = ::GetLastError();
    if (result == vodfolders::ReadResult::Failed && error == ERROR_FILE_NOT_FOUND) continue;  // gone meanwhile
    if (result == vodfolders::ReadResult::Failed && unread) *unread = true;
    stays(entry.name, Unread(result, medium.Path() + "\\" + entry.name, error));
  }
}

bool EdiHandlerEx::SaveToFloppy(std::string dir) { return HandOver(dir, nullptr); }

bool EdiHandlerEx::HandOver(std::string dir, const std::vector<std::string>* names,
                            const std::vector<std::string>* contents) {
  return FolderOperation(false, [&] {
    const std::string outbox = GetOutDir();
    if (outbox.empty() || dir.empty()) Fail(kNotConfigured);
    dir = vodfolders::Normalise(dir);
    CheckMedium(dir);
    // The medium is held open once: every message is written, named, checked and its
    // leftovers removed through it, so one taken out meanwhile leaves nothing on the station's
    // disk beneath it.
    WinFolder medium;
    const bool opened = medium.Open(dir.c_str());
    const DWORD openError = opened ? static_cast<DWORD>(ERROR_SUCCESS) : ::GetLastError();
    if (openError == ERROR_NOT_READY) Fail(vodfolders::NotReachedText(dir));
    RemoveLeftovers(outbox, told);
    if (opened) {
      RemoveLeftovers(medium, told);
      ClearAside(medium, false);
    }
    std::vector<std::string> files;
    if (names) {
      files = *names;
    } else {
      files = vodfolders::TakenNames(vodfolders::ListEntries(outbox, vodfolders::kMessageMask, {dir}, true));
    }
    if (files.empty()) Fail("Nincs kiküldhető adat!");
    // Each file is written onto the medium under its name, read back there, and only then goes
    // from the outbox (while it holds the bytes written). A medium taken out stops the hand-over.
    const std::string holder = Files::ExtractFilePath(outbox, false);
    std::string failed, why;  // the first file not handed over, and the system's reason
    for (size_t i = 0; i < files.size(); ++i) {
      const std::string& name = files[i];
      const std::string copy = outbox + "\\" + name;
      std::string bytes;
      const bool named = vodfolders::NameFault(name, {outbox, dir}).empty();
      if (named && contents) bytes = contents->at(i);
      const bool read = named && (contents || vodfolders::ReadPlainFile(copy, kTransferLimit, &bytes) ==
                                                  vodfolders::ReadResult::Read);
      const bool written = opened && read && WinWriteFileIn(medium, name, bytes.data(), static_cast<DWORD>(bytes.size()));
      const DWORD writeError = !read || written ? static_cast<DWORD>(ERROR_SUCCESS) : opened ? ::GetLastError() : openError;
      if (writeError == ERROR_NOT_READY) Fail(vodfolders::NotReachedText(dir));
      // Handed over once it left the outbox too: a copy still holding it there after a few tries
      // stays to be handed over again. Another workstation delivering the same message may be
      // writing its copy there meanwhile (a later try takes that one, as it holds the same bytes)
      // or take it away (gone all the same).
      const auto left = [&] {
        for (int tries = 0; tries < kOutboxTries; ++tries) {
          if (tries > 0) std::this_thread::sleep_for(std::chrono::milliseconds(kOutboxPauseMs));
          std::string standing;
          if (vodfolders::RemoveCopy(copy, bytes, holder) ||
              vodfolders::ReadPlainFile(copy, kTransferLimit, &standing) != vodfolders::ReadResult::Read ||
              standing != bytes)
            return true;
        }
        return false;
      };
      if ((!written || !left()) && failed.empty()) {
        failed = name;
        if (writeError != ERROR_SUCCESS) why = "\r\n" + vodfolders::SystemText(writeError);
      }
    }
    if (!failed.empty()) Fail("A(z) " + vodfolders::ShownName(failed) + " üzenet nem másolható ide: " + dir + why);
    return true;
  }, [this](const std::string& text) { return Failed(kSaveCaption, text); });
}

void EdiHandlerEx::WrittenAgain(const std::string& name, const std::string& dir, const std::string& bytes) {
  const std::string outbox = GetOutDir(), medium = vodfolders::Normalise(dir);
  RemoveLeftovers(medium);
  if (outbox.empty()) return;
  RemoveLeftovers(outbox);
  if (!vodfolders::SameFolder(medium, outbox))
    vodfolders::RemoveCopy(outbox + "\\" + name, bytes, Files::ExtractFilePath(outbox, false));
}

void EdiHandlerEx::RemoveLeftovers(const std::string& folder, Telling* told) {
  if (folder.empty() || !Files::DirectoryExists(folder, false)) return;
  WinFolder opened;
  if (opened.Open(folder.c_str())) RemoveLeftovers(opened, told);
}

void EdiHandlerEx::RemoveLeftovers(const WinFolder& folder, Telling* told) {
  // Files written beside their name (EdiFiles, the VOD library, the envelope's dataset, the
  // hand-over onto a medium) and copies (the platform's file copy) that never took it, under the
  // names the module makes ("<name>.~<unique>.tmp", "<name>.~<unique>.~copy": WinUniqueName).
  // Only those whose writer is known to have ended go: a user's file of a like name, a writer
  // still at work and one that cannot be told (another workstation's where its lock is not seen)
  // stay. Looked at and removed in the folder held open.
  static const std::pair<const char*, const char*> kLeftovers[] = {
      {"*.dat.~*.tmp", ".tmp"}, {"*.dat.~*.~copy", ".~copy"}, {"*.env.~*.tmp", ".tmp"}, {"*.env.~*.~copy", ".~copy"}};
  std::vector<std::string> left;
  for (const auto& [mask, suffix] : kLeftovers)
    for (const vodfolders::Entry& entry : vodfolders::ListEntries(folder, mask)) {
      if (entry.fault.empty())
        WinRemoveLeftover(folder.Descriptor(), entry.name, suffix);
      else if (WinUniqueNameWriter(folder.Descriptor(), entry.name, suffix) == WinWriter::Ended)
        left.push_back(vodfolders::ShownName(entry.name) + ": " + entry.fault);
    }
  // An entry of such a name that is no plain file the module did not make: the person is told.
  if (left.empty()) return;
  const std::string text =
      Listed("Az alábbi bejegyzések nem a program fájljai, a(z) " + folder.Path() + " könyvtárban maradnak:", left);
  Tell(told, [text] { MessageBoxA(nullptr, text.c_str(), kSaveCaption, MB_ICONWARNING); });
}

bool EdiHandlerEx::StandsWhole(std::string dir, const std::string& name, const std::string& bytes) {
  vodfolders::MarkRemovableMedia(*ini);  // a medium's folder with none mounted holds nothing
  dir = vodfolders::Normalise(dir);
  if (dir.empty() || bytes.empty() || !vodfolders::NameFault(name, {dir}).empty()) return false;
  for (const std::string& exchange : {GetInDir(), GetOutDir()})
    if (!exchange.empty() && vodfolders::SameFolder(dir, exchange)) return false;
  // Read through the medium held open, which must still be there after the read.
  WinFolder medium;
  std::string standing;
  return medium.Open(dir.c_str()) && WinReadFileIn(medium, name, &standing, bytes.size()) && standing == bytes;
}

std::string EdiHandlerEx::Listed(const std::string& heading, const std::vector<std::string>& entries) {
  constexpr size_t kNamed = 10;
  std::string text = heading;
  for (size_t i = 0; i < entries.size() && i < kNamed; ++i) text += "\r\n" + entries[i];
  if (entries.size() > kNamed) text += "\r\n... és további " + std::to_string(entries.size() - kNamed) + " fájl.";
  return text;
}

std::string EdiHandlerEx::LeftOnMedium(const std::vector<std::string>& entries) {
  return Listed("Az alábbi fájlok nem olvashatók be, a hordozón maradnak:", entries);
}

std::string EdiHandlerEx::KeptOnMedium(const std::vector<std::string>& entries) {
  return Listed("Az alábbi fájlok nem törölhetők a hordozóról, ott maradnak:", entries);
}

std::string EdiHandlerEx::DeletedInPlace(const std::vector<std::string>& entries) {
  return Listed("Az alábbi fájlok a hordozón félre nem tehetők, ezért a helyükön, ellenőrzés után törlődtek:", entries);
}

std::string EdiHandlerEx::ParamBlock(const std::vector<AnsiString>* params) {
  std::string block;
  if (!params) return block;
  for (const AnsiString& entry : *params) {
    block += entry;
    block += '\0';
  }
  return block;
}

std::string EdiHandlerEx::LibraryError() {
  char text[kEdiTextSize] = {};
  library.ErrText(text, sizeof text);
  text[sizeof text - 1] = '\0';
  return text;
}

bool EdiHandlerEx::Send(std::string kind, std::vector<AnsiString>* params) {
  const std::string block = ParamBlock(params);
  const int32_t rc = library.Kuldes(kind.c_str(), block.empty() ? nullptr : block.data(), static_cast<int32_t>(block.size()));
  if (rc == 0) return true;
  lastError = LibraryError();
  return false;
}

bool EdiHandlerEx::Receive() {
  const int32_t rc = library.Fogadas();
  if (rc != 0) lastError = LibraryError();
  if (library.GetReportLineCount() != 0) {
    std::string report;
    char line[kEdiTextSize];
    for (int32_t i = 0; i < library.GetReportLineCount(); ++i) {
      std::fill(std::begin(line), std::end(line), '\0');
      library.GetReportLine(line, sizeof line, i);
      line[sizeof line - 1] = '\0';
      if (i > 0) report += "\r\n";
      report += line;
    }
    // The report is cleared once shown (on every path of the showing), also when it is shown
    // later, after a Hold.
    Tell(told, [report, clear = library.ClearReport] {
      struct Cleared {
        ClearReportFn clear;
        ~Cleared() { clear(); }
      } cleared{clear};
      if (!frmReportPrint) return;
      frmReportPrint->SetReport("Üzenetek beolvasása", report);
      std::unique_ptr<TfrmQorPreview> preview(new TfrmQorPreview(nullptr));
      preview->Preview(frmReportPrint->QuickRep1);
    });
  }
  return rc == 0;
}

bool EdiHandlerEx::Archive(const TDateTime& month) {
  return FolderOperation(false, [&] {
    const std::string outbox = GetOutDir();
    if (!outbox.empty()) Files::ForceOwnFolder(outbox, true);  // never a link leading the archive out of the station
    std::string archive = outbox + "\\Archive";
    const std::string monthly =
        month == 0.0 ? archive : archive + "\\" + static_cast<std::string>(FormatDateTime("yyyy_mm", month));
    const std::vector<std::string> files =
        vodfolders::TakenNames(vodfolders::ListEntries(outbox, vodfolders::kMessageMask, {monthly}, true));
    if (files.empty()) Fail("Nincs arhiválható adat!");
    // Below the outbox only folders of its own: a link there (named, 711) never leads the archive
    // out of the station.
    const std::string holder = Files::ExtractFilePath(outbox, false);  // the outbox is entered as its own too
    try {
      Files::ForceDirectories(monthly, holder, true);
    } catch (const QorFileExcept& e) {
      if (e.GetCode() != 711) Fail("A " + e.GetArgs().at(0) + " könyvtár nem hozható létre!");
      throw;
    }
    for (const std::string& name : files)
      Files::MoveFile(outbox + "\\" + name, Files::ChangeFileExt(monthly + "\\" + name, ".edi"), holder, 3, false);
    return true;
  }, [this](const std::string& text) { return Failed(kArchiveCaption, text); });
}
