/*
 * Decides what the two replacement windows accept and how their cell texts are split and masked.
 * CheckLimits walks the grid, asks RuleFor what each row needs and stops at the first failure,
 * while CheckInput turns the entered texts into save and print permissions. No changing state is
 * kept: everything arrives as arguments, and the sides differ through Rules or a test of Side.
 */
#include "replacement/PotlasRules.h"

#include <cstdlib>

#include "foundation/QorExcept.h"
#include "process/ProcessUi.h"

namespace potlas {

using tanbase::Filled;
using tanbase::IsKey;
using tanbase::Key;

const SideRules& Rules(Side side) {
  // The initialisers are positional, so their order must follow the fields of SideRules.
  static const SideRules sheet{7,  "Igazolólap pótlás", 27, 26, false, 3, 'I', "00000000000000000000006",
                               "00000000000000000000005", true};
  static const SideRules sticker{8,  "Plakett pótlás", 30, 29, true, 2, 'P', "00000000000000000000008",
                                 "00000000000000000000006", false};
  return side == Side::Sheet ? sheet : sticker;
}

bool HasGasColumn(const AnsiString& fuelId) { return IsKey(fuelId, {4, 5, 6, 7}); }

// Fuels 4 and 5 use gas mode whatever the column count; for the others gas counts only when the
// grid has a column 3.
uint8_t GasMode(const AnsiString& fuelId, int colCount) {
  if (IsKey(fuelId, {4, 5})) return dmGas;
  return colCount == 4 ? dmBoth : dmMeasured;
}

RowRule RuleFor(Side side, const AnsiString& id, const AnsiString& f, const AnsiString& m, const AnsiString& g,
                const LimitContext& ctx) {
  const bool sheet = side == Side::Sheet;
  const auto check = [](uint8_t comparison) { return RowRule{RowRule::Check, comparison}; };
  const RowRule skip{};
  const bool measuredGiven = !m.empty() || !g.empty();
  if (IsKey(id, {1, 11})) {
    if (IsKey(ctx.classificationId, {2, 11})) return skip;
    return RowRule{RowRule::TemperatureFloor, dcmMinimum};
  }
  // With an empty limit the sheet side skips the row, but the sticker side still checks it once a
  // reading is given.
  if (IsKey(id, {4, 12, 19}))
    return (sheet ? !f.empty() && measuredGiven : measuredGiven) ? check(dcmMaximum) : skip;
  if (IsKey(id, {5, 6, 8, 16})) {
    // Under OBD, type 5 must carry the OBD text, 6 and 16 are skipped, and 8 falls through to the
    // year test.
    if (ctx.obd && id != Key(8)) return id == Key(5) ? RowRule{RowRule::ObdText, dcmMaximum} : skip;
    // This compares text, not numbers: "1969" is a prefix of "196906" and ranks below it, "1970"
    // ranks above, so checking starts with 1970 and a year of 0 skips.
    return std::to_string(ctx.firstRegistrationYear) > "196906" ? check(dcmMaximum) : skip;
  }
  if (IsKey(id, {7, 13, 14, 15, 10})) return check(dcmMaximum);
  if (id == Key(9)) {
    if (!sheet) return skip;
    const auto given = [](const AnsiString& t) { return !t.empty() && t != "---"; };
    return given(f) || given(m) ? check(dcmMaximum) : skip;
  }
  if (IsKey(id, {17, 18})) return (sheet ? !f.empty() && measuredGiven : !f.empty()) ? check(dcmExact) : skip;
  return skip;
}

LimitVerdict CheckLimits(Side side, const TStringGrid& grid, const std::vector<GridType>& types,
                         const LimitContext& ctx, const DataCheck& checker,
                         const std::function<const TMeresItem&(const AnsiString& id)>& item) {
  if (grid.ColCount() <= 2) return LimitVerdict{false, AnsiString()};
  const uint8_t mode = GasMode(ctx.fuelId, grid.ColCount());
  try {
    for (int r = 1; r < grid.RowCount() && static_cast<size_t>(r) <= types.size(); ++r) {
      const GridType& type = types[static_cast<size_t>(r - 1)];
      const AnsiString f = grid.Cells(1, r), m = grid.Cells(2, r);
      const AnsiString g = grid.ColCount() == 4 ? grid.Cells(3, r) : AnsiString();
      const RowRule rule = RuleFor(side, type.id, f, m, g, ctx);
      AnsiString factory = f;
      switch (rule.action) {
        case RowRule::Skip:
          continue;
        case RowRule::ObdText: {
          const AnsiString obd = Trim(m);
          if (obd != "OBD" && obd != "EOBD")
            return LimitVerdict{false, "Nincs megadva hogy a mérés OBD vagy EOBD méréssel történik!"};
          continue;
        }
        case RowRule::TemperatureFloor:
          // atoi gives 0 for text without a leading number, so such a limit is refused like 49,
          // while 50 passes.
          if (Filled(f) && std::atoi(Trim(f).c_str()) < 50)
            return LimitVerdict{false, "A motorhőmérséklet gyári határértéke nem lehet kisebb 50°C-nál."};
          // The substitute limit serves this check only; the grid cell stays empty.
          if (f.empty()) factory = "50";
          break;
        case RowRule::Check:
          break;
      }
      const int status = checker.CheckValue(factory, m, g, item(type.id), mode, rule.comparison, false, false);
      if (status != 0) return LimitVerdict{false, MeasuredValueText(status, type.name)};
    }
  } catch (const QorExceptBase& e) {
    // A check that could not run does not pass.
    return LimitVerdict{false, e.what()};
  }
  return LimitVerdict{};
}

const char* const kBadFirstLetter = "Az régi igazolólap csak 'B' vagy 'D' karakterrel kezdődhet.";
const char* const kValidityTooLate = "Az érvényességi idő nem lehet későbbi időpont, mint %s.";

InputVerdict CheckInput(const InputState& in) {
  InputVerdict v;
  bool save = in.gridEmpty || in.gridComplete;
  for (const AnsiString& text : in.required)
    if (!Filled(text)) save = false;
  // An empty grid may be saved, but printing needs a complete one.
  bool print = save && in.gridComplete;
  const AnsiString old = Trim(in.oldSheetEditText);
  if (old.size() != 12) save = print = false;
  // save can still be true only for a 12-character text, which keeps old[0] valid, so this test
  // must follow the length test.
  if (save && old[0] != 'B' && old[0] != 'D') {
    save = print = false;
    v.badFirstLetter = true;
  }
  // The workstation clock, not the server's, sets the three-year limit.
  const TDateTime limit = tanbase::AddYears(in.now, 3) + (in.now - static_cast<long long>(in.now));
  if (in.validity > limit) {
    v.validityTooLate = true;
    v.limitText = tanbase::DateText(limit);
    save = print = false;
  }
  v.save = save;
  v.print = print;
  return v;
}

void SplitLimit(const AnsiString& cell, AnsiString& lower, AnsiString& upper) {
  const size_t dash = cell.find('-');
  if (dash == AnsiString::npos) {
    lower.clear();
    upper = cell;
    return;
  }
  // Only the first dash splits: "700-900" gives "700" and "900", "-5" an empty lower limit and
  // "5".
  lower = cell.substr(0, dash);
  upper = cell.substr(dash + 1);
}

AnsiString OldStickerNumber(const AnsiString& editText) {
  AnsiString out;
  for (char c : editText)
    if (c != '-') out += c;
  return out;
}

AnsiString FirstRegistrationText(int yyyymmdd) {
  const AnsiString s = std::to_string(yyyymmdd);
  // The guard is needed because substr throws when from exceeds the length: 20040517 gives
  // "2004.05.17", 0 gives "0..".
  const auto part = [&](size_t from, size_t n) { return from < s.size() ? s.substr(from, n) : AnsiString(); };
  return part(0, 4) + "." + part(4, 2) + "." + part(6, 2);
}

AnsiString EditMask(Side side, int col, int row, const AnsiString& fuelId, bool obd, const AnsiString& envClassId,
                    const std::function<AnsiString(int maskKind)>& paramMask) {
  if (row < 1 || col < 1) return AnsiString();
  // The gas column shares the measured column's mask kind.
  const int kind = col == 1 ? 0 : 2;
  if (IsKey(fuelId, {4, 5}) && col == 2) return "---;1;_";
  if (obd && (row == 5 || row == 6)) return col == 2 ? "<llll>;1;_" : "---;1;_";
  AnsiString mask = paramMask(kind);
  // The sheet side cuts only the gas column, the sticker side the measured one too; "99-99;1;_"
  // becomes "99", losing its tail as well.
  if (col >= Rules(side).maskCutFromColumn) {
    const size_t dash = mask.find('-');
    if (dash != AnsiString::npos) mask = mask.substr(0, dash);
  }
  // Standing after the cut, this replaces the parameter mask in every column that gets here, the
  // factory limit included.
  if (IsKey(envClassId, {1}) && (row == 9 || row == 10)) mask = "---;1;_";
  return mask;
}

}  // namespace potlas
