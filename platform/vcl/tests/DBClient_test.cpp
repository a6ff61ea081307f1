/*
 * Checks the in-memory data set: field conversion, navigation, required fields, index order, the
 * saved XML packet and lookup by name. Tests share a fixture that declares the field definitions
 * but leaves the data set closed, so a test can still change definitions or add indexes before
 * CreateDataSet builds the fields from them. Records then go through Append or Edit, field
 * assignments and Post, or are dropped by Cancel. Results are mostly read back by walking the
 * cursor, which follows the index in use.
 */
#include "platform/vcl/DBClient.h"

#include <gtest/gtest.h>

#include "testsupport/HostLocales.h"
#include "testsupport/TempDir.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

namespace {

// Declares one field of each type the tests need and does not create the data set. The order of
// the definitions matters, since several tests address them by index, 0 for GROUP up to 5 for
// TAN_ID.
struct DataSetFixture : testing::Test {
  TClientDataSet cds{nullptr};
  void SetUp() override {
    cds.SetName("cds");
    cds.FieldDefs().Add("GROUP", ftString, 5);
    cds.FieldDefs().Add("Név", ftString);
    cds.FieldDefs().Add("DB", ftInteger);
    cds.FieldDefs().Add("KELT", ftDate);
    cds.FieldDefs().Add("ÖSSZEG", ftBCD, 2);
    cds.FieldDefs().Add("TAN_ID", ftFixedChar, 23)->Hidden = true;
  }
  // Sets two fields and leaves the others null, so it suits just those data sets where no other
  // field is required.
  void AddRow(const AnsiString& group, const AnsiString& name) {
    cds.Append();
    cds.FieldByName("group")->SetAsString(group);
    cds.FieldByName("név")->SetAsString(name);
    cds.Post();
  }
  // Collects the names in the current index order. The walk leaves the cursor at the end, so check
  // the cursor position before calling this.
  std::vector<AnsiString> Names() {
    std::vector<AnsiString> names;
    for (cds.First(); !cds.Eof(); cds.Next()) names.push_back(cds.FieldByName("NÉV")->AsString());
    return names;
  }
};

TEST_F(DataSetFixture, FieldsConvertCutAndFindNamesWithoutCase) {
  cds.CreateDataSet();
  cds.Append();
  // The field holds 5 characters, so the text is cut to "ABCDE" without an error.
  cds.FieldByName("group")->SetAsString("ABCDEFG");
  cds.FieldByName("db")->SetAsString("12");
  cds.FieldByName("kelt")->SetAsString("2007.01.02.");
  cds.FieldByName("összeg")->SetAsString("1234,5");
  EXPECT_TRUE(cds.FieldByName("név")->IsNull());
  // The failed conversion must leave the earlier value alone: the field still reads 12 after the
  // post.
  EXPECT_THROW(cds.FieldByName("db")->SetAsString("x"), EConvertError);
  cds.Post();
  EXPECT_EQ(cds.FieldByName("GROUP")->AsString(), "ABCDE");
  // The definition gave no size for this string field, and 20 is what it gets.
  EXPECT_EQ(cds.FieldByName("Név")->Size(), 20);
  EXPECT_EQ(cds.FieldByName("DB")->AsInteger(), 12);
  EXPECT_EQ(cds.FieldByName("KELT")->AsDateTime(), EncodeDate(2007, 1, 2));
  EXPECT_EQ(cds.FieldByName("KELT")->AsString(), "2007.01.02.");
  EXPECT_EQ(cds.FieldByName("ÖSSZEG")->AsString(), "1234,5");
  // Hidden in the definition becomes Visible == false in the field.
  EXPECT_FALSE(cds.FieldByName("TAN_ID")->Visible);
  EXPECT_EQ(cds.FindField("nincs"), nullptr);
  EXPECT_THROW(cds.FieldByName("nincs"), EDatabaseError);
  EXPECT_THROW(cds.FieldByName("DB")->SetAsInteger(3), EDatabaseError) << "not in edit mode";
}

TEST_F(DataSetFixture, NavigationAppendAndDelete) {
  cds.CreateDataSet();
  EXPECT_TRUE(cds.Eof());
  EXPECT_EQ(cds.RecordCount(), 0);
  AddRow("b", "első");
  AddRow("a", "második");
  AddRow("b", "harmadik");
  EXPECT_EQ(cds.RecordCount(), 3);
  EXPECT_EQ(Names(), (std::vector<AnsiString>{"első", "második", "harmadik"}));
  // Record numbers start at 1, so 2 is "második". Deleting it leaves the cursor on the record that
  // follows, "harmadik".
  cds.SetRecNo(2);
  EXPECT_EQ(cds.RecNo(), 2);
  cds.Delete();
  EXPECT_EQ(cds.FieldByName("név")->AsString(), "harmadik");
  // Cancel drops the record just appended, so the count stays at 2.
  cds.Append();
  cds.Cancel();
  EXPECT_EQ(cds.RecordCount(), 2);
  // Closing blocks navigation but keeps the records, which are there again after Open.
  cds.Close();
  EXPECT_THROW(cds.First(), EDatabaseError);
  cds.Open();
  EXPECT_EQ(cds.RecordCount(), 2);
}

TEST_F(DataSetFixture, RequiredFieldMustHaveAValue) {
  cds.FieldDefs().Items(0)->Required = true;
  cds.CreateDataSet();
  cds.Append();
  // A try block instead of EXPECT_THROW, because the message text is checked too.
  try {
    cds.Post();
    FAIL();
  } catch (const EDatabaseError& e) {
    EXPECT_EQ(e.Message(), "Field 'GROUP' must have a value");
  }
  // A refused post leaves the record in insert state, so the caller can fill in the value and post
  // again, or cancel.
  EXPECT_EQ(cds.State(), dsInsert);
}

// An empty text makes a value null, of every type: a required field assigned "" refuses
// the post; a string of blanks is a value, a number or date of blanks is null.
TEST_F(DataSetFixture, EmptyTextIsNullAndARequiredFieldRefusesIt) {
  struct Case {
    const char* field;
    AnsiString text;
    bool null;
  };
  const Case cases[] = {
      {"GROUP", "", true}, {"GROUP", " ", false}, {"TAN_ID", "", true}, {"TAN_ID", "x", false},
      {"DB", "", true},    {"DB", "  ", true},    {"DB", "0", false},   {"KELT", " ", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.field) + " \"" + c.text + "\"");
    // Definitions are changed on a closed data set, and CreateDataSet then starts the next case
    // without records.
    cds.Close();
    // Marks the tested field alone as required. Other fields stay null in these records and would
    // refuse the post as well.
    for (int i = 0; i < cds.FieldDefs().Count(); ++i)
      cds.FieldDefs().Items(i)->Required = cds.FieldDefs().Items(i)->Name == c.field;
    cds.CreateDataSet();
    cds.Append();
    // A value first: the empty text must clear it.
    cds.FieldByName(c.field)->SetAsString(std::string(c.field) == "KELT" ? "2007.01.02." : "1");
    cds.FieldByName(c.field)->SetAsString(c.text);
    EXPECT_EQ(cds.FieldByName(c.field)->IsNull(), c.null);
    if (c.null) {
      EXPECT_THROW(cds.Post(), EDatabaseError);
      EXPECT_EQ(cds.State(), dsInsert);
      // The refused record is still pending, and Cancel must remove it without leaving a row.
      cds.Cancel();
      EXPECT_EQ(cds.RecordCount(), 0);
    } else {
      cds.Post();
      EXPECT_EQ(cds.RecordCount(), 1);
      EXPECT_EQ(cds.FieldByName(c.field)->AsString(), c.text);
    }
  }
}

