// A first-setup object made at its first use (a library loaded and bound, a cache), as a
// function-local static would be, but under a lock of its own instead of the compiler's guard:
// a child forked while another thread was making it makes its lock anew (AnewInChild, from its
// library's fork handler) and the object again at its next use, where a guard would keep it
// waiting for ever. Made in place, destroyed with its library. Header only.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <new>

namespace forkfresh {

template <class T>
class MadeOnce {
 public:
  constexpr MadeOnce() = default;
  ~MadeOnce() {
    if (T* made = made_.load()) made->~T();
  }
  MadeOnce(const MadeOnce&) = delete;
  MadeOnce& operator=(const MadeOnce&) = delete;

  // The object, made by make() (returning a T) at the first call; a make that throws makes
  // nothing and its exception passes.
  template <class Make>
  T& Get(Make make) {
    if (T* made = made_.load(std::memory_order_acquire)) return *made;
    const std::lock_guard lock(mutex_);
    if (T* made = made_.load(std::memory_order_relaxed)) return *made;
    T* made = ::new (static_cast<void*>(storage_)) T(make());
    made_.store(made, std::memory_order_release);
    return *made;
  }
  // In a forked child: the lock anew. An object its parent was still making (never finished
  // there) is made again at the next use, what it had made forgotten.
  void AnewInChild() { std::construct_at(&mutex_); }

 private:
  std::mutex mutex_;
  std::atomic<T*> made_{nullptr};
  alignas(T) unsigned char storage_[sizeof(T)]{};
};

}  // namespace forkfresh
