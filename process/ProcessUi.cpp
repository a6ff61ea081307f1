/*
 * Does the work the certificate windows share: reading typed numbers, showing messages, filling
 * lists, inserting record rows and guarding a save. Limit rows go from the grid through
 * CheckLimitRow to the checker, whose status picks a text from the message table at the end. For a
 * save, a HostValuesSnapshot is taken first and handed to RunJobSave, which puts the host's values
 * back when the body fails before its commit. The insert functions return the database status, 0
 * for success, and leave the undoing of earlier rows to their caller.
 */
#include "process/ProcessUi.h"

#include <cctype>

#include <cstdio>
#include <cstdlib>

#include "core/frm_InfoWin.h"
#include "base/ClassicText.h"
#include "foundation/QorExcept.h"
#include "platform/vcl/Dialogs.h"
#include "process/ProcessShared.h"
#include "process/frm_DolgozoKereses.h"

namespace tanbase {

// Record ids are compared as text, so the padding must match exactly: Key(5) is 22 zeros and a 5.
AnsiString Key(int n) { return FormatInt("%023lld", n); }

bool IsKey(const AnsiString& id, std::initializer_list<int> keys) {
  for (int n : keys)
    if (id == Key(n)) return true;
  return false;
}

bool Filled(const AnsiString& text) { return !Trim(text).empty(); }

// The object slot of an item holds a row number, not a pointer to an object, so it must not be
// dereferenced or freed. No selection (index -1) gives -1.
int ItemPosition(const TComboBox* combo, int index) {
  if (index < 0 || index >= combo->Items().Count()) return -1;
  return static_cast<int>(reinterpret_cast<intptr_t>(combo->Items().Objects(index)));
}

TObject* PositionObject(size_t pos) { return reinterpret_cast<TObject*>(static_cast<intptr_t>(pos)); }

// Searches by the stored row number and not by the item's index, because a sorted list puts its
// items in another order than the rows. A negative pos clears the selection.
void SelectPosition(TComboBox* combo, int pos) {
  combo->SetItemIndex(pos < 0 ? -1 : combo->Items().IndexOfObject(PositionObject(static_cast<size_t>(pos))));
}

// One window object serves every call and is refilled each time. A message put off by TellLater
// returns mrOk at once, before anyone has seen it; the lambda therefore copies its values, as it
// runs after this call has ended. A question with a yes or cancel button is never put off, since
// its caller needs the real answer.
int InfoWindow(AnsiString caption, AnsiString title, AnsiString text, bool ok, bool yes, bool cancel, int width,
               int height) {
  if (!frmInfoWin) throw QorExceptBaseArg(8, QOR_POS("InfoWindow"), StrVector("frmInfoWin"));
  if (dmShared) {
    // A window that only tells waits for nobody inside a transaction.
    if (ok && !yes && !cancel &&
        dmShared->TellLater([=] { InfoWindow(caption, title, text, ok, yes, cancel, width, height); }))
      return mrOk;
    // What was told before comes first, before the one window is filled again.
    dmShared->ShowToldLater();
  }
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
  // 29 February exists only in leap years: 2024.02.29 plus one year gives 2025.02.28, plus four
  // years stays on the 29th.
  if (m == 2 && d == 29 && !leap) d = 28;
  TDateTime result = 0;
  // A year that cannot be encoded leaves the date as it was, so the caller gets no sign of the
  // failure.
  if (!TryEncodeDate(year, m, d, result)) return date;
  return result;
}

AnsiString DateText(TDateTime date) { return FormatDateTime("yyyy.mm.dd", date); }

// At most 15 significant digits, with a decimal comma whatever the system's locale: 12.5 becomes
// "12,5".
AnsiString FloatText(double value) {
  AnsiString text = classic::General(value, 15);
  for (char& c : text)
    if (c == '.') c = ',';
  return text;
}

AnsiString PointsForCommas(AnsiString text) {
  for (char& c : text)
    if (c == ',') c = '.';
  return text;
}

// Takes a comma or a point and does not check that the whole text was read; CommaToDouble is the
// strict counterpart.
double LeadingNumber(const AnsiString& text) { return classic::ReadDouble(PointsForCommas(text)); }

// Keeps the dash as well, so "0,5 - 1,2 %" becomes "0,5-1,2", which SplitAtDash can take apart. A
// point is dropped: "3.5" becomes "35".
AnsiString NumberChars(const AnsiString& text) {
  AnsiString out;
  for (char c : text)
    if (classic::IsDigit(c) || c == ',' || c == '-') out += c;
  return out;
}

// Cuts at the first dash; the last value tells whether anything stands in the second part.
// "0,5-1,2" gives "0,5", "1,2" and true, "3-" gives "3", an empty text and false. Without a dash
// the whole text is the second part. A leading minus counts as the dash, so "-2" gives an empty
// first part and "2".
DashRange SplitAtDash(const AnsiString& text) {
  const size_t dash = text.find('-');
  if (dash == AnsiString::npos) return {AnsiString(), text, !text.empty()};
  return {text.substr(0, dash), text.substr(dash + 1), dash + 1 < text.size()};
}

double CommaToDouble(const AnsiString& text) {
  const AnsiString t = Trim(text);
  // The point has to be refused before the commas are turned into points, as the two could not be
  // told apart afterwards.
  if (t.empty() || t.find('.') != AnsiString::npos) throw EConvertError("'" + text + "' is not a valid floating point value");
  const AnsiString c = PointsForCommas(t);
  size_t used = 0;
  const double v = classic::ReadDouble(c, &used);
  // Characters left over after the number, as in "12a", make the text invalid.
  if (used != c.size()) throw EConvertError("'" + text + "' is not a valid floating point value");
  return v;
}

// Site, clerk, certifier and validity are not touched, so a new vehicle can be chosen without
// picking the staff again.
void ForgetVehicle(TTanusitvanyBase& p) {
  p.Vehicle = {};
  p.Owner = {};
  p.OwnerAddress = {};
  p.Fuel = {};
  p.Mixture = {};
  p.VehicleKind = {};
  p.EnvClass = {};
  p.Usage = {};
}

// Fills checks and list in step: item k of the list shows checks[k], and InsertCheckRows relies on
// that pairing, so the list must not be sorted or filtered separately. Both are emptied first and
// stay empty when the read fails.
int LoadCheckList(TListView* list, std::vector<ecknaplo::Szubj_vizs_tip>& checks, const AnsiString& kind,
                  const char* function) {
  checks.clear();
  list->Items().Clear();
  std::vector<ecknaplo::Szubj_vizs_tip> all;
  const int st = SharedDb(function).GetAllRec(ecknaplo::kDbNumber, all, ecknaplo::REC_Szubj_vizs_tip);
  // Status 10002 is not treated as a failure: the rows that did arrive are listed and the result
  // is 0.
  if (st != 0 && st != 10002) return st;
  for (const ecknaplo::Szubj_vizs_tip& check : all) {
    if (HostText(check.IGT_ID) != kind) continue;
    checks.push_back(check);
    TListItem* item = list->Items().Add();
    item->SetCaption(HostText(check.SVT_NEV));
    item->ImageIndex = -1;
    // The empty sub-item is needed to carry the state image. CycleCheck steps that image, starting
    // from 0.
    item->SubItems().Add("");
    item->SetSubItemImages(0, 0);
  }
  if (list->Items().Count() > 0) {
    list->Items()[0]->SetSelected(true);
    list->Items()[0]->SetFocused(true);
  }
  return 0;
}

// Stops at the first failing insert and returns its status. Rows inserted before it are not
// removed here, so the caller has to undo them.
int InsertCheckRows(const AnsiString& tanId, const std::vector<ecknaplo::Szubj_vizs_tip>& checks,
                    const TListItems& items, const char* function) {
  TdmShared& shared = Shared(function);
  DbHandler& db = SharedDb(function);
  int status = 0;
  for (size_t k = 0; status == 0 && k < checks.size(); ++k) {
    ecknaplo::Szubjektiv s{};
    SetHostText(s.SUB_ID, shared.GetNextId(ecknaplo::kDbNumber, std::to_string(ecknaplo::REC_Szubjektiv)));
    SetHostText(s.TAN_ID, tanId);
    SetHostText(s.SVT_ID, HostText(checks[k].SVT_ID));
    // The image index on screen is the stored state, 0 to 2; a check without a list item is stored
    // as 2.
    s.SUB_STATUSZ = static_cast<int>(k) < items.Count() ? items[static_cast<int>(k)]->SubItemImages(0) : 2;
    status = db.NewRec(ecknaplo::kDbNumber, &s, ecknaplo::REC_Szubjektiv);
  }
  return status;
}

int InsertResultRow(const AnsiString& typeId, const AnsiString& tanId, const AnsiString& value, char onGas,
                    AnsiString* meeId, const char* function) {
  ecknaplo::Meresi_eredmeny m{};
  SetHostText(m.MEE_ID, Shared(function).GetNextId(ecknaplo::kDbNumber, std::to_string(ecknaplo::REC_Meresi_eredmeny)));
  SetHostText(m.MTIP_ID, typeId);
  SetHostText(m.TAN_ID, tanId);
  SetHostText(m.MEE_EREDMENY, value);
  m.MEE_SIKERES = 1;
  m.MEE_GAZ = onGas;
  // The new id is handed out before the insert, so it is filled in even when the insert fails; use
  // it for InsertLimitRow only after status 0.
  if (meeId) *meeId = HostText(m.MEE_ID);
  return SharedDb(function).NewRec(ecknaplo::kDbNumber, &m, ecknaplo::REC_Meresi_eredmeny);
}

int InsertLimitRow(const AnsiString& meeId, int kind, const AnsiString& value, const char* function) {
  ecknaplo::Gyari_adat a{};
  SetHostText(a.GYA_ID, Shared(function).GetNextId(ecknaplo::kDbNumber, std::to_string(ecknaplo::REC_Gyari_adat)));
  SetHostText(a.ADF_ID, Key(kind));
  SetHostText(a.MEE_ID, meeId);
  SetHostText(a.GYA_ERTEK, value);
  return SharedDb(function).NewRec(ecknaplo::kDbNumber, &a, ecknaplo::REC_Gyari_adat);
}

// Prepare must come before ShowModal, as it sets which kind of staff the window offers. On cancel
// the process keeps its present clerk or certifier.
bool PickStaff(TTanusitvanyBase& process, bool clerk, const char* function) {
  if (!frmDolgozoKereses) throw QorExceptBaseArg(8, QOR_POS(function), StrVector("frmDolgozoKereses"));
  frmDolgozoKereses->Prepare(zovuzed::KEY_Dolgozo_DGT_TOR_NEV, clerk ? kClerkKind : kCertifierKind);
  if (frmDolgozoKereses->ShowModal() != mrOk) return false;
  const AnsiString id = frmDolgozoKereses->GetSelectedId();
  if (clerk)
    process.SetClerk(id);
  else
    process.SetCertifier(id);
  return true;
}

void ShowStickerColour(TComboBox* combo, const TTanusitvanyBase& process,
                       const std::vector<ecknaplo::Plakett_szin>& colours) {
  const AnsiString fuel = HostText(process.Vehicle.HA_ID), envClass = HostText(process.Vehicle.KVO_ID);
  // Only fuel 5 with class 8 or 9, and fuel 8 with class 9, leave the colour open to the clerk.
  // For other vehicles the box is locked on the colour held in process.Validity.
  const bool free = (fuel == Key(5) && IsKey(envClass, {8, 9})) || (fuel == Key(8) && envClass == Key(9));
  combo->SetEnabled(free);
  if (free) combo->SetItemIndex(-1);
  SelectPosition(combo, FindRow(colours, &ecknaplo::Plakett_szin::PLASZ_ID, process.Validity.colourId));
}

void ShowValidity(TTanusitvanyBase& process, const AnsiString& logNumber, TLabel* issued, TLabel* expiry,
                  TComboBox* colour, const std::vector<ecknaplo::Plakett_szin>& colours, const char* caption) {
  TdmShared& shared = Shared("tanbase::ShowValidity");
  const Gepjarmu& v = process.Vehicle;
  // The first four digits are the year, whether the field holds 2015 or 20150312.
  const int year = LeadingInt(std::to_string(v.GJ_FORGALOMBA).substr(0, 4));
  AnsiString usage = HostText(v.SZH_ID);
  // Usage codes above 2 are looked up as kId2.
  if (LeadingInt(usage) > 2) usage = kId2;
  const char first = logNumber.empty() ? '\0' : logNumber[0];
  // The first letter of the log number decides the sheet kind: B gives Key(1), D gives Key(2), and
  // other or empty numbers give an empty kind.
  const AnsiString sheetKind = first == 'B' ? Key(1) : first == 'D' ? Key(2) : AnsiString();
  // The server's date is used for both issue and expiry, so the workstation's clock has no
  // influence.
  const TDateTime today = shared.GetServerTime();
  issued->SetCaption(DateText(today));
  if (shared.FindValidity(year, HostText(v.HA_ID), HostText(v.KVO_ID), usage, sheetKind,
                          HostText(v.MKK_ID), &process.Validity)) {
    expiry->SetCaption(DateText(AddYears(today, process.Validity.years)));
  } else {
    InfoMessage(caption, "Figyelem", "Az autóadatok alapján a plakettszín és az évjárat nem meghatározható!");
    expiry->SetCaption("__.__.__");
  }
  colour->SetItemIndex(-1);
  SelectPosition(colour, FindRow(colours, &ecknaplo::Plakett_szin::PLASZ_ID, process.Validity.colourId));
}

TActionList* NewJobActionList(TComponent* owner, const char* name) {
  // The owner frees the list, so callers must not delete it.
  auto* list = new TActionList(owner);
  list->SetName(name);
  if (dmShared) list->Images = dmShared->ilSharedToolbar;
  return list;
}

// The actions are disabled while save and print run, so a second click cannot start another save.
// They are enabled again on each way out, before any error is shown or passed on. print runs only
// after save returned true.
bool SaveWithActionsHeld(TCustomActionList* actions, const std::function<bool()>& save,
                         const std::function<void()>& print, const char* function) {
  TdmShared& shared = Shared(function);
  QorActionStates states;
  shared.SaveActionStates(actions, states);
  shared.DisableActions(states);
  bool saved = false;
  try {
    saved = save();
    if (saved) print();
  } catch (...) {
    shared.RestoreActionStates(states);
    // An exception from save goes on to the caller. One from print is only shown and the result
    // stays true, because the certificate is already stored and must not be saved twice.
    if (!saved) throw;
    try {
      throw;
    } catch (const DbStatusError& e) {
      shared.MsgBox("Tanúsítvány nyomtatás", e.what(), MB_ICONERROR);
    } catch (const QorExceptBase& e) {
      shared.ShowQorError(e, "Tanúsítvány nyomtatás", true);
    } catch (const std::exception& e) {
      shared.MsgBox("Tanúsítvány nyomtatás", e.what(), MB_ICONERROR);
    }
    return true;
  }
  shared.RestoreActionStates(states);
  return saved;
}

// The check needs the id that SelectVehicle puts into process.Vehicle, so it runs second, and only
// when the selection returned exactly 1.
bool TakeSearchedVehicle(TTanusitvanyBase& process, int searchKey) {
  return process.SelectVehicle(searchKey, false) == 1 &&
         process.CheckSelectedVehicle(ec::HostText(process.Vehicle.GJ_ID));
}

// Both checks answer 0 for permitted and 1 for not permitted; other values are database statuses
// and are told as such. The certifier is asked about only once the clerk has passed.
bool StaffMayWork(TTanusitvanyBase& process, const char* caption) {
  const int clerk = process.CheckClerk(ec::HostText(process.Clerk.DOL_ID));
  if (clerk != 0 && clerk != 1) return TellFailure(clerk, "tanbase::StaffMayWork");
  if (clerk != 0) {
    InfoMessage(caption, "Hiba", "A kiválasztott ügyintézőnek nincs jogosultsága a folyamat elvégzéséhez!");
    return false;
  }
  const int certifier = process.CheckCertifier(ec::HostText(process.Certifier.DOL_ID));
  if (certifier != 0 && certifier != 1) return TellFailure(certifier, "tanbase::StaffMayWork");
  if (certifier != 0) {
    InfoMessage(caption, "Hiba", "A kiválasztott tanúsítványadónak nincs jogosultsága a folyamat elvégzéséhez!");
    return false;
  }
  return true;
}

const char* const kNotSavedAfterHost = "A tanúsítvány nem lett mentve, a mentés megismételhető!";

// Must be constructed before the save changes anything, as it copies the values as they stand. The
// job record is kept by pointer and only its results are copied, so the record has to outlive the
// snapshot.
HostValuesSnapshot::HostValuesSnapshot(HostMeasurementValues* values) : values_(values) {
  if (values_) before_ = *values_;
  if (dmShared && dmShared->Job.record) {
    job_ = dmShared->Job.record;
    results_ = HostJobResults::Of(*job_);
    accepted_ = dmShared->Job.accepted;
  }
}

// Hands the given status back unchanged, so it can stand inside a return. After the commit it does
// nothing, because the stored rows then match the new values.
int HostValuesSnapshot::Restore(int status) const {
  if (committed_) return status;
  if (values_) *values_ = before_;
  if (job_) results_.PutInto(*job_);
  return status;
}

// True when the same job record is still current, its accepted mark has changed since the
// snapshot, and our own save was not committed.
bool HostValuesSnapshot::HostAccepted() const {
  return !committed_ && job_ && dmShared && dmShared->Job.record == job_ && dmShared->Job.accepted != accepted_;
}

int RunJobSave(const HostValuesSnapshot& snapshot, const char* caption, const std::function<int()>& body) {
  int status = 0;
  try {
    status = body();
    if (status != 0) snapshot.Restore(status);
  } catch (const QorExceptBase& e) {
    InfoMessage(caption, "Figyelem", e.what());
    // An exception after the commit counts as saved, so it gives 0. Before it, an exception with
    // code 0 becomes -1, since 0 would read as success.
    status = snapshot.IsCommitted() ? 0 : snapshot.Restore(e.GetCode() != 0 ? e.GetCode() : -1);
  } catch (...) {
    // Other exceptions still get the values put back, then pass on to the caller without the later
    // messages being shown.
    snapshot.Restore(0);
    throw;
  }
  // The body's levels have ended: what it told meanwhile is shown now.
  Shared("tanbase::RunJobSave").ShowToldLater();
  if (status != 0 && snapshot.HostAccepted()) InfoMessage(caption, "Figyelem", kNotSavedAfterHost);
  return status;
}

LimitCells ReadLimitCells(const TStringGrid* grid, int row) {
  // Only a five-column grid has a separate gas column; otherwise the gas text is empty.
  return {grid->Cells(1, row), grid->Cells(2, row), grid->Cells(3, row),
          grid->ColCount() == 5 ? grid->Cells(4, row) : AnsiString()};
}

uint8_t LimitMode(const TStringGrid* grid, bool gasOnly) {
  // gasOnly is decided first, so it holds for a five-column grid too.
  return gasOnly ? dmGas : grid->ColCount() == 5 ? dmBoth : dmMeasured;
}

bool WalkLimitRows(const TStringGrid* grid, size_t types, const std::function<bool(int row)>& checkRow,
                   const std::function<void(const char* text)>& shown) {
  try {
    // Row 0 holds the headings. The second bound matters because an emptied grid still has two
    // rows: with no types, nothing is checked and the result is true.
    for (int r = 1; r < grid->RowCount() && static_cast<size_t>(r) <= types; ++r)
      if (!checkRow(r)) return false;
  } catch (const QorExceptBase& e) {
    // A validation that could not run does not pass.
    shown(e.what());
    return false;
  }
  return true;
}

bool CheckLimitRow(TTanusitvanyBase& process, const ecknaplo::Meres_tipus& type, const LimitCells& cells,
                   uint8_t mode, const AnsiString& factory, const AnsiString& limit, uint8_t comparison,
                   bool gasNotAbove, bool noGasLower) {
  const TMeresItem& item = process.GetMeresItem(ec::HostText(type.MTIP_ID));
  // factory and limit come from the caller and not from cells, of which only the measured and gas
  // texts are used here.
  const int status = process.Checker.CheckRow(factory, limit, cells.measured, cells.gas, item, mode, comparison,
                                              gasNotAbove, noGasLower);
  return MeasuredValueMessage(type, status, 600, 300);
}

}  // namespace tanbase

namespace {

// Indexed by the checker's status, so the order must follow its codes. Each text from 1 to 17
// needs its "%s", as replace throws when the mark is not found.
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

AnsiString MeasuredValueText(int status, const AnsiString& name) {
  if (status <= 0 || status > 17) return AnsiString();
  AnsiString text = kMeasuredValueMessages[status];
  text.replace(text.find("%s"), 2, name);
  return text;
}

// Only status 0 passes. A status beyond the table still returns false, with an empty text in the
// window.
bool MeasuredValueMessage(ecknaplo::Meres_tipus row, int status, int width, int height) {
  if (status == 0) return true;
  const AnsiString text = MeasuredValueText(status, ec::HostText(row.MTIP_NEV));
  tanbase::InfoWindow("Tanúsítvány kiadás", "Hiba", text, true, false, false, width, height);
  return false;
}
