// What the certificate process windows share on their screens: combos whose items carry the
// position of a row in the data module's list, the information window, the numbered
// messages of the grid check, and the dates a window shows.
#pragma once

#include <cstdint>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "core/HostRecords.h"
#include "process/ProcessShared.h"
#include "process/uTanusitvanyBase.h"
#include "platform/vcl/ActnList.h"
#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/Grids.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/vcl/SysUtils.h"
#include "schema/ecknaplo.h"

namespace tanbase {

// The fixed code key of n ("00000000000000000000005" for 5).
AnsiString Key(int n);
// Whether id is the key of one of the numbers.
bool IsKey(const AnsiString& id, std::initializer_list<int> keys);
// Non-blank after trimming.
bool Filled(const AnsiString& text);

// A combo item's object as a position in the module's list; -1 for none.
int ItemPosition(const TComboBox* combo, int index);
TObject* PositionObject(size_t pos);
// Selects the item that refers to the row at pos (none for -1).
void SelectPosition(TComboBox* combo, int pos);

// Fills a combo from rows: each name with its row's position as the object.
template <class Row, size_t N>
void FillCombo(TComboBox* combo, const std::vector<Row>& rows, char (Row::*name)[N]) {
  for (size_t i = 0; i < rows.size(); ++i) combo->Items().AddObject(ec::HostText(rows[i].*name), PositionObject(i));
}

// The position of the row the selected item refers to; -1 for none or one outside the list.
template <class Row>
int SelectedPosition(const TComboBox* combo, const std::vector<Row>& rows) {
  const int pos = ItemPosition(combo, combo->ItemIndex());
  return pos < 0 || static_cast<size_t>(pos) >= rows.size() ? -1 : pos;
}

// The id of the row the selected item refers to; "" for none.
template <class Row, size_t N>
AnsiString SelectedRowId(const TComboBox* combo, const std::vector<Row>& rows, char (Row::*id)[N]) {
  const int pos = SelectedPosition(combo, rows);
  return pos < 0 ? AnsiString() : ec::HostText(rows[static_cast<size_t>(pos)].*id);
}

// The position of the first row whose field equals text, locale-aware; -1 for none.
template <class Row, size_t N>
int FindRow(const std::vector<Row>& rows, char (Row::*field)[N], const AnsiString& text) {
  for (size_t i = 0; i < rows.size(); ++i)
    if (AnsiCompareStr(ec::HostText(rows[i].*field), text) == 0) return static_cast<int>(i);
  return -1;
}

// A code list of database 22 into rows; "no rows" counts as success.
template <class Row>
int LoadRows(std::vector<Row>& rows, int recType, const char* function) {
  rows.clear();
  const int status = SharedDb(function).GetAllRec(ecknaplo::kDbNumber, rows, recType);
  return status == 10002 ? 0 : status;
}

// frmInfoWin with the texts, the buttons' visibility and the size; its modal result.
// QorExceptBaseArg 8 when the window does not exist. With only the OK button it is told
// after the open transaction (TdmShared::TellLater) and answers mrOk.
int InfoWindow(AnsiString caption, AnsiString title, AnsiString text, bool ok, bool yes, bool cancel, int width,
               int height);
// An error or warning with only the OK button, 600 x 300.
void InfoMessage(const char* caption, const char* title, const AnsiString& text);

// The date moved on by whole calendar years (29 February becomes 28 February in a common year).
TDateTime AddYears(TDateTime date, int years);
// "yyyy.mm.dd".
AnsiString DateText(TDateTime date);

// The VCL's general float text: 15 significant digits with the decimal comma.
AnsiString FloatText(double value);
AnsiString PointsForCommas(AnsiString text);
// The longest leading decimal number, "," read as the point; 0 for none.
double LeadingNumber(const AnsiString& text);
// The text with only digits, "," and "-" kept, in their order.
AnsiString NumberChars(const AnsiString& text);
// A decimal number with the comma as separator, the whole text (blanks around it allowed);
// EConvertError otherwise.
double CommaToDouble(const AnsiString& text);

// A "low-high" text split at its first dash: before it (empty without one), after it (the
// whole text without one), and whether anything stands after it.
struct DashRange {
  AnsiString low, high;
  bool hasHigh;
};
DashRange SplitAtDash(const AnsiString& text);

// Stores a value at a byte offset of the packed host record.
template <class T>
void PutHostValue(HostMeasurementValues& v, size_t offset, T value) {
  std::memcpy(reinterpret_cast<char*>(&v) + offset, &value, sizeof value);
}

// --- what the certificate windows do alike ---

// The named action list of a job's data module, with the shared tool-bar images.
TActionList* NewJobActionList(TComponent* owner, const char* name);

// Makes the actions of a data module D in its list: action(name, caption, hint, image,
// execute[, update]) gives an action that D owns, run by execute (none when null) and updated
// by update when one is given.
template <class D>
class JobActionMaker {
 public:
  using Handler = void (D::*)(TObject*);
  JobActionMaker(D* dm, TActionList* list) : dm_(dm), list_(list) {}
  TAction* operator()(const char* name, const char* caption, const char* hint, int image, Handler execute,
                      Handler update = nullptr) const {
    auto* a = new TAction(dm_);
    a->SetName(name);
    a->SetCaption(caption);
    a->SetHint(hint);
    a->SetImageIndex(image);
    a->SetActionList(list_);
    D* dm = dm_;
    if (execute) a->OnExecute = [dm, execute](TObject* s) { (dm->*execute)(s); };
    if (update) a->OnUpdate = [dm, update](TObject* s) { (dm->*update)(s); };
    return a;
  }

