// QorBuf: a block of bytes the buffer owns, with a cursor position for reading it step by step.
#pragma once

#include <cstdint>
#include <memory>

class QorBuf {
 public:
  class Cursor {
   public:
    // Moves to pos (0..size); beyond the end throws code 10 with pos.
    void StepTo(uint32_t pos);
    uint32_t Position() const { return position; }

   private:
    friend class QorBuf;
    explicit Cursor(QorBuf* owner) : owner(owner) {}
    QorBuf* owner;
    uint32_t position = 0;
  };

  QorBuf() = default;
  // The other's bytes in a block of its own, and the other's cursor position.
  QorBuf(const QorBuf& other);
  // Clears, then appends the other's bytes; the cursor is at 0.
  QorBuf& operator=(const QorBuf& other);
  virtual ~QorBuf() = default;

  // Releases the block; the cursor goes back to 0.
  void Clear();
  // A new block of exactly Size() + len bytes: the old bytes, then len bytes of data. The
  // cursor goes back to 0. A sum beyond 32 bits throws code 10; a null data with len > 0
  // throws code 13. When allocation fails the buffer keeps its bytes.
  QorBuf& Append(const void* data, uint32_t len);
  // Clear, then Append.
  QorBuf& Assign(const void* data, uint32_t len);

  // The bytes; nullptr when empty.
  uint8_t* Data() { return data.get(); }
  const uint8_t* Data() const { return data.get(); }
  uint32_t Size() const { return size; }

  Cursor& GetCursor() { return cursor; }
  const Cursor& GetCursor() const { return cursor; }

 private:
  std::unique_ptr<uint8_t[]> data;
  uint32_t size = 0;
  Cursor cursor{this};
};
