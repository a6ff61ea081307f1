// The foundation's containers: the standard vector, ordered set and ordered map under one
// family name; QoMap adds a read-only lookup that throws QoMapExcept for a missing key.
#pragma once

#include "foundation/QoVector.h"
#include "foundation/QorExcept.h"

#include <functional>
#include <map>
#include <set>

// A missing key: code 8 "Hiányzó objektum!", no position, no arguments.
class QoMapExcept : public QorExceptBase {
 public:
  QoMapExcept() : QorExceptBase(8) {}
};

template <class Key, class Compare = std::less<Key>, class Alloc = std::allocator<Key>>
class QoSet : public std::set<Key, Compare, Alloc> {
 public:
  using std::set<Key, Compare, Alloc>::set;
};

template <class Key, class T, class Compare = std::less<Key>,
          class Alloc = std::allocator<std::pair<const Key, T>>>
class QoMap : public std::map<Key, T, Compare, Alloc> {
 public:
  using Base = std::map<Key, T, Compare, Alloc>;
  using Base::map;
  using Base::operator[];

  // The value stored under key; never inserts; throws QoMapExcept when key is missing.
  const T& operator[](const Key& key) const {
    const auto it = this->find(key);
    if (it == this->end()) throw QoMapExcept();
    return it->second;
  }
};
