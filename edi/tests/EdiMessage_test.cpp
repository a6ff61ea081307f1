/*
 * Pins down the text form of a message from both directions: what edi::Format writes, and what
 * edi::Parse accepts or refuses. Messages are built in memory, formatted and parsed back, while
 * refusals go through ExpectRefused, which compares the whole reason text, so a changed wording
 * fails here as well. The refusal tables also fix which check speaks first when a text has more
 * than one fault.
 */
#include "edi/EdiMessage.h"

#include <gtest/gtest.h>

#include "edi/Edi2Rdm.h"

namespace {

using edi::EdiError;
using edi::Message;

// The text is not read: refused as failed, with why as the reason.
void ExpectRefused(const std::string& text, const std::string& why) {
  try {
    edi::Parse(text);
    // Reached when Parse returns normally; without it a text that was accepted by mistake would
    // let the test pass.
    ADD_FAILURE() << "read: " << text;
  } catch (const EdiError& e) {
    EXPECT_EQ(e.status, EDI_FAILED);
    EXPECT_EQ(std::string(e.what()), why) << text;
  }
}

TEST(EdiMessage, AFormattedMessageReadsBackTheSame) {
  Message m;
  m.kind = edi::kLogIssue;
  m.number = 12;
  m.created = "20260105130000";
  m.lines = {{"NAPLO", {"D", "D1401231000226"}}, {"LAP", {"D2600201"}}, {"PLAKETT", {"2", "40"}}};
  const std::string text = edi::Format(m);
  // The number is written without padding, and the last line ends in CR LF like the others.
  EXPECT_EQ(text, "VOD|QORNAK|12|20260105130000\r\nNAPLO|D|D1401231000226\r\nLAP|D2600201\r\nPLAKETT|2|40\r\n");
  const Message back = edi::Parse(text);
  EXPECT_EQ(back.kind, m.kind);
  EXPECT_EQ(back.number, 12);
  EXPECT_EQ(back.created, m.created);
  ASSERT_EQ(back.lines.size(), 3u);
  EXPECT_EQ(back.lines[2].fields, (std::vector<std::string>{"2", "40"}));
  // In a QORNAK message the log number is the second field of NAPLO, after the letter; in the
  // QORECE messages below it is the first.
  EXPECT_EQ(edi::LogNumbers(back), std::vector<std::string>{"D1401231000226"});
  // Lines ended by LF alone read the same.
  EXPECT_EQ(edi::Parse("VOD|QORECE|3|20260105130000\nNAPLO|B1\nNAPLO|B2\n").lines.size(), 2u);
}

// A "|" would split its field: the message is not written. A byte no document carries is
// written as a blank, and the message reads back.
TEST(EdiMessage, AFieldHoldingASeparatorIsNotWrittenAndAForeignByteIsABlank) {
  Message m;
  m.kind = edi::kSettlement;
  m.number = 1;
  m.created = "20260105130000";
  m.lines = {{"NAPLO", {"a|b"}}};
  EXPECT_THROW(edi::Format(m), EdiError);
  // The NUL is built with an explicit length, because a plain "\0" literal would convert to an
  // empty string and test nothing.
  for (const std::string& foreign :
       std::vector<std::string>{"\r", "\n", std::string("\0", 1), "\a", "\t", "\x7f", "\x81", "\x83", "\x88", "\x90", "\x98"}) {
    // Joined at run time, since inside one literal the digit 2 would be read as part of a hex
    // escape such as \x7f. One foreign byte becomes one blank: "B1", LF, "2" gives "B1 2".
    m.lines = {{"NAPLO", {"B1" + foreign + "2"}}};
    const std::string text = edi::Format(m);
    EXPECT_EQ(text, "VOD|QORECE|1|20260105130000\r\nNAPLO|B1 2\r\n") << foreign;
    EXPECT_EQ(edi::LogNumbers(edi::Parse(text)), std::vector<std::string>{"B1 2"}) << foreign;
  }
}

// A byte below 0x20 or 0x7F in any text refuses the whole message, naming where it stands;
// bytes from 0x80 up (the code page's letters) are text.
TEST(EdiMessage, AControlByteRefusesTheMessageNamingWhereItStands) {
  const std::string reply = "VOD|QORTEL|1|20260105130000\r\nTELEPITOKOD|TK-1\r\nMEGYE|14|PE|Pest vármegye|Pest\r\n"
                            "ALLOMAS|123|Minta|2040|Budaörs|Fő út|1.|12345678-2-13|11700000-12345678\r\n"
                            "TELEPHELY|1|Minta telephely|2040|Budaörs|Ipari utca|3.|12345678-2-13|11700000-12345678\r\n";
  // Replaces the first match in the good reply, so a search text must be long enough to hit the
  // right line: "Budaörs" stands in two lines, "Budaörs|Ipari" in one. A text that is not found
  // makes replace throw.
  const auto with = [&](const std::string& what, const std::string& by) {
    std::string text = reply;
    return text.replace(text.find(what), what.size(), by);
  };
  const std::pair<std::string, std::string> cases[] = {
      {with("Budaörs|Ipari", std::string("Buda\0örs|Ipari", 15)),
       "Vezérlőkarakter (0x00) az üzenet TELEPHELY sorának település mezőjében."},
      {with("Minta|", "Min\ata|"), "Vezérlőkarakter (0x07) az üzenet ALLOMAS sorának név mezőjében."},
      {with("Pest\r", "Pest\x7f\r"), "Vezérlőkarakter (0x7F) az üzenet MEGYE sorának megye mezőjében."},
      {with("TK-1", "TK\t1"), "Vezérlőkarakter (0x09) az üzenet TELEPITOKOD sorának telepítőkód mezőjében."},
      {with("Fő út", "Fő\rút"), "Vezérlőkarakter (0x0D) az üzenet ALLOMAS sorának közterület mezőjében."},
      {with("20260105130000", "2026010513\x1b" "0000"), "Vezérlőkarakter (0x1B) az üzenet fejlécében."},
      {with("MEGYE", "ME\x01GYE"), "Vezérlőkarakter (0x01) az üzenet 3. sorában."},
      {with("|3.|12345678-2-13|11700000-12345678\r", "|3.|12345678-2-13|11700000-12345678|\x02\r"),
       "Vezérlőkarakter (0x02) az üzenet TELEPHELY sorának 9. mezőjében."},
  };
  // The undamaged reply must read, or the refusals below would prove nothing; the header is not
  // counted among its four lines.
  EXPECT_EQ(edi::Parse(reply).lines.size(), 4u);
  for (const auto& [text, why] : cases) ExpectRefused(text, why);
}

TEST(EdiMessage, UnreadableTextsAreRefusedWithTheirReason) {
  // The header is checked in the order form, kind, number, time: "VOD|QORABC|1|x" has a bad time
  // too, but the kind is named. LAP is refused in QORECE although QORNAK carries it, and too many
  // fields give the same reason as too few.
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
  for (const auto& [text, why] : cases) ExpectRefused(text, why);
}

TEST(EdiMessage, KindLettersAndFileNames) {
  EXPECT_EQ(edi::KindLetter("QORECT"), 'T');
  EXPECT_EQ(edi::KindLetter("QORTEL"), 'T');
  EXPECT_EQ(edi::KindLetter("QORECE"), 'E');
  EXPECT_EQ(edi::KindLetter("QORNAK"), 'K');
  // An unknown kind gives the number 0, not the character '0'.
  EXPECT_EQ(edi::KindLetter("QORXYZ"), 0);
  // File names pad the number to six digits, unlike the message header.
  EXPECT_EQ(edi::FileName("QORECE", 42), "QORECE_000042.dat");
}

}  // namespace
