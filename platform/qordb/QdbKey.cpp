/*
 * Turns a field of a raw record into bytes whose memcmp order is the order of the values.
 * EncodeKey clears the output and appends one field, or the members of a compound key in turn.
 * Numbers are read little-endian, adjusted so that negatives sort first, and written most
 * significant byte first; text is cut at its first zero byte and case-folded where the field asks
 * for it.
 */
#include "platform/qordb/QdbKey.h"

#include <cstring>

namespace qordb {

namespace {

// Code page 1250 upper case of one byte: a-z and the accented small letters.
uint8_t FoldCase(uint8_t c) {
  if (c >= 'a' && c <= 'z') return static_cast<uint8_t>(c - 32);
  if (c >= 0xE0 && c != 0xF7 && c != 0xFF) return static_cast<uint8_t>(c - 32);
  switch (c) {
    case 0x9A: case 0x9C: case 0x9D: case 0x9E: case 0x9F: return static_cast<uint8_t>(c - 16);
    case 0xB3: return 0xA3;
    case 0xB9: return 0xA5;
    case 0xBA: return 0xAA;
    case 0xBE: return 0xBC;
    case 0xBF: return 0xAF;
    default: return c;
  }
}

void PutBigEndian(std::string& out, uint64_t v, int bytes) {
  for (int i = bytes - 1; i >= 0; --i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

uint64_t ReadLittleEndian(const uint8_t* p, int bytes) {
  uint64_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | p[i];
  return v;
}

// IEEE bits made to sort as numbers: negatives inverted, positives with the sign bit set.
uint64_t FloatOrder(uint64_t bits, int width) {
  // For width 32, -1.0 (0xBF800000) becomes 0x407FFFFF and 1.0 (0x3F800000) becomes 0xBF800000, so
  // the negative sorts first.
  const uint64_t sign = uint64_t{1} << (width - 1);
  const uint64_t mask = width == 64 ? ~uint64_t{0} : (uint64_t{1} << width) - 1;
  if ((bits & ~sign & mask) == 0) bits = 0;  // -0 equals +0
  return (bits & sign) ? (~bits & mask) : (bits | sign);
}

void EncodeField(const SchemaField& f, const uint8_t* rec, std::string& out) {
  const uint8_t* p = rec + f.offset;
  switch (f.type) {
    case 'c': {
      // Text that fills the field has no zero byte, so the scan stops at f.length.
      const size_t n = strnlen(reinterpret_cast<const char*>(p), static_cast<size_t>(f.length));
      const size_t at = out.size();
      out.resize(at + n + 1);  // the last byte stays 0: it ends the text, so a prefix sorts first
      char* d = out.data() + at;
      if (f.nocase) {
        for (size_t i = 0; i < n; ++i) d[i] = static_cast<char>(FoldCase(p[i]));
      } else {
        std::memcpy(d, p, n);
      }
      return;
    }
    case 's': {
      uint64_t v = ReadLittleEndian(p, 2);
      // Flipping the sign bit moves negatives below positives: -1 (0xFFFF) gives 0x7FFF, 0 gives
      // 0x8000.
      if (!f.isUnsigned) v ^= 0x8000;
      PutBigEndian(out, v, 2);
      return;
    }
    case 'i':
    case 'l':
    case 'd': {
      uint64_t v = ReadLittleEndian(p, 4);
      // Type 'd' keeps its bits whatever isUnsigned says, so it sorts as unsigned.
      if (f.type != 'd' && !f.isUnsigned) v ^= 0x80000000u;
      PutBigEndian(out, v, 4);
      return;
    }
    case 'f': PutBigEndian(out, FloatOrder(ReadLittleEndian(p, 4), 32), 4); return;
    case 'F': PutBigEndian(out, FloatOrder(ReadLittleEndian(p, 8), 64), 8); return;
    default: return;  // a group has no value
  }
}

}  // namespace

void EncodeKey(const SchemaRecord& r, int fieldPos, const uint8_t* rec, std::string& out) {
  out.clear();
  const SchemaField& f = r.fields[fieldPos];
  if (f.type == 'k') {
    // Members need no separator: numbers have a fixed width and text ends in 0, so "A" sorts
    // before "AB" whatever member follows.
    for (int m : f.members) EncodeField(r.fields[m], rec, out);
  } else {
    EncodeField(f, rec, out);
  }
}

std::string EncodeKey(const SchemaRecord& r, int fieldPos, const uint8_t* rec) {
  std::string out;
  EncodeKey(r, fieldPos, rec, out);
  return out;
}

}  // namespace qordb
