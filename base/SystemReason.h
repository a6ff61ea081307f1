// The system's reason for a failed call (an errno value) in the words of the C library's classic
// ("C") locale, whatever locale the host's process runs in: plain ASCII, so it stands in a code
// page 1250 text as it is. The one wording of a system error number for every layer.
#pragma once

#include <string.h>

#include <string>

namespace ec {

// "No space left on device" for ENOSPC; "Unknown error N" for a number the system has no text for.
inline std::string SystemReason(int error) {
  const char* text = strerrordesc_np(error);
  return text ? text : "Unknown error " + std::to_string(error);
}

}  // namespace ec
