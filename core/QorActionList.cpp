/*
 * Routes the execute and update events of the base list through one guard. The constructor binds
 * both events to the central handlers, which call Guard with the kind; Guard works out the title,
 * lets Step choose and call one handler, and turns what escapes into a report. The Report methods
 * prefer the assigned exception event and fall back to ErrorBox. Execute and update share Step but
 * differ in the guard's catch order, captions and treatment of Handled.
 */
#include "core/QorActionList.h"

#include <cstdio>
#include <stdexcept>

#include "base/ThreadEnd.h"
#include "platform/vcl/Dialogs.h"
#include "platform/vcl/Driver.h"
#include "platform/vcl/Forms.h"

namespace {

AnsiString NameOf(const TBasicAction* action) { return action ? action->Name() : AnsiString(); }

}  // namespace

TQorActionList::TQorActionList(TComponent* AOwner) : TActionList(AOwner) {
  // The qualified name reaches the base event; a plain OnExecute would name this class's own
  // event, which Step reads as the list's handler.
  TCustomActionList::OnExecute = [this](TBasicAction* a, bool& h) { QorActionExecute(a, h); };
  TCustomActionList::OnUpdate = [this](TBasicAction* a, bool& h) { QorActionUpdate(a, h); };
}

void TQorActionList::QorActionExecute(TBasicAction* Action, bool& Handled) { Guard(Kind::Execute, Action, Handled); }

void TQorActionList::QorActionUpdate(TBasicAction* Action, bool& Handled) { Guard(Kind::Update, Action, Handled); }

// Exactly one of four routes runs, in falling priority. The list's own event comes first and is
// called whatever Handled holds; the next two need Handled to be false.
void TQorActionList::Step(Kind kind, TBasicAction* Action, bool& Handled) {
  const bool execute = kind == Kind::Execute;
  const TActionEvent& own = execute ? OnExecute : OnUpdate;
  const TActionEvent& app = execute ? Application->OnActionExecute : Application->OnActionUpdate;
  if (own) {
    own(Action, Handled);
  } else if (!Handled && app) {
    app(Action, Handled);
  } else if (!Handled && Action && (execute ? Action->OnExecute : Action->OnUpdate)) {
    // Set before the call, so the handler counts as having handled the action even when it throws.
    Handled = true;
    (execute ? Action->OnExecute : Action->OnUpdate)(Action);
  } else {
    const unsigned msg = execute ? CM_ACTIONEXECUTE : CM_ACTIONUPDATE;
    // The action travels as the message's last parameter, and only the answer 1 counts as handled.
    Handled = Application->Perform(msg, 0, reinterpret_cast<intptr_t>(Action)) == 1;
  }
}

void TQorActionList::Guard(Kind kind, TBasicAction* Action, bool& Handled) {
  // Worked out before the try blocks, so the title is ready for whichever catch branch needs it.
  const AnsiString title = GetExceptTitle(Action);
  if (kind == Kind::Execute) {
    try {
      Step(kind, Action, Handled);
    } catch (const Exception& e) {
      ReportVcl(e, title, Action);
    } catch (const EDriverError&) {
      throw;  // a fault of the script playing the user, not of the program
    } catch (const std::exception& e) {
      ReportStd(e, title, "Unhandled STL-exception", Action);
    } catch (...) {
      ec::PassThreadEnd();
      ReportUnknown(title, Action);
    }
    return;
  }
  try {
    Step(kind, Action, Handled);
    // Overrides what Step left in Handled. An exception skips this line, so Handled then keeps the
    // value it had when the handler threw.
    Handled = true;
  } catch (const EDriverError&) {
    // Driver errors pass through the update guard as well, ahead of the branches that report.
    throw;
  } catch (const std::exception& e) {
    ReportStd(e, title, "", Action);
  } catch (const Exception& e) {
    ReportVcl(e, title, Action);
  } catch (...) {
    ec::PassThreadEnd();
    ReportUnknown(title, Action);
  }
}

void TQorActionList::ReportStd(const std::exception& e, const AnsiString& title, const AnsiString& boxCaption,
                               const TBasicAction* action) const {
  if (OnStdException)
    OnStdException(e, title);
  else
    ErrorBox(action, e.what(), boxCaption);
}

void TQorActionList::ReportVcl(const Exception& e, const AnsiString& title, const TBasicAction* action) const {
  if (OnException)
    OnException(e, title);
  else
    ErrorBox(action, e.Message(), "Unhandled exception");
}

// Nothing is known about the caught object, so the text names the list and the action instead.
void TQorActionList::ReportUnknown(const AnsiString& title, const TBasicAction* action) const {
  const AnsiString text = "Unknown exception caught in QorActionList " + Name() + " when executed the Action " +
                          NameOf(action) + " ";
  try {
    // Thrown and caught at once to obtain a standard exception, so that unknown errors take the
    // same path through ReportStd, to OnStdException or the box.
    throw std::runtime_error(text);
  } catch (const std::exception& wrapped) {
    ReportStd(wrapped, title, "", action);
  }
}

void TQorActionList::ErrorBox(const TBasicAction* action, const AnsiString& text, const AnsiString& caption) const {
  const AnsiString message = "Action: " + Name() + " / " + NameOf(action) + "\r\nException: " + text;
  MessageBoxA(nullptr, message.c_str(), caption.c_str(), MB_OK | MB_ICONERROR);
}

AnsiString TQorActionList::GetExceptTitle(const TBasicAction* Action) const {
  // The cast of a null action gives null, so no action means an empty title. Category needs only a
  // contained action, while caption and hint need the fuller TCustomAction.
  const auto* contained = dynamic_cast<const TContainedAction*>(Action);
  if (!contained) return "";
  const auto* full = dynamic_cast<const TCustomAction*>(Action);
  switch (ExceptTitleType) {
    case etActionCategory:
      return contained->Category();
    case etActionCaption:
      return full ? full->Caption() : "";
    case etActionHint:
    case etActionShortHint: {
      if (!full) return "";
      const AnsiString& hint = full->Hint();
      // With the hint "Save|Save the file" the short hint is "Save" and the hint is "Save the
      // file"; without a bar both kinds give the whole text.
      const size_t bar = hint.find('|');
      if (bar == AnsiString::npos) return hint;
      return ExceptTitleType == etActionShortHint ? hint.substr(0, bar) : hint.substr(bar + 1);
    }
    default:
      return "";
  }
}

void TQorActionList::UpdateActions(AnsiString Category) {
  // The count is read again on each pass, because UpdateAction may run handlers that change the
  // list.
  for (int i = 0; i < ActionCount(); ++i) {
    TContainedAction* action = Actions(i);
    if (Category.empty() || action->Category() == Category) UpdateAction(action);
  }
}

TContainedAction* TQorActionList::GetActionByName(const AnsiString& Name) const {
  for (int i = 0; i < ActionCount(); ++i)
    if (Actions(i)->Name() == Name) return Actions(i);
  return nullptr;
}

void TQorActionList::Clear() {
  while (ActionCount() > 0) {
    TContainedAction* action = Actions(0);
    // Detaching takes the action out of the list, so the next one moves to index 0 and the loop
    // ends once the count is zero. It comes before the delete so that the list holds no pointer to
    // a destroyed action.
    action->SetActionList(nullptr);
    delete action;
  }
}
