// The folders an opening makes, and their removal when the opening fails: a failed open leaves
// no folder of its own behind; whether the process may write a data folder's station before it
// makes anything there, and the databases' side files a failed opening takes back; the mode of
// the files made in a data folder.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <initializer_list>
#include <set>
#include <string>
#include <vector>
#include "base/SystemReason.h"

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
             : "the folder " + path + " cannot be made: " + ec::SystemReason(makeError.value());
}

// Writes n bytes at at into the server's shared file fd, only within its end: a file cut short
// stays short, as its readers tell it (never a word made up of zeros past what is left). Whether
// they were written.
inline bool WriteWithin(int fd, const void* p, size_t n, off_t at) {
  struct stat st {};
  if (fd < 0 || fstat(fd, &st) != 0 || st.st_size < at + static_cast<off_t>(n)) return false;
  return pwrite(fd, p, n, at) == static_cast<ssize_t>(n);
}

// A database file's name ends so.
inline constexpr const char* kFileSuffix = ".db";
// The files SQLite keeps beside a database file ("<name>.db-wal", ...), by their tails.
inline constexpr const char* kSideFileTails[] = {"-wal", "-shm", "-journal"};

// SQLite's lock bytes of a database file (its pending, reserved and shared bytes), of which every
// handle on the file holds a share while it is open in WAL mode, and a writer all.
inline constexpr off_t kSqliteLockBytes = 0x40000000;
inline constexpr off_t kSqliteLockLength = 512;

// Whether name is a database file's ("*.db") or one of its side files.
inline bool DatabaseOrSideFile(const std::string& name) {
  if (name.ends_with(".db")) return true;
  for (const char* tail : kSideFileTails)
    if (name.ends_with(std::string(".db") + tail)) return true;
  return false;
}

// What the one the system refused with err does about it.
inline std::string WhatToDo(int err) {
  if (err == EACCES || err == EPERM)
    return "let its owner give this user the right to write it (the station's group: chmod g+w), or start the "
           "program as a user who may";
  if (err == EROFS) return "mount the file system for writing";
  if (err == ENOSPC || err == EDQUOT) return "free room on the disk (or in the user's quota) and open it again";
  return "check the disk and the file";
}

// why, a refusal that ends with the system's reason, with what to do about it (WhatToDo) after
// it; as it is when it ends otherwise.
inline std::string WithWhatToDo(const std::string& why) {
  for (const int err : {ENOSPC, EDQUOT, EACCES, EROFS})
    if (why.ends_with(ec::SystemReason(err))) return why + "; " + WhatToDo(err);
  return why;
}

// Why this process may not write the station in folder, or "": the folder (the server and SQLite
// make and remove their files there), each database file ("*.db") with its side files, and the
// server's own files named in own, as the kernel answers for the process's identity (its
// effective user and groups). Asked before an opening makes anything in the folder, so that a
// workstation refused leaves nothing there that shuts out those who may write. The text names
// the folder or the file (the first by name), the system's reason and what to do.
inline std::string NotWritable(const std::string& folder, std::initializer_list<const char*> own) {
  if (faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) != 0) {
    const int err = errno;
    return "the folder " + folder + " cannot be written by this user: " + ec::SystemReason(err) + "; " + WhatToDo(err);
  }
  std::error_code ec;
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
    const std::string name = entry.path().filename().string();
    bool ours = DatabaseOrSideFile(name);
    for (const char* file : own) ours |= name == file;
    if (ours) names.insert(name);
  }
  for (const std::string& name : names) {
    const std::string path = folder + "/" + name;
    struct stat st {};
    // What is no plain file is refused where it is opened, saying what stands there.
    if (lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    // One removed meanwhile (SQLite removes a log as its last handle closes) asks nothing.
    if (faccessat(AT_FDCWD, path.c_str(), R_OK | W_OK, AT_EACCESS) != 0 && errno != ENOENT) {
      const int err = errno;
      return (name.ends_with(".db") ? "database file " : "") + name + " in " + folder +
             " cannot be written by this user: " + ec::SystemReason(err) + "; " + WhatToDo(err);
    }
  }
  return "";
}

// The databases' side files standing in folder (their names).
inline std::set<std::string> SideFiles(const std::string& folder) {
  std::set<std::string> names;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
    const std::string name = entry.path().filename().string();
    if (DatabaseOrSideFile(name) && !name.ends_with(".db")) names.insert(name);
  }
  return names;
}

// Removes the side files of folder's databases that which names: a "-shm", and a "-wal" or
// "-journal" that holds nothing, each only while no process has its database open: under a write
// lock on the lock bytes of SQLite's database file, of which every handle on it holds a share, so
// that none opens it meanwhile (a process that may not write the database takes no such lock, and
// removes nothing). What another process holds open, or what holds anything, stays. No handle of
// this process may be open on those databases (closing a descriptor lets go of the process's
// locks on the file).
template <typename Which>
void RemoveIdleSideFiles(const std::string& folder, Which which) {
  for (const std::string& name : SideFiles(folder)) {
    if (!which(name)) continue;
    const std::string side = folder + "/" + name;
    const std::string database = side.substr(0, side.rfind(".db") + 3);
    const int fd = open(database.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) continue;
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = kSqliteLockBytes;
    lock.l_len = kSqliteLockLength;
    struct stat st {};
    if (fcntl(fd, F_OFD_SETLK, &lock) == 0 && lstat(side.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
        (name.ends_with("-shm") || st.st_size == 0))
      unlink(side.c_str());
    close(fd);  // the lock goes with it
  }
}

// Takes back the side files a failed opening made (those not in before), once its own handles
// are closed (RemoveIdleSideFiles).
inline void RemoveMadeSideFiles(const std::string& folder, const std::set<std::string>& before) {
  RemoveIdleSideFiles(folder, [&before](const std::string& name) { return before.count(name) == 0; });
}

// Removes the side files this process may not write that an opening of another user left (builds
// before this one let a workstation refused make them) while they hold nothing and no process
// has their database open (RemoveIdleSideFiles): so they shut none of those who may write the
// database out. A "-wal" that holds anything stays (it may hold work).
inline void RemoveStrandedSideFiles(const std::string& folder) {
  RemoveIdleSideFiles(folder, [&folder](const std::string& name) {
    return faccessat(AT_FDCWD, (folder + "/" + name).c_str(), R_OK | W_OK, AT_EACCESS) != 0;
  });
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
