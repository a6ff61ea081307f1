/*
 * Checks the replacement rules for both sides, sheet and sticker, from hand-built inputs, without
 * a database or a window. Many tests walk a table of named cases and pass each one to a single
 * rule function. Petrol1975 gives the context that the row-rule and limit cases start from, and a
 * case changes only the field it is about. The limit check needs a grid, its row types and a
 * parameter lookup that agree with each other, so LimitFixture fills all three in Row and hands
 * them over in Run.
 */
#include "replacement/PotlasRules.h"

#include <gtest/gtest.h>

#include <map>

#include "foundation/QorExcept.h"
#include "process/ProcessUi.h"

using potlas::Side;
using tanbase::Key;

namespace {

potlas::LimitContext Petrol1975() {
  potlas::LimitContext c;
  c.classificationId = Key(1);
  c.fuelId = Key(1);
  c.firstRegistrationYear = 1975;
  return c;
}

const char* SideName(Side s) { return s == Side::Sheet ? "sheet" : "sticker"; }

}  // namespace

TEST(PotlasRulesTest, SidesDifferOnlyWhereNamed) {
  const potlas::SideRules& sheet = potlas::Rules(Side::Sheet);
  const potlas::SideRules& sticker = potlas::Rules(Side::Sticker);
  EXPECT_EQ(sheet.windowCode, 7);
  EXPECT_EQ(sticker.windowCode, 8);
  EXPECT_STREQ(sheet.caption, "Igazolólap pótlás");
  EXPECT_STREQ(sticker.caption, "Plakett pótlás");
  EXPECT_EQ(sheet.chassisRight, 27);
  EXPECT_EQ(sheet.plateRight, 26);
  EXPECT_EQ(sticker.chassisRight, 30);
  EXPECT_EQ(sticker.plateRight, 29);
  EXPECT_FALSE(sheet.offersFirstReason);
  EXPECT_TRUE(sticker.offersFirstReason);
  EXPECT_EQ(sheet.kindLetter, 'I');
  EXPECT_EQ(sticker.kindLetter, 'P');
  EXPECT_STREQ(sheet.sparkKind, "00000000000000000000006");
  EXPECT_STREQ(sticker.sparkKind, "00000000000000000000008");
  EXPECT_STREQ(sheet.resultGroup, "00000000000000000000005");
  EXPECT_STREQ(sticker.resultGroup, "00000000000000000000006");
  EXPECT_TRUE(sheet.trimsEmptyCells);
  EXPECT_FALSE(sticker.trimsEmptyCells);
}

