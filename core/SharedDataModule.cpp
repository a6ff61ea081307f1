/*
 * Provides the services the windows share through one global object. OpenIni and OpenDatabases set
 * up the settings store and the record handler; methods that need one of them go through Require,
 * which throws when it is absent. Id drawing, clock reading and transactions all use the same
 * handler, and its transaction depth also decides whether an OK-only message is shown at once or
 * queued. Queued messages are shown in order by ShowToldLater, which the wait hook calls as well.
 * The remaining methods work on the controls, actions and grids passed to them.
 */
#include "core/SharedDataModule.h"

#include <cstdio>
#include <algorithm>
#include <cstring>
#include <optional>

#include "base/ThreadEnd.h"
#include "core/Qor_CustomMaskEdit.h"
#include "core/frm_Foglalt.h"
#include "dbclient/DbDescError.h"
#include "dbclient/DbTransLevel.h"
#include "dbclient/dbHandler.h"
#include "platform/vcl/Buttons.h"
#include "platform/vcl/Dialogs.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/vcl/ToolEdit.h"
#include "platform/win/WinTime.h"
#include "schema/ecknaplo.h"

#include "dbclient/DbDescMap.h"

// Null until an instance is assigned, so users such as TPrintHeader::Load test it first.
TdmShared* dmShared = nullptr;

namespace {

constexpr const char* kIniCaption = "Inicializációs hiba";
constexpr int kCounterType = 10000;
constexpr int kCounterKey = 0;  // TABLE_NAME
constexpr int32_t kLastCounter = 999999999;  // nine digits in a key

using CounterRow = ecknaplo::ECKNAPLOSYS;  // the same 34 bytes in databases 21, 22 and 23

// Code 8 "Hiányzó objektum!" naming what is missing.
template <class T>
T* Require(T* object, const char* name, const char* function) {
  // __LINE__ is this line for every caller, so it is the function argument that tells where the
  // object was missing.
  if (!object) throw QorExceptBaseArg(8, QorErrPos("SharedDataModule", function, __LINE__), StrVector(name));
  return object;
}

}  // namespace

// The hook captures this and uses the queue and its flag. Those members are declared before it, so
// they are built earlier and destroyed later than the hook.
TdmShared::TdmShared(TComponent* AOwner) : TDataModule(AOwner), showToldBeforeWait_([this] { ShowToldLater(); }) {
  SetName("dmShared");
  ilLogicalButtons = new TImageList(this);
  ilLogicalButtons->SetName("ilLogicalButtons");
  ilLogicalButtons->Width = 100;
  ilLogicalButtons->Height = 16;
  ilLogicalButtons->SetCount(3);
  ilSharedToolbar = new TImageList(this);
  ilSharedToolbar->SetName("ilSharedToolbar");
  ilSharedToolbar->SetCount(18);
}

DbHandler& TdmShared::RequireDb(const char* function) { return *Require(Db, "DbHandler", function); }

TdmShared::~TdmShared() {
  delete Ini;
  Ini = nullptr;
  delete Db;
  // Nulled because InTransaction tests this pointer: from here on it answers false instead of
  // asking a destroyed handler.
  Db = nullptr;
}

// ---- databases and settings

bool TdmShared::OpenIni() {
  // The old store is released and nulled before the new one is created. If creation throws, Ini is
  // therefore null, not dangling, and the method returns false.
  delete Ini;
  Ini = nullptr;
  try {
    Ini = IniHandlerEx::Create(".\\EcKulso.ini", IniHandlerEx::DefaultOptions(), nullptr);
  } catch (const Exception& e) {
    MsgBox(kIniCaption, e.Message(), MB_ICONERROR);
  } catch (const QorExceptBase& e) {
    // A warning-class failure still leaves no store to work with.
    MsgBox(kIniCaption, e.what(), MB_ICONERROR);
  } catch (...) {
    ec::PassThreadEnd();
    MsgBox(kIniCaption, "Ismeretlen inicializálási hiba!", MB_ICONERROR);
  }
  return Ini != nullptr;
}

