#include "platform/vcl/User.h"

#include "platform/vcl/Forms.h"

namespace {

void CheckUsable(const TControl* control) {
  if (!control) throw EUserAction("no control");
  if (!control->Showing()) throw EUserAction(control->Name() + " is not visible");
  if (!control->EnabledChain()) throw EUserAction(control->Name() + " is disabled");
}

}  // namespace

void TUser::Focus(TWinControl* control) {
  CheckUsable(control);
  control->SetFocus();
}

void TUser::Tab(TCustomForm* form) {
  std::vector<TWinControl*> list;
  form->GetTabOrderList(list);
  const auto current = std::find(list.begin(), list.end(), form->ActiveControl());
  const size_t start = current == list.end() ? list.size() : static_cast<size_t>(current - list.begin());
  for (size_t k = 1; k <= list.size(); ++k) {
    TWinControl* next = list[(start + k) % list.size()];
    if (next->TabStop && next->CanFocus()) {
      next->SetFocus();
      return;
    }
  }
}

void TUser::Type(TWinControl* control, const AnsiString& keys) {
  Focus(control);
  if (auto* grid = dynamic_cast<TStringGrid*>(control)) {
    grid->UserType(keys);
    return;
  }
  auto* edit = dynamic_cast<TCustomEdit*>(control);
  auto* combo = dynamic_cast<TComboBox*>(control);
  for (char key : keys) {
    control->KeyPress(key);
    if (key == 0) continue;
    if (edit)
      edit->TypeChar(key);
    else if (combo)
      combo->TypeChar(key);
  }
}

void TUser::Clear(TCustomEdit* edit) {
  Focus(edit);
  if (edit->ReadOnly) return;
  edit->SetText("");
  edit->Modified = true;
}

void TUser::Click(TControl* control) {
  CheckUsable(control);
  if (auto* w = dynamic_cast<TWinControl*>(control); w && w->TabStop) w->SetFocus();
  control->Click();
}

void TUser::DblClick(TControl* control) {
  CheckUsable(control);
  control->DblClick();
}

void TUser::Pick(TComboBox* combo, int index) {
  Focus(combo);
  combo->UserSelect(index);
}

void TUser::Pick(TComboBox* combo, const AnsiString& text) {
  const int index = combo->Items().IndexOf(text);
  if (index < 0) throw EUserAction(combo->Name() + " has no item \"" + text + "\"");
  Pick(combo, index);
}

void TUser::Pick(TListBox* list, int index) {
  Focus(list);
  if (index < 0 || index >= list->Items().Count()) throw EUserAction(list->Name() + " has no item " + IntToStr(index));
  list->SetItemIndex(index);
  list->Click();
}

void TUser::SelectCell(TStringGrid* grid, int col, int row) {
  Focus(grid);
  if (!grid->MoveTo(col, row)) throw EUserAction(grid->Name() + " refuses the cell " + IntToStr(col) + "," + IntToStr(row));
}

void TUser::EditCell(TStringGrid* grid, int col, int row, const AnsiString& keys) {
  SelectCell(grid, col, row);
  grid->UserType(keys);
}

void TUser::Select(TListView* view, int index) {
  Focus(view);
  view->UserSelect(index);
}

void TUser::SelectPage(TPageControl* pages, int index) {
  CheckUsable(pages);
  pages->UserSelectPage(index);
}

void TUser::Press(TUpDown* upDown, TUDBtnType button) {
  CheckUsable(upDown);
  upDown->UserClick(button);
}

void TUser::Execute(TBasicAction* action) {
  if (!action) throw EUserAction("no action");
  action->Execute();
}

void TUser::Wait(int64_t ms) { Application->AdvanceClock(ms); }
