/*
 * Tests the schema parser from both ends: what it builds from good text and the exact message it
 * throws for bad text. Good text is parsed and either inspected directly or turned into a binary
 * description block, which a small independent reader takes apart by byte offset. Bad text is
 * tabulated with the full message expected, line number included. Schema text that parses but
 * holds an unusable key number gives warnings instead of an exception.
 */
#include "platform/qordb/QdbSchema.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "schema/QDBTEST.h"

using namespace qordb;

namespace {

// Reads two bytes, low byte first, as a signed number; the caller must keep at + 1 inside the
// block.
int16_t I16(const std::vector<uint8_t>& b, size_t at) {
  return static_cast<int16_t>(b[at] | (b[at + 1] << 8));
}

// A minimal reader of the description block: header counts, tables, names.
struct Block {
  std::vector<uint8_t> b;
  int files, records, fields, keys;
  // Byte positions where each table starts, each worked out from the one before it.
  size_t recAt, fldAt, keyAt, namesAt;
  // The bytes are moved into b first, so the counts must be read from b and no longer from the
  // parameter.
  explicit Block(std::vector<uint8_t> bytes) : b(std::move(bytes)) {
    files = I16(b, 8);
    records = I16(b, 10);
    fields = I16(b, 12);
    keys = I16(b, 20);
    recAt = 22 + 60 * files;
    fldAt = recAt + 12 * records;
    // Three tables with entries of 12, 8 and 4 bytes, counted at 14, 16 and 18, lie between the
    // fields and the keys; they are only stepped over.
    keyAt = fldAt + 20 * fields + 12 * I16(b, 14) + 8 * I16(b, 16) + 4 * I16(b, 18);
    namesAt = keyAt + 8 * keys;
  }
  // The offset counts bytes within the entry, not columns: record 1 at offset 6 reads byte 18 of
  // the record table.
  int Rec(int r, int off) const { return I16(b, recAt + 12 * r + off); }
  int Fld(int f, int off) const { return I16(b, fldAt + 20 * f + off); }
  // The first two bytes of a field entry are separate letters, key kind and type, so they are read
  // singly and not through I16.
  char FldChar(int f, int off) const { return static_cast<char>(b[fldAt + 20 * f + off]); }
  int Key(int k, int off) const { return I16(b, keyAt + 8 * k + off); }
  // A name counts only once its newline is reached; bytes after the last newline are dropped.
  std::vector<std::string> Names() const {
    std::vector<std::string> out;
    std::string cur;
    for (size_t i = namesAt; i < b.size(); ++i) {
      if (b[i] == '\n') {
        out.push_back(cur);
        cur.clear();
      } else {
        cur.push_back(static_cast<char>(b[i]));
      }
    }
    return out;
  }
};

TEST(QdbSchema, DescriptionBlockReadsBack) {
  const SchemaDatabase db = ParseSchema(QDBTEST::kSchemaText);
  const Block k(BuildDescriptionBlock(db));
  ASSERT_EQ(k.records, 2);
  ASSERT_EQ(k.fields, 17);  // 12 data fields, a group and two compound keys; 2 in Plain
  ASSERT_EQ(k.keys, 4);
  EXPECT_EQ(k.files, 1);
  // Record entries: stored length with header, data offset, first field.
  EXPECT_EQ(k.Rec(0, 2) - k.Rec(0, 4), static_cast<int>(sizeof(QDBTEST::Kinds)));
  EXPECT_EQ(k.Rec(0, 6), 0);
  // Record 0 takes field positions 0 to 14, its group and compound keys included, so the next
  // record starts at 15.
  EXPECT_EQ(k.Rec(1, 6), 15);
  EXPECT_EQ(k.Rec(1, 2) - k.Rec(1, 4), 8);
  // K_ID: unique text key at buffer offset 0.
  EXPECT_EQ(k.FldChar(0, 0), 'u');
  EXPECT_EQ(k.FldChar(0, 1), 'c');
  EXPECT_EQ(k.Fld(0, 2), 12);
  EXPECT_EQ(k.Fld(0, 14) - k.Rec(0, 4), 0);
  EXPECT_EQ(k.Fld(0, 16), 0);
  // K_US: unsigned flag; K_I: index at buffer offset 16.
  EXPECT_EQ(k.Fld(3, 18), kFlagUnsigned);
  EXPECT_EQ(k.Fld(2, 18), 0);
  EXPECT_EQ(k.FldChar(4, 0), 'i');
  // Stored field offsets count from the start of the stored record, so the data offset is taken
  // off to get the buffer offset, 17 here.
  EXPECT_EQ(k.Fld(4, 14) - k.Rec(0, 4), 17);
  // The group, then K_NAME_I (field 13) and K_UNIQ (field 14) with their key entries.
  EXPECT_EQ(k.FldChar(12, 1), 'g');
  EXPECT_EQ(k.FldChar(13, 1), 'k');
  EXPECT_EQ(k.FldChar(13, 0), 'i');
  EXPECT_EQ(k.FldChar(14, 0), 'u');
  // For a compound key this slot holds the index of its first key entry instead of an offset:
  // field 13 owns entries 0 and 1, so field 14 starts at 2.
  EXPECT_EQ(k.Fld(13, 14), 0);
  EXPECT_EQ(k.Fld(14, 14), 2);
  // Each pair is the compound key's field position and the position of one member, in member
  // order.
  const int expected[4][2] = {{13, 11}, {13, 4}, {14, 4}, {14, 2}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(k.Key(i, 0), expected[i][0]) << i;
    EXPECT_EQ(k.Key(i, 2), expected[i][1]) << i;
  }
  // Plain's fields belong to record 1; names: records, then fields.
  EXPECT_EQ(k.Fld(15, 16), 1);
  const std::vector<std::string> names = k.Names();
  // Two record names and 17 field names; field n is therefore at n + 2, which puts field 15, P_A,
  // at 17.
  ASSERT_EQ(names.size(), 19u);
  EXPECT_EQ(names[0], "Kinds");
  EXPECT_EQ(names[1], "Plain");
  EXPECT_EQ(names[2], "K_ID");
  EXPECT_EQ(names[17], "P_A");
  EXPECT_EQ(QDBTEST::KEY_Kinds_K_UNIQ, 14);
  // The constants count fields within their record: record 1, field 1 gives 1001, while the block
  // numbers the same field 16.
  EXPECT_EQ(QDBTEST::FLD_Plain_P_B, 1001);
}

// Names are compared without regard to case, so x repeats X. A wrong size is reported at the
// record's line, 2, though it shows only once the fields are added up.
TEST(QdbSchema, BadDefinitionsNameTheirLine) {
  const struct {
    const char* text;
    const char* message;
  } cases[] = {
      {"record A\n", "line 1: the database line must come first"},
      {"database D 1\nrecord A size 5\n  X l 4\n", "line 2: record A: fields add up to 4 bytes, size says 5"},
      {"database D 1\nrecord A\n  X l 4\n  Y c 3 @5\n", "line 4: field Y lies at 4, not at 5"},
      {"database D 1\nrecord A\n  X s 4\n", "line 3: type s is 2 bytes long"},
      {"database D 1\nrecord A\n  X q 4\n", "line 3: unknown type letter 'q'"},
      {"database D 1\nrecord A\n  X l 4 primary\n", "line 3: unknown word 'primary'"},
      {"database D 1\nrecord A\n  X l 4\n  key K X,Z\n", "line 4: key K: no field Z before it"},
      {"database D 1\nrecord A\n  X l 4\n  key K X\n  Y l 4\n", "line 5: data field Y after a compound key"},
      {"database D 1\nrecord A\n  X l 4\n  x l 4\n", "line 4: field x twice in record A"},
      {"database D 1\nrecord A\nrecord a\n", "line 3: record a twice"},
      {"database D 1\nrecord A\n  X c 4 unsigned\n", "line 3: unsigned is for s, i and l"},
  };
  for (const auto& c : cases) {
    try {
      ParseSchema(c.text);
      // Reached only if the parser accepts the text, so a case that stops throwing fails too.
      ADD_FAILURE() << c.text;
    } catch (const SchemaError& e) {
      EXPECT_STREQ(e.what(), c.message);
    }
  }
}

// A conversion row reads a field of an earlier layout of its record into today's field of that
// name; the parser takes each word as written.
TEST(QdbSchema, ConversionRowsAreReadWithTheFieldTheyFill) {
  const SchemaDatabase db = ParseSchema(
      "database D 1\nrecord A\n  X c 10\n  Y c 12\n"
      "  convert 6 Y s 2 @4 unsigned text\n  convert 6 X c 4 @0 keep\n  convert 9 Y l 4 @5 text\n");
  const std::vector<SchemaConversion>& rows = db.records[0].conversions;
  // Y is converted twice, which is allowed because the earlier lengths differ, 6 and 9. Both rows
  // just fit: 4 + 2 is 6 and 5 + 4 is 9.
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].earlierLength, 6);
  EXPECT_EQ(rows[0].earlier.name, "Y");
  EXPECT_EQ(rows[0].earlier.type, 's');
  EXPECT_EQ(rows[0].earlier.offset, 4);
  EXPECT_TRUE(rows[0].earlier.isUnsigned);
  EXPECT_EQ(rows[0].how, 't');
  EXPECT_EQ(rows[1].how, 'k');
  EXPECT_FALSE(rows[2].earlier.isUnsigned);
  EXPECT_EQ(db.records[0].fields.size(), 2u);  // rows take no field position
}

