/*
 * Converts text, numbers and date-time values with functions that share no state. Dates pass
 * through a day count in which 1 January 0001 is day 1: TryEncodeDate builds it and shifts it to
 * the 1899 epoch, DecodeDate shifts back and takes it apart. Decoding and DayOfWeek go through
 * Split, so a time that rounds up to midnight moves date, clock and weekday together.
 */
#include "platform/vcl/SysUtils.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>

#include "base/ClassicText.h"
#include "platform/win/WinTime.h"

namespace ecvcl {

namespace {

bool IsLeap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int DaysInMonth(int y, int m) {
  static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && IsLeap(y) ? 29 : days[m - 1];
}

constexpr double kMsPerDay = 86400000.0;
constexpr int kDateDelta = 693594;  // days from 1 January 0001 to 30 December 1899

// The cast matters where char is signed: accented letters of code page 1250 lie above 127, would
// compare as negative and be trimmed as blanks.
bool IsBlank(char c) { return static_cast<unsigned char>(c) <= ' '; }

}  // namespace

bool AnsiSameStr(const AnsiString& a, const AnsiString& b) { return AnsiCompareStr(a, b) == 0; }

bool AnsiSameText(const AnsiString& a, const AnsiString& b) { return AnsiCompareText(a, b) == 0; }

AnsiString AnsiUpperCase(const AnsiString& s) {
  AnsiString out = s;
  CharUpperBuffA(out.data(), static_cast<DWORD>(out.size()));
  return out;
}

AnsiString AnsiLowerCase(const AnsiString& s) {
  AnsiString out = s;
  CharLowerBuffA(out.data(), static_cast<DWORD>(out.size()));
  return out;
}

AnsiString Trim(const AnsiString& s) { return TrimLeft(TrimRight(s)); }

AnsiString TrimLeft(const AnsiString& s) {
  size_t i = 0;
  while (i < s.size() && IsBlank(s[i])) ++i;
  return s.substr(i);
}

AnsiString TrimRight(const AnsiString& s) {
  size_t n = s.size();
  while (n > 0 && IsBlank(s[n - 1])) --n;
  return s.substr(0, n);
}

AnsiString IntToStr(int64_t value) { return std::to_string(value); }

int StrToInt(const AnsiString& s) {
  const AnsiString t = Trim(s);
  char* end = nullptr;
  // strtol sets errno on overflow but does not clear it, so a stale ERANGE would reject a good
  // number.
  errno = 0;
  const long v = t.empty() ? 0 : std::strtol(t.c_str(), &end, 10);
  // The empty test comes first because end is still null then. The end test rejects trailing text
  // such as "12a"; ERANGE covers a 32-bit long, the explicit bounds a 64-bit one.
  if (t.empty() || *end != '\0' || errno == ERANGE || v < INT32_MIN || v > INT32_MAX)
    throw EConvertError("'" + s + "' is not a valid integer value");
  return static_cast<int>(v);
}

int StrToIntDef(const AnsiString& s, int def) {
  try {
    return StrToInt(s);
  } catch (const EConvertError&) {
    return def;
  }
}

bool TryEncodeDate(int year, int month, int day, TDateTime& value) {
  // DaysInMonth indexes its table with the month, so the month must pass its range test first. On
  // failure value keeps what it held.
  if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month)) return false;
  int days = day;
  for (int m = 1; m < month; ++m) days += DaysInMonth(year, m);
  const int y = year - 1;
  // Adds the days of the full years before this one. For 1 March 2000: 1 + 31 + 29 = 61, plus 1999
  // * 365 + 499 - 19 + 4 = 730119, makes 730180; less 693594 that is 36586.
  days += y * 365 + y / 4 - y / 100 + y / 400;
  value = days - kDateDelta;
  return true;
}

bool TryEncodeTime(int hour, int min, int sec, int msec, TDateTime& value) {
  if (hour < 0 || hour > 23 || min < 0 || min > 59 || sec < 0 || sec > 59 || msec < 0 || msec > 999) return false;
  value = (((hour * 60.0 + min) * 60.0 + sec) * 1000.0 + msec) / kMsPerDay;
  return true;
}

TDateTime EncodeDate(int year, int month, int day) {
  TDateTime v = 0;
  if (!TryEncodeDate(year, month, day, v)) throw EConvertError("Invalid argument to date encode");
  return v;
}

TDateTime EncodeTime(int hour, int min, int sec, int msec) {
  TDateTime v = 0;
  if (!TryEncodeTime(hour, min, sec, msec, v)) throw EConvertError("Invalid argument to time encode");
  return v;
}

namespace {

// Whole milliseconds of the value: the day number and the time of day; for
// negative values the time counts forward from the day, as in the VCL.
void Split(TDateTime value, int64_t& day, int64_t& ms) {
  const double whole = std::trunc(value);
  day = static_cast<int64_t>(whole);
  // The fraction loses its sign here: -1.25 is day -1 at 06:00.
  ms = static_cast<int64_t>(std::llround(std::fabs(value - whole) * kMsPerDay));
  // Rounding can reach a full day, which must carry into the day number, away from zero:
  // 1.9999999999 becomes day 2 at 0 ms, -1.9999999999 day -2.
  if (ms >= 86400000) {
    ms -= 86400000;
    day += value < 0 ? -1 : 1;
  }
}

}  // namespace

