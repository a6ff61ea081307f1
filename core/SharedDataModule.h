// TdmShared: the shared data module whose one instance, dmShared, serves every window of the
// module: the host's database connection, the settings file ".\EcKulso.ini", new record ids,
// the server clock and date conversions, transactions, message boxes and error display, the
// busy window, rights checks, control switching and a few window helpers, and the lookup of
// a certificate's validity period.
#pragma once

#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <map>
#include <string>

#include "dbclient/DbDescMap.h"
#include "foundation/IniHandler.h"
#include "foundation/QorDateTime.h"
#include "foundation/QorExcept.h"
#include "foundation/glue/QorGlue.h"
#include "platform/vcl/ActnList.h"
#include "platform/vcl/Driver.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Grids.h"
#include "platform/vcl/ImgList.h"

class DbHandler;
class QorCustomMaskEdit;
struct HostJobRecord;

// The host's rights check bound to its object: right code -> allowed.
using RightsHook = std::function<bool(int right)>;

// Asked by EnableControls for each component: it may change the value to apply or set skip
// (the component and the components it owns are then left alone).
using EnableControlsFilter = std::function<void(TComponent* component, bool& value, bool& skip)>;

// What FindValidity found: the validity in years and the sticker colour (PLASZ_ID).
struct ValidityResult {
  int years = 0;
  AnsiString colourId;
};

class TdmShared : public TDataModule {
 public:
  explicit TdmShared(TComponent* AOwner);
  // Releases the settings store, then the database handler, then the description registry.
  ~TdmShared() override;

  // --- databases, settings and record ids ---

  // Opens ".\EcKulso.ini" (coded, reloaded before every read, saved after every change),
  // releasing a store opened before. A failure is shown under "Inicializációs hiba"; true
  // only when the store exists.
  bool OpenIni();
  // Binds the shared handler (created once, rebound later) and the registry to h and opens
  // SYSDB and every database it lists; throws QorExceptBase (code -1) when that fails.
  void OpenDatabases(void* h);
  DbDescMap* GetDbDescMap();
  DbDescMap* GetDescMap() { return GetDbDescMap(); }
  IniHandlerEx* GetIniHandler() { return Ini; }
  // A store error is shown under "Inicializációs hiba"; the read then gives "".
  AnsiString ReadIni(AnsiString section, AnsiString key, AnsiString def);
  // Runs reads, whose ReadIni calls share one load of the ini file.
  void ReadIniTogether(const std::function<void()>& reads);
  void WriteIni(AnsiString section, AnsiString key, AnsiString value);
  // A new record id from the counter of (db, name): 0, 10002 for a database other than
  // 21-23, 10061 when the counter is exhausted, or the database's non-error status. The
  // counter is taken inside the open transaction, or in a transaction of its own.
  int TryGetNextId(int db, const char* name, AnsiString* id);
  // The same; a nonzero status throws DbDescError with it.
  AnsiString GetNextId(int db, AnsiString name);

  // The server's clock in local time (the zero date-time when the server gives none).
  TDateTime GetServerTime();
  // The server's clock as seconds since 1970 in universal time (0 when the server gives
  // none): the moment a creation time stores. Unlike the local time, it is unambiguous in
  // the hour the autumn change repeats.
  int32_t GetServerSeconds();
  static int DateToInt(TDateTime d);
  // EConvertError for an impossible date.
  static TDateTime IntToDate(int v);
  // The fields taken as standard time of the platform's zone on every date (as mktime with
  // tm_isdst 0), whatever the C runtime's zone.
  static int32_t DateTimeToUnix(TDateTime d);
  static TDateTime UnixToDateTime(int32_t t);
  static qorDate::QorDateTime ToQorDateTime(TDateTime& d);
  // False when the last certificate is stamped later than DateTimeToUnix of the server's
  // clock (in summer time that reading is one hour ahead of the moment).
  bool CheckServerClock();
  void BeginTransaction(std::string name);
  int EndTransaction(bool commit);

