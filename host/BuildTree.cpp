// Compiled twice (host/CMakeLists.txt): with the places of the build and the sources for the
// build folder's programs, and without any for the installed ones, which thus cannot reach them.
#include <stdexcept>

#include "host/Installation.h"

namespace host {

#ifdef EC_SOURCE_ROOT
bool InBuildTree() { return true; }
std::string BuiltModuleFile() { return EC_MODULE_FILE; }
std::string SourceFolder() { return EC_SOURCE_ROOT; }
#else
bool InBuildTree() { return false; }
std::string BuiltModuleFile() { throw std::logic_error("an installed program has no build folder"); }
std::string SourceFolder() { throw std::logic_error("an installed program has no source tree"); }
#endif

}  // namespace host
