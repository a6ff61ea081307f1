// Plays a scenario file against the module through its nine entry points, with the user's
// part played by a scripted VCL driver. Every step, result, callback, window and message
// box is printed in UTF-8. The format is described in host/README.md.
#pragma once

#include <deque>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "host/EcModule.h"
#include "platform/vcl/Driver.h"

namespace host {

// A line of the scenario that cannot be read: "<source>:<line>: what is wrong"; a scenario file
// that cannot be read: "<file>: cannot be read: the system's reason". UTF-8, its scenario texts
// as ShownText shows them.
class ScenarioError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A text of the scenario (UTF-8) as a terminal can show it: every byte a terminal cannot show
// (a control byte, a byte of no UTF-8 character, a character that shows nothing or changes how
// the text around it shows, as a byte-order mark) written as \xHH (\xEF\xBB\xBF); a text
// longer than most bytes (a line's words; a file's name is shown whole) cut there, after the
// character that reaches it, followed by "... (N bytes)" with its whole length.
std::string ShownText(const std::string& utf8, size_t most = 200);

// The driver of the scenario: scripted steps, and each form and box printed as it is shown.
// A window opened while another is being played takes the steps nested in that one first
// (Nested), in the order they were given; with none waiting there, the next top-level step.
// A step that cannot be done is kept as the scenario's failure ("file:line: what") and thrown
// as EScriptError, which the program's own exception handling lets through: wherever it ends
// (the module's entry point, the instrument's callback), the scenario fails at that line.
class ScenarioDriver : public TScriptedDriver {
 public:
  explicit ScenarioDriver(std::ostream& out);

  // The next top-level window, which must be of formClass, is played by step; where is the
  // "file:line" of the step.
  void Modal(const AnsiString& formClass, TModalStep step, const std::string& where);
  // The next message box is answered with button; where is the "file:line" of the answer.
  void Answer(int button, const std::string& where);
  // The next window opened from the window being played now is played by step; a form of
  // another class fails. A nested window still waiting when its window closes fails at where.
  // Outside a played window: as Modal.
  void Nested(const AnsiString& formClass, TModalStep step, const std::string& where);
  bool RunModal(TCustomForm& form) override;
  int MessageBox(const AnsiString& caption, const AnsiString& text, unsigned flags) override;

  // Keeps failure ("file:line: what") unless an earlier one is kept.
  void Fail(const std::string& failure);
  // Fail, for a step that cannot be done, whose complaint (code page 1250) is thrown into the
  // program: a box or error text of the program that holds it repeats the stand-in's words.
  void Complain(const std::string& failure, const AnsiString& thrown);
  // Whether the program's text holds the complaint thrown since the last TakeFailure.
  bool RepeatsComplaint(const AnsiString& text) const;
  // Fails each top-level window and answer still waiting: the calls they were given for have
  // returned without using them.
  void FailWaiting();
  // The failure kept since the last call; empty for none.
  std::string TakeFailure();

 private:
  struct Waiting {
    AnsiString formClass;
    TModalStep step;
    std::string where;  // "file:line" of the step
  };
  // Plays a window with its own queue of nested windows while step runs.
  void Play(TCustomForm& form, const std::function<void()>& step);

  std::ostream& out_;
  // One queue per window being played, the innermost last.
  std::vector<std::deque<Waiting>> playing_;
  // The lines of the top-level windows and answers still waiting, as the base queues them.
  std::deque<std::pair<AnsiString, std::string>> modalLines_;
  std::deque<std::string> answerLines_;
  std::string failure_;
  AnsiString complaint_;
  // The window closed with its close box, as Shown tells it, for its record.
  std::string unplayed_;
};

class Scenario {
 public:
  // connection: the host's database connection, handed to EcInit.
  Scenario(EcModule& module, void* connection, std::ostream& out);
  ~Scenario();
  Scenario(const Scenario&) = delete;
  Scenario& operator=(const Scenario&) = delete;