  // Validity years and sticker colour of the first rule that fits the vehicle (database 22).
  bool FindValidity(int yearOfManufacture, AnsiString fuelId, AnsiString classId, AnsiString useId,
                    AnsiString sheetTypeId, AnsiString mixtureId, ValidityResult* result);

  // --- dialogs, busy window, rights and error display ---

  // A box with only an OK button that comes while a transaction level of the shared handler
  // is open is told later (TellLater) and answers IDOK; any other box is shown at once.
  int MsgBox(AnsiString caption, AnsiString text, int flags);
  // MsgBox with the question icon added.
  int AskBox(AnsiString caption, AnsiString text, int flags);
  int ShowMsg(AnsiString caption, AnsiString text, int flags);
  // What only tells the clerk (show: a box or a window with one button) waits for nobody
  // inside a transaction: while a level of the shared handler is open, show is kept and
  // true returned; else false and nothing is kept (the caller shows it). What was kept is
  // shown in order by ShowToldLater, and before anything else waits for the clerk, once no
  // level is open.
  bool TellLater(std::function<void()> show);
  // Shows what was kept, once no level is open; nothing while one is.
  void ShowToldLater();
  // Warnings (codes 250-499) only when forced; the code and the position are shown.
  void ShowQorError(const QorExceptBase& e, AnsiString caption, bool force = false);
  void ShowStdError(const std::exception& e, AnsiString caption);
  void ShowVclError(const Exception& e, AnsiString caption);
  // Shows (true) or destroys (false) the busy window; always true.
  bool ShowBusy(bool on);
  // The host's answer through the installed rights check; true without one.
  bool HasRight(int right);
  // An action a host right guards: enabled exactly when its rule allows it and the host
  // grants the right, asked afresh every time the rule runs.
  void EnableByRight(TAction* action, int right, bool rule = true);
  // Asked by a guarded action's handler before it writes: whether the host grants the right
  // now; when not, the action is disabled and the handler does nothing.
  bool RightHolds(TAction* action, int right);
  // Edits, date edits and memos read-only, the other input controls and the actions
  // disabled (enable false) or the opposite, for every component owned by owner, deep.
  void EnableControls(TComponent* owner, bool enable, const EnableControlsFilter& filter = nullptr);
  void SaveActionStates(TCustomActionList* list, QorActionStates& states);
  void DisableActions(QorActionStates& states);
  void RestoreActionStates(QorActionStates& states);
  void RestoreSavedActionStates(QorActionStates& states) { RestoreActionStates(states); }
  // One empty non-fixed row left.
  static void ClearGrid(TStringGrid* grid);
  static TCustomForm* GetParentForm(TControl* control);
  // The next windowed control with a tab stop after edit in its parent's tab order, or null.
  static TWinControl* NextTabControl(QorCustomMaskEdit* edit);

  // --- members ---

  AnsiString UserName;    // the recording user of some rows; nothing assigns it
  void* HostDb = nullptr;  // the host's connection handle
  bool Editing = false;   // a window holds unsaved work (taken-over vehicle, edited data)
  // The open job window's host record (null outside one) and how many of its saves the host
  // has accepted; set by the window dispatch for the call, counted by the save link.
  struct HostJob {
    HostJobRecord* record = nullptr;
    int accepted = 0;
  } Job;
  DbDescMap DescMap;                   // the open databases of the connection
  RightsHook Rights;                   // installed by every EcInit
  DbHandler* Db = nullptr;             // the shared record wrapper, owned
  IniHandlerEx* Ini = nullptr;         // the store of ".\EcKulso.ini", owned

  TImageList* ilLogicalButtons;  // 3 images of 100 x 16
  TImageList* ilSharedToolbar;   // 18 images of 16 x 16

 private:
  // The shared handler; before OpenDatabases QorExceptBaseArg 8 "Hiányzó objektum!".
  DbHandler& RequireDb(const char* function);
  bool InTransaction() const;
  // The server's clock as seconds since 1970; 0 when it gives none.
  int32_t ServerSeconds(const char* function);

  std::deque<std::function<void()>> toldLater_;
  bool showingTold_ = false;
  TUserWaitHook showToldBeforeWait_;
};

extern TdmShared* dmShared;
