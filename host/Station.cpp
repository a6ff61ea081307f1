#include "host/Station.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <stdexcept>

#include "dbclient/DbDescError.h"
#include "host/Installation.h"
#include "platform/qordb/QorDbHost.h"
#include "platform/win/CodePage.h"
#include "platform/win/WinFile.h"
#include "platform/win/WinPath.h"
#include "station/StationFiles.h"
#include "base/SystemReason.h"

namespace host {

namespace {

// The authority's messages waiting on the station's disk (UTF-8 here, code page 1250 there),
// and the exchange folders of the settings template.
void PrepareVodFolders(const std::string& station) {
  for (const char* folder : {"floppy", "vod/in", "vod/out"}) std::filesystem::create_directories(station + "/" + folder);
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(StationSeedFolder() + "/floppy", error)) {
    if (entry.path().extension() != ".dat") continue;
    std::ifstream in(entry.path(), std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), {});
    const std::string placed = station + "/floppy/" + entry.path().filename().string();
    // Written whole under a name of its own, then renamed in place: never through what stands there.
    const std::string bytes = Utf8ToCp1250(text);
    if (!WinWriteWholeFile(LinuxToWinPath(placed).c_str(), bytes.data(), static_cast<DWORD>(bytes.size()))) continue;
    // As a disk written earlier holds them; the receive takes them once it sees no one writing
    // them.
    std::filesystem::last_write_time(placed, std::filesystem::file_time_type::clock::now() - std::chrono::hours(1), error);
  }
}

constexpr const char* kSettingsFile = "EcKulso.ini";

// The names in the folder; none when it is missing.
std::set<std::string> Entries(const std::string& folder) {
  std::set<std::string> names;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(folder, error)) names.insert(entry.path().filename().string());
  return names;
}

// The outermost folder of path that does not exist yet (what making path makes); empty when
// path exists.
std::string FirstMissing(const std::string& path) {
  std::error_code error;
  std::filesystem::path missing;
  for (std::filesystem::path p = path; !p.empty() && !std::filesystem::exists(p, error); p = p.parent_path()) {
    missing = p;
    if (p == p.parent_path()) break;
  }
  return missing.string();
}

}  // namespace

FolderMark::FolderMark(const std::string& folder)
    : folder_(folder), made_(FirstMissing(folder)), before_(Entries(folder)) {}

void FolderMark::RemoveMade() const {
  std::error_code error;
  if (!made_.empty()) {
    std::filesystem::remove_all(made_, error);
    return;
  }
  for (const std::string& name : Entries(folder_))
    if (!before_.count(name)) std::filesystem::remove_all(folder_ + "/" + name, error);
}

std::string FolderProblem(const std::string& folder) {
  std::error_code error;
  if (std::filesystem::exists(folder, error) && !std::filesystem::is_directory(folder, error)) return "not a folder";
  std::filesystem::create_directories(folder, error);
  if (error) return ec::SystemReason(error.value());
  // A file made and written there, as the databases will be: made new, under a name of its own.
  std::string probe = folder + "/.ecdll-probe-XXXXXX";
  const int fd = mkostemp(probe.data(), O_CLOEXEC);
  if (fd < 0) return ec::SystemReason(errno);
  const bool written = write(fd, "x", 1) == 1 && fsync(fd) == 0;
  const int writeErrno = errno;
  close(fd);
  unlink(probe.c_str());
  return written ? std::string() : ec::SystemReason(writeErrno);
}

std::string DefaultSeedFolder() {
  return InBuildTree() ? SourceFolder() + "/schema/seed" : InstalledDataFolder() + "/seed";
}
std::string DefaultSettingsTemplate() { return StationSeedFolder() + "/EcKulso.ini"; }
std::string StationSeedFolder() {
  return InBuildTree() ? SourceFolder() + "/host/station" : InstalledDataFolder() + "/station";
}
std::string DemoScenarioFile() {
  return InBuildTree() ? SourceFolder() + "/host/scenarios/demo.txt" : InstalledDataFolder() + "/scenarios/demo.txt";
}

Station::Station(const std::string& dataFolder, const std::string& seedFolder, const std::string& settingsTemplate) {
  std::error_code error;
  folder_ = std::filesystem::absolute(dataFolder).lexically_normal().string();
  // What the folder held before: a station that cannot be created removes only what it made.
  const FolderMark mark(folder_);
  if (const std::string problem = FolderProblem(folder_); !problem.empty()) {
    mark.RemoveMade();
    throw std::runtime_error("the station folder " + folder_ + " cannot be used: " + problem);
  }
  // Held until the station is open: another process making it there is waited for, and what
  // this one makes and removes is its own.
  station::StationFolder held(folder_, {kSettingsFile});
  if (held.Status() != 0) throw std::runtime_error("the station folder " + folder_ + " cannot be used: " + held.Why());
  // A station is created only where none of its files is; one that holds some of them but
  // not every database is live data with a part lost, and is left exactly as it is.
  bool create = false;
  std::string why;
  if (held.Look(&create, &why) != 0) throw std::runtime_error(why);
  notice_ = held.Notice();
  printFolder_ = folder_ + "/print";
  std::filesystem::create_directories(printFolder_, error);
  // The module holds a printer object of its own, configured from this variable when it
  // first prints (one printer "PDF" writing into the folder); the module is loaded later.
  setenv("EC_PRINT_FOLDER", printFolder_.c_str(), 1);
  if (int status = qordb::OpenServer(folder_, &why); status != 0) {
    if (create) mark.RemoveMade();
    throw std::runtime_error("the database server cannot open " + folder_ + ": status " + std::to_string(status) +
                             (status >= 10000 && status <= 10070 ? std::string(" (") + DbServerErrorTexts[status - 10000] + ")" : "") +
                             (why.empty() ? "" : ": " + why));
  }
  openNotice_ = qordb::OpenNotice();
  try {
    // A new station's seeds, the host's customers among them, are read and checked before
    // anything is created; the settings file and the exchange folders are part of its making.
    // An earlier build's files are brought up to date, all or none.
    if (create) {
      const auto ownFiles = [&] {
        station::WriteSettings(settingsTemplate, folder_ + "/" + kSettingsFile);
        PrepareVodFolders(folder_);
      };
      if (station::MakeStation(held, seedFolder, StationSeedFolder(), ownFiles, &why) != 0)
        throw std::runtime_error("the station cannot be created: " + why);
    } else if (station::UpdateStation(&why) != 0) {
      throw std::runtime_error("the station's databases cannot be brought up to date: " + why);
    }
    connection_ = qordb::Connect();
    if (connection_ == 0) throw std::runtime_error("no connection to the database server");
    created_ = create;
    std::filesystem::current_path(folder_);
  } catch (const std::exception&) {
    if (connection_ != 0) qordb::Disconnect(connection_);
    qordb::CloseServer();
    if (create) mark.RemoveMade();
    throw;
  }
}

Station::~Station() {
  qordb::Disconnect(connection_);
  qordb::CloseServer();
}

std::vector<std::string> Station::PrintedFiles() const {
  std::vector<std::string> files;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(printFolder_, error))
    if (entry.is_regular_file() && entry.path().extension() == ".pdf") files.push_back(entry.path().filename().string());
  std::sort(files.begin(), files.end());
  return files;
}

void* Station::ConnectionHandle() const { return reinterpret_cast<void*>(static_cast<intptr_t>(connection_)); }

}  // namespace host
