/*
 * Tests the message text in both directions, the refusals with their exact wording, and the small
 * helpers for kind letters and file names. Messages are built by hand, formatted and parsed in
 * memory, so no folder or file is needed. Kinds are written out as literals in many places, which
 * ties the tests to the values the constants hold.
 */
#include "platform/edi/EdiMessage.h"

#include <gtest/gtest.h>

#include "platform/edi/Edi2Rdm.h"

namespace {

using edi::EdiError;
using edi::Message;

TEST(EdiMessage, AFormattedMessageReadsBackTheSame) {
  Message m;
  m.kind = edi::kLogIssue;
  m.number = 12;
  m.created = "20260105130000";
  // The field counts 2, 1 and 2 match the table for this kind; with others Format would still
  // write the text but Parse would refuse it.
  m.lines = {{"NAPLO", {"D", "D1401231000226"}}, {"LAP", {"D2600201"}}, {"PLAKETT", {"2", "40"}}};
  const std::string text = edi::Format(m);
  EXPECT_EQ(text, "VOD|QORNAK|12|20260105130000\r\nNAPLO|D|D1401231000226\r\nLAP|D2600201\r\nPLAKETT|2|40\r\n");
  const Message back = edi::Parse(text);
  EXPECT_EQ(back.kind, m.kind);
  EXPECT_EQ(back.number, 12);
  EXPECT_EQ(back.created, m.created);
  ASSERT_EQ(back.lines.size(), 3u);
  EXPECT_EQ(back.lines[2].fields, (std::vector<std::string>{"2", "40"}));
  // NAPLO holds "D" and the number here; the last field is the one returned.
  EXPECT_EQ(edi::LogNumbers(back), std::vector<std::string>{"D1401231000226"});
  // Lines ended by LF alone read the same.
  EXPECT_EQ(edi::Parse("VOD|QORECE|3|20260105130000\nNAPLO|B1\nNAPLO|B2\n").lines.size(), 2u);
}

TEST(EdiMessage, AFieldHoldingASeparatorIsNotWritten) {
  for (const char* bad : {"a|b", "a\rb", "a\nb"}) {
    Message m;
    m.kind = edi::kSettlement;
    m.lines = {{"NAPLO", {bad}}};
    EXPECT_THROW(edi::Format(m), EdiError) << bad;
  }
}

TEST(EdiMessage, UnreadableTextsAreRefusedWithTheirReason) {
  // LAP is refused here because QORECE does not list it, though QORNAK does. MEGYE brings 2 fields
  // where 4 are due, PLAKETT 3 where 2 are due.
  const std::pair<const char*, const char*> cases[] = {
      {"", "Az üzenet üres."},
      {"\r\n\r\n", "Az üzenet üres."},
      {"VOD|QORECE|1", "Az üzenet fejléce hibás."},
      {"EDI|QORECE|1|x", "Az üzenet fejléce hibás."},
      {"VOD|QORABC|1|x", "Ismeretlen üzenettípus: QORABC"},
      {"VOD|QORECE|1a|x", "Az üzenet sorszáma hibás: 1a"},
      {"VOD|QORECE||x", "Az üzenet sorszáma hibás: "},
      {"VOD|QORECE|1|x", "Az üzenet időpontja hibás: x"},
      {"VOD|QORECE|1|20261301000000", "Az üzenet időpontja hibás: 20261301000000"},
      {"VOD|QORECE|1|20260105130000\r\nLAP|B1", "Ismeretlen sor az üzenetben: LAP"},
      {"VOD|QORTEL|1|20260105130000\r\nMEGYE|14|PE", "Hiányos sor az üzenetben: MEGYE"},
      {"VOD|QORNAK|1|20260105130000\r\nPLAKETT|1|2|3", "Hiányos sor az üzenetben: PLAKETT"},
  };
  for (const auto& [text, why] : cases) {
    try {
      edi::Parse(text);
      // Reached only when Parse returns; without it a text wrongly accepted would pass unnoticed.
      ADD_FAILURE() << text;
    } catch (const EdiError& e) {
      EXPECT_EQ(e.status, EDI_FAILED);
      EXPECT_STREQ(e.what(), why) << text;
    }
  }
}

TEST(EdiMessage, KindLettersAndFileNames) {
  EXPECT_EQ(edi::KindLetter("QORECT"), 'T');
  EXPECT_EQ(edi::KindLetter("QORTEL"), 'T');
  EXPECT_EQ(edi::KindLetter("QORECE"), 'E');
  EXPECT_EQ(edi::KindLetter("QORNAK"), 'K');
  EXPECT_EQ(edi::KindLetter("QORXYZ"), 0);
  EXPECT_EQ(edi::FileName("QORECE", 42), "QORECE_000042.dat");
}

}  // namespace