// Every row of the rule table, on both sides.
TEST(PotlasRulesTest, RowRulesPerSide) {
  using A = potlas::RowRule;
  // f, m and g are the factory, measured and gas cells of one row.
  struct Case {
    const char* name;
    Side side;
    int id;
    const char *f, *m, *g;
    potlas::LimitContext ctx;
    A::Action action;
    uint8_t comparison;
  };
  // Classes 2 and 11 turn the temperature rows off: cells that give TemperatureFloor under class 1
  // give Skip here.
  potlas::LimitContext excluded = Petrol1975();
  excluded.classificationId = Key(2);
  potlas::LimitContext excluded11 = Petrol1975();
  excluded11.classificationId = Key(11);
  // OBD makes row 5 a text check and skips rows 6 and 16, while row 8 is still checked, even with
  // an empty factory cell.
  potlas::LimitContext obd = Petrol1975();
  obd.obd = true;
  // Rows 5 and 8 are skipped for 1969 although both cells are filled; row 6 with the same cells is
  // checked for 1970.
  potlas::LimitContext old = Petrol1975();
  old.firstRegistrationYear = 1969;
  potlas::LimitContext y1970 = Petrol1975();
  y1970.firstRegistrationYear = 1970;
  // The sides differ in which cells a row needs. With an empty factory cell and 850 measured, row
  // 12 is skipped on the sheet but row 4 is checked on the sticker. Rows 17 and 18 need both cells
  // on the sheet and only the factory one on the sticker. Row 9 is checked on the sheet as soon as
  // one cell holds something other than dashes, and skipped on the sticker.
  const Case cases[] = {
      {"temperature 1", Side::Sheet, 1, "", "90", "", Petrol1975(), A::TemperatureFloor, dcmMinimum},
      {"temperature 11", Side::Sticker, 11, "", "90", "", Petrol1975(), A::TemperatureFloor, dcmMinimum},
      {"temperature class 2", Side::Sheet, 1, "", "90", "", excluded, A::Skip, 0},
      {"temperature class 11", Side::Sheet, 11, "", "90", "", excluded11, A::Skip, 0},
      {"4 sheet F and M", Side::Sheet, 4, "800", "850", "", Petrol1975(), A::Check, dcmMaximum},
      {"12 sheet no F", Side::Sheet, 12, "", "850", "", Petrol1975(), A::Skip, 0},
      {"19 sheet F no values", Side::Sheet, 19, "800", "", "", Petrol1975(), A::Skip, 0},
      {"19 sheet gas only", Side::Sheet, 19, "800", "", "1", Petrol1975(), A::Check, dcmMaximum},
      {"4 sticker no F", Side::Sticker, 4, "", "850", "", Petrol1975(), A::Check, dcmMaximum},
      {"12 sticker no values", Side::Sticker, 12, "800", "", "", Petrol1975(), A::Skip, 0},
      {"5 OBD", Side::Sheet, 5, "", "EOBD", "", obd, A::ObdText, dcmMaximum},
      {"6 OBD", Side::Sheet, 6, "", "", "", obd, A::Skip, 0},
      {"16 OBD", Side::Sticker, 16, "", "", "", obd, A::Skip, 0},
      {"8 OBD still checked", Side::Sheet, 8, "", "1", "", obd, A::Check, dcmMaximum},
      {"5 year 1969", Side::Sheet, 5, "3", "1", "", old, A::Skip, 0},
      {"6 year 1970", Side::Sheet, 6, "3", "1", "", y1970, A::Check, dcmMaximum},
      {"8 year 1969", Side::Sticker, 8, "3", "1", "", old, A::Skip, 0},
      {"7 always", Side::Sheet, 7, "", "", "", Petrol1975(), A::Check, dcmMaximum},
      {"13 always", Side::Sticker, 13, "", "", "", Petrol1975(), A::Check, dcmMaximum},
      {"14 always", Side::Sheet, 14, "", "", "", Petrol1975(), A::Check, dcmMaximum},
      {"15 always", Side::Sticker, 15, "", "", "", Petrol1975(), A::Check, dcmMaximum},
      {"10 always", Side::Sheet, 10, "", "", "", Petrol1975(), A::Check, dcmMaximum},
      {"9 sheet dashes", Side::Sheet, 9, "---", "---", "", Petrol1975(), A::Skip, 0},
      {"9 sheet F", Side::Sheet, 9, "1", "---", "", Petrol1975(), A::Check, dcmMaximum},
      {"9 sheet M", Side::Sheet, 9, "", "1", "", Petrol1975(), A::Check, dcmMaximum},
      {"9 sticker", Side::Sticker, 9, "1", "1", "", Petrol1975(), A::Skip, 0},
      {"17 sheet F and M", Side::Sheet, 17, "A", "A", "", Petrol1975(), A::Check, dcmExact},
      {"18 sheet F only", Side::Sheet, 18, "A", "", "", Petrol1975(), A::Skip, 0},
      {"18 sticker F only", Side::Sticker, 18, "A", "", "", Petrol1975(), A::Check, dcmExact},
      {"17 sticker no F", Side::Sticker, 17, "", "A", "", Petrol1975(), A::Skip, 0},
      {"2 never", Side::Sheet, 2, "1", "1", "", Petrol1975(), A::Skip, 0},
      {"3 never", Side::Sticker, 3, "1", "1", "", Petrol1975(), A::Skip, 0},
  };
  for (const Case& c : cases) {
    const potlas::RowRule r = potlas::RuleFor(c.side, Key(c.id), c.f, c.m, c.g, c.ctx);
    EXPECT_EQ(r.action, c.action) << c.name << " " << SideName(c.side);
    if (c.action != A::Skip) {
      EXPECT_EQ(r.comparison, c.comparison) << c.name;
    }
  }
}

