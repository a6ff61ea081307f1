// A first-setup static (a function-local static object, behind the guard the compiler gives it)
// made as its library loads, before a thread of the host can fork beside its making: a child
// forked while another thread made it would wait on that guard for ever. A making that fails is
// left to the first use, which tells it. Header only: each library makes its own.
//   [[maybe_unused]] const bool fontsMadeAtLoad = forkfresh::MadeAtLoad([] { Fonts(); });
#pragma once

namespace forkfresh {

inline bool MadeAtLoad(void (*make)()) noexcept {
  try {
    make();
    return true;
  } catch (...) {
    return false;
  }
}

}  // namespace forkfresh
