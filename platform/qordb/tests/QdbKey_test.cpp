/*
 * Checks the byte strings that keys are encoded to: values that count as equal must give the same
 * string, and comparing two strings must follow the order of the key's members. The tests fill a
 * record struct and pass its raw bytes to the encoder with the parsed schema.
 */
#include "platform/qordb/QdbKey.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>

#include "schema/QDBTEST.h"

namespace {

using qordb::EncodeKey;
using K = QDBTEST::Kinds;

const qordb::SchemaRecord& Kinds() {
  static const qordb::SchemaDatabase db = qordb::ParseSchema(QDBTEST::kSchemaText);
  return db.records[0];
}

// Key numbers carry the record number times 1000, so the remainder is the field's position; only
// keys of record 0 fit here.
std::string Enc(const K& k, int keyField) { return EncodeKey(Kinds(), keyField % 1000, reinterpret_cast<const uint8_t*>(&k)); }

TEST(QdbKey, EqualValuesEncodeAlike) {
  K a{}, b{};
  a.K_F = 0.0f;
  b.K_F = -0.0f;
  EXPECT_EQ(Enc(a, QDBTEST::KEY_Kinds_K_F), Enc(b, QDBTEST::KEY_Kinds_K_F));
  a.K_FF = 0.0;
  b.K_FF = -0.0;
  EXPECT_EQ(Enc(a, QDBTEST::KEY_Kinds_K_FF), Enc(b, QDBTEST::KEY_Kinds_K_FF));
  std::memcpy(a.K_ID, "AB\0xyz", 6);
  std::memcpy(b.K_ID, "AB\0\0\0q", 6);
  EXPECT_EQ(Enc(a, QDBTEST::KEY_Kinds_K_ID), Enc(b, QDBTEST::KEY_Kinds_K_ID));
  std::strcpy(a.K_NAME, "\xE1rv\xEDz");  // árvíz
  std::strcpy(b.K_NAME, "\xC1RV\xCDZ");  // ÁRVÍZ
  EXPECT_EQ(Enc(a, QDBTEST::KEY_Kinds_K_NAME), Enc(b, QDBTEST::KEY_Kinds_K_NAME));
}

TEST(QdbKey, CompoundKeysCompareMemberByMember) {
  K a{}, b{};
  std::strcpy(a.K_NAME, "AB");  // a longer first member, a smaller second one
  a.K_I = std::numeric_limits<int32_t>::min();
  std::strcpy(b.K_NAME, "A");
  b.K_I = std::numeric_limits<int32_t>::max();
  // The first member decides: A sorts before AB although its second member is the largest int32.
  EXPECT_LT(Enc(b, QDBTEST::KEY_Kinds_K_NAME_I), Enc(a, QDBTEST::KEY_Kinds_K_NAME_I));
  // The full width of a text field: no terminating NUL inside it.
  std::memcpy(a.K_ID, "ABCDEFGHIJKL", 12);
  EXPECT_EQ(Enc(a, QDBTEST::KEY_Kinds_K_ID), std::string("ABCDEFGHIJKL", 12) + '\0');
}

}  // namespace
