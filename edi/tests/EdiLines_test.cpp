/*
 * Runs one table of message texts through the vodfolders helpers and through edi::Parse, so that
 * both sides keep the same idea of a line, a header and a complete text. A row holds a text and
 * the answers expected for it; the loop asks the helpers and the parser and compares. Parsed()
 * folds the parser's two outcomes, a kind or a refusal, into one string so that a row can state
 * either. Two cross-checks then tie the answers together, independent of the row's own columns for
 * the parser.
 */
#include "edi/EdiLines.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "edi/EdiMessage.h"

namespace {

using vodfolders::Arrival;

// What the parser makes of a text: the kind it read, or "!" and its refusal.
std::string Parsed(const std::string& text) {
  try {
    return edi::Parse(text).kind;
  } catch (const edi::EdiRefusal& e) {
    // The "!" keeps a refusal from being taken for a kind; an exception of another type is not
    // caught here and fails the test.
    return std::string("!") + e.what();
  }
}

const std::string kHeader = "VOD|QORECE|1|20260105130000";
const std::string kIssue = "VOD|QORNAK|8|20260105120000";

// Each row: a text, the lines read, the kind its header names, whether it is the station's own,
// how far it has arrived, and what the parser makes of it.
struct Row {
  const char* name;
  std::string text;
  // Line ends are stripped and empty lines dropped, but a line holding one blank stays: " \r\n"
  // gives " ".
  std::vector<std::string> lines;
  // Empty unless the first line that is not empty is a good header: another tag, three fields or a
  // control byte in it give no kind, and own is then false too.
  std::string kind;
  bool own;
  // Whole needs the text to end in LF, even where the parser refuses it. Without that end it is
  // Arriving, or Unreadable when it holds a control byte that further data cannot mend. A CR at
  // the very end is no such byte, since its LF may still come.
  Arrival arrival;
  std::string parsed;
};

TEST(EdiLines, OneReadingOfLineEndsAndTheFirstLine) {
  const std::string bad = "!Az üzenet fejléce hibás.";
  const Row rows[] = {
      {"CR LF ends", kHeader + "\r\nNAPLO|B1\r\n", {kHeader, "NAPLO|B1"}, "QORECE", true, Arrival::Whole, "QORECE"},
      {"LF ends", kHeader + "\nNAPLO|B1\n", {kHeader, "NAPLO|B1"}, "QORECE", true, Arrival::Whole, "QORECE"},
      {"both", kHeader + "\nNAPLO|B1\r\nNAPLO|B2\n", {kHeader, "NAPLO|B1", "NAPLO|B2"}, "QORECE", true, Arrival::Whole,
       "QORECE"},
      {"empty lines first", "\r\n\n\r\n" + kHeader + "\r\n", {kHeader}, "QORECE", true, Arrival::Whole, "QORECE"},
      {"empty lines between and after", kHeader + "\r\n\r\n\nNAPLO|B1\r\n\n", {kHeader, "NAPLO|B1"}, "QORECE", true,
       Arrival::Whole, "QORECE"},
      {"the authority's, LF", "\n" + kIssue + "\nNAPLO|B|B1401231000226\nLAP|B2600101\n",
       {kIssue, "NAPLO|B|B1401231000226", "LAP|B2600101"}, "QORNAK", false, Arrival::Whole, "QORNAK"},
      {"a blank line is a line", " \r\n" + kHeader + "\r\n", {" ", kHeader}, "", false, Arrival::Whole, bad},
      {"a CR before CR LF", kHeader + "\r\r\n", {kHeader + "\r"}, "", false, Arrival::Whole,
       "!Vezérlőkarakter (0x0D) az üzenet fejlécében."},
      {"CR alone ends no line", kHeader + "\rNAPLO|B1\r", {kHeader + "\rNAPLO|B1"}, "", false, Arrival::Unreadable,
       "!Vezérlőkarakter (0x0D) az üzenet fejlécében."},
      {"a control byte, not ended", kIssue + "\r\nLAP|B\x01", {kIssue, "LAP|B\x01"}, "QORNAK", false,
       Arrival::Unreadable, "!Vezérlőkarakter (0x01) az üzenet LAP sorának igazolólapszám mezőjében."},
      {"last line not ended", kHeader + "\r\nNAPLO|B1", {kHeader, "NAPLO|B1"}, "QORECE", true, Arrival::Arriving,
       "QORECE"},
      {"cut between CR and LF", kHeader + "\r\nNAPLO|B1\r", {kHeader, "NAPLO|B1"}, "QORECE", true, Arrival::Arriving,
       "QORECE"},
      {"header cut", "\r\nVOD|QORE", {"VOD|QORE"}, "", false, Arrival::Arriving, bad},
      {"nothing", "", {}, "", false, Arrival::Arriving, "!Az üzenet üres."},
      {"empty lines only", "\r\n\n", {}, "", false, Arrival::Whole, "!Az üzenet üres."},
      {"another tag", "VODX|QORECE|1|20260105130000\r\n", {"VODX|QORECE|1|20260105130000"}, "", false, Arrival::Whole,
       bad},
      {"three fields", "VOD|QORECE|1\r\n", {"VOD|QORECE|1"}, "", false, Arrival::Whole, bad},
      {"the request", "VOD|QORECT|2|20260105130000\nTELEPITOKOD|\n", {"VOD|QORECT|2|20260105130000", "TELEPITOKOD|"},
       "QORECT", true, Arrival::Whole, "QORECT"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(vodfolders::Lines(row.text), row.lines);
    EXPECT_EQ(vodfolders::HeaderKind(row.text), row.kind);
    EXPECT_EQ(vodfolders::StationsOwn(row.text), row.own);
    EXPECT_EQ(vodfolders::ArrivalOf(row.text), row.arrival);
    const std::string parsed = Parsed(row.text);
    EXPECT_EQ(parsed, row.parsed);
    // The checks read what the parser reads: the kind it takes, and no text it could ever take
    // is unreadable.
    if (parsed.rfind("!", 0) != 0) {
      EXPECT_EQ(parsed, row.kind);
    }
    if (row.arrival == Arrival::Unreadable) {
      // This holds one way: "header cut" is refused by the parser and yet is Arriving, because the
      // rest of its header may follow.
      EXPECT_EQ(parsed.rfind("!", 0), 0u);
    }
  }
}

}  // namespace
