// Where the host stand-in's files lie. Which program this is, is fixed when it is linked
// (host/CMakeLists.txt, host/BuildTree.cpp): a program of the build folder takes the module the
// build made and the files of the source tree; an installed program (cmake --install) only
// those of its installation, found from its own place, so the folder can be moved: the
// programs' launchers in DIR/bin (host/Launcher.c), the programs, the module and its libraries
// in DIR/lib/ecdll, the seed data, the station's files and the scenarios in DIR/share/ecdll.
// An installed program holds no path of the build or the sources.
#pragma once

#include <string>

namespace host {

// True in a program of the build folder, false in an installed one.
bool InBuildTree();

// A program of the build folder's: the module the build made and the source tree.
// std::logic_error in an installed program.
std::string BuiltModuleFile();
std::string SourceFolder();

// DIR of an installed program (DIR/lib/ecdll/<program>); empty for a program of the build folder.
std::string InstallFolder();

// Where the installation keeps the module and its libraries, and the host's files: DIR/...
std::string InstalledLibraryFolder();
std::string InstalledDataFolder();

// What an installed program misses of its installation ("the installation's folder
// DIR/share/ecdll is missing"); empty when nothing is missing, and for a program of the build
// folder.
std::string InstallationProblem();

}  // namespace host
