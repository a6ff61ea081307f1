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

// Creates and seeds the six databases of a folder that holds none of them.
int CreateStation(const std::string& seedFolder, const std::string& hostSeedFolder, std::string* error) {
  std::vector<Seed> hostSeeds;
  try {
    if (!hostSeedFolder.empty()) hostSeeds = ReadSeeds(hostSeedFolder);
    std::vector<Seed> all = ReadSeeds(seedFolder);
    all.insert(all.end(), hostSeeds.begin(), hostSeeds.end());
    CheckDistinctKeys(all, BuiltInDatabases());
  } catch (const std::exception& e) {
    return Failed(10027, e.what(), error);
  }
  std::string why;
  if (int status = CreateAndSeed(seedFolder, &why); status != 0) return Failed(status, why, error);
  if (hostSeeds.empty()) return 0;
  const int connection = qordb::Connect();
  if (connection == 0) return Failed(kStatusServerClosed, "the database server is not open", error);
  const int status = LoadSeeds(connection, hostSeeds, BuiltInDatabases(), &why);
  qordb::Disconnect(connection);
  return status == 0 ? 0 : Failed(status, "the host's seed files cannot be loaded: " + why, error);
}

}  // namespace

int OpenStationDatabases(const std::string& seedFolder, const std::string& hostSeedFolder, bool* created,
                         std::string* error) {
  if (created) *created = false;
  if (!qordb::IsOpen()) return Failed(kStatusServerClosed, "the database server is not open", error);
  std::string missing;
  size_t present = 0, count = 0;
  try {
    for (const qordb::SchemaDatabase& db : BuiltInDatabases()) {
      ++count;
      if (qordb::HasDatabase(db.name))
        ++present;
      else
        missing += " " + db.name;
    }
  } catch (const std::exception& e) {
    return Failed(10027, e.what(), error);
  }
  if (present == 0) {
    if (created) *created = true;
    return CreateStation(seedFolder, hostSeedFolder, error);
  }
  if (present < count)
    return Failed(kStatusPartStation,
                  "the folder holds some of the station's databases but not all (missing:" + missing +
                      "); nothing is created or overwritten there",
                  error);
  // Files an earlier build made are converted here, all or none.
  return CreateDatabases(error);
}

void WriteSettings(const std::string& templateFile, const std::string& settingsFile) {
  BaseTextCoder plain;
  std::unique_ptr<IniHandlerEx> source(IniHandlerEx::Create(templateFile, IniOptions(), &plain));
  std::unique_ptr<IniHandlerEx> store(IniHandlerEx::Create(settingsFile, IniOptions{ihAllowMissing}, nullptr));
  *store->GetData() = *source->GetData();
  store->Save();
}

}  // namespace schema