TEST(PotlasRulesTest, GasColumnAndMode) {
  struct Case {
    int fuel;
    bool column;
    uint8_t mode;
  } cases[] = {{1, false, dmMeasured}, {4, true, dmGas}, {5, true, dmGas}, {6, true, dmBoth}, {7, true, dmBoth}};
  for (const Case& c : cases) {
    EXPECT_EQ(potlas::HasGasColumn(Key(c.fuel)), c.column) << c.fuel;
    // The second argument is the column count of the grid, 4 with the gas column and 3 without, so
    // it has to follow the fuel.
    EXPECT_EQ(potlas::GasMode(Key(c.fuel), c.column ? 4 : 3), c.mode) << c.fuel;
  }
}

namespace {

// A grid of rows (factory, measured) for the given type ids, with numeric parameter entries
// masked for plain numbers.
struct LimitFixture {
  TStringGrid grid{nullptr};
  std::vector<potlas::GridType> types;
  std::map<AnsiString, TMeresItem> items;
  DataCheck checker;

  // Row 0 stays free for the header, so the number of types is also the index of the newest row:
  // the first call gives 1 type, a grid of 2 rows and cells in row 1. The type must therefore be
  // added before the grid is sized. Calls add up, so a fresh check needs a new fixture.
  void Row(int id, const char* name, const char* f, const char* m) {
    types.push_back({Key(id), name});
    grid.SetColCount(3);
    grid.SetRowCount(static_cast<int>(types.size()) + 1);
    const int r = static_cast<int>(types.size());
    grid.SetCells(0, r, name);
    grid.SetCells(1, r, f);
    grid.SetCells(2, r, m);
    TMeresItem item;
    item.Id = Key(id);
    item.FactoryMask = "9999-9999;1;_";
    item.MeasuredMask = "9999;1;_";
    item.Numeric = true;
    items[Key(id)] = item;
  }
  // The lookup returns a reference into items, which stays valid because the fixture outlives the
  // call. An id with no item throws, and CheckLimits turns that into a failed verdict.
  potlas::LimitVerdict Run(Side side, const potlas::LimitContext& ctx) {
    return potlas::CheckLimits(side, grid, types, ctx, checker, [this](const AnsiString& id) -> const TMeresItem& {
      auto it = items.find(id);
      if (it == items.end()) throw QorExceptBase("Nincs ilyen paraméter");
      return it->second;
    });
  }
};

}  // namespace

TEST(PotlasRulesTest, CheckLimitsMessages) {
  // A factory limit of 045 fails by itself, since 45 is under 50, although 90 was measured. An
  // empty limit counts as 50, so 40 is too small and 80 passes. The wording depends on the form of
  // the limit: 4 over the single limit 3 and 950 over 600-900 give different messages.
  struct Case {
    const char* name;
    int id;
    const char *f, *m;
    bool pass;
    const char* message;
  } cases[] = {
      {"temperature floor", 1, "045", "90", false, "A motorhőmérséklet gyári határértéke nem lehet kisebb 50°C-nál."},
      {"temperature fixed 50", 1, "", "40", false, "Túl kicsi a mért érték! ( Olaj )"},
      {"temperature fine", 1, "", "80", true, ""},
      {"above single limit", 10, "3", "4", false, "Túl nagy a mért érték! ( Olaj )"},
      {"inside interval", 7, "600-900", "700", true, ""},
      {"above interval", 7, "600-900", "950", false, "A mért érték nagyobb, mint a megadott határérték! ( Olaj )"},
  };
  for (const Case& c : cases) {
    LimitFixture fx;
    fx.Row(c.id, "Olaj", c.f, c.m);
    const potlas::LimitVerdict v = fx.Run(Side::Sheet, Petrol1975());
    EXPECT_EQ(v.pass, c.pass) << c.name;
    EXPECT_EQ(v.message, c.message) << c.name;
  }
}

TEST(PotlasRulesTest, FirstFailingRowEndsTheCheck) {
  LimitFixture fx;
  // Both rows are out of range, 4 over 3 and 100 under 600, so the message tells which one ended
  // the check.
  fx.Row(10, "CO", "3", "4");
  fx.Row(7, "Fordulat", "600-900", "100");
  const potlas::LimitVerdict v = fx.Run(Side::Sheet, Petrol1975());
  EXPECT_FALSE(v.pass);
  EXPECT_EQ(v.message, "Túl nagy a mért érték! ( CO )");
}

