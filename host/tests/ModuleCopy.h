// A copy of the module of a test's own, as an installation holds it.
#pragma once

#include <filesystem>
#include <string>

namespace hosttest {

// A copy of the module in folder, with the libraries it loads at run time beside it (links to
// those beside moduleFile), as an installation has them: no library another load of the
// module left in the process is needed. The copy's path.
inline std::string InstalledModuleCopy(const std::string& moduleFile, const std::filesystem::path& folder) {
  namespace fs = std::filesystem;
  fs::create_directories(folder);
  fs::copy_file(moduleFile, folder / "libEcDll.so");
  for (const auto& entry : fs::directory_iterator(fs::path(moduleFile).parent_path()))
    if (entry.path().extension() == ".so" && !fs::exists(folder / entry.path().filename()))
      fs::create_symlink(entry.path(), folder / entry.path().filename());
  return (folder / "libEcDll.so").string();
}

}  // namespace hosttest