TEST(QdbSchema, BadConversionRowsNameTheirLine) {
  const std::string head = "database D 1\nrecord A\n  X c 10\n  N l 4\n";
  const struct {
    const char* row;
    const char* message;
  } cases[] = {
      {"convert 6 X l 4 @0", "line 5: expected: convert <earlier size> <FIELD> <type> <length> @<offset> [unsigned] text|keep"},
      {"convert 6 X l 4 0 text", "line 5: expected: convert <earlier size> <FIELD> <type> <length> @<offset> [unsigned] text|keep"},
      {"convert 6 X l 4 @0 move", "line 5: expected: convert <earlier size> <FIELD> <type> <length> @<offset> [unsigned] text|keep"},
      {"convert 6 X c 4 @0 unsigned keep", "line 5: expected: convert <earlier size> <FIELD> <type> <length> @<offset> [unsigned] text|keep"},
      {"convert 6 X q 4 @0 text", "line 5: unknown type letter 'q'"},
      {"convert 6 X l 2 @0 text", "line 5: field X cannot be 2 bytes long"},
      {"convert 6 X l 4 @4 text", "line 5: field X does not lie within the earlier 6 bytes"},
      {"convert 6 Z l 4 @0 text", "line 5: convert: record A has no text field Z before it"},
      {"convert 6 N l 4 @0 text", "line 5: convert: record A has no text field N before it"},
      {"convert 6 X F 8 @0 text", "line 5: field X does not lie within the earlier 6 bytes"},
      {"convert 12 X F 8 @0 text", "line 5: text converts the numbers s, i, l and d"},
      {"convert 12 X l 4 @0 keep", "line 5: keep: the earlier bytes of X must lie inside today's field of that name"},
      {"convert 12 X c 4 @8 keep", "line 5: keep: the earlier bytes of X must lie inside today's field of that name"},
      {"convert 6 X l 4 @0 text\n  convert 6 X l 4 @2 text", "line 6: field X of the earlier 6 bytes converted twice"},
  };
  // The order of checks shows in the F rows: 8 bytes in an earlier 6 fail on the range, and only
  // with 12 does the type get refused. For keep, 4 bytes at 8 end at 12, past the 10 bytes of X.
  for (const auto& c : cases) {
    try {
      ParseSchema(head + "  " + c.row + "\n");
      ADD_FAILURE() << c.row;
    } catch (const SchemaError& e) {
      EXPECT_STREQ(e.what(), c.message) << c.row;
    }
  }
}

// A key's number is its record times 1000 plus its field position, so record 0, field 1 gives 1,
// the value that stands for no key.
TEST(QdbSchema, WarnsOfAKeyNumberedOne) {
  EXPECT_EQ(SchemaWarnings(ParseSchema("database D 1\nrecord A\n  X l 4\n  Y l 4 index\n")),
            std::vector<std::string>{"line 4: key number 1 means no key: the first record's second field cannot serve as a key"});
  EXPECT_TRUE(SchemaWarnings(ParseSchema(QDBTEST::kSchemaText)).empty());
}

// The space after the comma must not end the member list, or Y would be read as an option word.
// The key takes position 2 after its members, and its length is their sum, 4 + 3.
TEST(QdbSchema, KeyMembersMayBeSpaced) {
  const SchemaDatabase db = ParseSchema("database D 1\nrecord A\n  X l 4\n  Y c 3\n  key K X, Y unique ours\n");
  const SchemaField& k = db.records[0].fields[2];
  EXPECT_EQ(k.members, (std::vector<int>{0, 1}));
  EXPECT_EQ(k.keyKind, 'u');
  EXPECT_EQ(k.length, 7);
}

}  // namespace
