// The data map's text form (writer, reader, what a round trip loses), its compressed blob in
// the real database, the blank trimmers, date-time splitting and line-break coding.
#include "certstore/QorMuszMap.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>

#include "CertStoreTestDb.h"
#include "dbclient/RdmFileBlobFld.h"

namespace {

// Reading a text back on open maps, whose instrument register loads from the seeded station.
class TextTest : public certtest::ServerTest {};

// Sections and names come out in key order, so "1_1" precedes "ADATOK". An empty line separates
// sections but does not follow the last one, and an empty value still leaves the blank after its
// equals sign.
TEST(TreeText, WriterFormat) {
  MuszTree tree;
  EXPECT_EQ(QorTanusBase::TreeToText(tree), "");
  tree["ADATOK"]["ERTEKEK"]["RENDSZAM"] = "ABC123";
  EXPECT_EQ(QorTanusBase::TreeToText(tree), ">ADATOK\r\n.>ERTEKEK\r\n..>RENDSZAM = ABC123\r\n");
  tree["ADATOK"]["ERTEKEK"]["URES"] = "";
  // Indexing alone creates an empty level, which the writer puts out as a bare heading.
  tree["ADATOK"]["MEZONEVEK"];
  tree["1_1"];
  EXPECT_EQ(QorTanusBase::TreeToText(tree),
            ">1_1\r\n"
            "\r\n"
            ">ADATOK\r\n.>ERTEKEK\r\n..>RENDSZAM = ABC123\r\n..>URES = \r\n.>MEZONEVEK\r\n");
}

TEST_F(TextTest, RoundTripKeepsAFilledTreeAndLosesWhatTheReaderCannotTell) {
  QorMuszMap map;
  ASSERT_EQ(map.Open(handle), 0);
  map["ADATOK"]["ERTEKEK"]["RENDSZAM"] = "ABC123";
  // The literal is split because a hex escape takes in every hex digit that follows: unsplit, the
  // B would become part of the escape.
  map["ADATOK"]["ERTEKEK"]["MEGJ"] = "A\xFF" "B\xFF";
  map["ADATOK"]["ERTEKEK"]["URES"] = "";
  map["1_1"]["CELLAMEZOK_ADATAI"]["CO"] = "0,3 ";
  // The copy is taken before the two empty levels are added, so comparing with it proves that they
  // are lost and everything else returns.
  MuszTree kept = map;
  map["ADATOK"]["URES_AL"];  // empty levels are written but not read back
  map["ZZ"];
  ASSERT_TRUE(map.LoadFromText(QorTanusBase::TreeToText(map)));
  // The cast limits the comparison to the tree, leaving out what else the map holds, such as its
  // instruments.
  EXPECT_EQ(static_cast<MuszTree&>(map), kept);
  EXPECT_EQ(map.GetInstruments().count("AT600123"), 1u);

  // The reader splits at the first equals sign and drops the one character before it, taken for
  // the writer's blank. So "ka=b = v" gives key "k" and value "b = v". With an empty or blank key
  // the equals sign comes first once leading blanks are skipped, and the whole rest of the line
  // becomes the key.
  struct Case {
    const char* name;
    std::string section, subsection, key, value;  // written
    std::string rSection, rSubsection, rKey, rValue;  // read back
  } cases[] = {
      {"leading blanks", "  S", " T", "  K", "  v ", "S", "T", "K", "v "},
      {"key with =", "S", "T", "ka=b", "v", "S", "T", "k", "b = v"},
      {"empty key", "S", "T", "", "  v", "S", "T", "=   v", "v"},
      {"blank key", "S", "T", "   ", "v", "S", "T", "= v", "v"},
      {"subsection with ..>", "S", "T..>U", "K", "v", "S", "", "K", "v"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QorMuszMap one;
    ASSERT_EQ(one.Open(handle), 0);
    one[c.section][c.subsection][c.key] = c.value;
    ASSERT_TRUE(one.LoadFromText(QorTanusBase::TreeToText(one)));
    MuszTree expected;
    expected[c.rSection][c.rSubsection][c.rKey] = c.rValue;
    EXPECT_EQ(static_cast<MuszTree&>(one), expected);
  }
  // A value holding a line break or another byte no document carries stays on its line, the
  // byte a blank: no value splits the map.
  QorMuszMap broken;
  ASSERT_EQ(broken.Open(handle), 0);
  // Replacement is byte for byte: CR and LF give two blanks, and the two bytes at the end give two
  // more. The following key M shows that reading continues normally after such a value.
  broken["S"]["T"]["K"] = "a\r\n..>L = w\x01\x81";
  broken["S"]["T"]["M"] = "m";
  ASSERT_TRUE(broken.LoadFromText(QorTanusBase::TreeToText(broken)));
  MuszTree expected;
  expected["S"]["T"]["K"] = "a  ..>L = w  ";
  expected["S"]["T"]["M"] = "m";
  EXPECT_EQ(static_cast<MuszTree&>(broken), expected);
}

// The reader remembers the current section and subsection and creates levels only when an entry
// arrives, so headings without entries leave nothing. A new section keeps the previous subsection.
// A line without a marker continues the value before it, but after a heading or an entry without
// an equals sign it is a section name itself.
TEST_F(TextTest, ReaderRules) {
  struct Case {
    const char* name;
    const char* text;
    // Giving the expected tree in the writer's form also shows empty names: a bare ">" is a
    // section whose name is empty.
    const char* tree;  // the tree read, as the writer writes it
  } cases[] = {
      {"entry before any section", "..>K = v\r\n", ">\r\n.>\r\n..>K = v\r\n"},
      {"section keeps the subsection", ">A\r\n.>T\r\n..>K = 1\r\n>B\r\n..>L = 2\r\n",
       ">A\r\n.>T\r\n..>K = 1\r\n\r\n>B\r\n.>T\r\n..>L = 2\r\n"},
      {"second line wins", ">A\r\n.>T\r\n..>K = 1\r\n..>K = 2\r\n", ">A\r\n.>T\r\n..>K = 2\r\n"},
      {"entry without =", ">A\r\n.>T\r\n..>K\r\n", ""},
      {"line without marker", "  name\n..>K = v", ">name\r\n.>\r\n..>K = v\r\n"},
      {"lone CR and LF runs", ">A\r\r\n\n.>T\n..>K = v", ">A\r\n.>T\r\n..>K = v\r\n"},
      {"text ends at zero", ">A\r\n.>T\r\n..>K = v\r\n\0>B", ">A\r\n.>T\r\n..>K = v\r\n"},
      // An earlier build stored a value's line breaks: the lines after it are its rest, each
      // break byte a blank, as a value is stored today.
      {"value of two lines", ">A\r\n.>T\r\n..>K = Golf\r\nVariant\r\n..>L = 2\r\n>B\r\n..>M = 3",
       ">A\r\n.>T\r\n..>K = Golf  Variant\r\n..>L = 2\r\n\r\n>B\r\n.>T\r\n..>M = 3\r\n"},
      {"value of several lines", "..>K = a\nb\r\n\r\nc d\r\n", ">\r\n.>\r\n..>K = a b    c d\r\n"},
      {"markers inside the rest", "..>K = a\r\nx>y ..>z = 1\r\n", ">\r\n.>\r\n..>K = a  x>y ..>z = 1\r\n"},
      {"empty value continued", "..>K = \r\n  v \r\n", ">\r\n.>\r\n..>K = v \r\n"},
      {"line after a heading", ">A\r\n.>T\r\nname\r\n..>K = v", ">name\r\n.>T\r\n..>K = v\r\n"},
      {"line after an entry without =", ">A\r\n.>T\r\n..>K\r\nname\r\n..>L = v",
       ">name\r\n.>T\r\n..>L = v\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QorMuszMap map;
    ASSERT_EQ(map.Open(handle), 0);
    // This entry appears in no expected tree, so each case also checks that reading replaces the
    // old content.
    map["OLD"]["X"]["Y"] = "z";
    // strlen stops at the zero byte inside one of the texts, so that case adds three bytes to take
    // in the zero and the ">B" after it. The case is picked by its name, which must stay the same
    // in the table and here.
    const std::string text(c.text, std::strlen(c.text) + (std::strcmp(c.name, "text ends at zero") == 0 ? 3 : 0));
    const std::string copy = text;
    ASSERT_TRUE(map.LoadFromText(text));
    EXPECT_EQ(text, copy);  // the caller's text is untouched
    EXPECT_EQ(QorTanusBase::TreeToText(map), c.tree);
  }
}

// The map is never opened, so its instruments cannot be loaded. False therefore does not mean that
// the text was refused: the tree has already been replaced by then.
TEST(TreeText, ReaderReportsAFailedInstrumentReloadAndKeepsTheTree) {
  QorMuszMap map;
  EXPECT_FALSE(map.LoadFromText(">A\r\n.>T\r\n..>K = v\r\n"));
  EXPECT_EQ(*map.Lookup("A", "T", "K"), "v");
}

// A marker sets the level only at the start of the line: "x..>y" is level 0 although it contains
// the marker of level 2. Blanks after the marker are not part of the name.
TEST(TreeText, LineHelpers) {
  const struct {
    const char* line;
    int level;
    const char* name;
  } lines[] = {
      {">ADATOK", 0, "ADATOK"}, {".>ERTEKEK", 1, "ERTEKEK"}, {"..>K = v", 2, "K = v"},
      {">  S", 0, "S"},          {"x..>y", 0, ">y"},          {"ab>c", 0, "b"},
      {"plain", 0, "plain"},     {"", 0, ""},                 {".>A..>B", 1, ""},
  };
  for (const auto& l : lines) {
    SCOPED_TRACE(l.line);
    EXPECT_EQ(QorTanusBase::GetLineLevel(l.line), l.level);
    EXPECT_EQ(QorTanusBase::StripLinePrefix(l.line), l.name);
  }
  std::string key = "k", value = "v";
  EXPECT_FALSE(QorTanusBase::SplitKeyValue("..>no equals", &key, &value));
  // Joining the two strings checks in one step that a failed split leaves both outputs as they
  // were.
  EXPECT_EQ(key + value, "kv");

  EXPECT_TRUE(QorTanusBase::IsFixedSection("ADATOK"));
  // The match is exact: lower case or a trailing blank is enough to make a name not fixed.
  for (const char* name : {"adatok", "ADATOK ", "CSOPORT_OSZLOP_SORREND", "1_1", ""})
    EXPECT_FALSE(QorTanusBase::IsFixedSection(name)) << name;
  for (const char* name : {"TANUSITVANY_TIPUSA", "OSZLOPOK", "CSOPORT_OSZLOP", "SZUBJEKTIV", "ELLENORIZENDO",
                           "CELLAK", "NYOMTATASI_TABLAZAT", "SZOTARAK"})
    EXPECT_TRUE(QorTanusBase::IsFixedSection(name)) << name;

  // Only blanks are trimmed, so the tab stays, and a text of blanks alone becomes empty.
  // SkipSpaces works on the front only and leaves the blank at the end.
  char trailing[] = "ab  ", tab[] = "ab\t", blanks[] = "   ", leading[] = "  x ";
  EXPECT_STREQ(QorTanusBase::TrimRight(trailing), "ab");
  EXPECT_STREQ(QorTanusBase::TrimRight(tab), "ab\t");
  EXPECT_STREQ(QorTanusBase::TrimRight(blanks), "");
  EXPECT_STREQ(QorTanusBase::SkipSpaces(leading), "x ");
}

// Parts are copied as written, without padding: "1" stays "1", and a fraction of a second is cut
// off. With dateOnly the time is filled with "00" and the call succeeds even on an empty text.
// Otherwise all three time parts must be present for true.
TEST(TextOps, SplitDateTime) {
  const struct {
    const char* text;
    bool dateOnly;
    bool whole;
    const char* parts[6];
  } cases[] = {
      {"2007.01.02. 08:05:30", false, true, {"2007", "01", "02", "08", "05", "30"}},
      {"2007.01.02.", true, true, {"2007", "01", "02", "00", "00", "00"}},
      {"2007.01.02", true, true, {"2007", "01", "02", "00", "00", "00"}},
      {"2007.1.2. 8:5:30.5", false, true, {"2007", "1", "2", "8", "5", "30"}},
      {"2007", true, true, {"2007", "2007", "2007", "00", "00", "00"}},
      {"", true, true, {"", "", "", "00", "00", "00"}},
      // The time missing or cut short: the parts that are there, and false.
      {"2007.01.02.", false, false, {"2007", "01", "02", "", "", ""}},
      {"", false, false, {"", "", "", "", "", ""}},
      {"2007.01.02. 08:05", false, false, {"2007", "01", "02", "08", "05", ""}},
      {"2007.01.02. 08", false, false, {"2007", "01", "02", "08", "", ""}},
      {"2007.01.02. 08:05:", false, false, {"2007", "01", "02", "08", "05", ""}},
  };
  const char* const keys[6] = {"YEAR", "MONTH", "DAY", "HOUR", "MINUTE", "SECOND"};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.text) + (c.dateOnly ? " date" : " date-time"));
    std::map<std::string, std::string> parts = {{"OTHER", "x"}};
    EXPECT_EQ(QorTanusBase::SplitDateTime(c.text, &parts, c.dateOnly), c.whole);
    // The six keys exist even when the split fails, with empty text for a missing part, and the
    // earlier OTHER entry is gone.
    ASSERT_EQ(parts.size(), 6u);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(parts[keys[i]], c.parts[i]) << keys[i];
  }
}

