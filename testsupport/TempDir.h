// A fresh folder for one test (ctest runs test cases as parallel processes: never share a fixed
// path), removed with everything in it (read-only entries included) when the test ends.
#pragma once

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/win/WinPath.h"

class TempDir {
 public:
  TempDir() {
    // Under TMPDIR when set: scripts/test points it at a memory file system.
    std::string tmpl = (std::filesystem::temp_directory_path() / "ecdll-XXXXXX").string();
    if (!mkdtemp(tmpl.data())) throw std::runtime_error("cannot create a temporary folder in " + tmpl);
    linux_ = tmpl;
    std::error_code ec;
    before_ = std::filesystem::current_path(ec);
  }
  ~TempDir() {
    std::error_code ec;
    // A test that worked inside the folder (a station runs in its own) leaves it for the
    // folder it started in: the next test of the process must not run in a removed folder.
    const std::filesystem::path cwd = std::filesystem::current_path(ec);
    const std::string inside = cwd.string();
    if ((ec || inside == linux_ || inside.rfind(linux_ + "/", 0) == 0) && !before_.empty())
      std::filesystem::current_path(before_, ec);
    for (auto& e : std::filesystem::recursive_directory_iterator(linux_, ec))
      std::filesystem::permissions(e.path(), std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(linux_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  // Linux path of a name inside the folder.
  std::string Linux(const std::string& rel = "") const { return rel.empty() ? linux_ : linux_ + "/" + rel; }
  // Windows path text of a name inside the folder (rel uses '\').
  std::string Win(const std::string& rel = "") const {
    return LinuxToWinPath(linux_) + (rel.empty() ? "" : "\\" + rel);
  }
  void Write(const std::string& rel, const std::string& content) const {
    std::filesystem::create_directories(std::filesystem::path(Linux(rel)).parent_path());
    std::ofstream(Linux(rel), std::ios::binary) << content;
  }
  // Writes a file as one written long before (its last-write time an hour back): it has stood
  // still, as the messages of a medium written earlier.
  void Place(const std::string& rel, const std::string& content) const {
    Write(rel, content);
    std::filesystem::last_write_time(Linux(rel), std::filesystem::file_time_type::clock::now() - std::chrono::hours(1));
  }
  std::string Read(const std::string& rel) const {
    std::ifstream in(Linux(rel), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  bool Exists(const std::string& rel) const { return std::filesystem::exists(Linux(rel)); }
  void MakeReadOnly(const std::string& rel) const { chmod(Linux(rel).c_str(), 0444); }
  // The names of the files (not folders) in a folder inside, sorted; none when it is missing.
  std::vector<std::string> FileNames(const std::string& rel = "") const {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(Linux(rel), ec))
      if (e.is_regular_file()) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

 private:
  std::filesystem::path before_;
  std::string linux_;
};
