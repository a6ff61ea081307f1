// The host stand-in's scenario reader over a text of any bytes: read whole, never played.
#include <cstddef>
#include <cstdint>
#include <string>

#include "host/Scenario.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  try {
    host::Scenario::Check(std::string(reinterpret_cast<const char*>(data), size), "fuzz");
  } catch (const host::ScenarioError&) {
    // A line it cannot read is refused with its place.
  }
  return 0;
}