// Encoding turns each run of break bytes into one mark and closes the last line with a mark even
// if the text had none. The round trip is therefore not exact: "A\r\nB" returns with a break at
// its end, empty lines vanish, and a text of breaks alone becomes empty.
TEST(TextOps, LineBreakCoding) {
  const struct {
    std::string text, stored, read;
  } cases[] = {
      {"A\r\nB", "A\xFF" "B\xFF", "A\r\nB\r\n"},
      {"A\n\nB\r", "A\xFF" "B\xFF", "A\r\nB\r\n"},
      {"\r\n\r\n", "", ""},
      {"", "", ""},
  };
  for (const auto& c : cases) {
    std::string text = c.text;
    QorTanusBase::EncodeLineBreaks(&text);
    EXPECT_EQ(text, c.stored);
    QorTanusBase::DecodeLineBreaks(&text);
    EXPECT_EQ(text, c.read);
  }
  // Decoding also ends an unmarked text with a break, while marks with no text between them give
  // nothing.
  std::string plain = "abc", marks = "\xFF\xFF";
  QorTanusBase::DecodeLineBreaks(&plain);
  QorTanusBase::DecodeLineBreaks(&marks);
  EXPECT_EQ(plain, "abc\r\n");
  EXPECT_EQ(marks, "");
}

