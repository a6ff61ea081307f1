// The two records the exchange object hands to the XML exchange library: the exchange
// record (352 fixed-width NUL-terminated text fields end to end) and the registration
// record (eight input texts and two output buffers). Texts are code page 1250.
#pragma once

#include <array>
#include <cstddef>

namespace xmlrec {

constexpr int kFieldCount = 352;
constexpr std::size_t kRecordSize = 7045;

// The width of field k (1-based) at index k-1; a field holds at most width-1 characters.
constexpr std::array<unsigned short, kFieldCount> kFieldWidths = {
    19, 3, 25, 19, 19, 2, 4, 19, 19, 19, 6, 5, 7, 3, 10, 5,
    3, 8, 2, 2, 5, 19, 19, 5, 19, 19, 5, 19, 19, 19, 19, 19,
    19, 19, 19, 4, 11, 7, 9, 7, 15, 7, 7, 7, 7, 2, 12, 12,
    2, 7, 2, 19, 19, 19, 19, 19, 3, 6, 6, 2, 3, 3, 3, 5,
    5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 13, 3, 2, 2,
    2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 3, 6, 3, 5,
    5, 5, 5, 5, 5, 1001, 19, 19, 3, 6, 6, 2, 3, 3, 3, 5,
    5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 13, 2, 2,
    2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 3, 6, 3, 5,
    5, 5, 5, 5, 5, 6, 6, 5, 5, 1001, 19, 19, 3, 6, 6, 2,
    5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 4, 13, 2,
    2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 3,
    5, 5, 5, 6, 6, 5, 5, 6, 5, 5, 5, 5, 1001, 19, 19, 3,
    4, 5, 3, 5, 5, 5, 5, 5, 5, 5, 5, 5, 9, 6, 5, 5,
    8, 8, 6, 6, 13, 9, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2,
    2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 3, 5, 5, 6, 5,
    6, 6, 5, 5, 1001, 13, 13, 5, 6, 6, 6, 6, 5, 6, 6, 6,
    6, 5, 6, 6, 6, 6, 5, 6, 6, 6, 6, 3, 5, 5, 5, 5,
    5, 5, 5, 5, 5, 5, 2, 2, 19, 19, 3, 5, 5, 5, 5, 5,
    2, 2, 5, 5, 2, 2, 2, 5, 3, 13, 2, 2, 2, 2, 2, 2,
    2, 2, 2, 2, 2, 2, 2, 3, 5, 5, 5, 5, 5, 5, 5, 5,
    5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 3, 5, 2, 1001, 19, 19,};

// The offset of field k (1-based) in the record.
constexpr std::size_t FieldOffset(int field) {
  std::size_t offset = 0;
  for (int k = 1; k < field; ++k) offset += kFieldWidths[k - 1];
  return offset;
}

static_assert(FieldOffset(kFieldCount + 1) == kRecordSize);
// The header, then the five measurement blocks.
static_assert(FieldOffset(57) == 655 && FieldOffset(105) == 1871 && FieldOffset(157) == 3111 &&
              FieldOffset(208) == 4347 && FieldOffset(299) == 5808);

// The registration record: the eight inputs (station name, post code, town, street, house
// number, instrument maker, version, serial number), then the web login name and password
// written by the library.
constexpr int kRegistrationInputs = 8;
constexpr std::size_t kRegistrationSize = 646;
constexpr std::size_t kLoginCapacity = 261;
constexpr std::array<std::size_t, kRegistrationInputs + 2> kRegistrationOffsets = {0,  19, 24,  43,  62,
                                                                                     67, 86, 105, 124, 385};
static_assert(kRegistrationOffsets[9] + kLoginCapacity == kRegistrationSize);
static_assert(kRegistrationOffsets[8] + kLoginCapacity == kRegistrationOffsets[9]);

}  // namespace xmlrec
