/*
 * Checks how report data becomes text: records held in memory and walked by a cursor, expressions
 * evaluated against such records, and dataset fields read through a source that formats them. Each
 * test builds its own data, so none depends on another having run.
 */
#include "platform/report/QRData.h"

#include <gtest/gtest.h>

#include <cmath>

TEST(QRMemoryData, CursorStaysOnTheLastRecordAtEof) {
  TQRMemoryData data({"Iglap", "GROUP"});
  data.Append({"B1", "Készlet"});
  data.Append({"B2", "Felhasználva"});
  int scrolls = 0;
  data.AfterScroll = [&](TQRMemoryData*) { ++scrolls; };
  data.First();
  EXPECT_EQ(data.FieldByName("IGLAP"), "B1");  // names compare case-insensitively
  data.Next();
  data.Next();
  EXPECT_TRUE(data.Eof());
  EXPECT_EQ(data.FieldByName("IgLap"), "B2");
  // Reaching Eof left the cursor on B2, so one step back lands on B1 rather than on B2 again.
  data.Prior();
  EXPECT_FALSE(data.Eof());
  EXPECT_EQ(data.FieldByName("Iglap"), "B1");
  EXPECT_EQ(scrolls, 3);  // First, Next to B2, Prior; not the Next that hit Eof
  std::string text;
  EXPECT_FALSE(data.FieldText("nincs", text));
  EXPECT_THROW(data.FieldByName("nincs"), EQuickRepError);
}

TEST(QRMemoryData, EmptyDataIsAtEof) {
  TQRMemoryData data({"A"});
  data.First();
  EXPECT_TRUE(data.IsEmpty());
  EXPECT_TRUE(data.Eof());
  // A known field with no record behind it reads as empty text; only an unknown name throws.
  EXPECT_EQ(data.FieldByName("A"), "");
}

TEST(QRExpression, Evaluates) {
  TQRMemoryData data({"GROUPNAME", "N"});
  data.Append({"Felhasználva", "  x y  "});
  const struct {
    const char* expression;
    const char* value;
  } cases[] = {
      {"UPPER(GROUPNAME)", "FELHASZNÁLVA"},
      {"lower( groupname )", "felhasználva"},
      {"'Csoport: ' + GROUPNAME", "Csoport: Felhasználva"},
      {"'it''s'", "it's"},
      {"TRIM(N) + '|'", "x y|"},
      {"UPPER('ő' + LOWER('Ű'))", "ŐŰ"},
  };
  for (const auto& c : cases) EXPECT_EQ(TQRExpression::Evaluate(c.expression, &data), c.value) << c.expression;
}

TEST(QRExpression, RejectsBadExpressions) {
  TQRMemoryData data({"A"});
  // In turn: nothing at all, an unknown field, an unclosed call, an unclosed quote, a missing
  // operand, an unknown function, and two operands with no operator.
  for (const char* bad : {"", "B", "UPPER(A", "'open", "A +", "FOO(A)", "A B"})
    EXPECT_THROW(TQRExpression::Evaluate(bad, &data), EQuickRepError) << bad;
  EXPECT_THROW(TQRExpression::Evaluate("A", nullptr), EQuickRepError);
}

// A client dataset's date field prints its date; the zero date (day 0) prints nothing, as
// does a field never set.
TEST(QRClientDataSource, AZeroDatePrintsAsAnEmptyField) {
  TClientDataSet cds(nullptr);
  cds.FieldDefs().Add("KELT", ftDateTime);
  cds.FieldDefs().Add("NAP", ftDate);
  cds.CreateDataSet();
  TQRClientDataSource source(&cds);
  const struct {
    double value;  // -1: not set
    const char* printed;
  } cases[] = {{46003, "2025.12.12."}, {46003.5, "2025.12.12. 12:00:00"}, {0, ""}, {-1, ""}};
  for (const auto& c : cases) {
    cds.EmptyDataSet();
    cds.Append();
    // Zero passes this test and is stored explicitly, while -1 leaves both fields unset.
    if (c.value >= 0) {
      cds.FieldByName("KELT")->SetAsDateTime(c.value);
      cds.FieldByName("NAP")->SetAsDateTime(std::trunc(c.value));
    }
    cds.Post();
    EXPECT_EQ(source.FieldByName("KELT"), c.printed) << c.value;
    // "2025.12.12." is 11 characters, so the cut drops the time that KELT prints for 46003.5; an
    // empty text stays empty.
    EXPECT_EQ(source.FieldByName("NAP"), std::string(c.printed).substr(0, 11)) << c.value;
  }
}
