// Controls: the parent chain, visibility, enabled state, actions, tab order
// and focus. Nothing is drawn; a control is its state and its events.
#pragma once

#include <vector>

#include "platform/vcl/ActnList.h"
#include "platform/vcl/Graphics.h"

inline namespace ecvcl {

class TWinControl;
class TCustomForm;

enum TAlign { alNone, alTop, alBottom, alLeft, alRight, alClient };

using TKeyPressEvent = std::function<void(TObject* Sender, char& Key)>;

// How many rows of a list (a combo box's items, a list's or a grid's rows) a snapshot shows.
inline constexpr int kSnapshotRows = 20;
// A list's rows as a snapshot shows them, appended to lines: row(i) for the first kSnapshotRows
// of count, then "  ... N more NOUN" for the rest (N grouped by commas: "16,405 more rows"; one:
// "1 more row"). noun is the plural; its singular drops the final "s".
void AppendSnapshotRows(std::vector<AnsiString>& lines, int count, const AnsiString& noun,
                        const std::function<AnsiString(int)>& row);

// Modal results.
enum : int {
  mrNone = 0,
  mrOk = 1,
  mrCancel = 2,
  mrAbort = 3,
  mrRetry = 4,
  mrIgnore = 5,
  mrYes = 6,
  mrNo = 7,
  mrAll = 8,
};
using TModalResult = int;

class TControl : public TComponent {
 public:
  explicit TControl(TComponent* AOwner);
  ~TControl() override;

  TWinControl* Parent() const { return parent_; }
  // Moves the control into parent's control list (and tab order, when windowed).
  virtual void SetParent(TWinControl* parent);

  bool Visible() const { return visible_; }
  virtual void SetVisible(bool visible);
  void Show() { SetVisible(true); }
  void Hide() { SetVisible(false); }
  bool Enabled() const { return enabled_; }
  virtual void SetEnabled(bool enabled);
  // Visible with every parent visible (a form itself counts as shown).
  bool Showing() const;
  // Enabled with every parent enabled.
  bool EnabledChain() const;

  TBasicAction* Action() const { return action_; }
  // Binds the control to the action and takes its properties (null unbinds).
  void SetAction(TBasicAction* action);
  // Called by the bound action: every property when it binds (apAll), then each one
  // that changes; only that one is copied.
  virtual void ActionChanged(TActionProperty changed = apAll);

  // Caption and Text are the same property, as in the VCL. Edits, combo boxes
  // and memos override it and fire their change events.
  virtual AnsiString Text() const { return text_; }
  virtual void SetText(const AnsiString& text) { text_ = text; }
  AnsiString Caption() const { return Text(); }
  void SetCaption(const AnsiString& caption) { SetText(caption); }

  // What a click does: OnClick when assigned, otherwise the action's Execute.
  virtual void Click();
  void DblClick();

  // One line of a form snapshot: the value part after name and class, e.g.
  // "\"text\"", "[x] \"Caption\"". Empty for controls without a value.
  virtual AnsiString SnapshotValue() const;
  // Further lines (grid rows, list items), each without indentation; a list's rows as
  // SnapshotRows gives them.
  virtual std::vector<AnsiString> SnapshotLines() const { return {}; }

  TColor Color = clBtnFace;
  TFont Font;
  AnsiString Hint;
  bool ShowHint = false;
  AnsiString HelpKeyword;
  int HelpContext = 0;
  TAlign Align = alNone;
  int Left = 0, Top = 0, Width = 0, Height = 0;
  // Moves and sizes the control; OnResize fires when the width or height changed.
  void SetBounds(int left, int top, int width, int height) {
    const bool resized = width != Width || height != Height;
    Left = left;
    Top = top;
    Width = width;
    Height = height;
    if (resized && OnResize) OnResize(this);
  }

  TNotifyEvent OnClick;
  TNotifyEvent OnDblClick;
  TNotifyEvent OnResize;

 protected:
  // This control as a windowed one, or null: dynamic_cast<TWinControl*>(this) without the search.
  virtual TWinControl* AsWinControl() { return nullptr; }

  AnsiString text_;

 private:
  TWinControl* parent_ = nullptr;
  TBasicAction* action_ = nullptr;
  bool visible_ = true;
  bool enabled_ = true;
};

// A control without a window of its own (labels, images).
class TGraphicControl : public TControl {
 public:
  using TControl::TControl;
};

// A control with a window: it holds child controls, takes part in the tab
// order and can have the focus.
class TWinControl : public TControl {
 public:
  explicit TWinControl(TComponent* AOwner);
  ~TWinControl() override;  // child controls are destroyed with it, as in the VCL

  int ControlCount() const { return static_cast<int>(controls_.size()); }
  // Children in the order they were parented; EListError outside the range.
  TControl* Controls(int index) const;

  bool TabStop = false;
  // Position among the windowed children of the parent; setting moves it
  // (clamped to the list), -1 without parent.
  int TabOrder() const;
  void SetTabOrder(int order);
  // Every windowed control below this one in tab order, depth first.
  void GetTabOrderList(std::vector<TWinControl*>& list) const;

  // Showing, enabled along the parent chain.
  bool CanFocus() const;
  // Makes this control the active control of its form, firing OnExit of the
  // previous one and OnEnter of this one. EInvalidOperation when it cannot
  // have the focus.
  void SetFocus();
  bool Focused() const;

  // Called with each typed character; may change it or set it to 0 (swallowed).
  virtual void KeyPress(char& key);
  virtual void DoEnter();
  virtual void DoExit();

  TNotifyEvent OnEnter;
  TNotifyEvent OnExit;
  TKeyPressEvent OnKeyPress;

 protected:
  TWinControl* AsWinControl() override { return this; }

 private:
  friend class TControl;
  std::vector<TControl*> controls_;
  std::vector<TWinControl*> tabList_;
};

// A windowed control that paints itself (panels, grids).
class TCustomControl : public TWinControl {
 public:
  using TWinControl::TWinControl;
};

// The form that holds the control, walking up the parent chain from its
// parent (a form passed in is not its own parent form); null when none.
TCustomForm* GetParentForm(const TControl* control);

}  // namespace ecvcl