TEST_F(DataSetFixture, IndexOrdersStablyOnOneOrTwoFields) {
  cds.IndexDefs().Add("GROUPI", "GROUP");
  cds.CreateDataSet();
  cds.SetIndexName("GROUPI");
  AddRow("b", "1");
  AddRow("a", "2");
  AddRow("b", "3");
  AddRow("a", "4");
  // The rows were added as b1, a2, b3, a4. Sorting by group keeps the order of arrival inside a
  // group, giving 2, 4, 1, 3.
  EXPECT_EQ(Names(), (std::vector<AnsiString>{"2", "4", "1", "3"}));
  // With the name as second key, the later "0" goes to the front of group a instead of behind "4".
  cds.SetIndexFieldNames("GROUP;Név");
  AddRow("a", "0");
  EXPECT_EQ(Names(), (std::vector<AnsiString>{"0", "2", "4", "1", "3"}));
  EXPECT_THROW(cds.SetIndexName("nincs"), EDatabaseError);
}

// Each post puts its record where sorting every record again would, equal keys in the order
// they were added, and the cursor on it; an edit moves its record.
TEST_F(DataSetFixture, APostPlacesItsRecordAsAFullSortWould) {
  struct Index {
    const char* fields;
    unsigned options;
  };
  // Covers ascending and descending order, a case-insensitive pair of fields, and a number field
  // with nulls and many equal keys.
  const Index indexes[] = {{"GROUP", 0}, {"GROUP", ixDescending}, {"GROUP;DB", ixCaseInsensitive}, {"DB", 0}};
  // Appends (name, group, number; number 0 leaves it null) and edits of a named record.
  struct Step {
    bool edit;
    const char* name;
    const char* group;
    int number;
  };
  // Reading the first entries: "1" is added with b and 2, "2" with a and a null number. The edits
  // later change keys so that records have to move both ways.
  const Step steps[] = {
      {false, "1", "b", 2}, {false, "2", "a", 0}, {false, "3", "B", 1}, {false, "4", "a", 2}, {false, "5", "b", 2},
      {true, "1", "a", 1},  {true, "4", "c", 0},  {false, "6", "", 3},  {true, "3", "b", 2},  {true, "6", "a", 1},
  };
  for (const Index& index : indexes) {
    SCOPED_TRACE(std::string(index.fields) + " " + std::to_string(index.options));
    cds.Close();
    cds.IndexDefs().Clear();
    cds.IndexDefs().Add("IX", index.fields, index.options);
    cds.CreateDataSet();
    cds.SetIndexName("IX");
    for (const Step& step : steps) {
      if (step.edit) {
        // Walks to the named record and stops there. The loop has no body because the condition
        // does the work.
        for (cds.First(); !cds.Eof() && cds.FieldByName("NÉV")->AsString() != step.name; cds.Next()) {
        }
        cds.Edit();
      } else {
        cds.Append();
        cds.FieldByName("NÉV")->SetAsString(step.name);
      }
      cds.FieldByName("GROUP")->SetAsString(step.group);
      if (step.number) cds.FieldByName("DB")->SetAsInteger(step.number);
      else cds.FieldByName("DB")->Clear();
      cds.Post();
      // Checked before Names() moves the cursor away: after a post the cursor must be on the
      // posted record, wherever the index put it.
      EXPECT_EQ(cds.FieldByName("NÉV")->AsString(), step.name);
      const std::vector<AnsiString> posted = Names();
      cds.SetIndexName("IX");  // sorts every record again
      EXPECT_EQ(posted, Names()) << "after " << step.name;
    }
  }
  // The last index is DB. Nulls come first (2, 4), then number 1 (1, 6), then number 2 (3, 5),
  // with equal numbers in the order the records were added.
  EXPECT_EQ(Names(), (std::vector<AnsiString>{"2", "4", "1", "6", "3", "5"}));
}

