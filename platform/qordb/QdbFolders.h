// The folders an opening makes, and their removal when the opening fails: a failed open leaves
// no folder of its own behind.
#pragma once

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

}  // namespace qordb
