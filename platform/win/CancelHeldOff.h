// Holds off the calling thread's cancellation for a scope: a call that must not stop half-way (a
// lock, a transaction, a file half-written) runs to its end, and a cancellation asked for
// meanwhile takes effect at the thread's next cancellation point after the scope. The state is
// given back exactly as found; the type, signals and threads are left alone.
// CancelStateKept keeps the state and type across code of another's (a callback of the host's):
// whatever that code did to them (let its cancellation in, made it asynchronous), they are as
// found again at the scope's end, before the caller goes on.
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

class CancelStateKept {
 public:
  CancelStateKept() {
    pthread_setcancelstate(PTHREAD_CANCEL_DISABLE, &state_);
    pthread_setcanceltype(PTHREAD_CANCEL_DEFERRED, &type_);
    pthread_setcanceltype(type_, nullptr);
    pthread_setcancelstate(state_, nullptr);
  }
  // The state first: a cancellation the code let in waits (held off) or takes effect at the
  // caller's next cancellation point, never in between.
  ~CancelStateKept() {
    pthread_setcancelstate(state_, nullptr);
    pthread_setcanceltype(type_, nullptr);
  }
  CancelStateKept(const CancelStateKept&) = delete;
  CancelStateKept& operator=(const CancelStateKept&) = delete;

 private:
  int state_ = PTHREAD_CANCEL_ENABLE;
  int type_ = PTHREAD_CANCEL_DEFERRED;
};

}  // namespace ecwin