TEST_F(DataSetFixture, SavesTheXmlDataPacket) {
  TClientDataSet env(nullptr);
  env.FieldDefs().Add("APP_NAME", ftString, 30);
  env.FieldDefs().Add("ANSWER_TYPE", ftInteger);
  env.FieldDefs().Add("DATE_OF_SEND", ftDate);
  env.FieldDefs().Add("DATE_OF_ARRIVE", ftDate);
  env.CreateDataSet();
  env.Append();
  env.FieldByName("APP_NAME")->SetAsString("ECB <EC> & \"adatok\"");
  env.FieldByName("ANSWER_TYPE")->SetAsInteger(0);
  // Half a day is added to show that a date field is written as the day alone, "20070102".
  env.FieldByName("DATE_OF_SEND")->SetAsDateTime(EncodeDate(2007, 1, 2) + 0.5);
  // Empty text makes the field null, and a null field has no attribute in its ROW element.
  env.FieldByName("DATE_OF_ARRIVE")->SetAsString("");
  env.Post();
  // The process id in the name keeps test processes that run at the same time out of each other's
  // directory.
  const auto dir = std::filesystem::temp_directory_path() / ("vcl_cds_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const AnsiString path = (dir / "MSG001.env").string();
  env.SaveToFile(path);
  // Binary mode, since the packet is compared byte for byte.
  std::ifstream in(path, std::ios::binary);
  std::stringstream content;
  content << in.rdbuf();
  EXPECT_EQ(content.str(),
            "<?xml version=\"1.0\" standalone=\"yes\"?>  <DATAPACKET Version=\"2.0\"><METADATA><FIELDS>"
            "<FIELD attrname=\"APP_NAME\" fieldtype=\"string\" WIDTH=\"30\"/>"
            "<FIELD attrname=\"ANSWER_TYPE\" fieldtype=\"i4\"/>"
            "<FIELD attrname=\"DATE_OF_SEND\" fieldtype=\"date\"/>"
            "<FIELD attrname=\"DATE_OF_ARRIVE\" fieldtype=\"date\"/>"
            "</FIELDS><PARAMS CHANGE_LOG=\"1 0 4\"/></METADATA><ROWDATA>"
            "<ROW RowState=\"4\" APP_NAME=\"ECB &lt;EC&gt; &amp; &quot;adatok&quot;\" ANSWER_TYPE=\"0\" "
            "DATE_OF_SEND=\"20070102\"/></ROWDATA></DATAPACKET>");
  // Saving does not create the missing directory; it throws.
  EXPECT_THROW(env.SaveToFile((dir / "missing" / "x.env").string()), EFCreateError);
  // A link at the name is left as it is, never written through.
  std::ofstream(dir / "kint.db") << "adatok";
  std::filesystem::create_symlink(dir / "kint.db", dir / "link.env");
  EXPECT_THROW(env.SaveToFile((dir / "link.env").string()), EFCreateError);
  EXPECT_TRUE(std::filesystem::is_symlink(dir / "link.env"));
  // The link's target must still hold its old text, which shows that the refused save didn't write
  // through the link.
  std::ifstream kept(dir / "kint.db");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "adatok");
  std::filesystem::remove_all(dir);
}

