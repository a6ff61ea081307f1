// A station's files as its host makes them: the server opened on the station's data folder, the
// six databases made and seeded once, by whichever process comes first (StationFolder.h), and
// the module's settings file written coded from a plain template.
// The host stand-in (host/Station.h) and the server's C interface (station/QorDbHostC.h) both
// make a station through these.
#pragma once

#include <functional>
#include <string>

#include "station/StationFolder.h"

namespace station {

// Opens the server on a data folder (made when missing) for the station there
// (qordb::OpenServer), holding the folder meanwhile: a making that another process runs there
// is waited for (kFolderWaitSeconds), one that failed or was killed is removed first
// (StationFolder::Look). A folder holding some of the station's databases but not all is
// refused (10070, naming each one missing) before anything is written into it. What was open
// is closed first. An opening that fails removes the folders it made while they hold nothing. 0, or the status with *error (when given) saying why: 10001 when another
// process held the folder past the wait, else those of StationFolder::Look and
// qordb::OpenServer. *notice (when given): what Look and the server's opening set right that
// the host is told of (StationFolder::Notice, qordb::OpenNotice: a log set aside), or "".
int OpenServer(const std::string& dataFolder, std::string* error = nullptr, std::string* notice = nullptr);

// The station's six databases on the server open on its folder, holding the folder meanwhile.
// Where the folder holds none of them, they are made (MakeStation); where it holds all six, they
// are brought to today's definitions, all or none (UpdateStation), the server opened again
// first when another process made them since it was opened (its connections end then). A
// making that fails leaves the folder as it was before it, the server opened on it again.
// Where the folder holds some, nothing is made or written: 10070 naming the missing ones.
// *created (when given) tells whether a making was done or tried. 0, or the status with
// *error (when given) saying what failed: 10004 when the server is not open, 10001 when
// another process held the folder past the wait. *notice as for OpenServer.
int OpenStationDatabases(const std::string& seedFolder, const std::string& hostSeedFolder, bool* created,
                         std::string* error = nullptr, std::string* notice = nullptr);

// Makes the station in a held folder (Look found it fresh) with the server open on it: the
// seed data of seedFolder, then the host's own seed files of hostSeedFolder (none when empty),
// are read and their keys checked against each other first (schema::CheckDistinctKeys), so a
// seed that cannot be used stops before anything is made (10027). Then, as one making
// (StationFolder::BeginMaking, EndMaking): the six databases are created (the marker recording
// it first: StationFolder::BeginDatabases; each keeping the making's id), the seeds loaded in
// one transaction (schema::LoadSeeds), ownFiles run (the host's own files, the folder's own
// files; it throws std::exception on failure), and the databases marked whole
// (qordb::MarkMadeWhole). A making that fails closes the server and
// removes what it made (StationFolder::UndoMaking). 0, or the status with *error.
int MakeStation(StationFolder& folder, const std::string& seedFolder, const std::string& hostSeedFolder,
                const std::function<void()>& ownFiles, std::string* error = nullptr);

// Brings the six databases of the open server to today's definitions, all or none
// (schema::CreateDatabases), and marks whole those an earlier build made without the mark
// (qordb::MarkMadeWhole): the held folder holds no marker, so the station is whole. 0, or the
// status with *error.
int UpdateStation(std::string* error = nullptr);

// Writes the module's settings file (".\EcKulso.ini" of the host's current folder) coded, as
// the module reads it, from a template in plain text (host/station/EcKulso.ini). Throws
// std::exception (the settings store's) when the template cannot be read or the file written.
void WriteSettings(const std::string& templateFile, const std::string& settingsFile);

}  // namespace station
