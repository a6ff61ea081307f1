/*
 * Decides who answers when the program waits for a person, and keeps a record of what was shown.
 * WaitForUser runs the registered hooks and then returns the installed driver, or the default one
 * when none is installed. The default driver declines forms, dialogs and folders and presses the
 * default button of a box. The scripted driver takes its answers from separate queues, one per
 * kind of request, and falls back to the default behaviour once the queue concerned is empty. The
 * installed driver and the hook list are shared by the whole process and are used here without a
 * lock.
 */
#include "platform/vcl/Driver.h"

#include "base/MadeAtLoad.h"
#include <algorithm>

#include "platform/vcl/Forms.h"

namespace ecvcl {

namespace {

TUserDriver* installed = nullptr;
// Holds the addresses of the functions inside the TUserWaitHook objects, not copies, so an entry
// must leave the list before its object dies.
std::vector<const std::function<void()>*> waitHooks;

TDefaultDriver& DefaultDriver() {
  static TDefaultDriver driver;
  return driver;
}
// Made as the library loads (base/MadeAtLoad.h).
[[maybe_unused]] const bool driverMadeAtLoad = forkfresh::MadeAtLoad([] { DefaultDriver(); });

}  // namespace

TDriverRecord ModalRecord(const TCustomForm& form, bool scripted) {
  TDriverRecord r;
  r.kind = TDriverRecord::Modal;
  r.caption = form.Caption();
  r.text = form.ClassName();
  // A form without a result yet is recorded as cancelled.
  r.answer = form.ModalResult() == mrNone ? mrCancel : form.ModalResult();
  r.scripted = scripted;
  return r;
}

TUserDriver& UserDriver() { return installed ? *installed : DefaultDriver(); }

TUserDriver& WaitForUser() {
  UserWaits();
  return UserDriver();
}

void UserWaits() {
  // A hook may end the scope of another: the list is read afresh at each step.
  for (size_t i = 0; i < waitHooks.size(); ++i) (*waitHooks[i])();
}

TUserWaitHook::TUserWaitHook(std::function<void()> onWait) : onWait_(std::move(onWait)) { waitHooks.push_back(&onWait_); }

// Erases by address, so it does no harm when ForgetUserWaitHooks has already emptied the list.
TUserWaitHook::~TUserWaitHook() { std::erase(waitHooks, &onWait_); }

void ForgetUserWaitHooks() { waitHooks.clear(); }

// Takes no ownership: the driver must outlive its installation. The returned pointer lets a caller
// put the previous driver back; null means the default driver.
TUserDriver* SetUserDriver(TUserDriver* driver) {
  TUserDriver* previous = installed;
  installed = driver;
  return previous;
}

// ---- TDefaultDriver

void TDefaultDriver::Record(TDriverRecord record) {
  records_.push_back(record);
  // Runs after the record is stored, so a handler calling Boxes already finds a new box there.
  if (OnRecord) OnRecord(records_.back());
}

std::vector<TDriverRecord> TDefaultDriver::Boxes() const {
  std::vector<TDriverRecord> boxes;
  std::copy_if(records_.begin(), records_.end(), std::back_inserter(boxes),
               [](const TDriverRecord& r) { return r.kind == TDriverRecord::Box; });
  return boxes;
}

bool TDefaultDriver::RunModal(TCustomForm& form) {
  Record(ModalRecord(form, false));
  return false;
}

int TDefaultDriver::MessageBox(const AnsiString& caption, const AnsiString& text, unsigned flags) {
  const int answer = MessageBoxDefault(flags);
  Record(TDriverRecord{TDriverRecord::Box, caption, text, flags, answer, false});
  return answer;
}

bool TDefaultDriver::ExecuteDialog(TCommonDialog& dialog) {
  Record(TDriverRecord{TDriverRecord::Dialog, dialog.Title, dialog.ClassName(), 0, 0, false});
  return false;
}

bool TDefaultDriver::SelectDirectory(const AnsiString& caption, const AnsiString&, AnsiString&) {
  Record(TDriverRecord{TDriverRecord::Folder, caption, "", 0, 0, false});
  return false;
}

// ---- TScriptedDriver

void TScriptedDriver::Modal(const AnsiString& formClass, TModalStep step) {
  modals_.push_back(ModalStep{formClass, std::move(step)});
}

void TScriptedDriver::Answer(int button) { answers_.push_back(button); }

void TScriptedDriver::Dialog(TDialogStep step) { dialogs_.push_back(std::move(step)); }

void TScriptedDriver::Folder(bool confirm, const AnsiString& folder) { folders_.emplace_back(confirm, folder); }

bool TScriptedDriver::RunModal(TCustomForm& form) {
  if (modals_.empty()) return TDefaultDriver::RunModal(form);
  // Taken off the queue before it runs: a step that opens another modal form re-enters RunModal,
  // which must then find the following step at the front.
  ModalStep next = std::move(modals_.front());
  modals_.pop_front();
  // An empty class name accepts any form. On a mismatch the step is already used up when the
  // exception leaves.
  if (!next.formClass.empty() && next.formClass != form.ClassName())
    throw EScriptError("script expects form " + next.formClass + ", the program shows " + form.ClassName());
  if (next.step) next.step(form);
  // Recorded after the step, so the ModalResult it set is the recorded answer; forms shown during
  // the step are therefore recorded before this one.
  Record(ModalRecord(form, true));
  return true;
}

int TScriptedDriver::MessageBox(const AnsiString& caption, const AnsiString& text, unsigned flags) {
  if (answers_.empty()) return TDefaultDriver::MessageBox(caption, text, flags);
  const int answer = answers_.front();
  answers_.pop_front();
  const std::vector<int> buttons = MessageBoxButtons(flags);
  // IDYES scripted for an MB_OK box throws, since that box offers just IDOK. The answer is
  // consumed and nothing is recorded.
  if (std::find(buttons.begin(), buttons.end(), answer) == buttons.end())
    throw EScriptError("script answers " + IntToStr(answer) + " to the box \"" + caption + "\" that lacks that button");
  Record(TDriverRecord{TDriverRecord::Box, caption, text, flags, answer, true});
  return answer;
}

bool TScriptedDriver::ExecuteDialog(TCommonDialog& dialog) {
  if (dialogs_.empty()) return TDefaultDriver::ExecuteDialog(dialog);
  TDialogStep step = std::move(dialogs_.front());
  dialogs_.pop_front();
  // An empty step counts as the user declining.
  const bool confirmed = step ? step(dialog) : false;
  Record(TDriverRecord{TDriverRecord::Dialog, dialog.Title, dialog.ClassName(), 0, confirmed ? 1 : 0, true});
  return confirmed;
}

bool TScriptedDriver::SelectDirectory(const AnsiString& caption, const AnsiString& root, AnsiString& directory) {
  if (folders_.empty()) return TDefaultDriver::SelectDirectory(caption, root, directory);
  // Binds to a copy of the front entry, so both names stay valid after pop_front.
  const auto [confirm, folder] = folders_.front();
  folders_.pop_front();
  if (confirm) directory = folder;
  Record(TDriverRecord{TDriverRecord::Folder, caption, confirm ? folder : "", 0, confirm ? 1 : 0, true});
  return confirm;
}

}  // namespace ecvcl
