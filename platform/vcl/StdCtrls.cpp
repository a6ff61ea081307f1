/*
 * Implements the standard controls as state plus events, with no drawing. Setters compare with the
 * current state, store the new one and only then fire, so a handler sees the finished change.
 * Typed keys go through TypeChar, which builds the new text with EditKey, and clicks go through
 * Click. The combo and list boxes keep a selected index beside their string list and correct it
 * from the list's own notifications.
 */
#include "platform/vcl/StdCtrls.h"

#include "platform/vcl/Forms.h"

namespace ecvcl {

namespace {

AnsiString Quote(const AnsiString& s) { return "\"" + s + "\""; }

// A combo box's or a list box's items as a snapshot shows them, the selected one marked "> ".
std::vector<AnsiString> ItemLines(const TStrings& items, int selected) {
  std::vector<AnsiString> lines;
  AppendSnapshotRows(lines, items.Count(), "items",
                     [&](int i) { return (i == selected ? "> " : "  ") + items[i]; });
  return lines;
}

// A typed key at the end of value: '\b' deletes the last character, others
// are appended unless maxLength (> 0) is reached. False when nothing changes.
bool EditKey(AnsiString& value, char key, int maxLength) {
  // Deleting comes before the length test, so a text that is already full can still be shortened.
  if (key == '\b') {
    if (value.empty()) return false;
    value.pop_back();
    return true;
  }
  if (maxLength > 0 && static_cast<int>(value.size()) >= maxLength) return false;
  value += key;
  return true;
}

}  // namespace

// ---- TCustomEdit

TCustomEdit::TCustomEdit(TComponent* AOwner) : TWinControl(AOwner) {
  TabStop = true;
  Color = clWindow;
}

AnsiString TCustomEdit::ApplyCase(const AnsiString& text) const {
  switch (charCase_) {
    case ecUpperCase:
      return AnsiUpperCase(text);
    case ecLowerCase:
      return AnsiLowerCase(text);
    default:
      return text;
  }
}

void TCustomEdit::SetText(const AnsiString& text) {
  const AnsiString value = ApplyCase(text);
  // Cleared before the comparison, so setting the same text again still resets it.
  Modified = false;
  if (value == text_) return;
  text_ = value;
  Change();
}

// Setting the current text again converts it to the new case, which can fire OnChange and clears
// Modified.
void TCustomEdit::SetCharCase(TEditCharCase value) {
  charCase_ = value;
  SetText(Text());
}

bool TCustomEdit::TypeChar(char key) {
  if (ReadOnly) return false;
  AnsiString value = Text();
  if (!EditKey(value, key == '\b' ? key : ApplyCase(AnsiString(1, key))[0], MaxLength)) return false;
  SetText(value);
  // Must follow SetText, which clears the flag.
  Modified = true;
  return true;
}

void TCustomEdit::Change() {
  if (OnChange) OnChange(this);
}

AnsiString TCustomEdit::SnapshotValue() const { return Quote(Text()) + (ReadOnly ? " read-only" : ""); }

// ---- TCustomMemo

TCustomMemo::TCustomMemo(TComponent* AOwner) : TCustomEdit(AOwner) {
  // The list reports its own changes, so edits made through Lines() fire OnChange as well. This is
  // why SetText below does not call Change itself.
  lines_.OnChange = [this](TObject*) { Change(); };
}

void TCustomMemo::SetText(const AnsiString& text) {
  Modified = false;
  if (text == lines_.Text()) return;
  lines_.SetText(text);
}

// The whole text is rebuilt for each key: a single line "ab" reads as "ab" plus CR LF, is cut to
// "ab", and 'c' makes it "abc".
bool TCustomMemo::TypeChar(char key) {
  if (ReadOnly) return false;
  AnsiString value = Text();
  // The joined text ends with CR LF: typing continues the last line.
  if (value.size() >= 2) value.resize(value.size() - 2);
  if (key == '\r')
    value += "\r\n";
  else if (!EditKey(value, key == '\b' ? key : ApplyCase(AnsiString(1, key))[0], 0))
    return false;
  SetText(value);
  Modified = true;
  return true;
}

AnsiString TCustomMemo::SnapshotValue() const {
  AnsiString joined;
  for (int i = 0; i < lines_.Count(); ++i) joined += (i ? "|" : "") + lines_[i];
  return Quote(joined) + (ReadOnly ? " read-only" : "");
}

// ---- buttons

TButtonControl::TButtonControl(TComponent* AOwner) : TWinControl(AOwner) { TabStop = true; }

void TButton::Click() {
  // The inherited Click comes second, so an OnClick handler can still set another result. Without
  // a parent form the result goes nowhere and the click continues.
  if (ModalResult != mrNone)
    if (TCustomForm* form = GetParentForm(this)) form->SetModalResult(ModalResult);
  TButtonControl::Click();
}

void TCheckBox::SetChecked(bool checked) { SetState(checked ? cbChecked : cbUnchecked); }

void TCheckBox::SetState(TCheckBoxState state) {
  if (state == state_) return;
  state_ = state;
  // Calls the inherited Click, since this class's own Click would toggle the box again.
  TButtonControl::Click();
}

// With AllowGrayed the cycle is unchecked, grayed, checked, unchecked; without it a box grayed
// from code still leaves that state on the next click.
void TCheckBox::Click() {
  switch (state_) {
    case cbUnchecked:
      SetState(AllowGrayed ? cbGrayed : cbChecked);
      break;
    case cbChecked:
      SetState(cbUnchecked);
      break;
    case cbGrayed:
      SetState(cbChecked);
      break;
  }
}

void TCheckBox::ActionChanged(TActionProperty changed) {
  TButtonControl::ActionChanged(changed);
  // state_ is written directly, because SetState would treat the action's update as a click.
  if (TCustomAction* a = CustomActionOf(Action()); a && (changed == apAll || changed == apChecked))
    state_ = a->Checked() ? cbChecked : cbUnchecked;
}

AnsiString TCheckBox::SnapshotValue() const {
  const char* box = state_ == cbChecked ? "[x] " : state_ == cbGrayed ? "[-] " : "[ ] ";
  return box + Quote(Caption());
}

// Unchecking changes only this button and fires nothing. Checking clears the siblings' flags
// directly, so they fire nothing either, and the click event comes last, when the group is
// consistent. The inherited Click is needed: this class's own would return to SetChecked(true) and
// stop at the first test.
void TRadioButton::SetChecked(bool checked) {
  if (checked == checked_) return;
  checked_ = checked;
  if (!checked) return;
  if (TWinControl* p = Parent())
    for (int i = 0; i < p->ControlCount(); ++i)
      if (auto* other = dynamic_cast<TRadioButton*>(p->Controls(i)); other && other != this) other->checked_ = false;
  TButtonControl::Click();
}

AnsiString TRadioButton::SnapshotValue() const { return (checked_ ? "(o) " : "( ) ") + Quote(Caption()); }

// ---- TComboBox

TComboBox::TComboBox(TComponent* AOwner) : TWinControl(AOwner) {
  TabStop = true;
  Color = clWindow;
  items_.Duplicates = dupAccept;
  items_.OnChange = [this](TObject*) { ItemsChanged(); };
  // Keeps the index on its item. With item 2 selected, an insert at 2 makes it 3, a delete at 0
  // makes it 1, and a delete at 2 makes it -1.
  items_.OnShift = [this](int index, int delta) {
    if (itemIndex_ < 0) return;
    if (delta < 0 && index == itemIndex_)
      itemIndex_ = -1;
    else if (index < itemIndex_ || (delta > 0 && index == itemIndex_))
      itemIndex_ += delta;
  };
}

// The edit text is cleared only when no items remain.
void TComboBox::ItemsChanged() {
  if (items_.Count() == 0) text_.clear();
  if (itemIndex_ >= items_.Count()) itemIndex_ = -1;
}

void TComboBox::SetItemIndex(int index) {
  itemIndex_ = index >= 0 && index < items_.Count() ? index : -1;
  text_ = itemIndex_ >= 0 ? items_[itemIndex_] : AnsiString();
}

// A drop-down list reads the item itself and ignores text_, so it cannot show a text that is not
// in the list.
AnsiString TComboBox::Text() const {
  if (Style == csDropDownList) return itemIndex_ >= 0 ? items_[itemIndex_] : AnsiString();
  return text_;
}

// The first match wins and case is ignored. With the items "One" and "Two", setting "two" selects
// index 1; a drop-down list then shows "Two", the other styles "two". An unknown text leaves a
// drop-down list empty.
void TComboBox::SetText(const AnsiString& text) {
  itemIndex_ = -1;
  for (int i = 0; i < items_.Count(); ++i)
    if (AnsiSameText(items_[i], text)) {
      itemIndex_ = i;
      break;
    }
  text_ = Style == csDropDownList ? (itemIndex_ >= 0 ? items_[itemIndex_] : AnsiString()) : text;
}

void TComboBox::UserSelect(int index) {
  // An index outside the items is an error here, while SetItemIndex would quietly select none.
  // Picking the item already selected fires both events again.
  if (index < 0 || index >= items_.Count()) ListIndexError(index);
  SetItemIndex(index);
  TWinControl::Click();
  if (OnChange) OnChange(this);
}

bool TComboBox::TypeChar(char key) {
  if (Style == csDropDownList) return false;
  AnsiString value = text_;
  if (!EditKey(value, key, MaxLength)) return false;
  // Stored directly and reported here, since SetText fires nothing.
  text_ = value;
  if (OnChange) OnChange(this);
  return true;
}

// Two items with the second selected give "Two" [1/2]: the zero-based index, then the count.
AnsiString TComboBox::SnapshotValue() const {
  return Quote(Text()) + " [" + IntToStr(itemIndex_) + "/" + IntToStr(items_.Count()) + "]";
}

std::vector<AnsiString> TComboBox::SnapshotLines() const { return ItemLines(items_, itemIndex_); }

// ---- TListBox

TListBox::TListBox(TComponent* AOwner) : TWinControl(AOwner) {
  TabStop = true;
  Color = clWindow;
  items_.Duplicates = dupAccept;
  // When the list shrinks past the selection, nothing stays selected: index 4 with three items
  // left becomes -1.
  items_.OnChange = [this](TObject*) {
    if (itemIndex_ >= items_.Count()) itemIndex_ = -1;
  };
}

void TListBox::SetItemIndex(int index) { itemIndex_ = index >= 0 && index < items_.Count() ? index : -1; }

AnsiString TListBox::SnapshotValue() const {
  return "[" + IntToStr(itemIndex_) + "/" + IntToStr(items_.Count()) + "]";
}

std::vector<AnsiString> TListBox::SnapshotLines() const { return ItemLines(items_, itemIndex_); }

}  // namespace ecvcl
