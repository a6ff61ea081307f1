/*
 * Tests a file blob reached through two record fields, one with its number and one with its stored
 * length, and an alias that names the blob's database. Write returns a number and updates the
 * length; the caller must put both into the record before a Read can find the blob. The flag given
 * at construction chooses packed or plain storage. Alias and field errors appear at the first read
 * or write, not at construction.
 */
#include "dbclient/RdmFileBlobFld.h"

#include <gtest/gtest.h>

#include <cstring>

#include "dbclient/tests/DbClientTestDb.h"

namespace {

using namespace dbtest;

class RdmFileBlobFldTest : public DbClientTest {
 protected:
  // Registers the alias "Tarolo" for the test database. The row must exist before a blob field
  // resolves its alias.
  void SetUp() override {
    DbClientTest::SetUp();
    SYSDB::fileblobs row{};
    std::strcpy(row.fb_alias, "Tarolo");
    row.fb_id = kDb;
    void* p = &row;
    ASSERT_EQ(Fnc.pfNewRec(h, SYSDB::kDbNumber, SYSDB::REC_fileblobs, sizeof row, &p), 0);
    table = RdmTable(desc, "ketto");
  }
  // Stores a write's number and length in the record's two fields.
  void Keep(int number, int length) {
    table["k_blob"] = number;
    table["k_len"] = length;
  }

  RdmTable table;
};

TEST_F(RdmFileBlobFldTest, ACompressedTextRoundTripsThroughItsPackedForm) {
  RdmFileBlobFld field(table, "tarolo", "K_BLOB", "K_LEN", 1);
  const std::string text(999, 'x');
  // In and out: 999 characters and the final zero make 1000 bytes going in, and the packed size
  // comes back. A reader reports 1000 again after unpacking.
  int length = 1000;
  const int number = field.Write(text.c_str(), length);
  EXPECT_GT(number, 0);
  EXPECT_EQ(field.BlobNo, number);
  EXPECT_GT(length, 6);
  EXPECT_LT(length, 1000);
  EXPECT_EQ(field.Length, length);
  EXPECT_EQ(std::memcmp(field.Data, "Q7", 2), 0);

  Keep(number, length);
  RdmFileBlobFld reader(table, "TAROLO", "k_blob", "k_len", 1);
  std::string back;
  EXPECT_TRUE(reader.Read(back, 0));
  EXPECT_EQ(back, text);
  EXPECT_EQ(reader.Length, 1000);
  EXPECT_EQ(reader.BlobNo, number);

  // The raw read is refused for a compressed field; its text must be read through the string
  // overload.
  const Thrown t = Catch([&] { reader.Read(static_cast<char>(0)); });
  EXPECT_EQ(t.code, 2012);
  EXPECT_TRUE(t.args.empty());
  EXPECT_EQ(Catch([&] {
              int n = 1;
              reader.RecreateBuffer(&n, "x", 2);
            }).args,
            StrVector("Hibás tömörítési mód"));
}

TEST_F(RdmFileBlobFldTest, AnUncompressedBlobIsReadAsStored) {
  RdmFileBlobFld field(table, "tarolo", "k_blob", "k_len", 0);
  int length = 5;
  Keep(field.Write("ab\0cd", length), length);
  EXPECT_EQ(length, 5);
  EXPECT_TRUE(field.Read());
  ASSERT_EQ(field.Length, 5);
  EXPECT_EQ(std::string(field.Data, 5), std::string("ab\0cd", 5));
  // All five bytes are stored, but the text form ends at the first zero byte and gives "ab".
  std::string text;
  EXPECT_TRUE(field.Read(text, 0));
  EXPECT_EQ(text, "ab");

  RdmFileBlobFld copy;
  // Assignment copies the bytes into a buffer of its own and does not take over the blob number.
  copy = field;
  EXPECT_EQ(copy.Length, 5);
  EXPECT_NE(copy.Data, field.Data);
  EXPECT_EQ(copy.BlobNo, -1);

  // Number 0 means no blob: the read succeeds and leaves no data.
  Keep(0, 0);
  EXPECT_TRUE(field.Read());
  EXPECT_EQ(field.Length, 0);
  EXPECT_EQ(field.Data, nullptr);
}

TEST_F(RdmFileBlobFldTest, AnUnknownAliasFailsAtTheFirstReadOrWrite) {
  RdmFileBlobFld field(table, "nincs", "k_blob", "k_len", 1);
  // Each write gets the length of "abc": a failing one may have changed it.
  int length = 3;
  Thrown t = Catch([&] { field.Write("abc", length); });
  EXPECT_EQ(t.code, 2003);
  EXPECT_EQ(t.args, StrVector("nincs"));
  EXPECT_EQ(t.function, "RdmFileBlobFld::GetBlobType");
  std::string text;
  EXPECT_EQ(Catch([&] { field.Read(text, 0); }).code, 2003);

  RdmFileBlobFld unnamed(table, "", "k_blob", "k_len", 0);
  EXPECT_EQ(Catch([&] { unnamed.Read(); }).code, 2015);
  length = 3;
  EXPECT_EQ(Catch([&] { unnamed.Write("abc", length); }).code, 2015);
  // Without field names a write still works, as its length is passed by pointer; a read has
  // nowhere to find the number.
  RdmFileBlobFld writeOnly(table, "tarolo", "", "", 0);
  length = 3;
  EXPECT_GT(writeOnly.Write("abc", &length, 0), 0);
  EXPECT_EQ(length, 3);
  EXPECT_EQ(Catch([&] { writeOnly.Read(text, 0); }).code, 2011);

  RdmFileBlobFld none;
  // With no table bound, the type asked for is returned unchanged.
  EXPECT_EQ(none.GetBlobType(1), 1);
  EXPECT_EQ(none.GetBlobType(0), 0);
  length = 3;
  EXPECT_EQ(Catch([&] { none.Write("abc", &length, 0); }).code, 2011);
  EXPECT_EQ(Catch([&] { none.Read(static_cast<char>(0)); }).code, 2011);
}

}  // namespace
