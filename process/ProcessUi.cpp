#include "process/ProcessUi.h"

#include <cstdio>
#include <cstdlib>

#include "core/frm_InfoWin.h"
#include "foundation/QorExcept.h"
#include "process/ProcessShared.h"

namespace tanbase {

AnsiString Key(int n) { return FormatInt("%023lld", n); }

bool IsKey(const AnsiString& id, std::initializer_list<int> keys) {
  for (int n : keys)
    if (id == Key(n)) return true;
  return false;
}

bool Filled(const AnsiString& text) { return !Trim(text).empty(); }

int ItemPosition(const TComboBox* combo, int index) {
  if (index < 0 || index >= combo->Items().Count()) return -1;
  return static_cast<int>(reinterpret_cast<intptr_t>(combo->Items().Objects(index)));
}

TObject* PositionObject(size_t pos) { return reinterpret_cast<TObject*>(static_cast<intptr_t>(pos)); }

void SelectPosition(TComboBox* combo, int pos) {
  combo->SetItemIndex(pos < 0 ? -1 : combo->Items().IndexOfObject(PositionObject(static_cast<size_t>(pos))));
}

int InfoWindow(AnsiString caption, AnsiString title, AnsiString text, bool ok, bool yes, bool cancel, int width,
               int height) {
  if (!frmInfoWin) throw QorExceptBaseArg(8, QOR_POS("InfoWindow"), StrVector("frmInfoWin"));
  frmInfoWin->SetCaption(caption);
  frmInfoWin->InfoCaption->SetCaption(title);
  frmInfoWin->Text->SetText(text);
  frmInfoWin->bbOk->SetVisible(ok);
  frmInfoWin->bbYes->SetVisible(yes);
  frmInfoWin->bbCancel->SetVisible(cancel);
  frmInfoWin->Width = width;
  frmInfoWin->Height = height;
  return frmInfoWin->ShowModal();
}

void InfoMessage(const char* caption, const char* title, const AnsiString& text) {
  InfoWindow(caption, title, text, true, false, false, 600, 300);
}

TDateTime AddYears(TDateTime date, int years) {
  uint16_t y, m, d;
  DecodeDate(date, y, m, d);
  const int year = y + years;
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  if (m == 2 && d == 29 && !leap) d = 28;
  TDateTime result = 0;
  if (!TryEncodeDate(year, m, d, result)) return date;
  return result;
}

AnsiString DateText(TDateTime date) { return FormatDateTime("yyyy.mm.dd", date); }

AnsiString FloatText(double value) {
  char buffer[40];
  std::snprintf(buffer, sizeof buffer, "%.15g", value);
  AnsiString text = buffer;
  for (char& c : text)
    if (c == '.') c = ',';
  return text;
}

AnsiString PointsForCommas(AnsiString text) {
  for (char& c : text)
    if (c == ',') c = '.';
  return text;
}

double CommaToDouble(const AnsiString& text) {
  const AnsiString t = Trim(text);
  if (t.empty() || t.find('.') != AnsiString::npos) throw EConvertError("'" + text + "' is not a valid floating point value");
  const AnsiString c = PointsForCommas(t);
  char* end = nullptr;
  const double v = std::strtod(c.c_str(), &end);
  if (end != c.c_str() + c.size()) throw EConvertError("'" + text + "' is not a valid floating point value");
  return v;
}

}  // namespace tanbase

namespace {

const char* const kMeasuredValueMessages[18] = {
    "",
    "A gyári intervallum rosszul van megadva! ( %s )",
    "A felügyeleti intervallum rosszul van megadva! ( %s )",
    "Hibás a mért érték! ( %s )",
    "Hibás a gáz mért érték! ( %s )",
    "Hibás ellenőrzés típus! ( %s )",
    "A mért érték kisebb, mint a megadott határérték! ( %s )",
    "A mért érték nagyobb, mint a megadott határérték! ( %s )",
    "A mért gáz érték kisebb, mint a megadott határérték! ( %s )",
    "A mért gáz érték nagyobb, mint a megadott határérték! ( %s )",
    "Túl nagy a gáz érték! ( %s )",
    "Túl kicsi a gáz érték! ( %s )",
    "A gáz érték nem azonos a megadott határértékkel! ( %s )",
    "Túl nagy a mért érték! ( %s )",
    "Túl kicsi a mért érték! ( %s )",
    "A mért érték nem azonos a megadott határértékkel! ( %s )",
    "Hibás mező! ( %s )",
    "Nincs megadva határérték! ( %s )",
};

}  // namespace

bool MeasuredValueMessage(ecknaplo::Meres_tipus row, int status, int width, int height) {
  if (status == 0) return true;
  AnsiString text;
  if (status > 0 && status <= 17) {
    text = kMeasuredValueMessages[status];
    text.replace(text.find("%s"), 2, ec::HostText(row.MTIP_NEV));
  }
  tanbase::InfoWindow("Tanúsítvány kiadás", "Hiba", text, true, false, false, width, height);
  return false;
}
