// TQorActionList: an action list that runs every action's execute and update handling under
// one exception guard. An exception escaping a handler goes to OnException (VCL exceptions)
// or OnStdException (standard exceptions, and anything else wrapped as one), or, when that
// event is not assigned, to an error box naming the list, the action and the exception.
#pragma once

#include <cstdint>
#include <exception>

#include "platform/vcl/ActnList.h"

// Which text of the failing action is the Title given to the exception events.
enum QorExceptTitleType : uint8_t {
  etNone = 0,
  etActionCategory = 1,
  etActionCaption = 2,
  etActionHint = 3,       // the part after "|", or the whole hint
  etActionShortHint = 4,  // the part before "|", or the whole hint
};

using TQorStdExceptionEvent = std::function<void(const std::exception& except, const AnsiString& Title)>;
using TQorExceptionEvent = std::function<void(const Exception& except, const AnsiString& Title)>;

class TQorActionList : public TActionList {
 public:
  // Binds the base list's execute and update events to the central handlers; the title
  // kind is etActionCategory.
  explicit TQorActionList(TComponent* AOwner);

  // The list's own OnExecute, else the application's action event, else the action's own
  // OnExecute (Handled set first), else the action-execute message; exceptions are handled
  // here and never passed on.
  void QorActionExecute(TBasicAction* Action, bool& Handled);
  // The same for updating; Handled is true afterwards unless an exception was caught.
  void QorActionUpdate(TBasicAction* Action, bool& Handled);
  AnsiString GetExceptTitle(const TBasicAction* Action) const;
  // Updates the actions of that category (exact match), or all when it is empty.
  void UpdateActions(AnsiString Category);
  // The first action of that component name (exact match), or null.
  TContainedAction* GetActionByName(const AnsiString& Name) const;
  // Detaches and deletes every action.
  void Clear();

  // Hide the base list's events, which the central handlers occupy.
  TActionEvent OnUpdate;
  TActionEvent OnExecute;
  TQorStdExceptionEvent OnStdException;
  TQorExceptionEvent OnException;
  QorExceptTitleType ExceptTitleType = etActionCategory;

 private:
  enum class Kind { Execute, Update };
  // Runs one handler step under the guard.
  void Guard(Kind kind, TBasicAction* Action, bool& Handled);
  void Step(Kind kind, TBasicAction* Action, bool& Handled);
  void ReportStd(const std::exception& e, const AnsiString& title, const AnsiString& boxCaption,
                 const TBasicAction* action) const;
  void ReportVcl(const Exception& e, const AnsiString& title, const TBasicAction* action) const;
  void ReportUnknown(const AnsiString& title, const TBasicAction* action) const;
  void ErrorBox(const TBasicAction* action, const AnsiString& text, const AnsiString& caption) const;
};