 private:
  D* dm_;
  TActionList* list_;
};

// Forgets the vehicle and its owner and code rows.
void ForgetVehicle(TTanusitvanyBase& process);
// The subjective checks of kind (format) into checks and the list: caption the check's
// name, one sub-item with image 0; the first selected and focused. 0, or a failing status.
int LoadCheckList(TListView* list, std::vector<ecknaplo::Szubj_vizs_tip>& checks, const AnsiString& kind,
                  const char* function);
// One SZUBJEKTIV row per check with the image of its list item (2 for an item that is
// missing); 0 or the first failing status.
int InsertCheckRows(const AnsiString& tanId, const std::vector<ecknaplo::Szubj_vizs_tip>& checks,
                    const TListItems& items, const char* function);
// A MERESI_EREDMENY row (new id into *meeId when given) and a GYARI_ADAT row of kind 1
// (factory limit) or 2 (limit); 0 or the status of the insert.
int InsertResultRow(const AnsiString& typeId, const AnsiString& tanId, const AnsiString& value, char onGas,
                    AnsiString* meeId, const char* function);
int InsertLimitRow(const AnsiString& meeId, int kind, const AnsiString& value, const char* function);
// The colour combo after the vehicle: free to choose (enabled, nothing selected) only for
// fuel 5 with class 8 or 9 and fuel 8 with class 9; then the colour of the validity result
// selected (none when colours has no such row).
void ShowStickerColour(TComboBox* combo, const TTanusitvanyBase& process,
                       const std::vector<ecknaplo::Plakett_szin>& colours);
// The validity of the certificate issued from log logNumber: the rule for the vehicle's
// first-registration year, fuel, class, usage (above 2 as 2), sheet kind ("B": 1, "D": 2,
// otherwise none) and mixture into process.Validity; issued shows the server date, expiry
// that date moved on by the rule's years. No rule: the message under caption, expiry
// "__.__.__". Then the colour of the result is selected (none without it).
void ShowValidity(TTanusitvanyBase& process, const AnsiString& logNumber, TLabel* issued, TLabel* expiry,
                  TComboBox* colour, const std::vector<ecknaplo::Plakett_szin>& colours, const char* caption);
// A save run with the window's actions held: their states remembered and all disabled,
// save() (true when saved) and, when it saved, print(); the states given back whatever
// happens. A print that fails after the save is shown under "Tanúsítvány nyomtatás" and the
// certificate stays saved; an exception of the save passes on. Whether it saved.
bool SaveWithActionsHeld(TCustomActionList* actions, const std::function<bool()>& save,
                         const std::function<void()>& print, const char* function);
// The employee picker for a clerk or a certifier; the chosen one into the process. False
// when the user cancelled.
bool PickStaff(TTanusitvanyBase& process, bool clerk, const char* function);

// The vehicle searched by key taken into the process when the search chose one and it may
// be worked on (a refusal is shown by the check).
bool TakeSearchedVehicle(TTanusitvanyBase& process, int searchKey);

// --- the save of a job ---

// The clerk's and then the certifier's right to the job; a refusal is shown under caption
// ("Hiba") and the save goes no further.
bool StaffMayWork(TTanusitvanyBase& process, const char* caption);

// The host's records as the save found them: the measured values (null: none) and the results
// in the open job window's record (dmShared's Job); a save that is not committed puts them back.
class HostValuesSnapshot {
 public:
  explicit HostValuesSnapshot(HostMeasurementValues* values);
  // The records back as they were, unless the save was committed; status passes through.
  int Restore(int status) const;
  // Whether the host accepted a save since the snapshot that was not committed after that:
  // the host was told of a certificate the station does not hold.
  bool HostAccepted() const;
  // The save's own transaction committed: the station holds the certificate, and the host's
  // records keep what the save gave them whatever fails after.
  void Committed() const { committed_ = true; }
  bool IsCommitted() const { return committed_; }

