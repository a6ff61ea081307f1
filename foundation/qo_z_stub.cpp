/*
 * Packs bytes into a zlib stream behind a six-byte header and unpacks them again. Both methods
 * leave the result in buffer and its length in outLen; the header carries the original length,
 * from which uncompress sizes its output. buffer is set to null first and filled last, so it is
 * null after a failure. The block comes from new[], and an earlier one is not freed here, so take
 * it over before the next call.
 */
#include "foundation/qo_z_stub.h"

#include <zlib.h>

#include <cstring>
#include <memory>
#include <new>

#include "foundation/QorExcept.h"

namespace {

constexpr unsigned kLimit = 10u * 1024u * 1024u;
constexpr unsigned kHeader = 6;
constexpr unsigned kSlack = 1024;
constexpr int kCodeDamaged = 10011;
constexpr int kCodeFailed = 10016;

// The position holds the line of this throw for each failure, so function and message tell them
// apart.
[[noreturn]] void Fail(const char* function, int code, const char* message) {
  throw QorExceptBaseArg(code, QOR_POS(function), StrVector(message));
}

// Gives null instead of throwing, so callers can report the failure with their own message.
unsigned char* Allocate(size_t n) { return new (std::nothrow) unsigned char[n ? n : 1]; }

}  // namespace

void qo_z_stub::compress(unsigned* outLen, const unsigned char* data, unsigned len, int level) {
  const char* fn = "qo_z_stub::compress";
  buffer = nullptr;
  if (len > kLimit) Fail(fn, kCodeFailed, "Az állomány mérete túl nagy, nem tömöríthető!");
  std::unique_ptr<unsigned char[]> work(Allocate(len + kSlack));
  if (!work) Fail(fn, kCodeFailed, "Kimeneti puffer inicializálási hiba, az állomány nem tömöríthető!");
  *outLen = len + kSlack;
  work[0] = 'Q';
  work[1] = '7';
  // The length goes in lowest byte first, whatever the platform: 300 is stored as 44, 1, 0, 0.
  for (int i = 0; i < 4; ++i) work[2 + i] = static_cast<unsigned char>(len >> (8 * i));

  z_stream zs{};
  zs.next_in = const_cast<Bytef*>(data);
  zs.avail_in = len;
  zs.next_out = work.get() + kHeader;
  zs.avail_out = len + kSlack - kHeader;
  if (deflateInit2(&zs, level, Z_DEFLATED, 15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
    Fail(fn, kCodeFailed, "Tömörítő inicializálási hiba, az állomány nem tömöríthető!");
  // The whole input must go through in this one call, with len + 1018 bytes of room for the
  // output. zlib's state has to be freed by hand before Fail throws, as no destructor does it.
  if (deflate(&zs, Z_FINISH) != Z_STREAM_END) {
    deflateEnd(&zs);
    Fail(fn, kCodeFailed, "A kimeneti puffer mérete nem megfelelő, az állomány nem tömöríthető!");
  }
  const unsigned total = kHeader + static_cast<unsigned>(zs.total_out);
  if (deflateEnd(&zs) != Z_OK) Fail(fn, kCodeFailed, "A kimeneti puffer lezárása sikertelen, az állomány nem tömöríthető!");
  *outLen = total;
  unsigned char* blob = Allocate(total);
  if (!blob) Fail(fn, kCodeFailed, "Kimeneti puffer inicializálási hiba, az állomány nem tömöríthető!");
  std::memcpy(blob, work.get(), total);
  buffer = blob;
}

void qo_z_stub::uncompress(unsigned* outLen, const unsigned char* data, int len) {
  const char* fn = "qo_z_stub::uncompress";
  buffer = nullptr;
  if (!data || len < static_cast<int>(kHeader) || data[0] != 'Q' || data[1] != '7')
    Fail(fn, kCodeDamaged, "Sérült az állomány, nem bontható ki");
  unsigned stored = 0;
  for (int i = 0; i < 4; ++i) stored |= static_cast<unsigned>(data[2 + i]) << (8 * i);
  // The writer packs at most kLimit bytes: a larger length is a damaged header, and it
  // alone would decide how much memory is reserved.
  if (stored > kLimit) Fail(fn, kCodeFailed, "Kicsomagolási hiba, az állomány sérült!");
  *outLen = stored;
  std::unique_ptr<unsigned char[]> out(Allocate(stored));
  if (!out) Fail(fn, kCodeFailed, "Kimeneti puffer inicializálási hiba, az állomány nem bontható ki!");

  z_stream zs{};
  zs.next_in = const_cast<Bytef*>(data + kHeader);
  zs.avail_in = static_cast<uInt>(len) - kHeader;
  zs.next_out = out.get();
  // The room is exactly the stored length, so a stream holding more fails to finish instead of
  // writing past the block. A shorter one passes, and outLen gets the real length.
  zs.avail_out = stored;
  if (inflateInit2(&zs, 15) != Z_OK)
    Fail(fn, kCodeFailed, "Tömörítő inicializálási hiba, az állomány nem bontható ki!");
  if (inflate(&zs, Z_FINISH) != Z_STREAM_END) {
    inflateEnd(&zs);
    Fail(fn, kCodeFailed, "Kicsomagolási hiba, az állomány sérült!");
  }
  *outLen = static_cast<unsigned>(zs.total_out);
  if (inflateEnd(&zs) != Z_OK) Fail(fn, kCodeFailed, "A kimeneti puffer lezárása sikertelen, az állomány nem bontható ki!");
  buffer = out.release();
}
