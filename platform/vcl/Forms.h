// Forms, frames, data modules and the application object.
//
// ShowModal hands the form to the user driver (Driver.h), which plays the
// user's part and leaves a modal result; Show/Hide/Close fire the form events
// as the VCL does. The application keeps the forms, the timers and the clock
// that tests control.
#pragma once

#include <cstdint>
#include <new>
#include <vector>

#include "platform/vcl/Controls.h"
#include "platform/win/WinBase.h"

inline namespace ecvcl {

class TTimer;

enum TCloseAction { caNone, caHide, caFree, caMinimize };
enum TFormBorderStyle { bsNone, bsSingle, bsSizeable, bsDialog, bsToolWindow, bsSizeToolWin };
enum TPosition { poDesigned, poDefault, poDefaultPosOnly, poDefaultSizeOnly, poScreenCenter, poDesktopCenter,
                 poMainFormCenter, poOwnerFormCenter };
enum TFormStyle { fsNormal, fsMDIChild, fsMDIForm, fsStayOnTop };
enum TBorderIcon : unsigned { biSystemMenu = 1, biMinimize = 2, biMaximize = 4, biHelp = 8 };
using TCloseEvent = std::function<void(TObject* Sender, TCloseAction& Action)>;
using TCloseQueryEvent = std::function<void(TObject* Sender, bool& CanClose)>;

struct TControlScrollBar {
  int Position = 0;
  int Range = 0;
  int Increment = 8;
  bool Visible = true;
};

class TScrollingWinControl : public TWinControl {
 public:
  using TWinControl::TWinControl;
  TControlScrollBar HorzScrollBar;
  TControlScrollBar VertScrollBar;
};

class TCustomForm : public TScrollingWinControl {
 public:
  explicit TCustomForm(TComponent* AOwner);
  ~TCustomForm() override;

  // Shows the form, lets the user driver play the user's part and returns the
  // modal result. A driver that leaves no result closes the form with
  // mrCancel (the close box). OnShow and OnActivate fire before, OnCloseQuery,
  // OnClose, OnDeactivate and OnHide after; a close query that refuses gives
  // the driver another turn, and when it plays nothing more the form closes
  // anyway with mrCancel. An exception raised in OnCloseQuery or OnClose shows
  // the application's error box and counts as a refusal. Nested ShowModal calls
  // are allowed. Each turn first runs the thread's posted calls (WinMessage.h);
  // when they leave a modal result, the driver gets no turn. A driver's turn
  // is a wait for the person: the wait hooks (Driver.h) run before it.
  int ShowModal();
  // Inside ShowModal a non-zero result ends the modal turn of a scripted step.
  TModalResult ModalResult() const { return modalResult_; }
  void SetModalResult(TModalResult result) { modalResult_ = result; }
  bool Modal() const { return modal_; }
  // Modal: ModalResult becomes mrCancel. Otherwise OnCloseQuery, then OnClose
  // (caHide by default) and the form is hidden unless the action is caNone;
  // caFree and caMinimize also only hide it (its owner frees it).
  void Close();
  bool CloseQuery();

  // Showing fires OnShow and activates the form; hiding deactivates it
  // (when active) and fires OnHide.
  void SetVisible(bool visible) override;
  // Activation as the window manager would do it: OnActivate / OnDeactivate.
  void Activate();
  void Deactivate();
  bool Active() const { return active_; }

  TWinControl* ActiveControl() const { return activeControl_; }
  // Sets the control that has the focus; while the form is shown the focus
  // moves (OnExit, OnEnter). Null clears it.
  void SetActiveControl(TWinControl* control);
  // Moves the focus: OnExit of the old control (which may refuse by throwing,
  // as a masked edit does), then OnEnter of the new one.
  void FocusControl(TWinControl* control);
  // Called by a control that leaves the form or is destroyed.
  void ControlDestroying(TControl* control);

  TNotifyEvent OnCreate;  // run by the form's own constructor code when it wants
  TNotifyEvent OnDestroy;
  TNotifyEvent OnShow;
  TNotifyEvent OnHide;
  TNotifyEvent OnActivate;
  TNotifyEvent OnDeactivate;
  TCloseEvent OnClose;
  TCloseQueryEvent OnCloseQuery;
  // Window settings, kept for the form descriptions; nothing acts on them.
  unsigned BorderIcons = biSystemMenu | biMinimize | biMaximize;  // TBorderIcon bits
  TFormBorderStyle BorderStyle = bsSizeable;
  TPosition Position = poDesigned;
  TFormStyle FormStyle = fsNormal;
  int ClientWidth = 0, ClientHeight = 0;
  bool KeyPreview = false;

 private:
  TModalResult modalResult_ = mrNone;
  bool modal_ = false;
  bool active_ = false;
  TWinControl* activeControl_ = nullptr;
};

class TForm : public TCustomForm {
 public:
  using TCustomForm::TCustomForm;
};

// A frame: a container of controls that is put on a form (its parent).
class TFrame : public TScrollingWinControl {
 public:
  explicit TFrame(TComponent* AOwner) : TScrollingWinControl(AOwner) { TabStop = true; }
};

class TDataModule : public TComponent {
 public:
  using TComponent::TComponent;
  TNotifyEvent OnCreate;
  TNotifyEvent OnDestroy;
};

// Component messages the application answers through Perform.
enum : unsigned { CM_ACTIONUPDATE = 0xB03F, CM_ACTIONEXECUTE = 0xB040 };

class TApplication : public TComponent {
 public:
  TApplication();
  ~TApplication() override;

  // The owner window of message boxes (the host's window).
  HWND Handle() const { return handle_; }
  void SetHandle(HWND handle) { handle_ = handle; }
  void Initialize() {}
  AnsiString HelpFile;
  AnsiString Title;

  // Creates a form or data module owned by the application, assigning the
  // reference before the constructor runs (code run by the constructor may
  // use the global). The first form created becomes the main form.
  template <class T>
  void CreateForm(T*& reference) {
    void* memory = ::operator new(sizeof(T));
    reference = static_cast<T*>(memory);
    try {
      new (memory) T(this);
    } catch (...) {
      reference = nullptr;
      ::operator delete(memory);
      throw;
    }
    FormCreated(reference);
  }
  TCustomForm* MainForm() const { return mainForm_; }
  void SetMainForm(TCustomForm* form) { mainForm_ = form; }

  // Every form that exists, in creation order.
  const std::vector<TCustomForm*>& Forms() const { return forms_; }
  TCustomForm* ActiveForm() const;

  // The application-wide action handlers: ExecuteAction / UpdateAction call
  // OnActionExecute / OnActionUpdate with Handled false and return Handled.
  TActionEvent OnActionExecute;
  TActionEvent OnActionUpdate;
  bool ExecuteAction(TBasicAction* action);
  bool UpdateAction(TBasicAction* action);
  // Messages to the application. No window of the stand-in handles the
  // action messages: the answer is 0.
  intptr_t Perform(unsigned msg, uintptr_t wParam, intptr_t lParam);

  // Runs work as the message loop runs an event: a VCL Exception or a
  // standard exception escaping it is shown by ShowException; driver and
  // script errors (EDriverError) pass on.
  void HandleException(const std::function<void()>& work);
  // The standard error box: the message (a "." added when it does not end
  // in punctuation) under Title, MB_OK | MB_ICONSTOP.
  void ShowException(const AnsiString& message);

  // MessageBoxA owned by Handle().
  int MessageBox(const AnsiString& text, const AnsiString& caption, unsigned flags);

  // The clock that timers run on, in milliseconds; it moves only when
  // AdvanceClock is called.
  int64_t Clock() const { return clock_; }
  // Moves the clock: every enabled timer fires each time the clock passes
  // its due time, in time order; then the idle action updates run.
  void AdvanceClock(int64_t ms);
  // Fires the timers that are due at the present clock (each at most once),
  // as pending messages would be handled.
  void ProcessMessages();
  // Idle action updates: every action bound to a showing control of a
  // visible form is updated; then the application waits (UserWaits).
  void Idle();

  // In a child the host forked (without exec): lets go of every form, data module and timer,
  // and of the user-wait hooks, without running or freeing any of them. What the parent's
  // threads were doing with them is not in the child, so nothing of it is ever touched again.
  void AbandonParentsWork();

 private:
  friend class TCustomForm;
  friend class TTimer;
  void FormCreated(TComponent* component);
  void FireTimer(TTimer* timer);
  HWND handle_ = nullptr;
  TCustomForm* mainForm_ = nullptr;
  std::vector<TCustomForm*> forms_;
  std::vector<TCustomForm*> activeStack_;  // visible forms, the active one last
  std::vector<TTimer*> timers_;
  int64_t clock_ = 0;
};

extern TApplication* Application;

}  // namespace ecvcl
