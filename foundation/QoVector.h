// QoVector: the standard vector under the foundation's name (kept apart so that the
// string list can use it without the rest of the containers).
#pragma once

#include <memory>
#include <vector>

template <class T, class Alloc = std::allocator<T>>
class QoVector : public std::vector<T, Alloc> {
 public:
  using std::vector<T, Alloc>::vector;
};
