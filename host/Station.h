// A station for the host: the embedded database server opened on a data folder. On first
// use (none of the six database files and no settings file there yet) the six databases are created, the seed data loaded, then the
// host's own seed files (host/station/*.seed: the customers the demo station knows), and the
// station's settings file ".\EcKulso.ini" written, coded, from host/station/EcKulso.ini.
// The data folder becomes the current folder, where the module reads its settings file.
// The station prints into the folder "print" of the data folder: the module's printer (one
// printer "PDF") writes its PDF files there.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "host/Installation.h"

namespace host {

// The seed data, the settings template and the demo scenario: the source tree's (schema/seed,
// host/station/EcKulso.ini, host/scenarios/demo.txt) for a program of the build folder, or an
// installed host's (DIR/share/ecdll/seed, station/EcKulso.ini, scenarios/demo.txt).
std::string DefaultSeedFolder();
std::string DefaultSettingsTemplate();
std::string DemoScenarioFile();
// The host's own seed files (*.seed) lie beside the settings template.
std::string StationSeedFolder();

// The system's reason why the folder cannot hold a station's files ("not a folder",
// "Permission denied", "No space left on device", ...); empty when it can. Makes the folder
// when it is missing.
std::string FolderProblem(const std::string& folder);

// What a folder held before something was made in it. RemoveMade removes what was made since:
// the folders made for it (when it did not exist), or the entries it did not hold; what was
// there before stays untouched.
class FolderMark {
 public:
  explicit FolderMark(const std::string& folder);
  void RemoveMade() const;

 private:
  std::string folder_;
  std::string made_;  // the outermost folder missing before; empty when the folder existed
  std::set<std::string> before_;
};

class Station {
 public:
  // Throws std::runtime_error when the folder, the databases or the seed cannot be used (with
  // the system's reason for a folder that cannot be written; a key that the seed data and the
  // host's seed files give twice is named with both files, schema::CheckDistinctKeys), and when the folder holds some
  // of the station's files but not all six databases: nothing is then created, seeded or
  // overwritten there. A station that cannot be created leaves nothing behind: what this
  // made is removed (the folder too when it made it), what was there before is untouched.
  // Databases an earlier build made are brought to today's definitions, all six or none
  // (qordb::CreateDatabases); a station that cannot be is refused with the database and the
  // reason, every file as it was. The station is made once: the folder is held while it is
  // made or opened (station/StationFolder.h), so another process making it there is waited
  // for, and a making that was killed is removed before this one makes the station.
  explicit Station(const std::string& dataFolder, const std::string& seedFolder = DefaultSeedFolder(),
                   const std::string& settingsTemplate = DefaultSettingsTemplate());
  // Ends the connection and closes the server.
  ~Station();
  Station(const Station&) = delete;
  Station& operator=(const Station&) = delete;

  // The host's connection, as the module receives it.
  int Connection() const { return connection_; }
  void* ConnectionHandle() const;
  // Whether this opening created the databases.
  bool Created() const { return created_; }
  // What the opening found and set right that the user is told of (station::StationFolder::
  // Notice: a making's marker beside files that no unfinished making left, removed), or "".
  const std::string& Notice() const { return notice_; }
  // What the server's opening set aside or found (qordb::OpenNotice: each log set aside, naming
  // the database, the log and the name it now has), one a line; "" when nothing.
  const std::string& OpenNotice() const { return openNotice_; }
  const std::string& Folder() const { return folder_; }
  // Where the module's printer writes: <data folder>/print.
  const std::string& PrintFolder() const { return printFolder_; }
  // The PDF files of the print folder, by name.
  std::vector<std::string> PrintedFiles() const;

 private:
  std::string folder_;
  std::string printFolder_;
  std::string notice_;
  std::string openNotice_;
  int connection_ = 0;
  bool created_ = false;
};

}  // namespace host