void TdmShared::OpenDatabases(void* h) {
  HostDb = h;
  const auto handle = reinterpret_cast<QdbHandle>(h);
  // A second call rebinds the existing handler, so pointers to it stay valid.
  if (!Db)
    Db = new DbHandler(handle);
  else
    Db->SetHandle(handle);
  DescMap.SetHandle(h);
  // SYSDB comes first because it lists the databases that OpenAllTablespaces then opens.
  if (!DescMap.OpenTablespace("SYSDB", 19, 0, 0))
    throw QorExceptBase("Rendszer-adatbázis megnyitása (SysDb) sikertelen!");
  if (!DescMap.OpenAllTablespaces()) throw QorExceptBase("Zöldkártyás adatbázisok megnyitása sikertelen!");
}

DbDescMap* TdmShared::GetDbDescMap() { return &DescMap; }

AnsiString TdmShared::ReadIni(AnsiString section, AnsiString key, AnsiString def) {
  try {
    // A missing store throws inside Require and ends in the same box as a store error. The result
    // is then "", not def.
    return Require(Ini, "IniHandlerEx", "TdmShared::ReadIni")->Read(section, key, def);
  } catch (const QorExceptBase& e) {
    MsgBox(kIniCaption, e.what(), MB_ICONERROR);
    return "";
  }
}

void TdmShared::ReadIniTogether(const std::function<void()>& reads) {
  // Without a store there is nothing to share, but reads still runs and each ReadIni in it reports
  // the missing store itself.
  if (!Ini) return reads();
  // The batch lasts until this method is left, also when reads throws.
  IniHandlerEx::Batch batch(*Ini);
  reads();
}

void TdmShared::WriteIni(AnsiString section, AnsiString key, AnsiString value) {
  try {
    Require(Ini, "IniHandlerEx", "TdmShared::WriteIni")->Write(section, key, value);
  } catch (const QorExceptBase& e) {
    MsgBox(kIniCaption, e.what(), MB_ICONERROR);
  }
}

// ---- record ids

int TdmShared::TryGetNextId(int db, const char* name, AnsiString* id) {
  if (db < 21 || db > 23) return 10002;
  DbHandler& h = RequireDb("TdmShared::TryGetNextId");
  // The counter is read and advanced under the write lock: in the caller's transaction, or in
  // a level of its own when none is open, so two workstations never draw the same value.
  std::optional<DbTransLevel> own;
  // The depth decides who commits. Inside a caller's transaction the new counter value stands or
  // falls with that transaction; otherwise own is committed below, before the id is built.
  if (h.GetDepth() == 0) own.emplace(h, "TdmShared::TryGetNextId");
  CounterRow row{};
  // The row is zeroed and one byte is left free, so the name always ends in a zero. Longer names
  // are cut, and names that agree up to the cut share one counter.
  std::strncpy(row.TABLE_NAME, name ? name : "", sizeof row.TABLE_NAME - 1);
  if (const int st = h.DefineKey(db, kCounterType, kCounterKey)) return st;
  int st = h.FindRec(db, row, kCounterType, 1);
  // 10002 here means that no counter row exists yet: one is created with 1, the first value handed
  // out, and the common path below raises it to 2.
  if (st == 10002) {
    row.NEXTID = 1;
    st = h.NewRec(db, &row, kCounterType);
  }
  if (st != 0) return st;
  const int32_t value = row.NEXTID;
  // 999999999 is still handed out and leaves 1000000000 in the row, which the next call refuses
  // here.
  if (value < 0 || value > kLastCounter) return 10061;  // no id of nine digits left
  row.NEXTID = value + 1;
  if (const int mod = h.ModRec(db, &row, kCounterType, 1)) return mod;
  // A failed commit returns its status before id is written, so the caller never gets an id whose
  // counter was not stored.
  if (own)
    if (const int end = own->End(true)) return end;

  uint16_t y, m, d, hh, mm, ss, ms;
  const TDateTime now = GetServerTime();
  DecodeDate(now, y, m, d);
  DecodeTime(now, hh, mm, ss, ms);
  // Exactly filled: 6 letters, 7 date and time characters, a space, 9 digits and the closing zero
  // make 24.
  char key[24];
  std::snprintf(key, sizeof key, "ZZZMNK%c%c%c%c%c%c%c %.9d", y / 100 + 32, y % 100 + 32, m + 32, d + 32, hh + 32,
                mm + 32, ss + 32, value);
  // With a null id the counter has still been advanced, so that number is used up.
  if (id) *id = key;
  return 0;
}

