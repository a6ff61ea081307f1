/*
 * Tests one field of a record buffer seen as a C++ value. Assignments convert to the field's type
 * and go into the buffer, reads convert back from it, and comparisons follow the field's type, not
 * the operand's. Detach cuts the tie: the object keeps its text and later writes on either side
 * stay apart. Conversions that a type does not allow throw 2006.
 */
#include "dbclient/rdmfld.h"

#include <gtest/gtest.h>

#include <functional>

#include "dbclient/tests/DbClientTestDb.h"

namespace {

using namespace dbtest;

// Returns the code of the error thrown by f, or 0 when it throws none. Exceptions of other types
// pass through and fail the test.
int CodeOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const DbDescError& e) {
    return e.GetCode();
  }
  return 0;
}

class RdmFldTest : public DbClientTest {
 protected:
  RdmFld Fld(const char* name) { return RdmFld(&desc, "tetel", name); }
};

TEST_F(RdmFldTest, BindingNeedsAKnownField) {
  try {
    RdmFld f(&desc, "tetel", "nincs");
    FAIL();
  } catch (const DbDescError& e) {
    EXPECT_EQ(e.GetCode(), 2003);
    EXPECT_EQ(e.GetArgs(), StrVector() << "tetel" << "nincs");
  }
  // Field names ignore letter case, so "T_l" finds T_L.
  const RdmFld f = Fld("T_l");
  EXPECT_EQ(f.GetFieldNo(), DBCLTEST::FLD_Tetel_T_L);
  EXPECT_EQ(f.GetFieldEntry().type, 'l');
  EXPECT_STREQ(f.GetTableName(), "tetel");
  EXPECT_EQ(f.IsDetached(), 0);
  const RdmFld unbound;
  EXPECT_EQ(unbound.GetFieldNo(), -1);
  EXPECT_EQ(unbound.GetDescription(), nullptr);
}

TEST_F(RdmFldTest, ReadsConvertByTypeLetter) {
  RdmFld ch = Fld("t_ch"), id = Fld("t_id"), l = Fld("t_l"), ff = Fld("t_ff"), us = Fld("t_us"), grp = Fld("t_group");
  ch = 'A';
  id = "A";
  l = 123L;
  ff = 2.5;
  // Stored in an unsigned 16-bit field, -1 becomes 65535, and every read below gives that.
  us = static_cast<short>(-1);
  EXPECT_EQ(static_cast<long>(ch), 65);
  EXPECT_EQ(static_cast<double>(ch), 65.0);
  EXPECT_EQ(CodeOf([&] { (void)static_cast<long>(id); }), 2006);
  EXPECT_EQ(CodeOf([&] { (void)static_cast<double>(id); }), 2006);
  EXPECT_STREQ(static_cast<const char*>(id), "A");
  // A char read takes the first character of the text "123", not the character with code 123.
  EXPECT_EQ(static_cast<char>(l), '1');
  EXPECT_EQ(static_cast<int>(l), 123);
  // The buffer's text form has a space where the decimal point would be, yet reads as a number
  // give 2.5 again.
  EXPECT_EQ(desc.GetFieldValue("tetel", "t_ff"), "2 5");
  EXPECT_EQ(static_cast<double>(ff), 2.5);
  EXPECT_EQ(static_cast<float>(ff), 2.5f);
  EXPECT_EQ(static_cast<unsigned short>(us), 65535);
  EXPECT_EQ(static_cast<std::string>(us), "65535");
  EXPECT_EQ(CodeOf([&] { (void)static_cast<char>(grp); }), 2006);
  EXPECT_EQ(CodeOf([&] { (void)static_cast<std::string>(grp); }), 2006);

  // Reads follow the record buffer.
  desc.SetFieldValue("77", "tetel", "t_l");
  EXPECT_EQ(static_cast<long>(l), 77);
}

