// The user driver: the one place where a person's part is played. Every
// modal form, message box and common dialog goes to the installed driver.
//
// TDefaultDriver plays nothing: a modal form closes with mrCancel, a message
// box answers its default button, a dialog is cancelled. TScriptedDriver
// plays queued steps in turn and falls back to the default behaviour when
// its queue is empty. Both record every form, box and dialog in order.
#pragma once

#include <deque>
#include <functional>
#include <stdexcept>
#include <vector>

#include "platform/vcl/Dialogs.h"

inline namespace ecvcl {

class TCustomForm;

struct TDriverRecord {
  enum Kind { Modal, Box, Dialog, Folder };
  Kind kind = Modal;
  AnsiString caption;  // form caption, box caption, dialog title or folder caption
  AnsiString text;     // box text; the form's class name; the chosen folder
  unsigned flags = 0;  // box flags
  int answer = 0;      // modal result, pressed button, 1 = dialog confirmed
  bool scripted = false;
};

// The record of a modal form as it closes: its caption, class and modal result (mrCancel for none).
TDriverRecord ModalRecord(const TCustomForm& form, bool scripted);

class TUserDriver {
 public:
  virtual ~TUserDriver() = default;
  // Plays the user's part in a shown modal form and leaves its modal result
  // (mrNone: the user closed it with the close box). Returns whether a step
  // was played; false tells ShowModal that nothing more will happen.
  virtual bool RunModal(TCustomForm& form) = 0;
  virtual int MessageBox(const AnsiString& caption, const AnsiString& text, unsigned flags) = 0;
  virtual bool ExecuteDialog(TCommonDialog& dialog) = 0;
  virtual bool SelectDirectory(const AnsiString& caption, const AnsiString& root, AnsiString& directory) = 0;
};

// The installed driver; a process-wide TDefaultDriver when none is.
TUserDriver& UserDriver();
// The installed driver, when the program is about to wait for the person (a modal form's
// turn, a message box, a dialog): the wait hooks run first.
TUserDriver& WaitForUser();

// The program waits for the person: before a modal form's turn, a message box or a dialog
// goes to the driver, and after each gesture's idle updates (the wait for the next gesture).
// What must not span such a wait (a read snapshot of the databases) is ended or renewed by
// a hook, which runs at every wait while its scope lives; hooks nest.
void UserWaits();
class TUserWaitHook {
 public:
  explicit TUserWaitHook(std::function<void()> onWait);
  ~TUserWaitHook();
  TUserWaitHook(const TUserWaitHook&) = delete;
  TUserWaitHook& operator=(const TUserWaitHook&) = delete;

 private:
  std::function<void()> onWait_;
};
// Lets go of every installed hook without calling it (TApplication::AbandonParentsWork).
void ForgetUserWaitHooks();
// Installs a driver (null: the default one) and returns the one before.
TUserDriver* SetUserDriver(TUserDriver* driver);

// Installs a driver for the lifetime of the scope.
class TUserDriverScope {
 public:
  explicit TUserDriverScope(TUserDriver& driver) : previous_(SetUserDriver(&driver)) {}
  ~TUserDriverScope() { SetUserDriver(previous_); }
  TUserDriverScope(const TUserDriverScope&) = delete;
  TUserDriverScope& operator=(const TUserDriverScope&) = delete;

 private:
  TUserDriver* previous_;
};

class TDefaultDriver : public TUserDriver {
 public:
  bool RunModal(TCustomForm& form) override;
  int MessageBox(const AnsiString& caption, const AnsiString& text, unsigned flags) override;
  bool ExecuteDialog(TCommonDialog& dialog) override;
  bool SelectDirectory(const AnsiString& caption, const AnsiString& root, AnsiString& directory) override;

  const std::vector<TDriverRecord>& Records() const { return records_; }
  // The message boxes only.
  std::vector<TDriverRecord> Boxes() const;
  void ClearRecords() { records_.clear(); }
  // Called with each record as it is made (the host prints them).
  std::function<void(const TDriverRecord&)> OnRecord;

 protected:
  void Record(TDriverRecord record);

 private:
  std::vector<TDriverRecord> records_;
};

// A fault of the script or test itself; the application's exception
// handling never swallows it.
class EDriverError : public std::logic_error {
 public:
  using std::logic_error::logic_error;
};

// A step of the script that does not fit what the program shows.
class EScriptError : public EDriverError {
 public:
  using EDriverError::EDriverError;
};

class TScriptedDriver : public TDefaultDriver {
 public:
  using TModalStep = std::function<void(TCustomForm& form)>;
  using TDialogStep = std::function<bool(TCommonDialog& dialog)>;

  // The next modal form is played by step (typing, picking, clicking; it
  // ends by leaving a modal result, e.g. clicking the OK button). With a
  // class name, a form of another class throws EScriptError.
  void Modal(TModalStep step) { Modal("", std::move(step)); }
  void Modal(const AnsiString& formClass, TModalStep step);
  // The next message box is answered with button; a button the box does not
  // have throws EScriptError when the box is shown.
  void Answer(int button);
  // The next common dialog is played by step; its result is the answer.
  void Dialog(TDialogStep step);
  // The next folder selection: confirmed with folder, or cancelled.
  void Folder(bool confirm, const AnsiString& folder = "");

  size_t PendingModals() const { return modals_.size(); }
  size_t PendingAnswers() const { return answers_.size(); }
  size_t Pending() const { return modals_.size() + answers_.size() + dialogs_.size() + folders_.size(); }

  bool RunModal(TCustomForm& form) override;
  int MessageBox(const AnsiString& caption, const AnsiString& text, unsigned flags) override;
  bool ExecuteDialog(TCommonDialog& dialog) override;
  bool SelectDirectory(const AnsiString& caption, const AnsiString& root, AnsiString& directory) override;

 private:
  struct ModalStep {
    AnsiString formClass;
    TModalStep step;
  };
  std::deque<ModalStep> modals_;
  std::deque<int> answers_;
  std::deque<TDialogStep> dialogs_;
  std::deque<std::pair<bool, AnsiString>> folders_;
};

}  // namespace ecvcl
