// A station's files as its host makes them: the six databases on the open server, created and
// seeded on first use, and the module's settings file written coded from a plain template.
// The host stand-in (host/Station.h) and the server's C interface (platform/qordb/QorDbHostC.h)
// both make a station through these.
#pragma once

#include <string>

namespace schema {

// The station's six databases on the open server. Where the data folder holds none of them,
// they are created and the seed data of seedFolder loaded, then the host's own seed files of
// hostSeedFolder (none when empty), in one transaction (LoadSeeds): every seed is read and its
// keys checked against the others first (CheckDistinctKeys), so a seed that cannot be used
// stops before anything is made. Where it holds all six, they are brought to today's definitions, all or
// none (CreateDatabases). Where it holds some, nothing is created or written: 10070 naming the
// missing ones. *created (when given) tells which of the first two was done or tried.
// 0, or the status with *error (when given) saying what failed.
int OpenStationDatabases(const std::string& seedFolder, const std::string& hostSeedFolder, bool* created,
                         std::string* error = nullptr);

// Writes the module's settings file (".\EcKulso.ini" of the host's current folder) coded, as
// the module reads it, from a template in plain text (host/station/EcKulso.ini). Throws
// std::exception (the settings store's) when the template cannot be read or the file written.
void WriteSettings(const std::string& templateFile, const std::string& settingsFile);

}  // namespace schema
