// AsideRecords: what the transport moves aside on a medium to delete it there (WinDeleteFileInIf,
// a name of kWinAsideMask), recorded in the station's own folder "Felretett" below the inbox before
// each move. A file under such a name on a medium is the station's only while a record names the
// medium's folder, that name aside, the name the message had and its bytes (size and hash), and
// the file holds exactly those bytes: a user's file of such a name is no record's, and is never
// moved, read, taken or deleted. A record is written whole under a name of its own
// (WinWriteWholeFile), so a process cut short leaves it or none; one whose move never came (cut
// short between) or whose file went is dropped by its own process, or by a later look at the
// medium once that process ended.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vodaside {

inline constexpr const char* kFolder = "Felretett";

struct Record {
  std::string medium;  // the medium's folder (a Windows path)
  std::string aside;   // the name aside
  std::string name;    // the name the message had
  uint64_t size = 0;
  uint64_t hash = 0;   // vodfolders::BytesHash of its bytes
  std::string by;      // WinProcessMark of the process that moved it
  std::string file;    // the record's own file in the folder (empty: none)

  // Whether bytes are the message moved.
  bool Holds(const std::string& bytes) const;
  // Whether its process is this one or one known to have ended: a file no longer aside under it
  // is gone for good.
  bool Settled() const;
};

class Records {
 public:
  // The records of the inbox's folder (an inbox that is empty keeps none).
  explicit Records(const std::string& inbox);

  // Records that the message name (bytes) of the medium's folder goes aside to aside: *record, with
  // its file. False when it could not be written (GetLastError: the system's reason).
  bool Note(const std::string& medium, const std::string& aside, const std::string& name, const std::string& bytes,
            Record* record);
  // Drops the record's file.
  void Drop(const Record& record);
  // The records of the medium's folder that this process may act on: its own, and those of a
  // process that ended or runs on another machine (never one of another process still at work
  // here). A file that is no record stays unread; leftovers of records cut short while written
  // go first.
  std::vector<Record> Of(const std::string& medium);
  // The folder holding them.
  const std::string& Folder() const { return folder_; }

 private:
  std::string folder_, base_;
};

}  // namespace vodaside
