// A compressed blob of any bytes unpacked, and what it unpacks to packed and unpacked again.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "foundation/QorExcept.h"
#include "foundation/qo_z_stub.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  qo_z_stub unpack;
  unsigned length = 0;
  try {
    unpack.uncompress(&length, data, static_cast<int>(size));
  } catch (const QorExceptBase&) {
    // Refusing damaged input is a valid outcome. The later calls have no handler, so an exception
    // while repacking accepted data ends the run as a failure.
    return 0;
  }
  const std::unique_ptr<unsigned char[]> plain(unpack.buffer);
  qo_z_stub pack;
  unsigned packed = 0;
  pack.compress(&packed, plain.get(), length, 9);
  const std::unique_ptr<unsigned char[]> blob(pack.buffer);
  qo_z_stub again;
  unsigned back = 0;
  again.uncompress(&back, blob.get(), static_cast<int>(packed));
  const std::unique_ptr<unsigned char[]> copy(again.buffer);
  // The lengths are compared first, which keeps memcmp within both buffers; the trap makes the
  // fuzzer report the input.
  if (back != length || (length > 0 && std::memcmp(copy.get(), plain.get(), length) != 0)) __builtin_trap();
  return 0;
}
