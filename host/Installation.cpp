#include "host/Installation.h"

#include <filesystem>

namespace host {

std::string InstallFolder() {
  static const std::string folder = [] {
    std::error_code error;
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) return std::string();
    const std::filesystem::path prefix = program.parent_path().parent_path();
    return std::filesystem::is_directory(prefix / EC_INSTALL_DATADIR, error) ? prefix.string() : std::string();
  }();
  return folder;
}

std::string InstalledLibraryFolder() { return InstallFolder() + "/" EC_INSTALL_LIBDIR; }
std::string InstalledDataFolder() { return InstallFolder() + "/" EC_INSTALL_DATADIR; }

}  // namespace host