// ---- the blob in the database

class BlobTest : public certtest::ServerTest {
 protected:
  // The base runs first because the map opens on the fixture's handle. A fatal failure here keeps
  // the test body from running.
  void SetUp() override {
    ServerTest::SetUp();
    ASSERT_EQ(map.Open(handle), 0);
  }
  // The stored bytes of a blob, as they are.
  std::string Stored(int32_t id, int32_t size) {
    // The table only lends its record buffer: the id and size are set by hand and no row is
    // searched for. The string is built with an explicit length, as packed bytes may contain
    // zeros.
    RdmTable table(Db("ECKNAPLO"), "MUSZERTAN_TAN_MEZO");
    RdmFileBlobFld raw(table, "ECMUSZER", "MTTM_BLOB_ADDR", "MTTM_BLOB_SIZE", 0);
    table["MTTM_BLOB_ADDR"] = static_cast<long>(id);
    table["MTTM_BLOB_SIZE"] = static_cast<long>(size);
    raw.Read(static_cast<char>(0));
    return std::string(raw.Data, raw.Length);
  }
  // Bytes written as a new blob of the store.
  int32_t Write(const std::string& bytes) {
    // The bytes bypass SaveTreeBlob and its packing, which lets a test store a damaged blob.
    RdmTable table(Db("ECKNAPLO"), "MUSZERTAN_TAN_MEZO");
    RdmFileBlobFld raw(table, "ECMUSZER", "", "", 0);
    int length = static_cast<int>(bytes.size());
    return raw.Write(bytes.data(), length);
  }