TEST(PotlasRulesTest, ObdTextIsRequiredWhenTicked) {
  for (const char* m : {"EOBD", "OBD ", "XYZ"}) {
    LimitFixture fx;
    fx.Row(5, "CO", "", m);
    potlas::LimitContext ctx = Petrol1975();
    ctx.obd = true;
    const potlas::LimitVerdict v = fx.Run(Side::Sticker, ctx);
    EXPECT_EQ(v.pass, AnsiString(m) != "XYZ") << m;
  }
}

TEST(PotlasRulesTest, ACheckThatThrowsFails) {
  LimitFixture fx;
  // 2 is within the limit 3, so the row would pass; it is the missing parameter that makes this
  // check fail.
  fx.Row(10, "CO", "3", "2");
  fx.items.clear();
  const potlas::LimitVerdict v = fx.Run(Side::Sheet, Petrol1975());
  EXPECT_FALSE(v.pass);
  EXPECT_EQ(v.message, "Nincs ilyen paraméter");
}

TEST(PotlasRulesTest, NoGridFailsSilently) {
  LimitFixture fx;
  // Two columns leave no room for measured values. An empty message therefore does not mean
  // success; callers have to look at pass.
  fx.grid.SetColCount(2);
  const potlas::LimitVerdict v = fx.Run(Side::Sheet, Petrol1975());
  EXPECT_FALSE(v.pass);
  EXPECT_EQ(v.message, "");
}

TEST(PotlasRulesTest, CheckInputFlags) {
  // now has a time of day while the validity dates are midnights, yet the limit falls on a whole
  // day: 2029-12-12 is accepted, the next day refused.
  const TDateTime now = EncodeDate(2026, 12, 12) + EncodeTime(9, 30, 0, 0);
  const TDateTime today = EncodeDate(2026, 12, 12);
  // save needs all required texts, a full-length old number with an accepted first letter, a
  // validity inside the limit and a grid that is either empty or complete; print needs the
  // complete grid as well. B-1_-_______ passes because its placeholders bring it to the 12
  // characters of B-12-3456789, while B-12 is too short. A bad letter is not reported when a
  // missing input already stops the save.
  struct Case {
    const char* name;
    bool allFilled, empty, complete;
    const char* old;
    TDateTime validity;
    bool save, print, badLetter, late;
  } cases[] = {
      {"empty grid saves only", true, true, false, "B-12-3456789", today, true, false, false, false},
      {"complete grid prints", true, false, true, "D-12-3456789", today, true, true, false, false},
      {"partly filled grid", true, false, false, "B-12-3456789", today, false, false, false, false},
      {"missing input", false, false, true, "B-12-3456789", today, false, false, false, false},
      {"placeholders count", true, true, false, "B-1_-_______", today, true, false, false, false},
      {"short number", true, true, false, "B-12", today, false, false, false, false},
      {"bad first letter", true, true, false, "X-12-3456789", today, false, false, true, false},
      {"bad letter unreported when not saving", false, true, false, "X-12-3456789", today, false, false, false, false},
      {"three years accepted", true, false, true, "B-12-3456789", EncodeDate(2029, 12, 12), true, true, false, false},
      {"three years and a day refused", true, false, true, "B-12-3456789", EncodeDate(2029, 12, 13), false, false,
       false, true},
  };
  for (const Case& c : cases) {
    potlas::InputState in;
    in.required = {"Kiss Anna", "Elveszett", c.allFilled ? "12345678" : " "};
    in.gridEmpty = c.empty;
    in.gridComplete = c.complete;
    in.oldSheetEditText = c.old;
    in.validity = c.validity;
    in.now = now;
    const potlas::InputVerdict v = potlas::CheckInput(in);
    EXPECT_EQ(v.save, c.save) << c.name;
    EXPECT_EQ(v.print, c.print) << c.name;
    EXPECT_EQ(v.badFirstLetter, c.badLetter) << c.name;
    EXPECT_EQ(v.validityTooLate, c.late) << c.name;
    if (c.late) {
      EXPECT_EQ(v.limitText, "2029.12.12") << c.name;
    }
  }
}