AnsiString TdmShared::GetNextId(int db, AnsiString name) {
  AnsiString id;
  if (const int st = TryGetNextId(db, name.c_str(), &id))
    throw DbDescError(st, QorErrPos("SharedDataModule", "TdmShared::GetNextId", 282), StrVector());
  return id;
}

// ---- server time and dates

int32_t TdmShared::ServerSeconds(const char* function) {
  time_t t = 0;  // stays 0 when the server gives no time
  RequireDb(function).GetServerTime(&t);
  return static_cast<int32_t>(t);
}

TDateTime TdmShared::GetServerTime() { return UnixToDateTime(ServerSeconds("TdmShared::GetServerTime")); }

int32_t TdmShared::GetServerSeconds() { return ServerSeconds("TdmShared::GetServerSeconds"); }

TDateTime TdmShared::UnixToDateTime(int32_t t) {
  // Zero stands for "no time" in both directions, so the first second of 1970 cannot be told from
  // a missing time.
  if (t == 0) return 0.0;
  SYSTEMTIME lt{};
  WinUnixToLocalTime(t, &lt);  // every int32_t lies in its years
  // A TDateTime holds whole days plus a fraction of a day, so the date and the time can simply be
  // added.
  return EncodeDate(lt.wYear, lt.wMonth, lt.wDay) + EncodeTime(lt.wHour, lt.wMinute, lt.wSecond, 0);
}

// Not an exact inverse of UnixToDateTime, which gives local time with summer time applied. A
// summer reading taken back through here comes out one hour later than the moment it came from.
int32_t TdmShared::DateTimeToUnix(TDateTime d) {
  if (d == 0.0) return 0;
  SYSTEMTIME lt{};
  DecodeDate(d, lt.wYear, lt.wMonth, lt.wDay);
  DecodeTime(d, lt.wHour, lt.wMinute, lt.wSecond, lt.wMilliseconds);
  int64_t t = -1;  // mktime's answer for a date it cannot take
  WinLocalTimeToUnix(&lt, WinLocalFields::Standard, &t);
  return static_cast<int32_t>(t);
}

int TdmShared::DateToInt(TDateTime d) {
  if (d == 0.0) return 0;
  uint16_t y, m, day;
  DecodeDate(d, y, m, day);
  // 2024-03-15 becomes 20240315, so the numbers sort in date order.
  return y * 10000 + m * 100 + day;
}

TDateTime TdmShared::IntToDate(int v) {
  if (v == 0) return 0.0;
  // Takes the digits apart again: 20240315 / 10000 is 2024, 202403 % 100 is 3 and 20240315 % 100
  // is 15.
  return EncodeDate(v / 10000, (v / 100) % 100, v % 100);
}

qorDate::QorDateTime TdmShared::ToQorDateTime(TDateTime& d) {
  qorDate::QorDateTime q;
  if (d == 0.0) return q;
  uint16_t y, m, day, h, n, s, ms;
  DecodeDate(d, y, m, day);
  DecodeTime(d, h, n, s, ms);
  // Milliseconds are decoded but not carried over.
  q.Set(y, m, day, h, n, s, true);  // a rejected value stays empty
  return q;
}

