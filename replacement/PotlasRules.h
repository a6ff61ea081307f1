// The rules of the two replacement windows (a lost certificate sheet, window 7; a lost
// sticker, window 8). Both windows run on these; where they differ, Side names the window and
// SideRules holds the difference, so nothing is written twice.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "process/DataCheck.h"
#include "platform/vcl/Grids.h"
#include "platform/vcl/SysUtils.h"

namespace potlas {

enum class Side { Sheet, Sticker };

// What tells the two windows apart.
struct SideRules {
  int windowCode;
  const char* caption;
  int chassisRight;         // chassis search and print
  int plateRight;           // plate search
  bool offersFirstReason;   // reason "...001" offered
  int maskCutFromColumn;    // grid masks of this column and after cut at their first "-"
  char kindLetter;          // certificate kind letter of the data map
  const char* sparkKind;    // map kind that copies the spark-ignition rows
  const char* resultGroup;  // measurement-type group of the copied values
  bool trimsEmptyCells;     // the empty-grid test trims the cells
};
const SideRules& Rules(Side side);

// --- limit checks of the technical-data grid ---

// What one row's rule asks for.
struct RowRule {
  enum Action { Skip, Check, TemperatureFloor, ObdText } action = Skip;
  uint8_t comparison = dcmMaximum;
};
// The vehicle facts the rules read.
struct LimitContext {
  AnsiString classificationId;  // BES_ID
  AnsiString fuelId;            // HA_ID
  int firstRegistrationYear = 0;
  bool obd = false;
};
// The rule of measurement type id for the row's factory (F), measured (M) and gas (G) cells.
RowRule RuleFor(Side side, const AnsiString& id, const AnsiString& f, const AnsiString& m, const AnsiString& g,
                const LimitContext& ctx);

// Gas mode of the value check: gas only for fuels 4 and 5, both with a gas column, else measured.
uint8_t GasMode(const AnsiString& fuelId, int colCount);
// Whether the vehicle's fuel has the gas column.
bool HasGasColumn(const AnsiString& fuelId);

// Outcome of the checks: pass, or the first failure's message (empty message only when no
// grid was built).
struct LimitVerdict {
  bool pass = true;
  AnsiString message;
};
// Runs the rules over the grid (row r is types[r-1], whose id and name are given). item
// finds a type's parameter entry and may throw; a check that throws fails with the
// exception's message.
struct GridType {
  AnsiString id, name;
};
LimitVerdict CheckLimits(Side side, const TStringGrid& grid, const std::vector<GridType>& types,
                         const LimitContext& ctx, const DataCheck& checker,
                         const std::function<const TMeresItem&(const AnsiString& id)>& item);

// --- input check ---

struct InputState {
  std::vector<AnsiString> required;  // the side's required texts in its order
  bool gridEmpty = false;
  bool gridComplete = false;
  AnsiString oldSheetEditText;  // as displayed, literals and blanks included
  TDateTime validity = 0;
  TDateTime now = 0;  // the workstation clock
};
struct InputVerdict {
  bool save = false, print = false;
  bool badFirstLetter = false;   // "B"/"D" box to show
  bool validityTooLate = false;  // the validity window to show; reset the date to now
  AnsiString limitText;          // "yyyy.mm.dd" of the validity limit
};
InputVerdict CheckInput(const InputState& in);
extern const char* const kBadFirstLetter;
extern const char* const kValidityTooLate;  // "%s" the limit

// --- the data map for the authority ---

// A factory-limit cell split at its first "-"; without a dash the lower limit is empty.
void SplitLimit(const AnsiString& cell, AnsiString& lower, AnsiString& upper);
// The sticker side's old sheet number: the edit text without its dashes.
AnsiString OldStickerNumber(const AnsiString& editText);
// YYYYMMDD as "YYYY.MM.DD" (a shorter text leaves its parts empty).
AnsiString FirstRegistrationText(int yyyymmdd);
// The measured-value masks of the grid: the parameter mask of the cell with the side's cut.
AnsiString EditMask(Side side, int col, int row, const AnsiString& fuelId, bool obd, const AnsiString& envClassId,
                    const std::function<AnsiString(int maskKind)>& paramMask);

}  // namespace potlas
