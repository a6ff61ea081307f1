// EdiHandler: the VOD transport. It moves message files between the exchange folders (inbox
// and outbox, edi/EdiFolders.h) and a medium folder the user chose, and lets the VOD
// library build outgoing messages into the outbox and process the inbox, showing the
// library's processing report in the print preview.
//
// The folder operations (LoadFromFloppy, SaveToFloppy, Archive) report their own failures in a
// message box under their caption and keep the text as the last error; Send and Receive only
// keep the library's text. A successful operation leaves the last error as it was. While a
// Hold lives, what the handler shows the person (its boxes, the processing report) is collected
// instead, to be shown once the caller has given back what it must not keep while a person reads.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "foundation/IniHandler.h"
#include "platform/win/WinFile.h"
#include "platform/vcl/SysUtils.h"
#include "vod/EdiLibrary.h"

class EdiHandler {
 public:
  virtual ~EdiHandler() = default;
  virtual bool LoadFromFloppy(std::string dir) = 0;
  virtual bool SaveToFloppy(std::string dir) = 0;
  virtual bool Receive() = 0;
  virtual bool Send(std::string kind, std::vector<AnsiString>* params) = 0;
  virtual bool Archive(const TDateTime& month) = 0;
  virtual std::string GetLastError() = 0;
  virtual std::string GetOutDir() = 0;
  virtual std::string GetInDir() = 0;
  virtual std::string GetArchiveDir() = 0;
};

class EdiHandlerEx : public EdiHandler {
 public:
  // ini is not owned. Initialises the library with hostDb (its result is not examined).
  EdiHandlerEx(IniHandler* ini, void* hostDb);

  // What the handler shows the person, each in its turn: a box, the report's preview.
  using Telling = std::vector<std::function<void()>>;
  // While it lives, what the handler would show goes into told, in order, instead; the handler
  // shows again at once after it, on every path.
  class Hold {
   public:
    Hold(EdiHandlerEx& handler, Telling* told) : handler_(handler), before_(handler.told) { handler.told = told; }
    ~Hold() { handler_.told = before_; }
    Hold(const Hold&) = delete;
    Hold& operator=(const Hold&) = delete;

   private:
    EdiHandlerEx& handler_;
    Telling* before_;
  };

