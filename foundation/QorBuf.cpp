/*
 * Keeps one owned byte block of exactly size bytes and replaces it on growth, so a pointer from
 * Data() does not outlive a Clear or an Append that stores a block.
 */
#include "foundation/QorBuf.h"

#include "foundation/QorExcept.h"

#include <cstring>

void QorBuf::Cursor::StepTo(uint32_t pos) {
  if (pos > owner->size) throw QorExceptBaseArg(10, QOR_POS("QorBuf::Cursor::StepTo"), StrVector() << pos);
  position = pos;
}

QorBuf::QorBuf(const QorBuf& other) {
  Append(other.Data(), other.size);
  // Only after Append does size admit the other's position.
  cursor.StepTo(other.cursor.position);
}

QorBuf& QorBuf::operator=(const QorBuf& other) {
  if (this != &other) {
    Clear();
    Append(other.Data(), other.size);
  }
  return *this;
}

void QorBuf::Clear() {
  if (data == nullptr) return;
  data.reset();
  size = 0;
  cursor.position = 0;
}

QorBuf& QorBuf::Append(const void* bytes, uint32_t len) {
  // Subtracting avoids wrap-around: at size 4294967290 only 5 more bytes fit.
  if (len > UINT32_MAX - size)
    throw QorExceptBaseArg(10, QOR_POS("QorBuf::Append"), StrVector() << size << len);
  if (bytes == nullptr && len > 0) throw QorExceptBaseArg(13, QOR_POS("QorBuf::Append"), StrVector() << len);
  const uint32_t newSize = size + len;
  if (newSize == 0) return *this;
  // The old block lives until both copies are done, so bytes may point into it.
  std::unique_ptr<uint8_t[]> block(new uint8_t[newSize]());
  if (size > 0) std::memcpy(block.get(), data.get(), size);
  if (len > 0) std::memcpy(block.get() + size, bytes, len);
  Clear();
  data = std::move(block);
  size = newSize;
  return *this;
}

QorBuf& QorBuf::Assign(const void* bytes, uint32_t len) {
  Clear();
  return Append(bytes, len);
}
