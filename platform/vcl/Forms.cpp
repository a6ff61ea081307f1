/*
 * Runs the life of forms, the modal loop, focus, timers and idle updates around one global
 * application object. Forms and timers enter that object's lists when constructed and leave them
 * when destroyed. A modal form alternates between posted calls, the user driver and its close
 * events until it may close. Advancing the clock fires the timers that fall due and ends with an
 * idle pass. Timer handlers, action updates and modal close events run inside HandleException, so
 * ordinary errors become a message box.
 */
#include "platform/vcl/Forms.h"

#include <algorithm>

#include "platform/vcl/Dialogs.h"
#include "platform/vcl/Driver.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/win/WinMessage.h"

namespace ecvcl {

namespace {
TApplication theApplication;
}  // namespace

TApplication* Application = &theApplication;

// ---- TCustomForm

TCustomForm::TCustomForm(TComponent* AOwner) : TScrollingWinControl(AOwner) {
  // The qualified call goes past the form's own override, which would work on the activation stack
  // and fire events.
  TControl::SetVisible(false);
  Application->forms_.push_back(this);
}

TCustomForm::~TCustomForm() {
  std::erase(Application->forms_, this);
  std::erase(Application->activeStack_, this);
  if (Application->mainForm_ == this) Application->mainForm_ = nullptr;
}

int TCustomForm::ShowModal() {
  if (Visible() || modal_) throw EInvalidOperation("Cannot make a visible window modal");
  modalResult_ = mrNone;
  modal_ = true;
  // Covers the way out by exception, such as a script error from the driver: the modal flag is
  // cleared and the form hidden. After a normal return the form is already hidden.
  struct Reset {
    TCustomForm* form;
    ~Reset() {
      form->modal_ = false;
      if (form->Visible()) form->SetVisible(false);
    }
  } reset{this};
  SetVisible(true);
  for (;;) {
    // Posted messages first (a library's window inside the form works from them); a form
    // they close is not handed to the user.
    Application->HandleException([] { DispatchThreadCalls(); });
    // A result left by the posted calls counts as played without asking the driver, so a refused
    // close still leads to another turn.
    const bool played = modalResult_ != mrNone || WaitForUser().RunModal(*this);
    if (modalResult_ == mrNone) modalResult_ = mrCancel;
    TCloseAction action = caNone;
    // An exception in OnCloseQuery or OnClose is shown in the error box and the form
    // stays open, as in the message loop.
    Application->HandleException([&] {
      if (CloseQuery()) {
        action = caHide;
        if (OnClose) OnClose(this, action);
      }
    });
    if (action != caNone) break;
    if (!played) {  // nobody left to play: closed anyway, as cancelled
      modalResult_ = mrCancel;
      break;
    }
    // Cleared for the next turn; a result left standing would make the loop skip the driver and
    // put the close query again.
    modalResult_ = mrNone;
  }
  const TModalResult result = modalResult_;
  modal_ = false;
  SetVisible(false);
  return result;
}

bool TCustomForm::CloseQuery() {
  bool canClose = true;
  if (OnCloseQuery) OnCloseQuery(this, canClose);
  return canClose;
}

void TCustomForm::Close() {
  // Only the result is set here; the loop in ShowModal fires OnCloseQuery and OnClose after the
  // turn, and firing them here too would double them.
  if (modal_) {
    modalResult_ = mrCancel;
    return;
  }
  if (!CloseQuery()) return;
  TCloseAction action = caHide;
  if (OnClose) OnClose(this, action);
  if (action != caNone) SetVisible(false);
}

void TCustomForm::SetVisible(bool visible) {
  if (visible == Visible()) return;
  TControl::SetVisible(visible);
  auto& stack = Application->activeStack_;
  if (visible) {
    if (OnShow) OnShow(this);
    if (!stack.empty()) stack.back()->Deactivate();
    stack.push_back(this);
    Activate();
  } else {
    // Read before the erase, since only the loss of the top form activates the one below. With A,
    // B, C stacked, hiding B leaves C active, while hiding C activates B.
    const bool wasTop = !stack.empty() && stack.back() == this;
    Deactivate();
    std::erase(stack, this);
    if (OnHide) OnHide(this);
    if (wasTop && !stack.empty()) stack.back()->Activate();
  }
}

void TCustomForm::Activate() {
  if (active_) return;
  active_ = true;
  if (OnActivate) OnActivate(this);
}

void TCustomForm::Deactivate() {
  if (!active_) return;
  active_ = false;
  if (OnDeactivate) OnDeactivate(this);
}

void TCustomForm::SetActiveControl(TWinControl* control) {
  if (control && Visible())
    control->SetFocus();
  else
    activeControl_ = control;
}

void TCustomForm::FocusControl(TWinControl* control) {
  if (control == activeControl_) return;
  // The old control leaves first: if its DoExit throws, activeControl_ is unchanged and the focus
  // stays where it was.
  if (TWinControl* old = activeControl_) old->DoExit();
  activeControl_ = control;
  if (control) control->DoEnter();
}

void TCustomForm::ControlDestroying(TControl* control) {
  if (activeControl_ == control) activeControl_ = nullptr;
}

// ---- TApplication

TApplication::TApplication() : TComponent(nullptr) {}

TApplication::~TApplication() {
  // The owned forms and modules go while the lists they leave still exist.
  while (ComponentCount() > 0) delete Components(ComponentCount() - 1);
}

void TApplication::FormCreated(TComponent* component) {
  auto* form = dynamic_cast<TCustomForm*>(component);
  if (form && !mainForm_) mainForm_ = form;
}

void TApplication::AbandonParentsWork() {
  ForgetComponents();
  mainForm_ = nullptr;
  forms_.clear();
  activeStack_.clear();
  timers_.clear();
  ForgetUserWaitHooks();
}

TCustomForm* TApplication::ActiveForm() const { return activeStack_.empty() ? nullptr : activeStack_.back(); }

bool TApplication::ExecuteAction(TBasicAction* action) { return AskHandled(OnActionExecute, action); }

bool TApplication::UpdateAction(TBasicAction* action) { return AskHandled(OnActionUpdate, action); }

intptr_t TApplication::Perform(unsigned, uintptr_t, intptr_t) { return 0; }

int TApplication::MessageBox(const AnsiString& text, const AnsiString& caption, unsigned flags) {
  return MessageBoxA(handle_, text.c_str(), caption.c_str(), flags);
}

// EDriverError is itself a standard exception, so its handler must stand before the general one
// for it to pass on.
void TApplication::HandleException(const std::function<void()>& work) {
  try {
    work();
  } catch (const Exception& e) {
    ShowException(e.Message());
  } catch (const EDriverError&) {
    throw;
  } catch (const std::exception& e) {
    ShowException(e.what());
  }
}

void TApplication::ShowException(const AnsiString& message) {
  AnsiString text = message;
  if (!text.empty() && static_cast<unsigned char>(text.back()) > '.') text += ".";
  MessageBox(text, Title, MB_OK | MB_ICONSTOP);
}

void TApplication::FireTimer(TTimer* timer) {
  timer->firing_ = true;
  // The handler may delete its timer, so the flag is cleared only while the timer is still listed.
  // A destructor does it even when a driver error passes through.
  struct Clear {
    TTimer* t;
    std::vector<TTimer*>& live;
    ~Clear() {
      if (std::find(live.begin(), live.end(), t) != live.end()) t->firing_ = false;
    }
  } clear{timer, timers_};
  if (timer->OnTimer) HandleException([timer] { timer->OnTimer(timer); });
}

// Each round picks the earliest due timer, so several interleave in time order. With interval 1000
// from clock 0, advancing by 2500 fires at 1000 and 2000 and leaves the timer due at 3000. A timer
// whose handler is running is skipped, so a nested call cannot re-enter it.
void TApplication::AdvanceClock(int64_t ms) {
  const int64_t target = clock_ + std::max<int64_t>(0, ms);
  for (;;) {
    TTimer* next = nullptr;
    for (TTimer* t : timers_)
      if (t->enabled_ && t->interval_ > 0 && !t->firing_ && t->due_ <= target && (!next || t->due_ < next->due_))
        next = t;
    if (!next) break;
    clock_ = std::max(clock_, next->due_);
    next->due_ += next->interval_;
    FireTimer(next);
  }
  clock_ = target;
  Idle();
}

void TApplication::ProcessMessages() {
  const std::vector<TTimer*> due = timers_;
  for (TTimer* t : due) {
    if (std::find(timers_.begin(), timers_.end(), t) == timers_.end()) continue;
    if (!t->enabled_ || t->interval_ == 0 || t->firing_ || t->due_ > clock_) continue;
    // Counted from the present clock, so missed periods give one firing: due at 1000 with interval
    // 1000, at clock 3500 it fires once and is next due at 4500.
    t->due_ = clock_ + t->interval_;
    FireTimer(t);
  }
}

namespace {

void UpdateClients(TWinControl* container) {
  for (int i = 0; i < container->ControlCount(); ++i) {
    TControl* c = container->Controls(i);
    if (!c->Visible()) continue;
    if (c->Action()) Application->HandleException([c] { c->Action()->Update(); });
    if (auto* w = dynamic_cast<TWinControl*>(c)) UpdateClients(w);
  }
}

}  // namespace

void TApplication::Idle() {
  const std::vector<TCustomForm*> forms = forms_;
  for (TCustomForm* f : forms)
    if (std::find(forms_.begin(), forms_.end(), f) != forms_.end() && f->Visible()) UpdateClients(f);
  // Idle, the application waits for the next message.
  UserWaits();
}

// ---- TTimer

TTimer::TTimer(TComponent* AOwner) : TComponent(AOwner) {
  due_ = Application->clock_ + interval_;
  Application->timers_.push_back(this);
}

TTimer::~TTimer() { std::erase(Application->timers_, this); }

void TTimer::SetEnabled(bool enabled) {
  if (enabled && !enabled_) due_ = Application->clock_ + interval_;
  enabled_ = enabled;
}

void TTimer::SetInterval(unsigned ms) {
  interval_ = ms;
  due_ = Application->clock_ + interval_;
}

}  // namespace ecvcl
