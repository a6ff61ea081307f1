/*
 * Answers read-only lookups at each depth of the tree. A deeper Lookup feeds the shallower one's
 * result to Find, so a null from a missing level runs through to the caller.
 */
#include "certstore/MuszTree.h"

namespace {

// The element of level under name, or null.
template <class Level>
const typename Level::mapped_type* Find(const Level* level, const std::string& name) {
  if (!level) return nullptr;
  const auto it = level->find(name);
  // Points into the tree itself, so it holds only until that element is erased.
  return it == level->end() ? nullptr : &it->second;
}

}  // namespace

const MuszSubsections* MuszTree::Lookup(const std::string& section) const { return Find(this, section); }

const MuszEntries* MuszTree::Lookup(const std::string& section, const std::string& subsection) const {
  return Find(Lookup(section), subsection);
}

const std::string* MuszTree::Lookup(const std::string& section, const std::string& subsection,
                                    const std::string& key) const {
  return Find(Lookup(section, subsection), key);
}
