/*
 * Checks how DbStruct reads a binary description block and answers lookups on records, fields and
 * keys. Block collects entries and names, Bytes lays them out as one buffer, and Parse turns that
 * into a DbStruct for the tests to query. Failures are compared by error code through CodeOf.
 * Later tests cover state kept between calls: what a new parse, a failed parse, a copy or an
 * assignment must replace or leave alone.
 */
#include "dbclient/DbStruct.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "dbclient/DbDescError.h"

namespace {

// A description block built by hand.
struct Block {
  std::vector<RECORD_ENTRY_S> recs;
  std::vector<FIELD_ENTRY_S> flds;
  std::vector<KEY_ENTRY_S> keys;
  std::vector<std::string> recNames, fldNames;
  bool finalLineFeed = true;

  // Call this before adding the record's fields, because both this method and Field take their
  // links from the current vector sizes.
  void Record(const char* name, int16_t length = 20, int16_t dataOffset = 4) {
    RECORD_ENTRY_S r{};
    r.length = length;
    r.dataOffset = dataOffset;
    // The next free field index becomes the record's start. In ThreeRecords, alap gets 0, naplo 2
    // and harmadik 5, although harmadik has no fields of its own.
    r.firstField = static_cast<int16_t>(flds.size());
    recs.push_back(r);
    recNames.push_back(name);
  }
  void Field(const char* name, char type, int16_t length, int16_t offset, char keyKind = 'n', int16_t flags = 0) {
    FIELD_ENTRY_S f{};
    f.keyKind = keyKind;
    f.type = type;
    f.length = length;
    f.offset = offset;
    // The field belongs to the record added last; with no record yet, this would become -1.
    f.record = static_cast<int16_t>(recs.size() - 1);
    f.flags = flags;
    flds.push_back(f);
    fldNames.push_back(name);
  }
  // Both arguments are global field indexes across all records, not positions within one record.
  // Entry order matters, since members are read back in that order.
  void Key(int16_t keyField, int16_t member) {
    KEY_ENTRY_S k{};
    k.keyField = keyField;
    k.memberField = member;
    keys.push_back(k);
  }
  // The layout is header, record entries, field entries, key entries, then the names. Header bytes
  // that are not set here stay zero.
  std::vector<unsigned char> Bytes() const {
    std::vector<unsigned char> b(kDbStructHeaderSize, 0);
    // Stores a count as 16 bits, low byte first: 300 would become 0x2C, 0x01. Higher bits are
    // dropped.
    auto count = [&](int at, size_t n) {
      b[at] = static_cast<unsigned char>(n);
      b[at + 1] = static_cast<unsigned char>(n >> 8);
    };
    count(10, recs.size());
    count(12, flds.size());
    count(20, keys.size());
    auto append = [&](const void* p, size_t n) {
      const auto* c = static_cast<const unsigned char*>(p);
      b.insert(b.end(), c, c + n);
    };
    append(recs.data(), recs.size() * sizeof(RECORD_ENTRY_S));
    append(flds.data(), flds.size() * sizeof(FIELD_ENTRY_S));
    append(keys.data(), keys.size() * sizeof(KEY_ENTRY_S));
    // Record names come before field names, in entry order, so a name is matched to its entry
    // purely by position.
    std::vector<std::string> names = recNames;
    names.insert(names.end(), fldNames.begin(), fldNames.end());
    for (size_t i = 0; i < names.size(); ++i) {
      append(names[i].data(), names[i].size());
      if (finalLineFeed || i + 1 < names.size()) b.push_back('\n');
    }
    return b;
  }
  DbStruct Parse() const {
    // This buffer dies when the method returns, so the returned DbStruct must not depend on
    // pointers into it.
    const auto bytes = Bytes();
    DbStruct d;
    d.Parse(bytes.data(), static_cast<int>(bytes.size()));
    return d;
  }
};

// alap (fields a, b), naplo (fields c, d, e), harmadik (no fields).
Block ThreeRecords() {
  Block b;
  b.Record("alap");
  b.Field("a", 'l', 4, 4, 'u');
  b.Field("b", 'c', 10, 8);
  b.Record("naplo");
  b.Field("c", 'c', 1, 4);
  b.Field("d", 's', 2, 5);
  b.Field("e", 'l', 4, 7, 'u');
  b.Record("harmadik");
  return b;
}

// Returns the code of a thrown E, or 0 when nothing is thrown. An exception of another type passes
// through and fails the test. E is named by the caller, F is deduced.
template <class E, class F>
int CodeOf(F f) {
  try {
    f();
  } catch (const E& e) {
    return e.GetCode();
  }
  return 0;
}

TEST(DbStruct, NamesAreUpperCasedAndLookupsIgnoreCase) {
  const DbStruct d = ThreeRecords().Parse();
  EXPECT_EQ(d.GetRecName(10000), "ALAP");
  EXPECT_EQ(d.GetRecName(10001), "NAPLO");
  EXPECT_EQ(d.GetRecType("Naplo"), 10001);
  EXPECT_EQ(d.GetRecType("nincs"), -1);
  // A field number is the record index times 1000 plus the position within the record: d is second
  // in record 1, so 1 * 1000 + 1 = 1001.
  EXPECT_EQ(d.GetFldNo("NAPLO", "d"), 1001);
  EXPECT_EQ(d.GetFldNo("naplo", "E"), 1002);
  EXPECT_EQ(d.GetFldNo("naplo", "a"), -1);  // a field of another record
  EXPECT_EQ(d.GetFldNo("nincs", "a"), -1);
  EXPECT_EQ(d.GetRecName(10003), "");
}

TEST(DbStruct, FieldNumbersMapThroughTheRecordsFirstField) {
  Block b;
  b.Record("r0");
  for (const char* n : {"f0", "f1", "f2", "f3", "f4"}) b.Field(n, 'l', 4, 4);
  b.Record("r1");
  for (const char* n : {"g0", "g1", "g2"}) b.Field(n, 'l', 4, 4);
  const DbStruct d = b.Parse();
  // The marker text shows that a failed lookup does not write to the output argument.
  std::string rec = "untouched";
  EXPECT_EQ(d.GetFldName(1002, &rec), "G2");  // global index 5 + 2 = 7
  EXPECT_EQ(rec, "R1");
  rec = "untouched";
  // Record r1 has positions 0 to 2, so 1003 is one past its end; 5000 names record 5, which does
  // not exist.
  EXPECT_EQ(d.GetFldName(1003, &rec), "");
  EXPECT_EQ(d.GetFldName(5000, &rec), "");
  EXPECT_EQ(rec, "untouched");
}

TEST(DbStruct, OutOfRangeLookupsThrowTheirCodes) {
  const DbStruct d = ThreeRecords().Parse();
  EXPECT_EQ(CodeOf<DbDescError>([&] { d.GetFldEntry(5000); }), 2003);
  // The cast selects the overload taking a zero-based index, whereas a plain int is a record type
  // counted from 10000. Index 3 and type 10003 both lie one past the last record.
  EXPECT_EQ(CodeOf<DbDescError>([&] { d.GetRecEntry(static_cast<short>(3)); }), 2002);
  EXPECT_EQ(CodeOf<DbDescError>([&] { d.GetRecEntry(static_cast<short>(-1)); }), 2002);
  EXPECT_EQ(CodeOf<DbDescError>([&] { d.GetRecEntry(10003); }), 2002);
  EXPECT_EQ(d.GetRecEntry(static_cast<short>(1)).firstField, 2);
  EXPECT_EQ(d.GetRecEntry(10001).firstField, 2);
  EXPECT_EQ(d.GetRecEntry("naplo").firstField, 2);
  try {
    d.GetRecEntry("nincs");
    FAIL();
  } catch (const DbDescError&) {
    FAIL() << "a plain exception with the name is expected";
  } catch (const QorExceptBaseArg& e) {
    EXPECT_EQ(e.GetCode(), 2002);
    EXPECT_EQ(e.GetArgs(), StrVector("nincs"));
  }
  try {
    d.GetFldEntry("naplo", "x");
    FAIL();
  } catch (const DbDescError& e) {
    EXPECT_EQ(e.GetCode(), 2003);
    EXPECT_EQ(e.GetArgs(), StrVector() << "naplo" << "x");
  }
  EXPECT_EQ(d.GetFldEntry("Naplo", "d").type, 's');
}

TEST(DbStruct, ANameListWithoutFinalLineFeedKeepsTheLastName) {
  Block b = ThreeRecords();
  b.finalLineFeed = false;
  const DbStruct d = b.Parse();
  // Record 1 starts at field 2, so 1002 is global index 2 + 2 = 4, the last name in the block and
  // the one without a line feed.
  EXPECT_EQ(d.GetFldName(1002), "E");
}

TEST(DbStruct, PrimaryKeyIsTheFirstUniqueField) {
  Block b;
  b.Record("r");
  b.Field("x", 'l', 4, 4, 'i');
  b.Field("y", 'l', 4, 8);
  b.Field("z", 'l', 4, 12, 'u');
  b.Field("w", 'l', 4, 16, 'u');
  b.Record("s");
  b.Field("v", 'l', 4, 4);
  const DbStruct d = b.Parse();
  // x is a key of kind 'i' and is passed over; z at position 2 comes before w, the other 'u'
  // field. Without a 'u' field, or without the record, the answer is -1.
  EXPECT_EQ(d.GetPrimaryKeyFldNo(10000), 2);
  EXPECT_EQ(d.GetPrimaryKeyFldNo(10001), -1);
  EXPECT_EQ(d.GetPrimaryKeyFldNo(10002), -1);
  EXPECT_TRUE(d.IsUniqueKeyFld("r", "Z"));
  EXPECT_FALSE(d.IsUniqueKeyFld("r", "x"));
  // An empty field name simply gives false, while an unknown one throws.
  EXPECT_FALSE(d.IsUniqueKeyFld("r", ""));
  EXPECT_EQ(CodeOf<DbDescError>([&] { d.IsUniqueKeyFld("r", "nincs"); }), 2003);
}

TEST(DbStruct, CompoundKeyMembersComeInKeyOrderUpToAnotherKeysEntry) {
  Block b;
  b.Record("r");
  for (const char* n : {"m0", "m1", "m2", "m3", "m4", "m5", "m6"}) b.Field(n, 'l', 4, 4);
  b.Field("egyik", 'k', 0, 0, 'u');  // global index 7; key entries 0..2
  // For a 'k' field the offset is the index of its first key entry, so this walk starts at entry 4
  // and ends at entry 7, which belongs to key 7.
  b.Field("kulcs", 'k', 0, 4, 'i');  // global index 8; key entries 4..6
  b.Field("csoport", 'g', 0, 0);
  for (int m : {0, 1, 2}) b.Key(7, static_cast<int16_t>(m));
  b.Key(99, 0);  // another key's entry
  for (int m : {5, 3, 6}) b.Key(8, static_cast<int16_t>(m));
  b.Key(7, 4);  // stops the walk of key 8
  const DbStruct d = b.Parse();

  QoVector<std::string> names{"kept"};
  d.GetKeyFldNames(8, names);
  // Names are appended, so the earlier element survives, and the members keep entry order 5, 3, 6
  // rather than being sorted.
  EXPECT_EQ(names, (QoVector<std::string>{"kept", "M5", "M3", "M6"}));
  names.clear();
  d.GetCompoundKeyFldNames("R", "egyik", names);
  EXPECT_EQ(names, (QoVector<std::string>{"M0", "M1", "M2"}));
  names.clear();
  d.GetKeyFldNames(3, names);  // not a compound key
  d.GetKeyFldNames(5000, names);  // no such field
  EXPECT_TRUE(names.empty());
  EXPECT_EQ(CodeOf<DbDescError>([&] { d.GetCompoundKeyFldNames("r", "nincs", names); }), 2003);

  d.GetRecFldNames(10000, names, false);
  EXPECT_EQ(names, (QoVector<std::string>{"M0", "M1", "M2", "M3", "M4", "M5", "M6"}));
  // The flag adds the 'k' and 'g' fields, 7 + 3 = 10. Here the list is replaced, not extended, or
  // the size would be 17.
  d.GetRecFldNames(10000, names, true);
  EXPECT_EQ(names.size(), 10u);
  QoVector<FIELD_ENTRY_S> entries;
  d.GetRecFldEntries(10000, entries, false);
  EXPECT_EQ(entries.size(), 7u);
  // An unknown record still empties the seven entries left from the call before.
  d.GetRecFldEntries(10005, entries, true);
  EXPECT_TRUE(entries.empty());
}

TEST(DbStruct, ABlockShorterThanItsCountsIsRefused) {
  auto bytes = ThreeRecords().Bytes();
  DbStruct d = ThreeRecords().Parse();
  EXPECT_EQ(d.GetRecType("alap"), 10000);  // the last answers are kept until the next parse
  EXPECT_EQ(d.GetFldNo("alap", "b"), 1);
  EXPECT_EQ(CodeOf<DbDescError>([&] { d.Parse(bytes.data(), 60); }), 10070);
  // The failed parse must also drop the answers remembered above, not just the tables.
  EXPECT_EQ(d.GetRecType("alap"), -1);
  EXPECT_EQ(d.GetFldNo("alap", "b"), -1);
  d = ThreeRecords().Parse();
  EXPECT_EQ(d.GetFldNo("alap", "b"), 1);
  d = DbStruct();
  EXPECT_EQ(d.GetFldNo("alap", "b"), -1);
  EXPECT_EQ(CodeOf<DbDescError>([&] { d.Parse(bytes.data(), 10); }), 10070);
  // This is the high byte of the count at offset 10: 0x8003 read as a signed 16-bit value is
  // -32765.
  bytes[11] = 0x80;  // a negative record count
  EXPECT_EQ(CodeOf<DbDescError>([&] { d.Parse(bytes.data(), static_cast<int>(bytes.size())); }), 10070);
}

TEST(DbStruct, CopiesAreIndependentValues) {
  DbStruct d = ThreeRecords().Parse();
  d.SetDb(21, "zovuzed");
  DbStruct copy(d);
  EXPECT_EQ(copy.GetDbName(), "ZOVUZED");
  EXPECT_EQ(copy.GetDbNo(), 21);
  EXPECT_EQ(copy.GetFldNo("alap", "b"), 1);
  d = DbStruct();
  EXPECT_EQ(d.GetDbNo(), -1);
  EXPECT_EQ(copy.GetRecType("naplo"), 10001);
  // Going through a reference makes this a self-assignment, which must leave the contents intact.
  const DbStruct& self = copy;
  copy = self;
  EXPECT_EQ(copy.GetRecType("naplo"), 10001);
}

TEST(DbStruct, DictionariesOfTheSameBlockStayIndependent) {
  auto bytes = ThreeRecords().Bytes();
  const int length = static_cast<int>(bytes.size());
  DbStruct first, second;
  first.Parse(bytes.data(), length);
  second.Parse(bytes.data(), length);
  first.SetDb(21, "elso");
  second.SetDb(22, "masodik");
  EXPECT_EQ(first.GetDbName(), "ELSO");
  EXPECT_EQ(second.GetDbNo(), 22);

  // The same buffer now holds another block of the same length: its own names are read.
  const auto at = std::search(bytes.begin(), bytes.end(), std::begin("naplo"), std::end("naplo") - 1);
  ASSERT_NE(at, bytes.end());
  // Five bytes replace five without a terminator, so the line feed after the name and the block
  // length stay as they were.
  std::memcpy(&*at, "tabla", 5);
  DbStruct third;
  third.Parse(bytes.data(), length);
  EXPECT_EQ(third.GetRecType("tabla"), 10001);
  EXPECT_EQ(third.GetRecType("naplo"), -1);

  // One holder parsing again or failing a parse leaves the other as it was.
  second.Parse(bytes.data(), length);
  EXPECT_EQ(CodeOf<DbDescError>([&] { first.Parse(bytes.data(), 10); }), 10070);
  first = DbStruct();
  EXPECT_EQ(first.GetRecCount(), 0);
  DbStruct again;
  // The temporary buffer lives until the end of this statement, long enough for the call; its
  // length equals that of the first block.
  again.Parse(ThreeRecords().Bytes().data(), length);
  EXPECT_EQ(again.GetRecType("naplo"), 10001);
  EXPECT_EQ(again.GetFldNo("naplo", "e"), 1002);
  EXPECT_EQ(second.GetRecType("tabla"), 10001);
  EXPECT_EQ(second.GetDbNo(), -1);
}

}  // namespace
