/*
 * Checks how a stored schema is carried over to today's, first as a plan and then on the bytes of
 * a row. Plan parses two schema texts and puts the answer of PlanChanges into one line, either the
 * changed records or the reason for refusing. The row tests call PlanChanges themselves and hand
 * its RecordChange to ConvertRow, together with a stored row built by StoredA. All of it works on
 * texts and buffers in memory.
 */
#include "platform/qordb/QdbUpdate.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using namespace qordb;

namespace {

// A stored file's definition: a record of 16 bytes and a second one.
constexpr const char* kStored =
    "database D 1\n"
    "record A\n  ID c 8 unique\n  N l 4\n  T c 4\n"
    "record B\n  B_ID c 8 unique\n";

// Today's A of 28 bytes: N became a 12-byte text after T, which grew over N's earlier place.
constexpr const char* kConverted =
    "database D 1\n"
    "record A size 28\n  ID c 8 unique\n  T c 8 @8\n  N c 12 @16\n"
    "  convert 16 N l 4 @8 text\n  convert 16 T c 4 @12 keep\n  convert 20 N s 2 @0 text\n"
    "record B\n  B_ID c 8 unique\n";

// "A keys", "A rows", "C made" for each changed record; or the reason it is refused.
std::string Plan(const std::string& stored, const std::string& today) {
  // Both schemas stay alive until the line is built, since a change reaches its records through
  // pointers.
  const SchemaDatabase was = ParseSchema(stored), now = ParseSchema(today);
  std::vector<RecordChange> changes;
  std::string why;
  // A refusal returns its reason in place of a plan, so both tables can compare against this one
  // function. An empty answer means that no record changed.
  if (!PlanChanges(was, now, &changes, &why)) return why;
  std::string out;
  for (const RecordChange& c : changes)
    out += (out.empty() ? "" : " ") + c.now->name + (!c.stored ? " made" : c.rewritesRows ? " rows" : " keys");
  return out;
}

// kStored with more after it; not inlined, where GCC 12 takes the copy into a string built in
// place for one past its bounds (-Warray-bounds).
[[gnu::noinline]] std::string StoredAnd(const char* more) { return std::string(kStored) + more; }

// Record B stays the same in these cases, so a plan that named it would show a change spreading
// past its own record. Key changes answer "keys", while a longer record or converted fields answer
// "rows".
TEST(QdbUpdate, EachCarriedDifferenceChangesItsRecordOnly) {
  const std::string b = "record B\n  B_ID c 8 unique\n";
  const struct {
    const char* name;
    std::string today;
    const char* plan;
  } cases[] = {
      {"the same", kStored, ""},
      {"a comment and a counter", StoredAnd("# more\ncounter D_ID\n"), ""},
      {"a plain field made a key", "database D 1\nrecord A\n  ID c 8 unique\n  N l 4 index\n  T c 4\n" + b, "A keys"},
      {"a compound key", "database D 1\nrecord A\n  ID c 8 unique\n  N l 4\n  T c 4\n  key K N,T unique\n" + b,
       "A keys"},
      {"a key no more", "database D 1\nrecord A\n  ID c 8\n  N l 4\n  T c 4\n" + b, "A keys"},
      {"a field past the end", "database D 1\nrecord A\n  ID c 8 unique\n  N l 4\n  T c 4\n  M F 8\n" + b, "A rows"},
      {"a record at the end", StoredAnd("record C\n  C_ID c 8 unique\n"), "C made"},
      {"fields converted", kConverted, "A rows"},
  };
  for (const auto& c : cases) EXPECT_EQ(Plan(kStored, c.today), c.plan) << c.name;
}

// Offsets follow from the sizes before a field: ID takes bytes 0 to 7, so N lies at 8 and T at 12.
// Putting a 4-byte M before N moves N to 12 and T to 16, yet the reason names N alone.
TEST(QdbUpdate, ADifferenceNothingCarriesIsRefusedWithItsReason) {
  const std::string b = "record B\n  B_ID c 8 unique\n";
  const struct {
    const char* name;
    std::string today;
    const char* why;
  } cases[] = {
      {"a field retyped", "database D 1\nrecord A\n  ID c 8 unique\n  N f 4\n  T c 4\n" + b,
       "field N of record A (l 4 @8) is f 4 @8 today and no conversion carries it"},
      {"a field made unsigned", "database D 1\nrecord A\n  ID c 8 unique\n  N l 4 unsigned\n  T c 4\n" + b,
       "field N of record A (l 4 @8) is l 4 @8 unsigned today and no conversion carries it"},
      {"a field gone", "database D 1\nrecord A\n  ID c 8 unique\n  N l 4\n" + b,
       "field T of record A (c 4 @12) is gone today and no conversion carries it"},
      {"a field put before another", "database D 1\nrecord A\n  ID c 8 unique\n  M l 4\n  N l 4\n  T c 4\n" + b,
       "field N of record A (l 4 @8) is l 4 @12 today and no conversion carries it"},
      {"a record gone", "database D 1\nrecord A\n  ID c 8 unique\n  N l 4\n  T c 4\n", "record B is gone today"},
      {"a record renamed", "database D 1\nrecord A\n  ID c 8 unique\n  N l 4\n  T c 4\nrecord C\n  B_ID c 8 unique\n",
       "record 10001 is B stored, C today"},
      {"a field over the bytes a conversion cleared",
       "database D 1\nrecord A\n  ID c 8 unique\n  W c 4 @8\n  T c 4 @12\n  N c 8 @16\n  convert 16 N l 4 @8 text\n" + b,
       "field W of record A (c 4 @8) lies over the stored 16 bytes and no conversion fills it"},
      {"a row that reads the field otherwise",
       "database D 1\nrecord A\n  ID c 8 unique\n  T c 8 @8\n  N c 12 @16\n  convert 16 N s 2 @8 text\n"
       "  convert 16 T c 4 @12 keep\n" + b,
       "field N of record A is stored as l 4 @8, its conversion (line 6) reads s 2 @8"},
  };
  for (const auto& c : cases) EXPECT_EQ(Plan(kStored, c.today), c.why) << c.name;
}

// The stored 16 bytes of A: id, N, T.
std::string StoredA(const char* id, int32_t n, const char* t) {
  // Zero bytes pad short texts. The id must fit 8 bytes and t 4: a longer id would be partly
  // overwritten by n, and a longer t would run past the row.
  std::string row(16, '\0');
  std::memcpy(&row[0], id, std::strlen(id));
  std::memcpy(&row[8], &n, 4);
  std::memcpy(&row[12], t, std::strlen(t));
  return row;
}

TEST(QdbUpdate, ARowKeepsItsBytesAndEachConversionFillsItsField) {
  const SchemaDatabase was = ParseSchema(kStored), now = ParseSchema(kConverted);
  std::vector<RecordChange> changes;
  std::string why;
  ASSERT_TRUE(PlanChanges(was, now, &changes, &why)) << why;
  ASSERT_EQ(changes.size(), 1u);
  // kConverted has three convert lines, two for the stored size of 16 and one for 20; only those
  // matching the stored size are taken.
  ASSERT_EQ(changes[0].conversions.size(), 2u) << "the row of the 20-byte layout is not this one's";
  const struct {
    // A stored 0 becomes an empty text and not "0". The largest value has 10 digits and fits the
    // 12 bytes of N.
    int32_t n;
    std::string text;
  } cases[] = {{75, "75"}, {0, ""}, {-3, "-3"}, {2147483647, "2147483647"}};
  for (const auto& c : cases) {
    const std::string row = StoredA("car1", c.n, "ab");
    // Filled with 'x' so that a byte ConvertRow leaves unwritten shows up in the comparison.
    std::string out(28, 'x');
    ASSERT_TRUE(ConvertRow(changes[0], reinterpret_cast<const uint8_t*>(row.data()),
                           reinterpret_cast<uint8_t*>(out.data()), &why))
        << why;
    // The id's 4 letters and 8 zeros reach byte 12, where "ab" stays as stored; bytes 8 to 11,
    // which held the number, are now zero. Two more zeros lead to byte 16, where N's text begins.
    std::string expected = std::string("car1", 4) + std::string(8, '\0') + "ab" + std::string(2, '\0') + c.text;
    // Pads N with zeros to the record's end: "75" fills bytes 16 and 17, leaving 18 to 27 zero.
    expected.resize(28, '\0');
    EXPECT_EQ(out, expected) << c.n;
  }
}

// N has 3 bytes here, one of them for the closing zero, so 2 characters fit: 99 passes, while -10
// needs three and fails the row instead of being cut short.
TEST(QdbUpdate, AValueTooLongForItsFieldFailsTheRow) {
  const SchemaDatabase was = ParseSchema(kStored);
  const SchemaDatabase now = ParseSchema(
      "database D 1\nrecord A\n  ID c 8 unique\n  T c 8 @8\n  N c 3 @16\n"
      "  convert 16 N l 4 @8 text\n  convert 16 T c 4 @12 keep\nrecord B\n  B_ID c 8 unique\n");
  std::vector<RecordChange> changes;
  std::string why;
  ASSERT_TRUE(PlanChanges(was, now, &changes, &why)) << why;
  const std::string fits = StoredA("a", 99, ""), long_ = StoredA("b", -10, "");
  // Today's record ends with N: 16 bytes before it and its own 3 make 19.
  std::vector<uint8_t> out(19);
  EXPECT_TRUE(ConvertRow(changes[0], reinterpret_cast<const uint8_t*>(fits.data()), out.data(), &why));
  // Reading N as a C string relies on the zero at byte 18.
  EXPECT_STREQ(reinterpret_cast<const char*>(&out[16]), "99");
  // After the failure only the answer and the reason are checked, not what out holds.
  EXPECT_FALSE(ConvertRow(changes[0], reinterpret_cast<const uint8_t*>(long_.data()), out.data(), &why));
  EXPECT_EQ(why, "the value -10 of field N does not fit its 2 characters");
}

}  // namespace