// A number field's text has the decimal comma and its data packet the point, also when the
// host's process runs in a locale of its own.
TEST_F(DataSetFixture, NumberTextsAreTheSameUnderAHostLocale) {
  cds.CreateDataSet();
  for (const char* name : ectest::kHostLocales) {
    EC_NEED_LOCALE(name);
    // Lives for one pass of the loop, so it covers the conversions and the save of that locale.
    const ectest::ThreadLocale host(name);
    cds.Append();
    cds.FieldByName("összeg")->SetAsString("1234,5");
    cds.Post();
    EXPECT_EQ(cds.FieldByName("ÖSSZEG")->AsFloat(), 1234.5) << name;
    // The cursor is still on the record just posted, so this edits that record.
    cds.Edit();
    cds.FieldByName("összeg")->SetAsFloat(0.25);
    cds.Post();
    EXPECT_EQ(cds.FieldByName("ÖSSZEG")->AsString(), "0,25") << name;
    TempDir dir;
    cds.SaveToFile(dir.Linux("packet.cds"));
    EXPECT_NE(dir.Read("packet.cds").find("=\"0.25\""), std::string::npos) << name << "\n" << dir.Read("packet.cds");
  }
}

}  // namespace

namespace {

// Field and definition lookups by name: the first match, case and accents as AnsiSameText.
TEST_F(DataSetFixture, NamesAreFoundByTheirCompareKeyAndRenamedDefinitionsFollow) {
  // The lower-case spelling tells the two definitions apart: finding "GROUP" rather than "group"
  // proves that the first one was taken.
  cds.FieldDefs().Add("group", ftString, 3);  // a second GROUP: the first one is found
  cds.CreateDataSet();
  struct Case {
    const char* name;
    int index;  // -1: not found
  };
  // Case is ignored but accents count, so "név" is found and "nev" is not. A trailing blank makes
  // a different name, and an empty name finds nothing.
  const Case cases[] = {{"GROUP", 0}, {"group", 0}, {"NÉV", 1}, {"név", 1}, {"nev", -1},
                        {"összeg", 4}, {"ÖSSZEG", 4}, {"osszeg", -1}, {"", -1}, {"TAN_ID ", -1}};
  for (const Case& c : cases) {
    TField* f = cds.FindField(c.name);
    EXPECT_EQ(f ? f->Index() : -1, c.index) << c.name;
    TFieldDef* d = cds.FieldDefs().Find(c.name);
    EXPECT_EQ(d ? d->Name : AnsiString("-"), c.index < 0 ? AnsiString("-") : cds.Fields(c.index)->FieldName())
        << c.name;
  }
  // The rename comes after CreateDataSet. The definitions answer to the new name at once, while
  // the field made earlier is still found as "db".
  cds.FieldDefs().Items(2)->Name = "DARAB";
  EXPECT_EQ(cds.FieldDefs().Find("db"), nullptr);
  EXPECT_EQ(cds.FieldDefs().Find("darab"), cds.FieldDefs().Items(2));
  EXPECT_EQ(cds.FindField("db")->Index(), 2) << "a field keeps the name it was created with";
}

// A definition's kept key follows its Name; the fields are indexed by the names they are created with.
TEST_F(DataSetFixture, NameKeysFollowRenamesBeforeTheFieldsAreCreated) {
  TFieldDefs& defs = cds.FieldDefs();
  // These renames come before CreateDataSet, so the fields take the new names and the old ones
  // find nothing.
  defs.Items(1)->Name = "Nyár";
  defs.Items(4)->Name = "ÖSSZEG2";
  // Compares the kept key with one computed afresh from the current name, for renamed and
  // untouched definitions alike.
  for (int i = 0; i < defs.Count(); ++i) EXPECT_EQ(defs.NameKey(i), CompareKeyTextA(defs.Items(i)->Name)) << i;
  EXPECT_THROW(defs.NameKey(defs.Count()), EListError);
  cds.CreateDataSet();
  EXPECT_EQ(cds.FindField("név"), nullptr);
  EXPECT_EQ(cds.FindField("NYÁR")->Index(), 1);
  EXPECT_EQ(cds.FindField("összeg"), nullptr);
  EXPECT_EQ(cds.FindField("összeg2")->Index(), 4);
}

}  // namespace