bool TdmShared::CheckServerClock() {
  try {
    ecknaplo::Tanusitvany last{};
    DbHandler& h = RequireDb("TdmShared::CheckServerClock");
    // Any nonzero status, such as that of an empty table, leaves nothing to compare with and
    // passes the check. A QorExceptBase, in contrast, is shown and fails it.
    if (h.LastRec(ecknaplo::kDbNumber, last, ecknaplo::REC_Tanusitvany, ecknaplo::KEY_Tanusitvany_TAN_LETREHOZAS) != 0)
      return true;
    // The server's local time read as standard time: in summer one hour ahead of its moment.
    return last.TAN_LETREHOZAS <= DateTimeToUnix(GetServerTime());
  } catch (const QorExceptBase& e) {
    MsgBox("Adatbázis hiba", e.what(), MB_ICONERROR);
    return false;
  }
}

void TdmShared::BeginTransaction(std::string name) {
  RequireDb("TdmShared::BeginTransaction").BeginTransaction(name, nullptr);
}

int TdmShared::EndTransaction(bool commit) {
  return RequireDb("TdmShared::EndTransaction").EndTransaction(commit ? 1 : 0);
}

// ---- message boxes and error display

int TdmShared::MsgBox(AnsiString caption, AnsiString text, int flags) {
  // Captured by value, because a queued box is shown after this call has returned and its
  // parameters are gone.
  const auto show = [caption, text, flags] {
    return MessageBoxA(Application->Handle(), text.c_str(), caption.c_str(), static_cast<UINT>(flags));
  };
  // The mask strips the icon bits, so MB_OK | MB_ICONERROR still counts as OK-only and may be
  // queued. Boxes that ask a question need a real answer and are shown even inside a transaction.
  if ((flags & MB_TYPEMASK) == MB_OK && TellLater([show] { show(); })) return IDOK;
  return show();
}

bool TdmShared::InTransaction() const { return Db && Db->GetDepth() > 0; }

bool TdmShared::TellLater(std::function<void()> show) {
  if (!InTransaction()) return false;
  toldLater_.push_back(std::move(show));
  return true;
}

void TdmShared::ShowToldLater() {
  // Each box shown waits for the clerk, which comes back here: the outer call goes on in order.
  if (showingTold_ || InTransaction()) return;
  showingTold_ = true;
  // Resets the flag however the method is left; if it stayed set after a box threw, no queued
  // message would be shown again.
  struct Done {
    bool& showing;
    ~Done() { showing = false; }
  } done{showingTold_};
  // Taken off before it is shown: what a failing box leaves stays for the next wait.
  while (!toldLater_.empty()) {
    const std::function<void()> show = std::move(toldLater_.front());
    toldLater_.pop_front();
    show();
  }
}

int TdmShared::AskBox(AnsiString caption, AnsiString text, int flags) {
  return MsgBox(caption, text, flags | MB_ICONQUESTION);
}

int TdmShared::ShowMsg(AnsiString caption, AnsiString text, int flags) { return MsgBox(caption, text, flags); }

void TdmShared::ShowQorError(const QorExceptBase& e, AnsiString caption, bool force) {
  if (!e.IsOutOfWarningRange() && !force) return;
  AnsiString text = e.what();
  AnsiString title = caption;
  // -1 marks an error without a code, so no number is added to the title.
  if (e.GetCode() != -1) title += " (" + std::to_string(e.GetCode()) + ")";
  const std::string pos = e.GetPosText(true);
  if (!pos.empty()) text += "\n" + pos;
  MsgBox(title, text, MB_ICONERROR);
}

void TdmShared::ShowStdError(const std::exception& e, AnsiString caption) { MsgBox(caption, e.what(), MB_ICONERROR); }

void TdmShared::ShowVclError(const Exception& e, AnsiString caption) { MsgBox(caption, e.Message(), MB_ICONERROR); }

bool TdmShared::ShowBusy(bool on) {
  if (on) {
    if (!frmFoglalt) frmFoglalt = new TfrmFoglalt(nullptr);
    if (!frmFoglalt->Visible()) frmFoglalt->Show();
  } else if (frmFoglalt) {
    TfrmFoglalt* busy = frmFoglalt;
    // Cleared before the window is hidden and deleted, so code that runs meanwhile finds no busy
    // window instead of a dying one.
    frmFoglalt = nullptr;
    busy->Hide();
    delete busy;
  }
  // Lets the window appear or vanish at once. Other pending messages are handled too, so handlers
  // may run and change state before this returns.
  Application->ProcessMessages();
  return true;
}