TEST(PotlasRulesTest, LimitSplit) {
  // The cut is at the first dash, so 1-2-3 gives 1 and 2-3. Without a dash the whole text is the
  // upper limit and lower is empty.
  struct Case {
    const char *cell, *lower, *upper;
  } cases[] = {{"600-900", "600", "900"}, {"3,5", "", "3,5"}, {"-", "", ""}, {"1-2-3", "1", "2-3"}, {"", "", ""}};
  for (const Case& c : cases) {
    // Starting from x shows that both outputs are overwritten even when the result is empty.
    AnsiString lower = "x", upper = "x";
    potlas::SplitLimit(c.cell, lower, upper);
    EXPECT_EQ(lower, c.lower) << c.cell;
    EXPECT_EQ(upper, c.upper) << c.cell;
  }
}

TEST(PotlasRulesTest, OldStickerNumberAndFirstRegistration) {
  EXPECT_EQ(potlas::OldStickerNumber("B-12-3456789"), "B123456789");
  EXPECT_EQ(potlas::OldStickerNumber("C-1 -       "), "C1        ");
  EXPECT_EQ(potlas::FirstRegistrationText(19980412), "1998.04.12");
  // The digits are read from the left as year, month and day; parts that are missing stay empty
  // but their dots remain.
  EXPECT_EQ(potlas::FirstRegistrationText(1998), "1998..");
  EXPECT_EQ(potlas::FirstRegistrationText(199804), "1998.04.");
}

TEST(PotlasRulesTest, GridMasks) {
  // Kind 0 gives the factory mask, any other kind the measured one. Both hold an interval, so a
  // cut mask is easy to tell from a whole one: 99,9-99,9;1;_ becomes 99,9, the part before the
  // dash.
  const auto param = [](int kind) { return AnsiString(kind == 0 ? "9999-9999;1;_" : "99,9-99,9;1;_"); };
  // Dashes block a cell: column 2 for fuels 4 and 5, some cells of rows 5 and 6 under OBD, and
  // rows 9 and 10 in class 1. Row 8 in class 1 and row 5 without OBD keep the parameter's mask.
  struct Case {
    const char* name;
    Side side;
    int col, row, fuel;
    bool obd;
    int envClass;
    const char* mask;
  } cases[] = {
      {"fixed cell", Side::Sheet, 0, 3, 1, false, 2, ""},
      {"factory column", Side::Sheet, 1, 3, 1, false, 2, "9999-9999;1;_"},
      {"sheet column 2 whole", Side::Sheet, 2, 3, 1, false, 2, "99,9-99,9;1;_"},
      {"sheet column 3 cut", Side::Sheet, 3, 3, 6, false, 2, "99,9"},
      {"sticker column 2 cut", Side::Sticker, 2, 3, 1, false, 2, "99,9"},
      {"fuel 4 column 2", Side::Sheet, 2, 3, 4, false, 2, "---;1;_"},
      {"fuel 5 column 2", Side::Sticker, 2, 3, 5, false, 2, "---;1;_"},
      {"fuel 5 column 3", Side::Sheet, 3, 3, 5, false, 2, "99,9"},
      {"OBD row 5 col 1", Side::Sheet, 1, 5, 1, true, 2, "---;1;_"},
      {"OBD row 5 col 2", Side::Sheet, 2, 5, 1, true, 2, "<llll>;1;_"},
      {"OBD row 6 col 3", Side::Sheet, 3, 6, 6, true, 2, "---;1;_"},
      {"OBD off row 5", Side::Sheet, 1, 5, 1, false, 2, "9999-9999;1;_"},
      {"class 1 row 9", Side::Sheet, 1, 9, 1, false, 1, "---;1;_"},
      {"class 1 row 10", Side::Sticker, 2, 10, 1, false, 1, "---;1;_"},
      {"class 1 row 8", Side::Sheet, 1, 8, 1, false, 1, "9999-9999;1;_"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(potlas::EditMask(c.side, c.col, c.row, Key(c.fuel), c.obd, Key(c.envClass), param), c.mask) << c.name;
}
