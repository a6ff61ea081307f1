// The source tree of the tests: EC_SOURCE_DIR as ctest sets it, else found from this file.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>

namespace ectest {

inline std::string SourceDir() {
  const char* s = std::getenv("EC_SOURCE_DIR");
  return s ? s : std::filesystem::path(__FILE__).parent_path().parent_path().string();
}

}  // namespace ectest
