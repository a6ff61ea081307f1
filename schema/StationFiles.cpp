/*
 * Counts how many of the built-in databases the open server holds and takes one of three ways:
 * none present leads to creation and seeding, all present to CreateDatabases alone, and a part of
 * them to a refusal that names the rest. OpenStationDatabases needs the server open beforehand.
 * What the schema and seed readers throw is turned into a status and a text here, whereas
 * WriteSettings, which shares nothing with the database code, lets exceptions through.
 */
#include "schema/StationFiles.h"

#include <memory>
#include <vector>

#include "foundation/IniHandler.h"
#include "platform/qordb/QorDbHost.h"
#include "schema/SeedLoader.h"

namespace schema {

namespace {

constexpr int kStatusServerClosed = 10004;
constexpr int kStatusPartStation = 10070;

int Failed(int status, const std::string& why, std::string* error) {
  if (error) *error = why;
  return status;
}

// Creates the six databases (their definitions) of a folder that holds none of them and loads
// the seed data and the host's seed files, in that order, in one transaction.
int CreateStation(const std::string& seedFolder, const std::string& hostSeedFolder,
                  const std::vector<qordb::SchemaDatabase>& databases, std::string* error) {
  std::vector<Seed> seeds;
  try {
    seeds = ReadSeeds(seedFolder);
    if (!hostSeedFolder.empty()) {
      std::vector<Seed> hostSeeds = ReadSeeds(hostSeedFolder);
      // The host's seeds go last because order counts in LoadSeeds: a later file may replace an
      // earlier file's row if it begins with "overrides", not the other way round.
      seeds.insert(seeds.end(), hostSeeds.begin(), hostSeeds.end());
    }
    CheckDistinctKeys(seeds, databases);
  } catch (const std::exception& e) {
    return Failed(10027, e.what(), error);
  }
  if (int status = CreateDatabases(error); status != 0) return status;
  const int connection = qordb::Connect();
  if (connection == 0) return Failed(kStatusServerClosed, "the database server is not open", error);
  std::string why;
  const int status = LoadSeeds(connection, seeds, databases, &why);
  // Done before the status is looked at, so a failed load gives its connection back too.
  qordb::Disconnect(connection);
  return status == 0 ? 0 : Failed(status, "the seeds cannot be loaded: " + why, error);
}

}  // namespace

int OpenStationDatabases(const std::string& seedFolder, const std::string& hostSeedFolder, bool* created,
                         std::string* error) {
  if (created) *created = false;
  if (!qordb::IsOpen()) return Failed(kStatusServerClosed, "the database server is not open", error);
  std::vector<qordb::SchemaDatabase> databases;
  try {
    databases = BuiltInDatabases();
  } catch (const std::exception& e) {
    return Failed(10027, e.what(), error);
  }
  // Each name brings its own leading space, which gives "(missing: A B)" in the message.
  std::string missing;
  size_t present = 0;
  for (const qordb::SchemaDatabase& db : databases) {
    if (qordb::HasDatabase(db.name))
      ++present;
    else
      missing += " " + db.name;
  }
  if (present == 0) {
    if (created) *created = true;
    return CreateStation(seedFolder, hostSeedFolder, databases, error);
  }
  if (present < databases.size())
    return Failed(kStatusPartStation,
                  "the folder holds some of the station's databases but not all (missing:" + missing +
                      "); nothing is created or overwritten there",
                  error);
  // Files an earlier build made are converted here, all or none.
  return CreateDatabases(error);
}

void WriteSettings(const std::string& templateFile, const std::string& settingsFile) {
  // Declared before source, which gets its address, so it is destroyed after source.
  BaseTextCoder plain;
  std::unique_ptr<IniHandlerEx> source(IniHandlerEx::Create(templateFile, IniOptions(), &plain));
  std::unique_ptr<IniHandlerEx> store(IniHandlerEx::Create(settingsFile, IniOptions{ihAllowMissing}, nullptr));
  *store->GetData() = *source->GetData();
  store->Save();
}

}  // namespace schema