  QorMuszMap map;
};

TEST_F(BlobTest, FilledMapRoundTripsThroughThePackedBlob) {
  map["ADATOK"]["ERTEKEK"]["RENDSZAM"] = "ABC123";
  map["ADATOK"]["ERTEKEK"]["MEGJ"] = "Első sor\xFF" "Második\xFF";
  map["1_1"]["CELLAMEZOK_ADATAI"]["CO"] = "0,3";
  int32_t id = -1, size = -1;
  std::string error;
  ASSERT_EQ(map.BeginTransaction("T", nullptr), 0);
  ASSERT_EQ(map.SaveTreeBlob(map, &id, &size, &error), 0) << error;
  ASSERT_EQ(map.EndTransaction(1), 0);
  const std::string packed = Stored(id, size);
  EXPECT_EQ(packed.substr(0, 2), "Q7");
  const std::string text = QorTanusBase::TreeToText(map);
  // Bytes 2 to 5 of the header hold the unpacked length, lowest byte first. The cast keeps a byte
  // above 127 from turning negative in the comparison.
  EXPECT_EQ(static_cast<unsigned char>(packed[2]), (text.size() + 1) & 0xFF);  // the text and its zero byte

  QorMuszMap back;
  ASSERT_EQ(back.Open(handle), 0);
  ASSERT_EQ(back.LoadTreeBlob(back, id, size, &error), 0) << error;
  EXPECT_EQ(static_cast<MuszTree&>(back), static_cast<MuszTree&>(map));
  // The empty tree's save below overwrites id and size, and the first blob is needed again at the
  // end.
  const int32_t first = id, firstSize = size;

  // The empty tree: one zero byte, packed.
  QorMuszMap empty;
  ASSERT_EQ(empty.Open(handle), 0);
  ASSERT_EQ(empty.SaveTreeBlob(empty, &id, &size, &error), 0);
  EXPECT_EQ(static_cast<unsigned char>(Stored(id, size)[2]), 1);
  ASSERT_EQ(back.LoadTreeBlob(back, id, size, &error), 0);
  EXPECT_TRUE(back.empty());

  // The instrument register does not load: its status, and the tree as read.
  qordb::SetFault("GetAllRec", 10009, 1);
  // The tree was emptied just before, so finding the full content afterwards shows that it is
  // filled in despite the error status.
  EXPECT_EQ(back.LoadTreeBlob(back, first, firstSize, &error), 10009);
  EXPECT_EQ(error, "A műszerek betöltése sikertelen!");
  EXPECT_EQ(static_cast<MuszTree&>(back), static_cast<MuszTree&>(map));
}