  // Moves the "*.dat" files of dir (empty: "FloppyIn") into the inbox, replacing files of
  // the same name even when read-only. True also when there was none. Refused: a folder
  // that resolves to empty ("Konfigurációs adatok hiányosak!"), dir being the inbox, or dir a
  // removable medium's folder with no medium mounted (vodfolders::MediumFault). The station's
  // own messages (vodfolders::StationsOwn: a settlement or an installation request waiting to be
  // carried to the authority) are only read, never taken: they stay on the medium untouched. An
  // entry that is no plain file or whose name is no plain name (vodfolders::NameFault), a file
  // not whole by the rules of vodfolders::ReadPlainFile (held open for writing by a process, or
  // changed while it was read or watched), and one whose inbox name holds an entry that is no
  // plain file stay on the medium untouched; a box under "Vod lemezbetöltés" names them
  // (LeftOnMedium). Each file is read whole, its copy takes its name in the inbox once written,
  // and the medium's file is deleted only while it is still the file read, unchanged (its bytes
  // too) and no one writes it; one that changed meanwhile stays, its copy removed. A file brought
  // in is vouched for as it stands in the inbox (vodfolders::Vouch): the receive that follows
  // takes it without a watch. A file that cannot be deleted (a write-protected medium) stays
  // there, named in a box of its own (KeptOnMedium) with the failed deletion's text and the
  // system's reason (a write-protected medium told so): its copy is
  // processed once, and a later load that finds the station's store holding it as received
  // (same name, same bytes) brings it in no more. First the leftovers of interrupted copies go
  // from the inbox (RemoveLeftovers). The medium is opened once (WinFolder): its files are
  // listed and deleted through it, a file is taken only when read from it (its device the
  // medium's), and a deletion is told done exactly when the system took the file from the medium
  // held open, whatever the medium does afterwards (a flush of its folder that fails after it
  // too; a medium pulled before it: told in KeptOnMedium, vodfolders::NotReachedText). A file put
  // at a name after the
  // last look at the file read there is never deleted in its place (WinDeleteFileInIf): it stays
  // for the next load, told in KeptOnMedium. A file that could not be moved aside for its deletion
  // (a root folder without a free entry) is deleted under its name once looked at, told in
  // DeletedInPlace. Each move aside is recorded first in the station's own folder
  // (vod/AsideRecords.h), and what deletions cut short left aside goes first (ClearAside), never
  // taken for a message of its own; a user's file of a name aside is not the station's: it stays
  // as it is, untold. A medium that cannot be read is never taken for an
  // empty one: the load fails, told with the system's reason (vodfolders::UnreadableText), when
  // the folder cannot be opened (other than missing) or listed, and when a file stays there
  // unread because it or the medium could not be read (LeftOnMedium; the files brought in before
  // wait in the inbox).
  bool LoadFromFloppy(std::string dir) override;
  // HandOver of every "*.dat" of the outbox.
  bool SaveToFloppy(std::string dir) override;
  // Moves the named files of the outbox (null: every "*.dat" there) into dir, replacing
  // same-named files even when read-only: dir is opened once (WinFolder) and each file is
  // written there under a name of its own, renamed, and read back through it
  // (WinWriteFileIn); only a file standing there whole (named, read back, the folder flushed)
  // goes from the outbox (while it holds the bytes written), whatever the medium does
  // afterwards. A medium pulled before that stops the hand-over, told as not ready
  // (vodfolders::NotReachedText), and leaves nothing on the station's disk beneath it. First the
  // leftovers of interrupted deliveries go from both folders, the medium's through the folder
  // opened, and on the medium what deletions cut short left aside of messages the station holds
  // (ClearAside). A write-protected medium is told so (the system's text of ERROR_WRITE_PROTECT). Refused: nothing to hand over ("Nincs kiküldhető adat!"), a file that could not be
  // moved (the others are still handed over; a failed write onto the medium told with the
  // system's text of its error on a line of its own), dir being the outbox or the inbox, an
  // unconfigured folder, and (before anything is written or removed there) dir a removable
  // medium's folder with no medium mounted (vodfolders::MediumFault).
  // contents (with names): the bytes of each named file as the caller wrote it into the outbox,
  // written onto the medium as they are (the outbox's copy goes only while it holds them, and one
  // already gone, as another workstation delivering the same message took it, is gone).
  bool HandOver(std::string dir, const std::vector<std::string>* names,
                const std::vector<std::string>* contents = nullptr);
  // A stored message (bytes) a person wrote again into dir: its copy that an interrupted
  // delivery left in the outbox is done with (unless dir is the outbox; removed only while it
  // holds those bytes, in the outbox entered as a folder of its own), and so are the leftovers of
  // interrupted deliveries in both folders.
  void WrittenAgain(const std::string& name, const std::string& dir, const std::string& bytes);
  // Removes from folder what interrupted deliveries leave: message and envelope files half
  // written ("*.tmp") or half copied ("*.~copy") under the names the module makes
  // (WinUniqueName) by a writer known to have ended (WinRemoveLeftover), never a whole
  // message, never a file of another name or of a writer still at work or one that cannot be
  // told (another workstation's, where its lock is not seen), and only plain files with plain
  // names: any other entry of such a name is left and named in a box under "Vod lemezre írás"
  // (into told when given, see Hold).
  static void RemoveLeftovers(const std::string& folder, Telling* told = nullptr);
  // The same in a folder held open (a medium's): looked at and removed through its descriptor.
  static void RemoveLeftovers(const WinFolder& folder, Telling* told = nullptr);
  // Whether the file name stands in dir (not an exchange folder) as a plain file holding
  // exactly bytes (not empty), read through dir opened (on a medium still there): a delivery
  // of it that was not marked.
  bool StandsWhole(std::string dir, const std::string& name, const std::string& bytes);
  // The heading and the first ten entries, each on a line of its own, then how many more.
  static std::string Listed(const std::string& heading, const std::vector<std::string>& entries);
  // The text telling the entries left on the medium (Listed).
  static std::string LeftOnMedium(const std::vector<std::string>& entries);
  // The text telling the files taken that could not be deleted from the medium (Listed).
  static std::string KeptOnMedium(const std::vector<std::string>& entries);
  // The text telling the files taken that could not be moved aside before their deletion (a root
  // folder without a free entry), and so were deleted under their own names once looked at (Listed).
  static std::string DeletedInPlace(const std::vector<std::string>& entries);
  // The library processes the inbox; its report, when it has lines, is shown in the preview
  // under "Üzenetek beolvasása" and cleared once shown (while a Hold lives, both wait for the
  // telling). True when the library reports success.
  bool Receive() override;
  // The library builds one message of the kind; params (null or empty: none) go as one
  // block of NUL-terminated entries.
  bool Send(std::string kind, std::vector<AnsiString>* params) override;
  // Moves the outbox's "*.dat" files into "<outbox>\Archive" (and "\yyyy_mm" of month when
  // month is not 0) as ".edi" files.
  bool Archive(const TDateTime& month) override;
  std::string GetLastError() override { return lastError; }
  std::string GetOutDir() override;
  std::string GetInDir() override;
  std::string GetArchiveDir() override;

