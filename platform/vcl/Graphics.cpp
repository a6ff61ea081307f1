/*
 * Takes in a bitmap file whole and reads its width and height from either header form, without
 * decoding any pixels.
 */
#include "platform/vcl/Graphics.h"

#include <cstdlib>

#include "platform/vcl/Classes.h"

namespace ecvcl {

namespace {

int32_t ReadLe32(const std::vector<uint8_t>& b, size_t at) {
  return static_cast<int32_t>(b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24);
}

}  // namespace

void TBitmap::LoadFromStream(TStream& stream) {
  const int64_t left = stream.Size() - stream.Position();
  std::vector<uint8_t> bytes(static_cast<size_t>(left > 0 ? left : 0));
  if (!bytes.empty()) stream.Read(bytes.data(), static_cast<int64_t>(bytes.size()));
  // File header (14 bytes) and at least the 12-byte core info header.
  if (bytes.size() < 26 || bytes[0] != 'B' || bytes[1] != 'M') throw EInvalidGraphic("Bitmap image is not valid");
  // The 26 bytes checked above cover the size fields of both header forms; a negative header size
  // matches neither branch.
  const int32_t infoSize = ReadLe32(bytes, 14);
  int width = 0, height = 0;
  if (infoSize == 12) {
    width = bytes[18] | bytes[19] << 8;
    height = bytes[20] | bytes[21] << 8;
  } else if (infoSize >= 40 && bytes.size() >= 14 + static_cast<size_t>(infoSize)) {
    width = ReadLe32(bytes, 18);
    // A negative height marks an image stored from the top row down.
    height = std::abs(ReadLe32(bytes, 22));
  } else {
    throw EInvalidGraphic("Bitmap image is not valid");
  }
  if (width <= 0 || height <= 0) throw EInvalidGraphic("Bitmap image is not valid");
  // Stored only after the last check, so a rejected file changes no member.
  data_ = std::move(bytes);
  width_ = width;
  height_ = height;
}

}  // namespace ecvcl
