#include "platform/report/QRData.h"

#include <gtest/gtest.h>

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
  for (const char* bad : {"", "B", "UPPER(A", "'open", "A +", "FOO(A)", "A B"})
    EXPECT_THROW(TQRExpression::Evaluate(bad, &data), EQuickRepError) << bad;
  EXPECT_THROW(TQRExpression::Evaluate("A", nullptr), EQuickRepError);
}