TEST_F(BlobTest, TextsUpToTenMebibytesArePackedAndLargerOnesRefused) {
  // The frame is the text around an empty value, 18 bytes here. Subtracting it from the wanted
  // size gives the length of the value that makes the whole text exactly that long.
  const std::string frame = QorTanusBase::TreeToText([] {
    MuszTree t;
    t["S"]["T"]["K"] = "";
    return t;
  }());
  const size_t limit = 10u * 1024u * 1024u;
  // The closing zero byte counts towards the limit of 10485760: a text of 10485759 bytes just
  // fits, while one of 10485760 needs one byte more and is refused.
  for (const size_t textSize : {limit - 1, limit}) {
    SCOPED_TRACE(textSize);
    QorMuszMap big;
    ASSERT_EQ(big.Open(handle), 0);
    big["S"]["T"]["K"] = std::string(textSize - frame.size(), 'x');
    ASSERT_EQ(QorTanusBase::TreeToText(big).size(), textSize);
    // Values that no successful save is expected to leave, so the refused case can show that the
    // outputs were not touched.
    int32_t id = -7, size = -7;
    std::string error;
    const int status = big.SaveTreeBlob(big, &id, &size, &error);
    if (textSize < limit) {
      EXPECT_EQ(status, 0) << error;
      QorMuszMap back;
      ASSERT_EQ(back.Open(handle), 0);
      ASSERT_EQ(back.LoadTreeBlob(back, id, size, &error), 0) << error;
      EXPECT_EQ(back["S"]["T"]["K"].size(), textSize - frame.size());
    } else {
      EXPECT_EQ(status, 10016);
      EXPECT_NE(error.find("túl nagy"), std::string::npos) << error;
      EXPECT_EQ(id, -7);
      EXPECT_EQ(size, -7);
    }
  }
}

