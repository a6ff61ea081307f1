// The rows a summary collects and its report prints: row key -> column caption -> text, both
// levels in byte-wise order; the column "GROUP" names the report group of a row. Also what the
// period summaries share: the period of two chosen days, the merging of used items and faulty
// stock into rows, and the error box of a walk.
#pragma once

#include <map>

#include "dbclient/DbDesc.h"
#include "foundation/QorDateTime.h"
#include "foundation/QorExcept.h"
#include "platform/vcl/SysUtils.h"

using SummaryRow = std::map<AnsiString, AnsiString>;
using SummaryRows = std::map<AnsiString, SummaryRow>;
// The print order of the log summary: row key -> row key.
using SummaryOrder = std::map<AnsiString, AnsiString>;

namespace summary {

// Invoice states that count nothing: the cancelling and the cancelled invoice.
constexpr const char* kInvoiceCancelling = "00000000000000000000004";
constexpr const char* kInvoiceCancelled = "00000000000000000000005";
constexpr const char* kInvoiceIssued = "00000000000000000000002";

// "Mennyiség", "Érték" and the other columns both period summaries fill.
extern const char* const kItem;
extern const char* const kPrice;
extern const char* const kQuantity;
extern const char* const kValue;
extern const char* const kState;
extern const char* const kGroup;
extern const char* const kNoData;  // "A megadott paraméterek alapján nem található adat!"

// The text of a column; a missing column is added to the row, empty.
AnsiString& Column(SummaryRow& row, const AnsiString& caption);
// The leading decimal integer of a text, as atol (0 when there is none).
long IntOf(const AnsiString& text);
// Whether a movement line's store is one of the four faulty-stock stores.
bool IsFaultyStore(const AnsiString& storeId);

// The period of a first and a last day (times of day play no part): from the first day's
// local midnight (inclusive) to the earlier of the day after the last day and the log
// database server's current time (exclusive). Instants are held in the stored (universal) form.
struct Period {
  qorDate::QorDateTime start;
  qorDate::QorDateTime end;
  // "2007.01.01. 00:00:00 - 2007.01.16. 00:00:00", local time.
  AnsiString Text() const;
  bool Contains(const qorDate::QorDateTime& t) const;
  // The same for a yyyymmddhhmmss number compared with the bounds without conversion.
  bool ContainsNumber(double t) const;
};
Period MakePeriod(unsigned short startYear, unsigned short startMonth, unsigned short startDay,
                  unsigned short endYear, unsigned short endMonth, unsigned short endDay, DbDescription* logDb);

// One more occurrence of an item at a price: a new row (quantity 1, value the price text as
// read) or the row's quantity raised by one and its value recomputed from the integer part of
// the price; valueSum follows the change of the row's value.
void AddUsedItem(SummaryRows& rows, const AnsiString& item, const AnsiString& price, int& valueSum,
                 const AnsiString& group);
// A signed quantity of an article in a store added to its row (which may net to 0 or less).
void AddFaultyStock(SummaryRows& rows, const AnsiString& item, const AnsiString& store, int signedQuantity,
                    const AnsiString& group);

// The "Hiba történt!" box of a walk stopped by an error, its text cut to 512 bytes.
void ShowWalkError(const QorExceptBase& e);

}  // namespace summary
