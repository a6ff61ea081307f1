// Paths of a given length for the tests of long station folders.
#pragma once

#include <algorithm>
#include <string>

namespace ectest {

// A path of exactly size bytes below base: a folder name of 255 bytes (the longest a name may
// be), then names of fill filling the rest. size must leave room for the 255-byte name.
inline std::string PathOfLength(const std::string& base, size_t size, char fill) {
  std::string path = base + "/" + std::string(255, 'n');
  while (path.size() < size) {
    size_t name = std::min<size_t>(size - path.size() - 1, 200);
    if (size - path.size() - 1 - name == 1) --name;  // no name of nothing after it
    path += "/" + std::string(name, fill);
  }
  return path;
}

}  // namespace ectest