TEST_F(BlobTest, DamagedOrTruncatedBlobsAreRefusedAndTheTreeKept) {
  map["ADATOK"]["ERTEKEK"]["RENDSZAM"] = "ABC123";
  int32_t id = 0, size = 0;
  std::string error;
  ASSERT_EQ(map.SaveTreeBlob(map, &id, &size, &error), 0);
  const std::string packed = Stored(id, size);
  // Each copy damages one thing: the two-byte mark, the length, or the packed stream, which loses
  // its last four bytes.
  std::string badMagic = packed, hugeLength = packed, cutStream = packed.substr(0, packed.size() - 4);
  badMagic[0] = 'X';
  hugeLength[5] = '\x7F';  // claims about 2 GiB
  std::string flipped = packed;
  // The position lies past the six header bytes, and XOR with a nonzero value is certain to change
  // the byte.
  flipped[packed.size() / 2 + 3] ^= 0x55;
  // A header that cannot be accepted gives 10011, and this includes a blob too short to hold one.
  // Once the header passes, a missing, cut or damaged stream gives 10016.
  const struct {
    const char* name;
    std::string bytes;
    int status;
  } cases[] = {
      {"bad magic", badMagic, 10011},      {"length past the limit", hugeLength, 10011},
      {"cut stream", cutStream, 10016},    {"damaged stream", flipped, 10016},
      {"header only", packed.substr(0, 6), 10016}, {"too short", "Q7", 10011},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const int32_t damaged = Write(c.bytes);
    QorMuszMap back;
    ASSERT_EQ(back.Open(handle), 0);
    back["KEEP"]["X"]["Y"] = "z";
    error.clear();
    // The size passed is the true size of the damaged blob, so the refusal comes from its content
    // and not from a size mismatch as in the last check.
    EXPECT_EQ(back.LoadTreeBlob(back, damaged, static_cast<int32_t>(c.bytes.size()), &error), c.status);
    EXPECT_FALSE(error.empty());
    // The old entry survives because the tree is replaced only after the blob has been unpacked
    // successfully.
    EXPECT_EQ(*back.Lookup("KEEP", "X", "Y"), "z");
  }
  // A size smaller than the stored blob is refused by the store.
  QorMuszMap back;
  ASSERT_EQ(back.Open(handle), 0);
  EXPECT_NE(back.LoadTreeBlob(back, id, size - 1, &error), 0);
}

TEST_F(BlobTest, RefusedWriteGivesTheDatabaseCodeAndLeavesTheOutputs) {
  // The fault makes the store refuse the write, so the failure comes after packing. Id and size
  // must keep their -3, as there is no blob they could refer to.
  qordb::SetFault("WriteData", 10009, 1);
  int32_t id = -3, size = -3;
  std::string error;
  const int status = map.SaveTreeBlob(map, &id, &size, &error);
  EXPECT_NE(status, 0);
  EXPECT_FALSE(error.empty());
  EXPECT_EQ(id, -3);
  EXPECT_EQ(size, -3);
}

}  // namespace