void DecodeDate(TDateTime value, uint16_t& year, uint16_t& month, uint16_t& day) {
  int64_t d = 0, ms = 0;
  Split(value, d, ms);
  int64_t n = d + kDateDelta;  // days since 1 January 0001, that day is 1
  if (n <= 0) {
    year = month = day = 0;
    return;
  }
  --n;
  int y = 1;
  const int64_t d400 = 146097, d100 = 36524, d4 = 1461;
  y += static_cast<int>(n / d400) * 400;
  n %= d400;
  int64_t c = n / d100;
  // A 400-year cycle is one day longer than four centuries (146097 = 4 * 36524 + 1), so its last
  // day, n = 146096, divides to 4 but belongs to the fourth century. The clamp of yy does the same
  // for the last day of a leap year.
  if (c == 4) c = 3;
  y += static_cast<int>(c) * 100;
  n -= c * d100;
  y += static_cast<int>(n / d4) * 4;
  n %= d4;
  int64_t yy = n / 365;
  if (yy == 4) yy = 3;
  y += static_cast<int>(yy);
  n -= yy * 365;
  int m = 1;
  while (n >= DaysInMonth(y, m)) n -= DaysInMonth(y, m++);
  year = static_cast<uint16_t>(y);
  month = static_cast<uint16_t>(m);
  day = static_cast<uint16_t>(n + 1);
}

void DecodeTime(TDateTime value, uint16_t& hour, uint16_t& min, uint16_t& sec, uint16_t& msec) {
  int64_t d = 0, ms = 0;
  Split(value, d, ms);
  hour = static_cast<uint16_t>(ms / 3600000);
  min = static_cast<uint16_t>(ms / 60000 % 60);
  sec = static_cast<uint16_t>(ms / 1000 % 60);
  msec = static_cast<uint16_t>(ms % 1000);
}

int DayOfWeek(TDateTime value) {
  // Day 0 gives 6 + 1 = 7. The second remainder serves days before the epoch, where % yields
  // negatives: day -8 gives -2, then 5, then 6, a Friday.
  int64_t d = 0, ms = 0;
  Split(value, d, ms);
  // 30 December 1899 was a Saturday.
  return static_cast<int>((((d + 6) % 7) + 7) % 7) + 1;
}

TDateTime Now() {
  SYSTEMTIME utc{}, local{};
  // One clock reading feeds both the date and the time, so they agree even around midnight.
  GetSystemTime(&utc);
  SystemTimeToTzSpecificLocalTime(nullptr, &utc, &local);
  return EncodeDate(local.wYear, local.wMonth, local.wDay) +
         EncodeTime(local.wHour, local.wMinute, local.wSecond, local.wMilliseconds);
}

TDateTime Date() { return std::trunc(Now()); }

TDateTime Time() {
  const TDateTime n = Now();
  return n - std::trunc(n);
}

AnsiString FormatDateTime(const AnsiString& format, TDateTime value) {
  uint16_t y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0, ms = 0;
  DecodeDate(value, y, mo, d);
  DecodeTime(value, h, mi, s, ms);
  auto num = [](int v, int width) {
    AnsiString t = std::to_string(v);
    while (static_cast<int>(t.size()) < width) t.insert(t.begin(), '0');
    return t;
  };
  AnsiString out;
  bool afterHour = false;  // "m" right after an hour means minutes
  size_t i = 0;
  while (i < format.size()) {
    const char c = format[i];
    const char lc = classic::ToLower(c);
    size_t run = 1;
    while (i + run < format.size() && classic::ToLower(format[i + run]) == lc) ++run;
    // Quoted text ignores the run and goes up to the next quote of the same kind, or to the end
    // when there is none.
    if (c == '"' || c == '\'') {
      const size_t end = format.find(c, i + 1);
      out += format.substr(i + 1, end == AnsiString::npos ? AnsiString::npos : end - i - 1);
      i = end == AnsiString::npos ? format.size() : end + 1;
      continue;
    }
    switch (lc) {
      case 'y':
        out += run >= 3 ? num(y, 4) : num(y % 100, 2);
        break;
      case 'm':
        out += num(afterHour ? mi : mo, run >= 2 ? 2 : 1);
        break;
      case 'd':
        out += num(d, run >= 2 ? 2 : 1);
        break;
      case 'h':
        out += num(h, run >= 2 ? 2 : 1);
        break;
      case 'n':
        out += num(mi, run >= 2 ? 2 : 1);
        break;
      case 's':
        out += num(s, run >= 2 ? 2 : 1);
        break;
      case 'z':
        out += num(ms, run >= 3 ? 3 : 1);
        break;
      case '/':
        out.append(run, '.');
        break;
      default:
        out.append(run, c);
        break;
    }
    // Signs such as ':' leave the flag alone, so in "hh:mm dd.mm" the first mm is minutes; that mm
    // clears the flag, and the second is the month.
    if (lc == 'h') afterHour = true;
    else if (classic::IsAlpha(lc)) afterHour = false;
    i += run;
  }
  return out;
}

}  // namespace ecvcl
