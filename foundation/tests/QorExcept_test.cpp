/*
 * Checks how exceptions turn a code, a template, arguments and a source position into text. A code
 * selects a fixed message and also decides whether the exception counts as an error or lies in the
 * warning range. Arguments fill the placeholders of the message, and those left over are listed in
 * parentheses on a second line. System errors take their message from the platform instead of the
 * fixed table.
 */
#include "foundation/QorExcept.h"

#include "platform/win/WinError.h"

#include <gtest/gtest.h>

TEST(QorExcept, GenericTextsAndBands) {
  // The rows sit on the edges of the bands: 250 and 499 are inside the warning range, 249 and 500
  // outside. Having a text does not make a code an error: 7 and 20 have one and are not errors,
  // while -5 has none and is.
  const struct {
    int code;
    const char* text;
    bool outOfWarning;
    bool error;
  } cases[] = {
      {0, "Nincs hiba!", true, false},
      {7, "Modul leválasztása sikertelen!", true, false},
      {8, "Hiányzó objektum!", true, true},
      {9, "Érvénytelen objektum!", true, true},
      {20, "Inicializáció megszakadt", true, false},
      {21, "Ismeretlen hiba!", true, false},
      {249, "Ismeretlen hiba!", true, false},
      {250, "Ismeretlen hiba!", false, false},
      {499, "Ismeretlen hiba!", false, false},
      {500, "Ismeretlen hiba!", true, true},
      {-5, "Ismeretlen hiba!", true, true},
  };
  for (const auto& c : cases) {
    const QorExceptBase e(c.code);
    EXPECT_STREQ(e.what(), c.text) << c.code;
    EXPECT_EQ(e.IsOutOfWarningRange(), c.outOfWarning) << c.code;
    EXPECT_EQ(e.IsError(), c.error) << c.code;
    EXPECT_EQ(e.GetCode(), c.code);
  }
}

TEST(QorExcept, MessageConstructors) {
  const QorExceptBase withText("Saját szöveg");
  EXPECT_EQ(withText.GetCode(), -1);
  EXPECT_STREQ(withText.what(), "Saját szöveg");
  EXPECT_TRUE(withText.IsError());
  // An empty message falls back to the text for unknown errors, so what() still has something to
  // show.
  EXPECT_STREQ(QorExceptBase("").what(), "Ismeretlen hiba!");
  EXPECT_EQ(QorExceptBase(3).GetCategory(), "generic");
}

TEST(QorExcept, FormatSubstitutesAndListsLeftovers) {
  // Each argument replaces the first "%s" found in the text as it then stands, inserted text
  // included. So "%s-%s" with "%s" and "b" first becomes "%s-%s" again, then "b-%s". Placeholders
  // without an argument stay, and "%d" is not one.
  const struct {
    const char* templ;
    StrVector args;
    const char* expected;
  } cases[] = {
      {"A %s fájl már létezik", StrVector() << "a.txt" << "b", "A a.txt fájl már létezik\n (b)"},
      {"%s és %s", StrVector() << "X", "X és %s"},
      {"nincs helyettesítés", StrVector(), "nincs helyettesítés"},
      {"%s marad", StrVector(), "%s marad"},
      {"nincs helyettesítés", StrVector() << "Z", "nincs helyettesítés\n (Z)"},
      {"%s-%s", StrVector() << "%s" << "b", "b-%s"},
      {"%d %s", StrVector() << 5, "%d 5"},
  };
  for (const auto& c : cases) {
    const QorExceptBaseArg e(c.templ, QorErrPos(), c.args);
    EXPECT_STREQ(e.what(), c.expected) << c.templ;
    EXPECT_EQ(e.GetCode(), -1);
  }
  const QorExceptBaseArg byCode(17, StrVector() << "X" << "Y");
  EXPECT_STREQ(byCode.what(), "Az adat nem található\n (X, Y)");
}

TEST(QorExcept, CopyKeepsEverything) {
  const QorExceptBaseArg original(12, QorErrPos("unit", "A::B", 3), StrVector() << "p");
  // Asks for the text before the throw, so the copy is made from an object that has already been
  // used.
  original.what();
  try {
    throw original;
  } catch (const QorExceptBase& e) {
    EXPECT_STREQ(e.what(), "Az érték nem megengedett!\n (p)");
    EXPECT_EQ(e.GetPosText(false), "file: unit, function: A::B, line: 3");
  }
}

TEST(QorExcept, PositionTexts) {
  const QorExceptBase none(1);
  EXPECT_EQ(none.GetPosText(true), "");
  EXPECT_EQ(none.GetPosText(false), "");
  // Without a position the result is empty, not the template with blank fields.
  EXPECT_EQ(none.FormatPos("%s %s %d"), "");
  const QorExceptBase at(1, QorErrPos("a", "B::C", 7));
  EXPECT_EQ(at.GetPosText(false), "file: a, function: B::C, line: 7");
  EXPECT_EQ(at.GetPosText(true), "file:\ta\nfunction:\tB::C\nline:\t7");
  EXPECT_EQ(at.FormatPos("%s|%s|%d"), "a|B::C|7");
}

TEST(QorExcept, PositionOfTheCurrentUnit) {
  // QOR_POS records the line it stands on, so it must stay directly below this one.
  const int line = __LINE__ + 1;
  const QorErrPos pos = QOR_POS("Teszt::Hely");
  EXPECT_EQ(pos.file, "QorExcept_test");
  EXPECT_EQ(pos.function, "Teszt::Hely");
  EXPECT_EQ(pos.line, line);
  // Folder and extension are both dropped, with the backslash taken as separator.
  EXPECT_EQ(QorErrPos::InUnit("C:\\src\\DbDesc.cpp", "f", 1).file, "DbDesc");
  EXPECT_EQ(QorErrPos::InUnit("FILE", "f", 1).file, "FILE");
}

TEST(QorExcept, SystemErrorWithText) {
  const QorExceptSys e(ERROR_ACCESS_DENIED, QOR_POS("T::f"), StrVector() << "C:\\a.txt");
  EXPECT_EQ(std::string(e.what()), std::string(SystemMessageText(ERROR_ACCESS_DENIED)) + "\n (C:\\a.txt)");
  EXPECT_EQ(e.GetCategory(), "");
  EXPECT_EQ(e.GetCode(), 5);
}

TEST(QorExcept, SystemErrorWithoutText) {
  // The failed look-up leaves its own number as the last error, whose text is then shown.
  const QorExceptSys e(987654, QorErrPos(), StrVector() << "x");
  // The number that was looked up is listed in place of the caller's "x".
  EXPECT_EQ(std::string(e.what()), std::string(SystemMessageText(ERROR_MR_MID_NOT_FOUND)) + "\n (987654)");
}