  // Plays the text; false when an expectation failed (each failure printed) or a step could
  // not be done: an unknown control or window, a window or box the program never showed, a
  // failure inside the instrument's callback. Such a step stops the scenario at its line,
  // printed as "file:line: what" and kept (Failure). A line that cannot be read throws
  // ScenarioError before anything is played. Windows and answers given after the last call
  // may wait for a window the caller opens itself: Finish fails them.
  bool Play(const std::string& text, const std::string& source);
  // Fails each window and answer that is still waiting; false then, as Play.
  bool Finish();
  // The scenario file, played and finished; ScenarioError when it cannot be read (ReadFile).
  bool PlayFile(const std::string& file);
  // The text of the scenario file: a plain file (a link to one followed), opened without
  // waiting on a pipe or a device; ScenarioError "FILE: cannot be read: REASON" with the
  // system's reason ("No such file or directory", "Is a directory", "Permission denied") or
  // "not a plain file".
  static std::string ReadFile(const std::string& file);
  // The step that stopped the scenario ("file:line: what"); empty when none did.
  const std::string& Failure() const { return failure_; }
  // Every failure of the play in order: each expectation that did not hold ("file:line:
  // expected 0, the call returned 8 "text""), then the step that stopped the scenario.
  const std::vector<std::string>& Failures() const { return failures_; }
  // Reads the text as Play does, without playing it: ScenarioError for a line it cannot read.
  static void Check(const std::string& text, const std::string& source);

  // What the host's callbacks saw: one line each ("save 0 46", "right 27 7").
  const std::vector<std::string>& Callbacks() const { return callbacks_; }

  struct Line;  // one command with its modal steps or record fields

  // The bytes of a named record as they stand (empty when there is none).
  std::vector<char> Record(const std::string& name) const;

 private:
  // The lines of a scenario text, each checked; ScenarioError for one that cannot be read.
  static std::vector<Line> Read(const std::string& text, const std::string& source);
  void Run(const Line& line);
  // Takes what the host answers from now on (save-answer, worksheet-answer, deny, allow), at
  // the top level or as a step of a window.
  void Answer(const Line& line);
  // Plays the steps of a modal block in form; depth 1 for a top-level block.
  void PlaySteps(const std::vector<Line>& steps, TCustomForm& form, int depth);
  void PlayStep(const Line& step, TCustomForm& form, int depth);
  // Builds the record of a `record` command from its field lines.
  void BuildRecord(const Line& line);
  // The host record of a window, setdata or getdata line: the named one (@NAME, with an
  // optional length), or hex bytes; empty for none.
  std::pair<void*, int> Data(const Line& line, std::vector<char>& bytes);
  // Prints the code of an entry point (with the error text when not 0) and keeps it.
  int Call(int code);
  // Takes the failure of the line played (the driver's, the instrument's); false when there is one.
  bool Held();
  // What of the instrument's script could not be played since the last look, as failures of
  // the script's lines in the scenario.
  void TakeInstrumentFailures();
  static int ECDLL_CALL SaveCallbackFn(int kind, void* ctx, void* record, int length, int, int);
  static int ECDLL_CALL RightCallbackFn(int right, int windowCode, void* ctx);

  EcModule& module_;
  void* connection_;
  std::ostream& out_;
  // What the scenario hands the module: its driver, installed for the scenario's life, and a
  // wait hook that fails the scenario when a form, box or dialog waits while the module's
  // transaction is open. Never freed when the scenario ends while a call of the module runs (an
  // exit beside another thread's call): that call goes on playing and waiting with them.
  struct Handed;
  struct LetGoOfHanded {
    void operator()(Handed* handed) const;
  };
  std::unique_ptr<Handed, LetGoOfHanded> handed_;
  ScenarioDriver& driver_;
  int lastCode_ = 0;
  int saveAnswer_ = 0;
  int worksheetAnswer_ = 0;  // kind 1: 0 nothing to do, 1 release, 2 invoiced
  int invoiceNumber_ = 0;
  std::vector<int> deniedRights_;
  std::vector<std::string> callbacks_;
  // Every record built; a name is bound to its latest build, and earlier builds stay alive
  // so that pointers into them remain valid.
  std::list<std::vector<char>> buffers_;
  std::map<std::string, std::vector<char>*> records_;
  // The lines of the instrument's script as the scenario gave them, and how much of its
  // failures was seen.
  std::vector<Line> instrumentLines_;
  size_t instrumentFailuresSeen_ = 0;
  bool ok_ = true;
  std::string failure_;
  std::vector<std::string> failures_;
};

}  // namespace host
