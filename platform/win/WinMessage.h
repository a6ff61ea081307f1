// The thread's posted messages: a library posts work to its window, and the message loop of
// the form library (a modal form's loop) runs it later on the same thread, in posting order.
#pragma once

#include <functional>

inline namespace ecwin {

// Posts a call; it runs when the loop next dispatches, never inside this call.
void PostThreadCall(std::function<void()> call);

// Runs the calls posted so far, and those they post meanwhile, in order; how many ran.
// A call that throws ends the dispatch there and the exception passes on; the calls after it
// stay posted.
int DispatchThreadCalls();

// Drops the calls not yet run; how many were dropped.
int DropThreadCalls();

}  // namespace ecwin
