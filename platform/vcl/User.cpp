/*
 * Plays a person's gestures on the controls. A gesture first checks that the control can be used,
 * often by way of Focus, then runs its effect inside Guarded, which hands exceptions to the
 * application and lets it go idle. Refusals are thrown outside Guarded, so they reach the caller
 * instead of the error box. Focus is a gesture of its own: its events and idle run come before the
 * main effect and can already change the form.
 */
#include "platform/vcl/User.h"

#include "platform/vcl/Forms.h"

namespace ecvcl {

namespace {

// The null test must stay first, as the other two read the control. EnabledChain is asked rather
// than the control's own flag.
void CheckUsable(const TControl* control) {
  if (!control) throw EUserAction("no control");
  if (!control->Showing()) throw EUserAction(control->Name() + " is not visible");
  if (!control->EnabledChain()) throw EUserAction(control->Name() + " is disabled");
}

}  // namespace

namespace {

// A gesture's events run as the message loop runs them; then the application goes idle,
// so actions whose OnUpdate follows the change are up to date before the next gesture.
void Guarded(const std::function<void()>& work) {
  Application->HandleException(work);
  Application->Idle();
}

}  // namespace

void TUser::Focus(TWinControl* control) {
  CheckUsable(control);
  Guarded([control] { control->SetFocus(); });
}

void TUser::Tab(TCustomForm* form) {
  std::vector<TWinControl*> list;
  form->GetTabOrderList(list);
  if (list.empty()) return;
  // When the active control is not in the list, start is set to the last index, so that the first
  // step wraps to 0: with three controls, (2 + 1) % 3 = 0.
  const auto current = std::find(list.begin(), list.end(), form->ActiveControl());
  // Without an active control the first in tab order comes next.
  const size_t start = current == list.end() ? list.size() - 1 : static_cast<size_t>(current - list.begin());
  // k runs up to the list size, so the current control is tried last and a lone tab stop gets the
  // focus again. If none qualifies, the focus stays where it is.
  for (size_t k = 1; k <= list.size(); ++k) {
    TWinControl* next = list[(start + k) % list.size()];
    if (next->TabStop && next->CanFocus()) {
      Guarded([next] { next->SetFocus(); });
      return;
    }
  }
}

void TUser::Type(TWinControl* control, const AnsiString& keys) {
  Focus(control);
  if (!control->Focused() && GetParentForm(control)) return;  // the old control kept the focus
  if (auto* grid = dynamic_cast<TStringGrid*>(control)) {
    Guarded([grid, &keys] { grid->UserType(keys); });
    return;
  }
  auto* edit = dynamic_cast<TCustomEdit*>(control);
  auto* combo = dynamic_cast<TComboBox*>(control);
  // Each key is guarded separately: the application goes idle between keys, and an exception from
  // one key does not keep the next from being typed. key is a copy, so changing it leaves keys
  // alone.
  for (char key : keys) {
    Guarded([&] {
      control->KeyPress(key);
      // A key that is 0 after KeyPress has been swallowed and must not reach the edit or combo.
      if (key == 0) return;
      if (edit)
        edit->TypeChar(key);
      else if (combo)
        combo->TypeChar(key);
    });
  }
}

void TUser::Clear(TCustomEdit* edit) {
  Focus(edit);
  // A read-only edit keeps its text without an error, though the focus has moved to it by now.
  if (edit->ReadOnly) return;
  Guarded([edit] {
    edit->SetText("");
    edit->Modified = true;
  });
}

void TUser::Click(TControl* control) {
  CheckUsable(control);
  // Controls that are tab stops take the focus before the click, so the exit events of the old
  // control run first. If the focus does not arrive, the click is dropped. Others, such as labels,
  // are clicked without moving it.
  if (auto* w = dynamic_cast<TWinControl*>(control); w && w->TabStop) {
    Focus(w);
    if (!w->Focused() && GetParentForm(w)) return;
  }
  Guarded([control] { control->Click(); });
}

void TUser::DblClick(TControl* control) {
  CheckUsable(control);
  Guarded([control] { control->DblClick(); });
}

void TUser::Pick(TComboBox* combo, int index) {
  Focus(combo);
  // Checked after Focus, so the index is held against the items as the focus events left them.
  if (index < 0 || index >= combo->Items().Count()) throw EUserAction(combo->Name() + " has no item " + IntToStr(index));
  Guarded([combo, index] { combo->UserSelect(index); });
}

void TUser::Pick(TComboBox* combo, const AnsiString& text) {
  const int index = combo->Items().IndexOf(text);
  if (index < 0) throw EUserAction(combo->Name() + " has no item \"" + text + "\"");
  Pick(combo, index);
}

void TUser::Pick(TListBox* list, int index) {
  Focus(list);
  if (index < 0 || index >= list->Items().Count()) throw EUserAction(list->Name() + " has no item " + IntToStr(index));
  Guarded([list, index] {
    list->SetItemIndex(index);
    list->Click();
  });
}

void TUser::SelectCell(TStringGrid* grid, int col, int row) {
  Focus(grid);
  // Stays false when MoveTo refuses or raises, so either way the caller gets EUserAction, thrown
  // outside the guard.
  bool moved = false;
  Guarded([&] { moved = grid->MoveTo(col, row); });
  if (!moved) throw EUserAction(grid->Name() + " refuses the cell " + IntToStr(col) + "," + IntToStr(row));
}

void TUser::EditCell(TStringGrid* grid, int col, int row, const AnsiString& keys) {
  SelectCell(grid, col, row);
  Guarded([grid, &keys] { grid->UserType(keys); });
}

void TUser::Select(TListView* view, int index) {
  Focus(view);
  if (index < 0 || index >= view->Items().Count()) throw EUserAction(view->Name() + " has no item " + IntToStr(index));
  Guarded([view, index] { view->UserSelect(index); });
}

void TUser::SelectPage(TPageControl* pages, int index) {
  // Unlike the list gestures, choosing a page does not move the focus first.
  CheckUsable(pages);
  if (index < 0 || index >= pages->PageCount()) throw EUserAction(pages->Name() + " has no page " + IntToStr(index));
  Guarded([pages, index] { pages->UserSelectPage(index); });
}

void TUser::SelectTab(TTabControl* tabs, int index) {
  CheckUsable(tabs);
  if (index < 0 || index >= tabs->Tabs().Count()) throw EUserAction(tabs->Name() + " has no tab " + IntToStr(index));
  Guarded([tabs, index] { tabs->UserSelectTab(index); });
}

void TUser::PickDate(TDateTimePicker* picker, TDateTime value) {
  Focus(picker);
  // The calendar offers no day outside the limits.
  if (!picker->InRange(value)) throw EUserAction(picker->Name() + " offers no " + FormatDateTime("yyyy.mm.dd", value));
  Guarded([picker, value] { picker->UserPick(value); });
}

void TUser::PickDate(TDateEdit* edit, TDateTime day) {
  Focus(edit);
  if (edit->ReadOnly) throw EUserAction(edit->Name() + " is read-only");
  Guarded([edit, day] {
    edit->SetText(FormatDateTime("yyyy.mm.dd", day));
    edit->Modified = true;
  });
}

void TUser::Press(TUpDown* upDown, TUDBtnType button) {
  CheckUsable(upDown);
  Guarded([upDown, button] { upDown->UserClick(button); });
}

void TUser::Execute(TBasicAction* action) {
  if (!action) throw EUserAction("no action");
  Guarded([action] { action->Execute(); });
}

void TUser::Wait(int64_t ms) { Application->AdvanceClock(ms); }

}  // namespace ecvcl
