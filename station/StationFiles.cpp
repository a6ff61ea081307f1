#include "station/StationFiles.h"

#include <filesystem>
#include <memory>
#include <vector>

#include "foundation/IniHandler.h"
#include "platform/qordb/QdbFolders.h"
#include "platform/qordb/QorDbHost.h"
#include "schema/SeedLoader.h"

namespace station {

namespace {

int Failed(int status, const std::string& why, std::string* error) {
  if (error) *error = why;
  return status;
}

// Adds what an opening of the server set right (qordb::OpenNotice) to what the host is told of.
void AddNotice(const std::string& told, std::string* notice) {
  if (!told.empty()) *notice += (notice->empty() ? "" : "\n") + told;
}

// How many of the station's databases the open server holds.
size_t DatabasesOpen(const std::vector<qordb::SchemaDatabase>& databases) {
  size_t open = 0;
  for (const qordb::SchemaDatabase& db : databases) open += qordb::HasDatabase(db.name) ? 1 : 0;
  return open;
}

// The seed data of seedFolder and the host's seed files of hostSeedFolder, read and checked
// against each other (schema::CheckDistinctKeys). Throws std::exception.
std::vector<schema::Seed> ReadStationSeeds(const std::string& seedFolder, const std::string& hostSeedFolder,
                                           const std::vector<qordb::SchemaDatabase>& databases) {
  std::vector<schema::Seed> seeds = schema::ReadSeeds(seedFolder);
  if (!hostSeedFolder.empty()) {
    std::vector<schema::Seed> hostSeeds = schema::ReadSeeds(hostSeedFolder);
    seeds.insert(seeds.end(), hostSeeds.begin(), hostSeeds.end());
  }
  schema::CheckDistinctKeys(seeds, databases);
  return seeds;
}

// The six databases created (the marker of folder recording it first, each keeping the making's
// id) and the seeds loaded in one transaction, then the own files; last, the databases marked
// whole (qordb::MarkMadeWhole).
int MakeFiles(StationFolder& folder, const std::vector<schema::Seed>& seeds,
              const std::vector<qordb::SchemaDatabase>& databases, const std::function<void()>& ownFiles,
              std::string* error) {
  if (int status = folder.BeginDatabases(error); status != 0) return status;
  if (int status = schema::CreateDatabases(error, folder.MakingId()); status != 0) return status;
  const int connection = qordb::Connect();
  if (connection == 0) return Failed(kStatusServerClosed, "the database server is not open", error);
  std::string why;
  const int status = schema::LoadSeeds(connection, seeds, databases, &why);
  qordb::Disconnect(connection);
  if (status != 0) return Failed(status, "the seeds cannot be loaded: " + why, error);
  if (ownFiles) {
    try {
      ownFiles();
    } catch (const std::exception& e) {
      return Failed(kStatusWrite, e.what(), error);
    }
  }
  return qordb::MarkMadeWhole(error);
}

}  // namespace

int OpenServer(const std::string& dataFolder, std::string* error, std::string* notice) {
  qordb::CloseServer();
  // The folders made here go again when the opening fails, while they hold nothing.
  const std::vector<std::string> made = qordb::MissingFolders(dataFolder);
  const auto fail = [&](int status, const std::string& why) {
    qordb::RemoveMadeFolders(made);
    return Failed(status, why, error);
  };
  if (std::string why = qordb::MakeDataFolder(dataFolder); !why.empty()) return fail(kStatusWrite, why);
  StationFolder folder(dataFolder);
  if (folder.Status() != 0) return fail(folder.Status(), folder.Why());
  bool fresh = false;
  std::string why;
  int status = folder.Look(&fresh, &why);
  if (status == 0 && notice) *notice = folder.Notice();
  if (status == 0) status = qordb::OpenServer(dataFolder, &why);
  if (status == 0 && notice) AddNotice(qordb::OpenNotice(), notice);
  return status == 0 ? 0 : fail(status, why);
}

int OpenStationDatabases(const std::string& seedFolder, const std::string& hostSeedFolder, bool* created,
                         std::string* error, std::string* notice) {
  if (created) *created = false;
  const std::string dataFolder = qordb::DataFolder();
  if (dataFolder.empty()) return Failed(kStatusServerClosed, "the database server is not open", error);
  std::vector<qordb::SchemaDatabase> databases;
  try {
    databases = schema::BuiltInDatabases();
  } catch (const std::exception& e) {
    return Failed(kStatusBadSeed, e.what(), error);
  }
  StationFolder folder(dataFolder);
  if (folder.Status() != 0) return Failed(folder.Status(), folder.Why(), error);
  bool fresh = false;
  if (int status = folder.Look(&fresh, error); status != 0) return status;
  if (notice) *notice = folder.Notice();
  // The server opened before this holds the folder's databases as they stood then: it opens
  // again where they changed since (another process made them, or a making that failed went).
  const size_t open = DatabasesOpen(databases);
  if (fresh ? open != 0 : open != databases.size()) {
    if (int status = qordb::OpenServer(dataFolder, error); status != 0) return status;
    if (notice) AddNotice(qordb::OpenNotice(), notice);
  }
  if (!fresh) return UpdateStation(error);
  if (created) *created = true;
  const int status = MakeStation(folder, seedFolder, hostSeedFolder, nullptr, error);
  if (status != 0 && !qordb::IsOpen()) qordb::OpenServer(dataFolder);
  return status;
}

int MakeStation(StationFolder& folder, const std::string& seedFolder, const std::string& hostSeedFolder,
                const std::function<void()>& ownFiles, std::string* error) {
  std::vector<qordb::SchemaDatabase> databases;
  std::vector<schema::Seed> seeds;
  try {
    databases = schema::BuiltInDatabases();
    seeds = ReadStationSeeds(seedFolder, hostSeedFolder, databases);
  } catch (const std::exception& e) {
    return Failed(kStatusBadSeed, e.what(), error);
  }
  if (int status = folder.BeginMaking(error); status != 0) return status;
  int status = MakeFiles(folder, seeds, databases, ownFiles, error);
  if (status == 0 && (status = folder.EndMaking(error)) == 0) return 0;
  // The server lets go of the files before they go.
  qordb::CloseServer();
  std::string why;
  if (folder.UndoMaking(&why) != 0 && error) *error += "; " + why;
  return status;
}

int UpdateStation(std::string* error) {
  // Files an earlier build made are converted here, all or none, and marked whole: a stray
  // marker of their making removes nothing from here on.
  if (int status = schema::CreateDatabases(error); status != 0) return status;
  return qordb::MarkMadeWhole(error, false);
}

void WriteSettings(const std::string& templateFile, const std::string& settingsFile) {
  BaseTextCoder plain;
  std::unique_ptr<IniHandlerEx> source(IniHandlerEx::Create(templateFile, IniOptions(), &plain));
  std::unique_ptr<IniHandlerEx> store(IniHandlerEx::Create(settingsFile, IniOptions{ihAllowMissing}, nullptr));
  *store->GetData() = *source->GetData();
  store->Save();
}

}  // namespace station
