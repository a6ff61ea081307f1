// MuszTree: the certificate data map's tree of texts: section -> subsection -> key -> value.
// Every level is ordered by the names' bytes as unsigned values, a name before its
// extensions, upper and lower case apart (std::string's own order); walks go in that order.
// Two ways in: Lookup finds a level or a value and never changes the tree; the subscript
// tree[section][subsection][key] inserts every missing level, a new entry holding "".
#pragma once

#include <map>
#include <string>

using MuszEntries = std::map<std::string, std::string>;      // key -> value
using MuszSubsections = std::map<std::string, MuszEntries>;  // subsection -> entries

class MuszTree : public std::map<std::string, MuszSubsections> {
 public:
  using std::map<std::string, MuszSubsections>::map;

  // The section, subsection or value; null when absent. The tree stays as it is.
  const MuszSubsections* Lookup(const std::string& section) const;
  const MuszEntries* Lookup(const std::string& section, const std::string& subsection) const;
  const std::string* Lookup(const std::string& section, const std::string& subsection, const std::string& key) const;
};