bool TdmShared::HasRight(int right) { return Rights ? Rights(right) : true; }

void TdmShared::EnableByRight(TAction* action, int right, bool rule) { action->SetEnabled(rule && HasRight(right)); }

bool TdmShared::RightHolds(TAction* action, int right) {
  if (HasRight(right)) return true;
  // This only ever disables; the action comes back when EnableByRight runs again and the right is
  // granted.
  action->SetEnabled(false);
  return false;
}

// ---- controls and actions

void TdmShared::EnableControls(TComponent* owner, bool enable, const EnableControlsFilter& filter) {
  if (!owner) return;
  for (int i = 0; i < owner->ComponentCount(); ++i) {
    TComponent* component = owner->Components(i);
    bool value = enable;
    bool skip = false;
    // The filter sees each component before anything is applied, and works on a fresh copy of
    // enable, so its change does not carry over to the next sibling.
    if (filter) filter(component, value, skip);
    if (skip) continue;
    auto* control = dynamic_cast<TControl*>(component);
    // A control linked to an action is left alone, because its enabled state follows the action,
    // which is switched in the branch below when it is reached as a component itself.
    if (control && !control->Action()) {
      if (auto* edit = dynamic_cast<TEdit*>(control))
        edit->ReadOnly = !value;
      else if (auto* date = dynamic_cast<TDateEdit*>(control))
        date->ReadOnly = !value;
      else if (dynamic_cast<TComboBox*>(control) || dynamic_cast<TListBox*>(control) ||
               dynamic_cast<TStringGrid*>(control))
        control->SetEnabled(value);
      else if (auto* memo = dynamic_cast<TMemo*>(control))
        memo->ReadOnly = !value;
      else if (dynamic_cast<TButtonControl*>(control) || dynamic_cast<TSpeedButton*>(control))
        control->SetEnabled(value);  // check boxes, buttons, radio buttons, speed buttons
    } else if (auto* action = dynamic_cast<TCustomAction*>(component)) {
      action->SetEnabled(value);
    }
    // The filtered value is passed down, not enable, so a filter's decision for a container
    // becomes the default for the components it owns.
    if (component->ComponentCount() > 0) EnableControls(component, value, filter);
  }
}

void TdmShared::SaveActionStates(TCustomActionList* list, QorActionStates& states) {
  ::SaveActionStates(list, states);
}

// The :: picks the free function; without it the method would call itself without end.
void TdmShared::DisableActions(QorActionStates& states) { ::DisableActions(states); }

void TdmShared::RestoreActionStates(QorActionStates& states) { ::RestoreActionStates(states); }

void TdmShared::ClearGrid(TStringGrid* grid) {
  if (!grid) return;
  const int row = grid->FixedRows();
  // With one fixed row the grid shrinks to two rows, and row 1 may still hold old text, so its
  // cells are blanked below.
  grid->SetRowCount(row + 1);
  for (int col = 0; col < grid->ColCount(); ++col) grid->SetCells(col, row, "");
}

TCustomForm* TdmShared::GetParentForm(TControl* control) { return control ? ::GetParentForm(control) : nullptr; }

TWinControl* TdmShared::NextTabControl(QorCustomMaskEdit* edit) {
  if (!edit || !edit->Parent()) return nullptr;
  std::vector<TWinControl*> list;
  edit->Parent()->GetTabOrderList(list);
  auto it = std::find(list.begin(), list.end(), edit);
  // An edit that is absent from its parent's tab order has no successor.
  if (it == list.end()) return nullptr;
  // The search starts behind the edit and does not wrap round, so the last tab stop gives null.
  for (++it; it != list.end(); ++it)
    if ((*it)->TabStop) return *it;
  return nullptr;
}
