#include "host/Installation.h"

#include "host/InstalledFolders.h"

namespace host {

namespace {

// DIR of an installed program, which lies in DIR/lib/ecdll beside its libraries (its launcher
// in DIR/bin starts it); told false when the program cannot tell where it lies.
struct Installed {
  bool told = false;
  std::string folder;
};
const Installed& Installation() {
  static const Installed installed = [] {
    Installed found;
    char folder[4096];
    found.told = EcInstallFolder(EC_INSTALL_LIBDIR, folder, sizeof folder) == 0;
    if (found.told) found.folder = folder;
    return found;
  }();
  return installed;
}

}  // namespace

std::string InstallFolder() { return InBuildTree() ? std::string() : Installation().folder; }

std::string InstalledLibraryFolder() { return InstallFolder() + "/" EC_INSTALL_LIBDIR; }
std::string InstalledDataFolder() { return InstallFolder() + "/" EC_INSTALL_DATADIR; }

std::string InstallationProblem() {
  if (InBuildTree()) return std::string();
  if (!Installation().told) return EC_NO_INSTALL_FOLDER;
  for (const char* subfolder : {EC_INSTALL_LIBDIR, EC_INSTALL_DATADIR}) {
    char problem[4200];
    if (EcInstalledFolderMissing(Installation().folder.c_str(), subfolder, problem, sizeof problem)) return problem;
  }
  return std::string();
}

}  // namespace host
