/*
 * Mixes each byte with a phrase byte by exclusive or and writes it as two letters, or reverses
 * this. Encode and Decode use the same phrase position for the same byte, so both need the same
 * phrase.
 */
#include "foundation/TextCoder.h"

const char* const DefaultKeyPhrase = "green cards keep all dates";

std::string BaseTextCoder::Encode(std::string text) { return text; }
std::string BaseTextCoder::Decode(std::string text) { return text; }
unsigned char BaseTextCoder::GetFlag() { return flag; }

namespace {
constexpr size_t kKeyLength = 10;
}

xTextCoder::xTextCoder(std::string key) : key(std::move(key)) {}

// Positions 1, 2, ..., 9, 0 of the phrase in turn.
unsigned char xTextCoder::Key(size_t j) const {
  const size_t pos = (j + 1) % kKeyLength;
  return pos < key.size() ? static_cast<unsigned char>(key[pos]) : 0;
}

std::string xTextCoder::Encode(std::string text) {
  std::string out;
  out.reserve(text.size() * 2);
  for (size_t i = 0; i < text.size(); ++i) {
    const unsigned char x = static_cast<unsigned char>(text[i]) ^ Key(i);
    // Low half first: 75 is 4 * 16 + 11 and gives 'L', then 'E'.
    out += static_cast<char>('A' + (x & 15));
    out += static_cast<char>('A' + (x >> 4));
  }
  return out;
}

std::string xTextCoder::Decode(std::string coded) {
  std::string out;
  out.reserve(coded.size() / 2 + 1);
  for (size_t j = 0; 2 * j < coded.size(); ++j) {
    const unsigned low = static_cast<unsigned char>(coded[2 * j]);
    const unsigned high = 2 * j + 1 < coded.size() ? static_cast<unsigned char>(coded[2 * j + 1]) : 0u;
    // Joins the two letters again: "LE" gives (69 - 65) * 16 + (76 - 65) = 75.
    const unsigned char b = static_cast<unsigned char>(((high - 65) * 16 + (low - 65)) % 256);
    out += static_cast<char>(b ^ Key(j));
  }
  return out;
}
