// The folders an opening makes, and their removal when the opening fails: a failed open leaves
// no folder of its own behind; the mode of the files made in a data folder.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

namespace qordb {

// The folders of path that do not exist yet, deepest first: those making it would make.
inline std::vector<std::string> MissingFolders(const std::string& path) {
  std::vector<std::string> missing;
  std::error_code ec;
  std::filesystem::path at = std::filesystem::absolute(path, ec).lexically_normal();
  if (!at.has_filename()) at = at.parent_path();  // "a/b/": the folder b
  for (; at.has_relative_path() && !std::filesystem::exists(std::filesystem::symlink_status(at, ec));
       at = at.parent_path())
    missing.push_back(at.string());
  return missing;
}

// Removes the folders made (MissingFolders, deepest first) that hold nothing; stops at the first
// that holds something (another's entry, or what the opening made and could not take back).
inline void RemoveMadeFolders(const std::vector<std::string>& made) {
  for (const std::string& folder : made)
    if (rmdir(folder.c_str()) != 0) return;
}

// Makes the data folder path with the folders above it; "" when it stands as a folder, else why
// not (naming it, with the system's reason where making it failed).
inline std::string MakeDataFolder(const std::string& path) {
  std::error_code ec, makeError;
  std::filesystem::create_directories(path, makeError);
  if (std::filesystem::is_directory(path, ec)) return "";
  return std::filesystem::exists(std::filesystem::symlink_status(path, ec))
             ? path + " is no folder"
             : "the folder " + path + " cannot be made: " + makeError.message();
}

// Gives fd, a file of the server's or the station's making just made in folder (before it takes
// its name), the mode and group of the folder's databases ("*.db", the first by name), as SQLite
// gives a database's "-wal" and "-shm" files its own: whatever the process's umask, so that no one
// workstation's umask shuts the others of the station's group out. Without a database there it
// keeps what the umask gave it; the group is given where the process may (a member of it).
inline void TakeDatabasesMode(int fd, const std::string& folder) {
  std::error_code ec;
  std::string reference;
  for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
    const std::string name = entry.path().filename().string();
    if (entry.path().extension() == ".db" && (reference.empty() || name < reference)) reference = name;
  }
  struct stat databases {}, made {};
  if (reference.empty() || lstat((folder + "/" + reference).c_str(), &databases) != 0 ||
      !S_ISREG(databases.st_mode) || fstat(fd, &made) != 0)
    return;
  if ((made.st_mode & 07777) != (databases.st_mode & 0666)) (void)fchmod(fd, databases.st_mode & 0666);
  if (made.st_gid != databases.st_gid) (void)fchown(fd, static_cast<uid_t>(-1), databases.st_gid);
}

}  // namespace qordb