  // The parameter block Send passes: each entry followed by a NUL.
  static std::string ParamBlock(const std::vector<AnsiString>* params);

 private:
  // Shows the failure under caption and keeps it; false.
  bool Failed(const char* caption, const std::string& text);
  // Shows now, or into told while held.
  static void Tell(Telling* told, std::function<void()> show);
  // The library's text of its last failure.
  std::string LibraryError();
  // A folder given by the user is not an exchange folder, and can be reached: the removable
  // media are marked (vodfolders::MarkRemovableMedia) and one with none mounted is refused.
  void CheckMedium(const std::string& dir);
  // Brings the plain file name of the medium dir into the inbox (LoadFromFloppy); why it stays
  // there untouched ("" when brought in, and for the station's own message, which stays there
  // untold). A file taken that cannot be deleted from the medium is told in kept.
  // *unread is set when it stays unread as the medium or the file could not be read.
  // The copy takes the name inboxName in the inbox (empty: name). A file deleted under its own name,
  // as it could not be moved aside, is told in inPlace.
  std::string BringIn(const WinFolder& medium, const std::string& inbox, const std::string& name,
                      std::vector<std::string>* kept, bool* unread, std::vector<std::string>* inPlace,
                      const std::string& inboxName = "");
  // The files a deletion moved aside on the medium and left there, cut short: a name of
  // kWinAsideMask only where a record of the station's tells it moved that message there
  // (vodaside::Records; a record whose move never came, or whose file went, goes), and the earlier
  // form "<name>.~w<unique>.dat" of a writer that ended. One whose message the station holds (a
  // file of the same bytes in the inbox or in its "Feldolgozott" or "Hibas", each read once, or a
  // received message stored) goes, untold; at a load one it does not hold is brought into the
  // inbox (BringIn, under the name it had), at a send (load false, the lists null) it stays for
  // the next load. At a load what stays, and why, goes into left, what was brought in but could
  // not be deleted into kept.
  void ClearAside(const WinFolder& medium, bool load, std::vector<std::string>* left = nullptr,
                  std::vector<std::string>* kept = nullptr, bool* unread = nullptr,
                  std::vector<std::string>* inPlace = nullptr);

  IniHandler* ini;
  std::string lastError;
  EdiLibrary& library;
  Telling* told = nullptr;
};

EdiHandlerEx* NewEdiHandlerEx(IniHandler* ini, void* hostDb);
