#include "host/Installation.h"

#include <filesystem>

namespace host {

std::string InstallFolder() {
  if (InBuildTree()) return std::string();
  static const std::string folder = [] {
    std::error_code error;
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::string() : program.parent_path().parent_path().string();
  }();
  return folder;
}

std::string InstalledLibraryFolder() { return InstallFolder() + "/" EC_INSTALL_LIBDIR; }
std::string InstalledDataFolder() { return InstallFolder() + "/" EC_INSTALL_DATADIR; }

std::string InstallationProblem() {
  if (InBuildTree()) return std::string();
  if (InstallFolder().empty()) return "the program cannot tell the folder it lies in (/proc/self/exe)";
  for (const std::string& folder : {InstalledLibraryFolder(), InstalledDataFolder()}) {
    std::error_code error;
    if (!std::filesystem::is_directory(folder, error)) return "the installation's folder " + folder + " is missing";
  }
  return std::string();
}

}  // namespace host