 private:
  HostMeasurementValues* values_;
  HostMeasurementValues before_{};
  HostJobRecord* job_ = nullptr;
  HostJobResults results_{};
  int accepted_ = 0;
  mutable bool committed_ = false;
};

// Told to the clerk when a save the host had accepted was not committed.
extern const char* const kNotSavedAfterHost;

// A job save's body run: a failing status or any exception puts the host's records back; a
// QorExceptBase is shown under caption ("Figyelem") and gives its code (-1 for none); other
// exceptions pass on. The body's status otherwise. What the body told inside its transaction
// is shown once the body has ended; then, when the host had accepted the save that failed,
// kNotSavedAfterHost (caption, "Figyelem"). A body that marked the snapshot committed saved the
// certificate: a QorExceptBase after that is shown as it stands and the save answers 0, the
// host's records kept.
int RunJobSave(const HostValuesSnapshot& snapshot, const char* caption, const std::function<int()>& body);

// One grid row's cells as the limit check reads them: factory limit, limit, measured value
// and, in a five-column grid, the value on gas.
struct LimitCells {
  AnsiString factory, limit, measured, gas;
};
LimitCells ReadLimitCells(const TStringGrid* grid, int row);
// The checker's mode for the grid: gas only, both values (five columns) or the measured one.
uint8_t LimitMode(const TStringGrid* grid, bool gasOnly);
// The rows of the grid that have a measurement type (the first types rows) through
// checkRow, up to the first that fails. A check that throws fails; its text goes to shown.
bool WalkLimitRows(const TStringGrid* grid, size_t types, const std::function<bool(int row)>& checkRow,
                   const std::function<void(const char* text)>& shown);
// One comparison of a row's values with factory and limit by the process's checker, its
// message shown; true when it passed. The type's parameter entry is read first: a type
// without one throws.
bool CheckLimitRow(TTanusitvanyBase& process, const ecknaplo::Meres_tipus& type, const LimitCells& cells,
                   uint8_t mode, const AnsiString& factory, const AnsiString& limit, uint8_t comparison,
                   bool gasNotAbove, bool noGasLower);

}  // namespace tanbase

// The message of a grid-check status for the row's measurement type, in the information
// window ("Tanúsítvány kiadás", "Hiba", OK only); true for status 0 (nothing shown). A status
// outside 1-17 shows an empty text.
bool MeasuredValueMessage(ecknaplo::Meres_tipus row, int status, int width, int height);
// The message text alone ("" for 0 and a status outside 1-17).
AnsiString MeasuredValueText(int status, const AnsiString& name);
