// Holds off the calling thread's cancellation for a scope: a call that must not stop half-way (a
// lock, a transaction, a file half-written) runs to its end, and a cancellation asked for
// meanwhile takes effect at the thread's next cancellation point after the scope. The state is
// given back exactly as found; the type, signals and threads are left alone.
#pragma once

#include <pthread.h>

inline namespace ecwin {

class CancelHeldOff {
 public:
  CancelHeldOff() { pthread_setcancelstate(PTHREAD_CANCEL_DISABLE, &state_); }
  ~CancelHeldOff() { pthread_setcancelstate(state_, nullptr); }
  CancelHeldOff(const CancelHeldOff&) = delete;
  CancelHeldOff& operator=(const CancelHeldOff&) = delete;

 private:
  int state_ = PTHREAD_CANCEL_ENABLE;
};

}  // namespace ecwin
