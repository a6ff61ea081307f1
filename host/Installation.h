// Where the host stand-in's files lie. Installed (cmake --install), the programs are in
// DIR/bin, the module and its libraries in DIR/lib/ecdll and the seed data, the station's
// files and the scenarios in DIR/share/ecdll, each found from the program's own place, so the
// folder can be moved. Run from the build folder, they take the module the build made and the
// files of the source tree.
#pragma once

#include <string>

namespace host {

// DIR of an installed program (DIR/bin/<program>, beside DIR/share/ecdll); empty for a
// program of the build folder.
std::string InstallFolder();

// Where the installation keeps the module and its libraries, and the host's files: DIR/...
std::string InstalledLibraryFolder();
std::string InstalledDataFolder();

}  // namespace host
