// The save of a replacement (sheet or sticker): one transaction that completes the
// certificate row, issues its sheet or sticker to store 5 and links it, writes the grid's
// result rows and the replacement mark, and then lets the host link the worksheet, invoices
// and archives the certificate's data map. Any failure, an exception included, rolls all of
// it back.
#pragma once

#include <array>
#include <functional>
#include <vector>

#include "process/SheetOffer.h"
#include "process/uTanusitvanyBase.h"
#include "replacement/PotlasRules.h"
#include "schema/ecknaplo.h"

namespace potlas {

// What the window holds when the user saves.
struct SaveInput {
  AnsiString newSheet;          // sheet side: the chosen new sheet's number
  AnsiString logNumber;         // sheet side: the chosen log's number
  AnsiString colourName;
  AnsiString reasonName;
  AnsiString kmText;
  AnsiString worksheetText;
  AnsiString oldSheetEditText;  // as displayed, literals included
  AnsiString oldSheetText;      // without the literals
  TDateTime validity = 0;       // the day
  // Per grid row: factory limit, measured value, gas value; gas only with a gas column.
  std::vector<std::array<AnsiString, 3>> grid;
  bool gasColumn = false;
};

// The module's lists the combos were filled from.
struct SaveLists {
  const std::vector<ecknaplo::Naplo>* logs = nullptr;
  const std::vector<Keszlet_Leiro>* sheets = nullptr;
  const std::vector<ecknaplo::Pla_potlas_ok>* reasons = nullptr;
  const std::vector<ecknaplo::Plakett_szin>* colours = nullptr;
  const std::vector<ecknaplo::Meres_tipus>* types = nullptr;
};

// The steps after the rows: the host's worksheet link and the data map's archiving.
struct SaveHooks {
  std::function<int(const ecknaplo::Tanusitvany* certificate)> saveLink;  // may be empty
  std::function<int()> storeMap;
};

// The outcome; message is what the window shows ("" with status 0), after stockMessage
// when the stock issue refused.
struct SaveResult {
  int status = 0;
  tanbase::SheetNews gone = tanbase::SheetNews::Free;  // the new sheet went elsewhere
  AnsiString caption;
  AnsiString stockMessage;
  AnsiString message;
  // The save's own transaction committed: a failure after it (status and message) left the
  // certificate stored.
  bool committed = false;
};

// Runs the transaction (named after the side) with the save's lock list. 0 committed; 1 the
// stock issue failed (stockMessage the stock's error); tanbase::kSheetGone with gone set,
// without a message, when the new sheet went elsewhere before the save; otherwise the failing
// status, or an exception's code (-1 without one) with its message; everything rolled back.
SaveResult SaveReplacement(Side side, TTanusitvanyBase& c, const SaveInput& in, const SaveLists& lists,
                           const SaveHooks& hooks);

// "" when the server time is before the validity day, else the refusal text.
AnsiString ValidityRefusal(TDateTime validityDay, TDateTime serverTime);
extern const char* const kValidityNotLater;

}  // namespace potlas
