// What a person does with the controls, for scripted drivers and tests.
// Each gesture first checks that a person could make it: the control is
// showing and enabled, else EUserAction. Gestures fire the events a person's
// would: typing goes key by key through OnKeyPress and then OnChange. An
// exception raised by the program's handlers during a gesture ends in the
// application's error box (TApplication::HandleException), as it would in
// the message loop; EUserAction and script errors pass to the caller. After each
// gesture the application goes idle (TApplication::Idle), as after every message the
// loop handles, so an action's OnUpdate has run before the next gesture.
#pragma once

#include <stdexcept>

#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/DateTimePicker.h"
#include "platform/vcl/Driver.h"
#include "platform/vcl/Grids.h"
#include "platform/vcl/TabControl.h"
#include "platform/vcl/ToolEdit.h"

inline namespace ecvcl {

// A gesture a person could not make (a hidden or disabled control ...).
class EUserAction : public EDriverError {
 public:
  using EDriverError::EDriverError;
};

class TUser {
 public:
  // Moves the focus to the control (OnExit of the old one, OnEnter).
  static void Focus(TWinControl* control);
  // Tab: the focus moves to the next focusable control with TabStop in the
  // form's tab order (wrapping around).
  static void Tab(TCustomForm* form);
  // Focuses the control and types the keys one by one: OnKeyPress, then the
  // control takes the key (edits and masked edits, memos, the edit part of a
  // combo box, the current cell of a string grid). '\b' is backspace.
  static void Type(TWinControl* control, const AnsiString& keys);
  // Selects all and deletes: the text becomes empty with one OnChange.
  static void Clear(TCustomEdit* edit);
  // Clicks a button, check box, radio button, tool button, label ...
  static void Click(TControl* control);
  static void DblClick(TControl* control);
  // Picks an item from the drop-down list: OnClick, then OnChange.
  static void Pick(TComboBox* combo, int index);
  // Picks the item with exactly that text; EUserAction when there is none.
  static void Pick(TComboBox* combo, const AnsiString& text);
  static void Pick(TListBox* list, int index);
  // Clicks a cell: OnSelectCell decides; EUserAction when it refuses.
  static void SelectCell(TStringGrid* grid, int col, int row);
  // Clicks a cell and types into it.
  static void EditCell(TStringGrid* grid, int col, int row, const AnsiString& keys);
  static void Select(TListView* view, int index);
  static void SelectPage(TPageControl* pages, int index);
  static void SelectTab(TTabControl* tabs, int index);
  // Chooses the date (or the time, by the picker's kind) in the drop-down calendar.
  static void PickDate(TDateTimePicker* picker, TDateTime value);
  // Chooses the day in the date edit's calendar: the edit holds it (OnChange), modified; a
  // read-only edit offers no calendar (EUserAction).
  static void PickDate(TDateEdit* edit, TDateTime day);
  static void Press(TUpDown* upDown, TUDBtnType button);
  // A shortcut key of the action.
  static void Execute(TBasicAction* action);
  // Time passes: timers fire, then idle action updates run.
  static void Wait(int64_t ms);
};

}  // namespace ecvcl
