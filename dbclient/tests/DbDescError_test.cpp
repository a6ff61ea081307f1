/*
 * Tests how DbDescError turns a numeric code into a Hungarian text and an error flag, and how the
 * arguments follow that text in what(). A table pins chosen codes, a count over a range catches
 * changes the table misses, and negative codes carry socket errors whose text comes from the
 * system.
 */
#include "dbclient/DbDescError.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/win/WinError.h"

namespace {

DbDescError Make(int code) { return DbDescError(code, QorErrPos("DbDesc", "DbDescription::Test", 1), StrVector()); }

TEST(DbDescError, TextsAndErrorsByCode) {
  const struct {
    int code;
    bool error;
    const char* text;
  } cases[] = {
      {0, false, "Ismeretlen hibakód!"},
      {10000, false, "Lockolási hiba!"},
      {10002, false, "Sikertelen keresés!"},
      {10005, false, "Az egyedi azonosító már létezik!"},
      {10020, false, "Az adatbázis már nyitva van!"},
      {10023, true, "Tranzakció aktív!"},
      {10036, true, "Hibás rekordméret!"},
      {10038, false, "A függvény nem használható!"},
      {10044, true, "Ismeretlen hibakód!"},
      {10054, false, "Időtúllépés történt."},
      {10070, true, "Az adatbázis szerkezete megsérült, vagy részek hiányoznak!"},
      {10071, true, "Ismeretlen hibakód!"},
      {2000, true, "Táblatér nem elérhető!"},
      {2033, true, ""},
      {2039, true, "Hiányzó mezőérték!"},
      {2040, true, "Ismeretlen hibakód!"},
      {-20000, true, "Ismeretlen hibakód!"},
      {1999, true, "Ismeretlen hibakód!"},
  };
  for (const auto& c : cases) {
    const DbDescError e = Make(c.code);
    EXPECT_EQ(e.IsError(), c.error) << c.code;
    EXPECT_STREQ(e.GetText(), c.text) << c.code;
  }
  int errors = 0;
  // A flagged code adds 1, so of the 71 codes from 10000 to 10070 exactly 21 must stay unflagged.
  for (int code = 10000; code <= 10070; ++code) errors += DbDescError::IsErrorCode(code);
  EXPECT_EQ(errors, 50);
}

TEST(DbDescError, SocketCodesReadTheSystemText) {
  // A socket code n travels as -(10000 + n), so 10054 arrives as -20054; the bare -20000 in the
  // table above stays an unknown code.
  const DbDescError e = Make(-(10000 + 10054));
  EXPECT_EQ(std::string(e.GetText()), std::string(SystemMessageText(10054)) + "Hibakód: WSA-10054.");
  const DbDescError unknown = Make(-(10000 + 99999));
  EXPECT_STREQ(unknown.GetText(), "Hibakód: WSA-99999.");
}

TEST(DbDescError, ArgumentsFollowTheText) {
  const DbDescError e(10038, QorErrPos("dbHandler", "DbHandler::DefineKey", 7), StrVector("pfDefineKey"));
  EXPECT_EQ(e.GetCode(), 10038);
  EXPECT_NE(std::string(e.what()).find("pfDefineKey"), std::string::npos);
  // rfind with position 0 can match at the start alone, so this is a prefix check.
  EXPECT_EQ(std::string(e.what()).rfind("A függvény nem használható!", 0), 0u);
}

}  // namespace
