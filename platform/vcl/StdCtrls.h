// Edits, memos, labels, group boxes, buttons, check boxes, combo and list boxes.
//
// Events fire as in the VCL: setting an edit's or memo's text from code fires
// OnChange (when the text changes); setting a combo box's ItemIndex or Text
// from code fires nothing; setting a check box's Checked fires OnClick (when
// it changes). The user's gestures (TUser, User.h) fire what a person's would.
#pragma once

#include "platform/vcl/Controls.h"

inline namespace ecvcl {

enum TEditCharCase { ecNormal, ecUpperCase, ecLowerCase };

class TCustomEdit : public TWinControl {
 public:
  explicit TCustomEdit(TComponent* AOwner);

  // A changed text (after CharCase) fires OnChange; Modified becomes false.
  void SetText(const AnsiString& text) override;
  bool ReadOnly = false;
  // Limits typing only, as in Windows; 0 = no limit.
  int MaxLength = 0;
  TEditCharCase CharCase() const { return charCase_; }
  void SetCharCase(TEditCharCase value);
  // Set by the user's typing, cleared by SetText.
  bool Modified = false;

  // One key typed by the user after OnKeyPress let it through: inserts it at
  // the end ('\b' deletes the last character) unless read-only or full, then
  // fires OnChange. Returns whether the text changed.
  virtual bool TypeChar(char key);

  AnsiString SnapshotValue() const override;
  TNotifyEvent OnChange;

 protected:
  virtual void Change();
  AnsiString ApplyCase(const AnsiString& text) const;

 private:
  TEditCharCase charCase_ = ecNormal;
};

class TEdit : public TCustomEdit {
 public:
  using TCustomEdit::TCustomEdit;
};

enum TScrollStyle { ssNone, ssHorizontal, ssVertical, ssBoth };

// Lines of text; Text is the lines joined with CR LF. Changing the lines
// (from code or by the user) fires OnChange.
class TCustomMemo : public TCustomEdit {
 public:
  explicit TCustomMemo(TComponent* AOwner);
  bool WordWrap = true;
  TScrollStyle ScrollBars = ssNone;
  TStrings& Lines() { return lines_; }
  const TStrings& Lines() const { return lines_; }
  AnsiString Text() const override { return lines_.Text(); }
  void SetText(const AnsiString& text) override;
  bool TypeChar(char key) override;
  AnsiString SnapshotValue() const override;

 private:
  TStringList lines_;
};

class TMemo : public TCustomMemo {
 public:
  using TCustomMemo::TCustomMemo;
};

enum TAlignment { taLeftJustify, taRightJustify, taCenter };

class TLabel : public TGraphicControl {
 public:
  using TGraphicControl::TGraphicControl;
  TWinControl* FocusControl = nullptr;
  TAlignment Alignment = taLeftJustify;
  bool AutoSize = true;
  bool WordWrap = false;
  bool Transparent = false;
};

class TGroupBox : public TCustomControl {
 public:
  using TCustomControl::TCustomControl;
};

// Buttons, check boxes and radio buttons.
class TButtonControl : public TWinControl {
 public:
  explicit TButtonControl(TComponent* AOwner);
};

class TButton : public TButtonControl {
 public:
  using TButtonControl::TButtonControl;
  // A non-zero result is given to the parent form before OnClick runs.
  TModalResult ModalResult = mrNone;
  bool Default = false;
  bool Cancel = false;
  void Click() override;
};

enum TCheckBoxState { cbUnchecked, cbChecked, cbGrayed };

class TCheckBox : public TButtonControl {
 public:
  using TButtonControl::TButtonControl;
  bool Checked() const { return state_ == cbChecked; }
  // A change fires OnClick (or executes the action), as in the VCL; false unchecks a
  // grayed box.
  void SetChecked(bool checked);
  // The grayed (indeterminate) state may be set from code whatever AllowGrayed says; a
  // change fires OnClick.
  TCheckBoxState State() const { return state_; }
  void SetState(TCheckBoxState state);
  // Whether a click passes through the grayed state.
  bool AllowGrayed = false;
  // A click toggles: unchecked goes to grayed with AllowGrayed, else to checked; checked
  // goes to unchecked; grayed goes to checked.
  void Click() override;
  void ActionChanged(TActionProperty changed = apAll) override;
  AnsiString SnapshotValue() const override;

 private:
  TCheckBoxState state_ = cbUnchecked;
};

class TRadioButton : public TButtonControl {
 public:
  using TButtonControl::TButtonControl;
  bool Checked() const { return checked_; }
  // Checking unchecks the other radio buttons of the parent and fires OnClick.
  void SetChecked(bool checked);
  void Click() override { SetChecked(true); }
  AnsiString SnapshotValue() const override;

 private:
  bool checked_ = false;
};

enum TComboBoxStyle { csDropDown, csSimple, csDropDownList };

// Items hold strings with objects. A sorted box sorts by AnsiCompareText and
// accepts duplicates; each item keeps its object when the box is sorted.
class TComboBox : public TWinControl {
 public:
  explicit TComboBox(TComponent* AOwner);
  TStrings& Items() { return items_; }
  const TStrings& Items() const { return items_; }
  // -1 = none. Setting from code fires nothing; an index outside the items
  // selects none. The edit part shows the selected item. The index follows its
  // item when items are added, inserted or deleted before it; deleting the
  // selected item or clearing the items selects none.
  int ItemIndex() const { return itemIndex_; }
  void SetItemIndex(int index);
  // The drop-down list shows the selected item; the other styles their edit
  // part. Setting from code fires nothing and selects the item of exactly
  // that text (AnsiCompareText), none when no item has it.
  AnsiString Text() const override;
  void SetText(const AnsiString& text) override;
  TComboBoxStyle Style = csDropDown;
  bool Sorted() const { return items_.Sorted(); }
  void SetSorted(bool sorted) { items_.SetSorted(sorted); }
  int DropDownCount = 8;
  int MaxLength = 0;
  AnsiString SnapshotValue() const override;
  // The items, the selected one marked "> ".
  std::vector<AnsiString> SnapshotLines() const override;

  // The user picks an item: the text follows, then OnClick and OnChange fire.
  void UserSelect(int index);
  // The user types one key into the edit part (not for the drop-down list).
  bool TypeChar(char key);

  TNotifyEvent OnChange;

 private:
  void ItemsChanged();
  TStringList items_;
  int itemIndex_ = -1;
};

class TListBox : public TWinControl {
 public:
  explicit TListBox(TComponent* AOwner);
  TStrings& Items() { return items_; }
  const TStrings& Items() const { return items_; }
  int ItemIndex() const { return itemIndex_; }
  // Setting from code fires nothing; outside the items selects none.
  void SetItemIndex(int index);
  bool Sorted() const { return items_.Sorted(); }
  void SetSorted(bool sorted) { items_.SetSorted(sorted); }
  AnsiString SnapshotValue() const override;
  std::vector<AnsiString> SnapshotLines() const override;

 private:
  TStringList items_;
  int itemIndex_ = -1;
};

}  // namespace ecvcl
