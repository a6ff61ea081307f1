/*
 * Merges items and stock movements into text rows for a report, and works out the period they are
 * collected for. MakePeriod turns the chosen days into two instants, and Contains and
 * ContainsNumber test against them with the start included and the end left out. Numbers live in
 * the rows as decimal text, so AddUsedItem and AddFaultyStock read them with IntOf and write them
 * back with Decimal on each merge.
 */
#include "summaries/SummaryRows.h"

#include <cstdlib>

#include "dbclient/ErrorBox.h"
#include "dbclient/RdmDateTimeFld.h"

namespace summary {

const char* const kItem = "Tétel";
const char* const kPrice = "Ár";
const char* const kQuantity = "Mennyiség";
const char* const kValue = "Érték";
const char* const kState = "Állapot";
const char* const kGroup = "GROUP";
const char* const kNoData = "A megadott paraméterek alapján nem található adat!";

namespace {

// The box text is composed in a buffer of this size.
constexpr size_t kErrorTextSize = 512;

AnsiString Decimal(long n) { return std::to_string(n); }

}  // namespace

AnsiString& Column(SummaryRow& row, const AnsiString& caption) { return row[caption]; }

long IntOf(const AnsiString& text) { return std::atol(text.c_str()); }

bool IsFaultyStore(const AnsiString& storeId) {
  return storeId == "00000000000000000000002" || storeId == "00000000000000000000006" ||
         storeId == "00000000000000000000007" || storeId == "00000000000000000000009";
}

AnsiString Period::Text() const {
  return start.DateStr(true) + " " + start.TimeStr(true) + " - " + end.DateStr(true) + " " + end.TimeStr(true);
}

bool Period::Contains(const qorDate::QorDateTime& t) const { return !(t < start) && t < end; }

// Both bounds are in universal time, so t must be too: with local time one hour ahead, 10 January
// 2026 begins at 20260109230000.
bool Period::ContainsNumber(double t) const { return start.ToDouble() <= t && t < end.ToDouble(); }

Period MakePeriod(unsigned short startYear, unsigned short startMonth, unsigned short startDay,
                  unsigned short endYear, unsigned short endMonth, unsigned short endDay, DbDescription* logDb) {
  Period p;
  p.start.Set(static_cast<short>(startYear), static_cast<short>(startMonth), static_cast<short>(startDay), 0, 0, 0, true);
  // The day after the last day, counted on the calendar, at local midnight.
  qorDate::QorDateTime next;
  next.Set(static_cast<short>(endYear), static_cast<short>(endMonth), static_cast<short>(endDay), 0, 0, 0, false);
  // The date is set and read back without conversion so that only the calendar moves: 31 January
  // gives 1 February, and a day of 23 or 25 hours cannot push the end off midnight.
  next.AddDays(1);
  short y = 0, m = 0, d = 0;
  next.GetDate(y, m, d, false);
  p.end.Set(y, m, d, 0, 0, 0, true);
  RdmDateTimeFld now;
  now.Now(logDb);
  // A period that has not begun yet gets an end before its start, so it contains nothing.
  if (now < p.end) p.end = now;
  return p;
}

void AddUsedItem(SummaryRows& rows, const AnsiString& item, const AnsiString& price, int& valueSum,
                 const AnsiString& group) {
  const AnsiString key = item + "_" + price;
  auto found = rows.find(key);
  if (found != rows.end()) {
    SummaryRow& row = found->second;
    const long old = IntOf(Column(row, kValue));
    const long quantity = IntOf(Column(row, kQuantity)) + 1;
    Column(row, kQuantity) = Decimal(quantity);
    const long value = quantity * IntOf(Column(row, kPrice));
    Column(row, kValue) = Decimal(value);
    // The row's old value leaves the sum before the new one enters: at price 1500 a second
    // occurrence turns 1500 into 1500 - 1500 + 3000 = 3000.
    valueSum = static_cast<int>(valueSum - old + value);
    return;
  }
  SummaryRow& row = rows[key];
  row[kItem] = item;
  row[kPrice] = price;
  row[kQuantity] = "1";
  row[kValue] = price;
  row[kGroup] = group;
  valueSum = static_cast<int>(valueSum + IntOf(price));
}

void AddFaultyStock(SummaryRows& rows, const AnsiString& item, const AnsiString& store, int signedQuantity,
                    const AnsiString& group) {
  const AnsiString key = item + "_" + store;
  auto found = rows.find(key);
  if (found != rows.end()) {
    AnsiString& quantity = Column(found->second, kQuantity);
    // A row that nets to zero stays in the map: +1 and then -1 leaves quantity 0.
    quantity = Decimal(IntOf(quantity) + signedQuantity);
    return;
  }
  SummaryRow& row = rows[key];
  row[kItem] = item;
  row[kState] = store;
  row[kQuantity] = Decimal(signedQuantity);
  row[kGroup] = group;
}

void ShowWalkError(const QorExceptBase& e) { ShowErrorBox(e, kErrorTextSize); }

}  // namespace summary
