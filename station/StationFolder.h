// A station's data folder as its makers and openers hold it: one process at a time makes the
// station there, looks at what the folder holds or opens the server on it. A making is marked
// by a file written before any of the station's files and removed after the last, which records
// the making's random id (each database it makes keeps it: qordb::MakingOf) and that it begins
// the databases; its last step on the databases marks each one whole inside the file
// (qordb::MarkMadeWhole), before the marker goes. So a making that failed or was killed is known
// by the next process that holds the folder, also where a remount or a copy gave its files other
// devices and inodes, which removes what it left, and only that: a marker removes only databases
// it proves its making made (its id, or the device and inode a "made" line of builds before the
// id recorded) and that are not marked whole. Any other marker beside the station's files (a
// copy of the folder taken while a station was made, carried in; the one line of the earliest
// builds, or a marker without id and "made" line; the station's own once it is whole) is
// removed alone and told, the files kept. A folder holding part of a station is refused before
// anything is written into it.
#pragma once

#include <string>
#include <vector>

namespace station {

// The server's statuses the station's making answers with (their texts: dbclient/DbDescError.h).
inline constexpr int kStatusBusy = 10001;
inline constexpr int kStatusServerClosed = 10004;
inline constexpr int kStatusWrite = 10006;
inline constexpr int kStatusBadSeed = 10027;
inline constexpr int kStatusPartStation = 10070;

// How long a process waits while another holds the folder (makes its station, a few seconds
// at most, or opens it).
inline constexpr int kFolderWaitSeconds = 30;

// The marker a making leaves in the folder while it runs.
inline constexpr const char* kMakingMarker = "station.making";

// The files of the station's six databases ("SYSDB.db", ...), in the order of the built-in
// definitions. Throws std::exception when a built-in definition cannot be read.
std::vector<std::string> DatabaseFiles();

class StationFolder {
 public:
  // Holds folder (an existing folder) while in scope: an exclusive lock on the folder itself,
  // so nothing is written into it for the lock, and one the kernel lets go when the process
  // ends (a child the host forks without exec closes its copy of the descriptor at the fork). Waits up to kFolderWaitSeconds while another process holds it. ownFiles: the names
  // of the files a host makes with a new station besides its databases (its settings file);
  // none for the server's host side.
  explicit StationFolder(const std::string& folder, std::vector<std::string> ownFiles = {});
  ~StationFolder();
  StationFolder(const StationFolder&) = delete;
  StationFolder& operator=(const StationFolder&) = delete;

  // 0 when held; else 10001 when another process held it past the wait, 10006 when the folder
  // cannot be opened, with Why() saying so.
  int Status() const { return status_; }
  const std::string& Why() const { return why_; }
  const std::string& Folder() const { return folder_; }

  // What the folder holds of a station. A making that failed or was killed (its marker there)
  // is removed first (UndoMaking), where the folder holds what it left: its marker records that
  // it began the databases, each database file there keeps the making's id (a marker of builds
  // before the id: has the device and inode one of its "made" lines records), and the station is
  // not marked whole (none of them marked, or all six there and some not: the making stopped
  // while it marked them). A marker that records no database begun, proves no file its making's
  // (no id and no "made" line), or stands beside a database file its making did not make or a
  // station marked whole, is removed alone, the files kept as they are, and Notice() tells so
  // where there are files. 0 with *fresh true when
  // none of the six databases' files nor the own files is there, false when all six databases
  // are; 10070 when some of them are
  // but not all six databases, naming each one missing, and nothing is written; 10006 when
  // what a making left cannot be removed, or the marker is not a plain file of one name (it
  // is left as it is, with everything else).
  int Look(bool* fresh, std::string* error);

  // A making begins: the marker is made new with a new making's id and synced with the folder,
  // before any file of the station. 0, or 10006 with *error saying why.
  int BeginMaking(std::string* error);
  // The id of the making BeginMaking began: each database it makes keeps it
  // (qordb::CreateDatabases).
  const std::string& MakingId() const { return making_; }
  // The making is about to make the databases: the marker records it (synced) first.
  int BeginDatabases(std::string* error);
  // The station is whole (its databases marked so: qordb::MarkMadeWhole): the folder's entries
  // are synced, then the marker is removed. 0, or 10006 (the marker stays, and goes alone with
  // the next process that holds the folder).
  int EndMaking(std::string* error);
  // A making that failed: the files of its databases (with their journals and unfinished
  // copies), then the own files, then the marker are removed. No process may have them open
  // (this one's server closed first). 0, or 10006 naming what cannot be removed (the marker
  // stays then).
  int UndoMaking(std::string* error);

  // What the last Look found and set right that the host is told of (a marker beside files no
  // unfinished making left, removed), or "".
  const std::string& Notice() const { return notice_; }

 private:
  bool SyncEntries();
  // The marker's text (up to a little past what a making writes); false with errno on failure.
  bool ReadMarker(std::string* text);
  // Whether the folder holds what the making the marker's text records left; else *why says why not.
  bool MakingLeft(const std::string& text, std::string* why);
  int AppendToMarker(const std::string& lines, std::string* error);
  std::string notice_;
  std::string making_;
  std::string folder_;
  std::vector<std::string> ownFiles_;
  int fd_ = -1;
  std::string why_;
  int status_;  // taken last: the lock's wait fills fd_ and why_
};

}  // namespace station
