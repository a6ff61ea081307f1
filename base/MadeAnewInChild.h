// Locks (and what they guard) that a child forked without exec makes anew. A lock another thread
// of the parent held at the fork stays held in the child, where that thread is not, and what it
// guarded may be half-changed: the child's fork handler constructs each object afresh in place,
// forgetting what the parent left (never freeing it). No lock is taken for a fork, so a fork from
// any thread, or from a signal handler, never waits on one. Header only: each library registers
// its own objects.
#pragma once

#include <pthread.h>

#include <memory>

namespace forkfresh {

// Registers the child's handler that makes objects anew (in their order); false when it could
// not be registered. Called once per set of objects, from a namespace-scope initialiser:
//   [[maybe_unused]] const bool forkHandled = forkfresh::MadeAnewInChild<stateMutex, state>();
template <auto&... objects>
bool MadeAnewInChild() {
  return pthread_atfork(nullptr, nullptr, [] { (std::construct_at(&objects), ...); }) == 0;
}

}  // namespace forkfresh