TEST_F(RdmFldTest, WritesGoToTheBufferThenTheText) {
  RdmFld ch = Fld("t_ch"), id = Fld("t_id");
  ch = 'x';
  // A zero character makes the field empty; the earlier 'x' must not remain.
  ch = '\0';
  EXPECT_EQ(desc.GetFieldValue("tetel", "t_ch"), "");
  EXPECT_STREQ(static_cast<const char*>(ch), "");
  id = "ok";
  // Too long for the field: the write is refused and "ok" stays in place.
  EXPECT_EQ(CodeOf([&] { id = std::string("twelve chars"); }), 2006);
  // Detach takes the current text along. From here the object and the buffer change independently.
  id.Detach();
  EXPECT_STREQ(static_cast<const char*>(id), "ok");
  id = "detached value";
  EXPECT_EQ(desc.GetFieldValue("tetel", "t_id"), "ok");
  desc.SetFieldValue("new", "tetel", "t_id");
  EXPECT_STREQ(static_cast<const char*>(id), "detached value");
}

TEST_F(RdmFldTest, RawAssignmentTakesTheBytesByType) {
  Tetel t = Row("raw", "nev", -9);
  t.T_S = -3;
  // Above 2147483647, so reading these bytes as signed would give -294967296 instead.
  t.T_UL = 4000000000u;
  t.T_D = 4000000000u;
  t.T_FF = 1.25;
  t.T_CH = 'Q';
  // One field, the address of its raw bytes and the text they must become. No length is passed;
  // the field's type decides how many bytes are read.
  struct Case {
    const char* field;
    const void* at;
    const char* text;
  };
  const Case cases[] = {
      {"t_l", &t.T_L, "-9"},          {"t_s", &t.T_S, "-3"},        {"t_ul", &t.T_UL, "4000000000"},
      {"t_d", &t.T_D, "4000000000"}, {"t_ff", &t.T_FF, "1 25"},    {"t_ch", &t.T_CH, "Q"},
      {"t_name", t.T_NAME, "nev"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.field);
    RdmFld f = Fld(c.field);
    f = RdmFldBytes{c.at};
    EXPECT_EQ(static_cast<std::string>(f), c.text);
    EXPECT_EQ(desc.GetFieldValue("tetel", c.field), c.text);
  }
  RdmFld grp = Fld("t_group");
  EXPECT_EQ(CodeOf([&] { grp = RdmFldBytes{&t}; }), 2006);
}

TEST_F(RdmFldTest, ComparisonsFollowTheFieldType) {
  RdmFld name = Fld("t_name"), s = Fld("t_s"), us = Fld("t_us"), d = Fld("t_d"), ff = Fld("t_ff");
  name = "abc";
  EXPECT_TRUE(name == "ABC");
  EXPECT_TRUE(name == std::string("aBc"));
  EXPECT_FALSE(name == "abd");
  RdmFld other = name;
  // The copy is bound to the same field, so without Detach the next assignment would change name
  // as well.
  other.Detach();
  other = "abd";
  EXPECT_TRUE(name < other);
  EXPECT_TRUE(other > name);
  EXPECT_FALSE(name > other);

  us = static_cast<short>(-1);  // 65535 unsigned
  RdmFld one = us;
  one.Detach();
  one = 1;
  // Compared as unsigned, 65535 > 1. The signed field below holds the same -1 and is less than 1.
  EXPECT_TRUE(us > one);
  s = static_cast<short>(-1);
  RdmFld sOne = s;
  sOne.Detach();
  sOne = 1;
  EXPECT_TRUE(s < sOne);
  EXPECT_TRUE(s == -1);

  ff = 2.5;
  EXPECT_TRUE(ff == 2.5);
  EXPECT_FALSE(ff == 2.25);
  RdmFld ch = Fld("t_ch");
  ch = 'b';
  EXPECT_TRUE(ch == 'b');
  EXPECT_FALSE(ch == 'B');  // a single character compares by value

  // This field type has no comparison with a number and throws instead of answering false.
  EXPECT_EQ(CodeOf([&] { (void)(d == 5); }), 2006);
  // A comparison field is not carried into a copy.
  RdmFld copy = name;
  EXPECT_TRUE(copy == "ABC");
}

}  // namespace
