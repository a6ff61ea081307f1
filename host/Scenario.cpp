#include "host/Scenario.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <filesystem>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

#include "base/ClassicText.h"
#include "core/HostRecords.h"
#include "host/Station.h"
#include "platform/instrument/Duvuderedizo.h"
#include "platform/instrument/InstrumentScript.h"
#include "platform/qordb/QorDbHost.h"
#include "platform/win/CodePage.h"
#include "platform/win/ModuleCalls.h"
#include "platform/win/WinFile.h"
#include "platform/win/WinPath.h"
#include "platform/vcl/Buttons.h"
#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/DateTimePicker.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/TabControl.h"
#include "platform/vcl/Snapshot.h"
#include "platform/vcl/ToolEdit.h"
#include "platform/vcl/User.h"
#include "base/SystemReason.h"

namespace host {

namespace {

// The host's application window, as the module receives it.
char hostWindow;

// A text of the module as the transcript shows it, in UTF-8: a CR (and, but for the line breaks
// of a window's snapshot, an LF) escaped, which a terminal would otherwise act on.
std::string Transcribed(const std::string& cp1250, bool lineBreaks) {
  std::string text;
  for (const char c : Cp1250ToUtf8(cp1250)) {
    if (c == '\r')
      text += "\\r";
    else if (c == '\n' && !lineBreaks)
      text += "\\n";
    else
      text += c;
  }
  return text;
}

std::string Quoted(const std::string& cp1250) { return "\"" + Transcribed(cp1250, false) + "\""; }

std::string Hex(const char* data, int length) {
  static const char digits[] = "0123456789abcdef";
  std::string text;
  for (int i = 0; i < length; ++i) {
    const auto byte = static_cast<unsigned char>(data[i]);
    if (i) text += ' ';
    text += digits[byte >> 4];
    text += digits[byte & 15];
  }
  return text;
}

// The length of a UTF-8 character that a terminal shows, starting at text[at]: 1 to 4; 0 for
// a byte that starts none (a control byte, a byte of no character or of a character badly
// coded) or a character that shows nothing or changes how the text around it shows.
size_t ShownCharacter(const std::string& text, size_t at) {
  const auto lead = static_cast<unsigned char>(text[at]);
  if (lead < 0x80) return lead == '\t' || (lead >= 0x20 && lead != 0x7F) ? 1 : 0;
  const size_t length = lead >= 0xC2 && lead <= 0xDF ? 2 : lead >= 0xE0 && lead <= 0xEF ? 3 : lead >= 0xF0 && lead <= 0xF4 ? 4 : 0;
  if (length == 0 || at + length > text.size()) return 0;
  char32_t c = lead & (0x7F >> length);
  for (size_t i = 1; i < length; ++i) {
    const auto next = static_cast<unsigned char>(text[at + i]);
    if ((next & 0xC0) != 0x80) return 0;
    c = c << 6 | (next & 0x3F);
  }
  const char32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
  if (c < least[length] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return 0;
  // C1 controls, the soft hyphen, zero-width and direction marks, line and paragraph separators,
  // direction embeddings and isolates, invisible operators, the byte-order mark, the
  // interlinear annotations and the noncharacters.
  const bool hidden = (c >= 0x80 && c <= 0x9F) || c == 0xAD || (c >= 0x200B && c <= 0x200F) ||
                      (c >= 0x2028 && c <= 0x202E) || (c >= 0x2060 && c <= 0x206F) || c == 0xFEFF ||
                      (c >= 0xFFF9 && c <= 0xFFFB) || (c >= 0xFDD0 && c <= 0xFDEF) || (c & 0xFFFE) == 0xFFFE;
  return hidden ? 0 : length;
}

struct ButtonName {
  const char* name;
  int id;
};
const ButtonName kButtons[] = {{"ok", IDOK},       {"cancel", IDCANCEL}, {"abort", IDABORT}, {"retry", IDRETRY},
                               {"ignore", IDIGNORE}, {"yes", IDYES},       {"no", IDNO}};

std::string ButtonText(int id) {
  for (const ButtonName& b : kButtons)
    if (b.id == id) return b.name;
  return std::to_string(id);
}

// The components of that name owned, at any depth, by root, in order.
void CollectNamed(const TComponent& root, const AnsiString& name, std::vector<TComponent*>& out) {
  for (int i = 0; i < root.ComponentCount(); ++i) {
    TComponent* c = root.Components(i);
    if (c->Name() == name) out.push_back(c);
    CollectNamed(*c, name, out);
  }
}

// The component of that name owned, at any depth, by root; where hidden frames on the form
// name a control alike, the one shown.
TComponent* FindNamed(const TComponent& root, const AnsiString& name) {
  std::vector<TComponent*> found;
  CollectNamed(root, name, found);
  for (TComponent* c : found)
    if (auto* control = dynamic_cast<TControl*>(c); control && control->Showing()) return c;
  return found.empty() ? nullptr : found.front();
}

// An action a person can reach in a window, with the names of the shown controls bound to it.
struct WindowAction {
  TBasicAction* action;
  std::vector<AnsiString> controls;
};

// A caption as a person reads it: without the "&" that marks its shortcut letter ("&&" is one "&").
AnsiString WithoutHotkey(const AnsiString& caption) {
  AnsiString read;
  for (size_t at = 0; at < caption.size(); ++at) {
    if (caption[at] == '&' && at + 1 < caption.size()) ++at;  // to the marked letter, or the second "&"
    read += caption[at];
  }
  return read;
}

AnsiString ActionCaption(TBasicAction* action) {
  const TCustomAction* custom = CustomActionOf(action);
  return custom ? WithoutHotkey(custom->Caption()) : AnsiString();
}

// The actions of a window, each once, in the order met: those it owns (at any depth, but not
// through a hidden control), then those its shown controls are bound to (a tool button's, a
// button's: a data module's actions too).
std::vector<WindowAction> WindowActions(const TWinControl& window) {
  std::vector<WindowAction> actions;
  auto entry = [&actions](TBasicAction* action) -> WindowAction& {
    for (WindowAction& known : actions)
      if (known.action == action) return known;
    return actions.emplace_back(WindowAction{action, {}});
  };
  // What a hidden control (another window's frame) owns is none of this window's.
  std::function<void(const TComponent&)> owned = [&](const TComponent& owner) {
    for (int i = 0; i < owner.ComponentCount(); ++i) {
      TComponent* c = owner.Components(i);
      if (auto* control = dynamic_cast<TControl*>(c); control && !control->Showing()) continue;
      if (auto* action = dynamic_cast<TBasicAction*>(c)) entry(action);
      owned(*c);
    }
  };
  std::function<void(const TControl&)> bound = [&](const TControl& control) {
    if (control.Action() && control.Showing()) entry(control.Action()).controls.push_back(control.Name());
    if (auto* container = dynamic_cast<const TWinControl*>(&control))
      for (int i = 0; i < container->ControlCount(); ++i) bound(*container->Controls(i));
  };
  owned(window);
  bound(window);
  return actions;
}

// The action `execute NAME` means: the window's action of that name, the action of the shown
// control of that name, or the one action whose caption that is (as a person reads it, its
// shortcut's "&" or not). A step naming none, or a caption several actions share, fails with
// what the window takes.
TBasicAction* WindowActionNamed(const TWinControl& window, const AnsiString& name, const std::string& where) {
  const std::vector<WindowAction> actions = WindowActions(window);
  for (const WindowAction& a : actions)
    if (a.action->Name() == name) return a.action;
  for (const WindowAction& a : actions)
    if (std::find(a.controls.begin(), a.controls.end(), name) != a.controls.end()) return a.action;
  std::vector<TBasicAction*> captioned;
  for (const WindowAction& a : actions)
    if (const AnsiString caption = ActionCaption(a.action); !caption.empty() && caption == WithoutHotkey(name))
      captioned.push_back(a.action);
  if (captioned.size() == 1) return captioned.front();
  const auto joined = [](const std::vector<std::string>& items, const char* between) {
    std::string text;
    for (const std::string& item : items) text += (text.empty() ? "" : between) + item;
    return text;
  };
  if (!captioned.empty()) {
    std::vector<std::string> names;
    for (TBasicAction* action : captioned) names.push_back(Cp1250ToUtf8(action->Name()));
    throw ScenarioError(where + ": " + Quoted(name) + " is the caption of several actions, named by their names: " +
                        joined(names, " "));
  }
  // Each action as "NAME "Caption" (CONTROL, ...)".
  std::vector<std::string> taken;
  for (const WindowAction& a : actions) {
    std::vector<std::string> controls;
    for (const AnsiString& control : a.controls) controls.push_back(Cp1250ToUtf8(control));
    taken.push_back(Cp1250ToUtf8(a.action->Name()) + " " + Quoted(ActionCaption(a.action)) +
                    (controls.empty() ? "" : " (" + joined(controls, ", ") + ")"));
  }
  // What a person presses instead: the shown buttons bound to no action, as "NAME "Caption"" (a
  // disabled one marked so).
  std::vector<std::string> buttons;
  std::function<void(const TControl&)> unbound = [&](const TControl& control) {
    if (!control.Showing()) return;
    const bool button = dynamic_cast<const TButton*>(&control) || dynamic_cast<const TSpeedButton*>(&control) ||
                        dynamic_cast<const TToolButton*>(&control);
    if (button && !control.Action()) {
      const AnsiString caption = WithoutHotkey(control.Caption());
      buttons.push_back(Cp1250ToUtf8(control.Name()) + (caption.empty() ? "" : " " + Quoted(caption)) +
                        (control.Enabled() ? "" : " disabled"));
    }
    if (auto* container = dynamic_cast<const TWinControl*>(&control))
      for (int i = 0; i < container->ControlCount(); ++i) unbound(*container->Controls(i));
  };
  unbound(window);
  std::string text = where + ": the window has no action " + Quoted(name) +
                     "; execute takes an action's name or caption, or a shown control bound to it: " +
                     (taken.empty() ? "none" : joined(taken, ", "));
  if (!buttons.empty())
    text += std::string(taken.empty() ? "; click its buttons: " : "; click its buttons without an action: ") +
            joined(buttons, ", ");
  else if (taken.empty())
    text += ", nor any button to click";
  throw ScenarioError(text);
}

// The texts of the control and its visible children that tell the person something: the captions
// of panels and the lines of memos (an info window's heading and message; a label names a
// field), in the order the controls were made.
void CollectTexts(const TControl& control, std::vector<AnsiString>& texts) {
  if (dynamic_cast<const TPanel*>(&control)) {
    if (!control.Caption().empty()) texts.push_back(control.Caption());
  } else if (auto* memo = dynamic_cast<const TCustomMemo*>(&control)) {
    for (int i = 0; i < memo->Lines().Count(); ++i) texts.push_back(memo->Lines()[i]);
  }
  if (auto* container = dynamic_cast<const TWinControl*>(&control))
    for (int i = 0; i < container->ControlCount(); ++i)
      if (container->Controls(i)->Visible()) CollectTexts(*container->Controls(i), texts);
}

// A window as the transcript shows one the scenario did not play: its class and caption, and
// the texts it shows, one a line (CLASS "caption": "text\ntext").
std::string Shown(const TCustomForm& form) {
  std::vector<AnsiString> texts;
  for (int i = 0; i < form.ControlCount(); ++i)
    if (form.Controls(i)->Visible()) CollectTexts(*form.Controls(i), texts);
  AnsiString text;
  for (const AnsiString& t : texts) text += (text.empty() ? "" : "\n") + t;
  std::string shown = Cp1250ToUtf8(form.ClassName()) + " " + Quoted(form.Caption());
  if (!text.empty()) shown += ": " + Quoted(text);
  return shown;
}

// The failure of a step that waited for a window of formClass when form opened.
std::string ExpectsForm(const AnsiString& formClass, const TCustomForm& form) {
  return "script expects form " + Cp1250ToUtf8(formClass) + ", the program shows " + Shown(form);
}

}  // namespace

// ---- the driver

ScenarioDriver::ScenarioDriver(std::ostream& out) : out_(out) {
  OnRecord = [this, &out](const TDriverRecord& r) {
    switch (r.kind) {
      case TDriverRecord::Modal:
        // One that no step waited for with the texts it showed.
        out << "  window " << (r.scripted ? Cp1250ToUtf8(r.text) + " " + Quoted(r.caption) : std::exchange(unplayed_, {}))
            << " closed: " << r.answer << "\n";
        break;
      case TDriverRecord::Box:
        out << "  box " << Quoted(r.caption) << ": " << Quoted(r.text) << " -> " << ButtonText(r.answer) << "\n";
        break;
      case TDriverRecord::Dialog:
        out << "  dialog " << Cp1250ToUtf8(r.text) << " " << Quoted(r.caption) << " -> " << r.answer << "\n";
        break;
      case TDriverRecord::Folder:
        out << "  folder " << Quoted(r.caption) << " -> " << Quoted(r.text) << "\n";
        break;
    }
  };
}

void ScenarioDriver::Modal(const AnsiString& formClass, TModalStep step, const std::string& where) {
  modalLines_.emplace_back(formClass, where);
  TScriptedDriver::Modal(formClass, std::move(step));
}

void ScenarioDriver::Answer(int button, const std::string& where) {
  answerLines_.push_back(where);
  TScriptedDriver::Answer(button);
}

void ScenarioDriver::Nested(const AnsiString& formClass, TModalStep step, const std::string& where) {
  if (playing_.empty())
    Modal(formClass, std::move(step), where);
  else
    playing_.back().push_back(Waiting{formClass, std::move(step), where});
}

bool ScenarioDriver::RunModal(TCustomForm& form) {
  if (playing_.empty() || playing_.back().empty()) {
    // The next top-level window, or the close box when none waits.
    std::string where;
    AnsiString formClass;
    if (PendingModals() > 0 && !modalLines_.empty()) {
      std::tie(formClass, where) = std::move(modalLines_.front());
      modalLines_.pop_front();
    } else {
      unplayed_ = Shown(form);
    }
    bool played = false;
    try {
      Play(form, [&] { played = TScriptedDriver::RunModal(form); });
    } catch (const EScriptError& e) {
      // A window of another class, told with its texts; else a step's failure, kept already.
      const bool other = !formClass.empty() && formClass != form.ClassName();
      Complain(where + ": " + (other ? ExpectsForm(formClass, form) : Cp1250ToUtf8(e.what())), e.what());
      throw;
    }
    return played;
  }
  Waiting next = std::move(playing_.back().front());
  playing_.back().pop_front();
  if (!next.formClass.empty() && next.formClass != form.ClassName()) {
    const AnsiString complaint = "script expects form " + next.formClass + ", the program shows " + form.ClassName();
    Complain(next.where + ": " + ExpectsForm(next.formClass, form), complaint);
    throw EScriptError(complaint);
  }
  Play(form, [&] {
    if (next.step) next.step(form);
  });
  Record(ModalRecord(form, true));
  return true;
}

int ScenarioDriver::MessageBox(const AnsiString& caption, const AnsiString& text, unsigned flags) {
  if (RepeatsComplaint(text)) {
    // The program caught what the driver threw and shows it: the stand-in's words, not the module's.
    const int answer = MessageBoxDefault(flags);
    out_ << "  box " << Quoted(caption) << " with the stand-in's complaint (below) -> " << ButtonText(answer) << "\n";
    return answer;
  }
  std::string where;
  if (PendingAnswers() > 0 && !answerLines_.empty()) {
    where = answerLines_.front();
    answerLines_.pop_front();
  }
  try {
    return TScriptedDriver::MessageBox(caption, text, flags);
  } catch (const EScriptError& e) {
    // The box's text beside the complaint.
    Complain(where + ": " + Cp1250ToUtf8(e.what()) + ": " + Quoted(text), e.what());
    throw;
  }
}

void ScenarioDriver::Play(TCustomForm& form, const std::function<void()>& step) {
  playing_.emplace_back();
  struct Leave {
    std::vector<std::deque<Waiting>>& playing;
    ~Leave() { playing.pop_back(); }
  } leave{playing_};
  step();
  for (const Waiting& w : playing_.back())
    Fail(w.where + ": window " + Cp1250ToUtf8(w.formClass) + " did not open from " + Cp1250ToUtf8(form.ClassName()));
}

void ScenarioDriver::Fail(const std::string& failure) {
  if (failure_.empty()) failure_ = failure;
}

void ScenarioDriver::Complain(const std::string& failure, const AnsiString& thrown) {
  Fail(failure);
  if (complaint_.empty()) complaint_ = thrown;
}

bool ScenarioDriver::RepeatsComplaint(const AnsiString& text) const {
  return !complaint_.empty() && text.find(complaint_) != AnsiString::npos;
}

void ScenarioDriver::FailWaiting() {
  for (const auto& [formClass, where] : modalLines_)
    Fail(where + ": window " + Cp1250ToUtf8(formClass) + " never opened");
  for (const std::string& where : answerLines_) Fail(where + ": no message box opened for this answer");
}

std::string ScenarioDriver::TakeFailure() {
  complaint_.clear();
  return std::exchange(failure_, std::string());
}

// ---- reading

std::string ShownText(const std::string& utf8, size_t most) {
  std::string shown;
  size_t at = 0;
  while (at < utf8.size() && at < most) {
    if (const size_t length = ShownCharacter(utf8, at)) {
      shown.append(utf8, at, length);
      at += length;
      continue;
    }
    // One byte escaped: the next may start a character again.
    static const char digits[] = "0123456789ABCDEF";
    const auto byte = static_cast<unsigned char>(utf8[at++]);
    shown += "\\x";
    shown += digits[byte >> 4];
    shown += digits[byte & 15];
  }
  if (at < utf8.size()) shown += "... (" + std::to_string(utf8.size()) + " bytes)";
  return shown;
}

// The first character of a UTF-8 text that code page 1250 has not, as a person reads it: the
// character and its code point, or the byte that starts no UTF-8 character.
std::string OutsideCp1250(const std::string& utf8) {
  static const char digits[] = "0123456789ABCDEF";
  for (size_t at = 0; at < utf8.size();) {
    const auto lead = static_cast<unsigned char>(utf8[at]);
    const size_t length = lead < 0x80 ? 1 : (lead >> 5) == 6 ? 2 : (lead >> 4) == 14 ? 3 : (lead >> 3) == 30 ? 4 : 0;
    const std::string character = length && at + length <= utf8.size() ? utf8.substr(at, length) : std::string();
    bool held = !character.empty();
    if (held) {
      try {
        Utf8ToCp1250(character);
      } catch (const std::invalid_argument&) {
        held = false;
      }
    }
    if (held) {
      at += length;
      continue;
    }
    uint32_t code = 0;
    bool decoded = !character.empty();
    for (size_t i = 0; decoded && i < length; ++i) {
      const auto byte = static_cast<unsigned char>(character[i]);
      if (i > 0 && (byte >> 6) != 2) decoded = false;
      code = i == 0 ? byte & (length == 1 ? 0x7F : 0x7F >> length) : (code << 6) | (byte & 0x3F);
    }
    if (!decoded) {
      std::string byte = "\\x";
      byte += digits[lead >> 4];
      byte += digits[lead & 15];
      return "the byte " + byte + ", which starts no UTF-8 character";
    }
    char point[16];
    std::snprintf(point, sizeof point, "U+%04X", static_cast<unsigned>(code));
    return "the character \"" + ShownText(character) + "\" (" + point + ")";
  }
  return "?";
}

namespace {

// Whether word is a number as a scenario writes it: decimal digits, a minus before those of a
// negative one, and nothing else (no plus, no blank, no base prefix, no point).
bool IsDecimal(std::string_view word) {
  const std::string_view digits = word.substr(!word.empty() && word[0] == '-' ? 1 : 0);
  return !digits.empty() && std::all_of(digits.begin(), digits.end(), classic::IsDigit);
}

// The value of a decimal word (IsDecimal); none where it lies beyond a long long.
std::optional<long long> DecimalValue(std::string_view word) {
  long long value = 0;
  if (std::from_chars(word.data(), word.data() + word.size(), value).ec != std::errc()) return std::nullopt;
  return value;
}

// The day of a text yyyy.mm.dd, each part decimal digits; false when it is none.
bool ReadDay(const std::string& text, TDateTime& day) {
  const std::vector<std::string> parts = classic::Pieces(text, '.');
  int ymd[3] = {};
  for (size_t i = 0; i < 3; ++i) {
    if (parts.size() != 3 || !IsDecimal(parts[i]) || parts[i][0] == '-') return false;
    const std::optional<long long> value = DecimalValue(parts[i]);
    if (!value || *value > INT_MAX) return false;
    ymd[i] = static_cast<int>(*value);
  }
  return TryEncodeDate(ymd[0], ymd[1], ymd[2], day);
}

// The span of a number of the scenario: any int, but where a command's number means less.
struct Span {
  long long least, most;
  const char* what;      // "a window code"
  bool lowByte = false;  // the call carries its low byte alone
};
Span NumberSpan(const std::string& command, size_t word) {
  struct Narrower {
    const char* command;
    size_t word;
    Span span;
  };
  static const Narrower kNarrower[] = {
      // The call carries the low byte of its code alone: 267 would be window 11.
      {"window", 0, {0, 255, "a window code", true}},
      {"setdata", 0, {0, 255, "a data type", true}},
      {"getdata", 0, {0, 255, "a data type", true}},
      {"wait", 0, {0, INT_MAX, "a wait in milliseconds"}},
      {"i16", 0, {INT16_MIN, INT16_MAX, "an i16 field"}},
      {"u8", 0, {0, UINT8_MAX, "a u8 field"}},
      {"zero", 0, {0, INT_MAX, "a count of zero bytes"}},
      {"text", 0, {1, INT_MAX, "a text field's width"}},
  };
  for (const Narrower& n : kNarrower)
    if (command == n.command && word == n.word) return n.span;
  return {INT_MIN, INT_MAX, "a number"};
}

}  // namespace

struct Scenario::Line {
  std::string source;
  int number = 0;
  std::string text;                // the line as written
  std::string command;
  std::vector<std::string> words;  // after the command
  std::vector<Line> block;         // the indented lines of a modal block or a record

  // The rest of the line after the first n words.
  std::string Tail(size_t n) const {
    std::istringstream in(text);
    std::string word;
    for (size_t i = 0; i <= n && in >> word;) ++i;
    std::string rest;
    std::getline(in, rest);
    rest.erase(0, rest.find_first_not_of(' '));
    return rest;
  }
  [[noreturn]] void Fail(const std::string& what) const {
    throw ScenarioError(Where() + ": " + what);
  }
  // A text of the line in code page 1250; one with a character that has none there stops the
  // scenario at this line, naming the character.
  std::string Cp1250(const std::string& utf8) const {
    try {
      return Utf8ToCp1250(utf8);
    } catch (const std::invalid_argument&) {
    }
    Fail("text not in code page 1250: " + OutsideCp1250(utf8));
  }
  // Word i as a number: decimal digits, a minus before those of a negative one, nothing else (no
  // plus, no base prefix); within its span (NumberSpan), else refused with the span.
  int Number(size_t i) const {
    if (i >= words.size()) Fail("a number is missing");
    const std::string& word = words[i];
    if (!IsDecimal(word)) Fail("not a number: " + ShownText(word));
    const Span span = NumberSpan(command, i);
    if (const std::optional<long long> n = DecimalValue(word); n && *n >= span.least && *n <= span.most)
      return static_cast<int>(*n);
    const std::string range = std::string(span.what) + " is " + std::to_string(span.least) + " to " + std::to_string(span.most);
    if (!span.lowByte) Fail(range + ": " + word);
    // The low byte of any number of digits, a negative one's as two's complement has it.
    const bool negative = word[0] == '-';
    unsigned low = 0;
    for (const char d : word.substr(negative ? 1 : 0)) low = (low * 10 + static_cast<unsigned>(d - '0')) % 256;
    if (negative) low = (256 - low) % 256;
    Fail(range + ", as the call carries its low byte only: " + word + " would be " + std::to_string(low));
  }
  // Hex bytes from word i on ("00 1f a0" or "001fa0").
  std::vector<char> Bytes(size_t i) const {
    std::string digits;
    for (size_t w = i; w < words.size(); ++w) digits += words[w];
    if (digits.size() % 2) Fail("hex bytes come in pairs of digits");
    std::vector<char> bytes;
    for (size_t at = 0; at < digits.size(); at += 2) {
      if (!classic::IsXDigit(digits[at]) || !classic::IsXDigit(digits[at + 1]))
        Fail("not hex bytes: " + ShownText(digits.substr(at, 2)));
      bytes.push_back(static_cast<char>(std::stoi(digits.substr(at, 2), nullptr, 16)));
    }
    return bytes;
  }
  // Reads the numbers, bytes and buttons of the line, so that a wrong one stops the
  // scenario before anything is played.
  void Check() const {
    const std::string& c = command;
    if (c == "init" && !words.empty() && words[0] != "nowindow") Fail("init takes only nowindow");
    if (c == "worksheet-answer") {
      Number(0);
      if (words.size() > 1) Number(1);
    }
    if (c == "save-answer" || c == "deny" || c == "allow" || c == "expect" || c == "wait" || c == "close") Number(0);
    if (c == "setdata" || c == "getdata" || c == "window") {
      Number(0);
      if (words.size() > 1 && words[1][0] == '@') {
        if (words[1].size() < 2) Fail("a record name is missing after @");
        if (words.size() > 3) Fail("a record takes at most a length");
        if (words.size() == 3) Number(2);
      } else {
        Bytes(1);
      }
    }
    if (c == "i32" || c == "i16" || c == "u8" || c == "zero" || c == "text") Number(0);
    if (c == "hex") Bytes(0);
    if (c == "ptr" && words.size() == 2) Number(1);
    // What the module is handed or compared with is code page 1250.
    for (const char* handed : {"text", "type", "pick", "cell", "modal", "expect", "clear", "click", "dblclick",
                               "select", "execute", "press"})
      if (c == handed) Cp1250(text);
    if (c == "answer") Button(0);
    if (c == "cell") Number(1), Number(2);
    if (c == "select") Number(1);
    if (c == "press") {
      if (words[1] != "up" && words[1] != "down") Fail("press takes up or down");
      if (words.size() == 3 && Number(2) < 1) Fail("press takes a count of 1 or more");
    }
  }
  std::string Where() const { return ShownText(source, std::string::npos) + ":" + std::to_string(number); }
  int Button(size_t i) const {
    if (i >= words.size()) Fail("a button is missing");
    for (const ButtonName& b : kButtons)
      if (words[i] == b.name) return b.id;
    return Number(i);
  }
};

namespace {

struct Arity {
  const char* command;
  size_t least, most;
};
// Top-level commands and the modal steps, with their word counts.
const Arity kCommands[] = {{"init", 0, 1},   {"callbacks", 0, 0}, {"save-answer", 1, 1}, {"deny", 1, 1},
                           {"allow", 1, 1},  {"setdata", 1, 999}, {"getdata", 1, 999},   {"window", 1, 999},
                           {"answer", 1, 1}, {"modal", 1, 1},     {"errtext", 0, 0},     {"destroy", 0, 0},
                           {"expect", 1, 999}, {"say", 0, 999},   {"record", 1, 1},    {"dump", 1, 1},
                           {"worksheet-answer", 1, 2}, {"instrument", 0, 0}};
const Arity kSteps[] = {{"type", 1, 999},  {"clear", 1, 1}, {"click", 1, 1},   {"pick", 2, 999}, {"cell", 4, 999},
                        {"wait", 1, 1},    {"show", 0, 0},  {"close", 1, 1},   {"execute", 1, 999},
                        {"modal", 1, 1},   {"select", 2, 2}, {"dblclick", 1, 1}, {"press", 2, 3}};
// What the host answers from now on (its callbacks) and what it prints: top-level commands
// that are steps of a window too, where they hold from that step on (a host that refuses a
// save and accepts the clerk's next try in the same window).
const char* const kHostAnswers[] = {"save-answer", "worksheet-answer", "deny", "allow", "say"};
bool HostAnswer(const std::string& command) {
  return std::find(std::begin(kHostAnswers), std::end(kHostAnswers), command) != std::end(kHostAnswers);
}
// The field lines of a record.
const Arity kFields[] = {{"i32", 1, 1}, {"i16", 1, 1}, {"u8", 1, 1},  {"text", 1, 999},
                         {"ptr", 1, 2}, {"zero", 1, 1}, {"hex", 1, 999}};

// The script of an instrument block: its lines, one each.
std::string InstrumentScript(const Scenario::Line& block) {
  std::string script;
  for (const Scenario::Line& l : block.block) script += l.text + "\n";
  return script;
}

template <size_t N>
bool Listed(const Scenario::Line& line, const Arity (&table)[N]) {
  return std::any_of(std::begin(table), std::end(table), [&](const Arity& a) { return line.command == a.command; });
}

template <size_t N>
void CheckArity(const Scenario::Line& line, const Arity (&table)[N], const char* what) {
  for (const Arity& a : table) {
    if (line.command != a.command) continue;
    if (line.words.size() < a.least || line.words.size() > a.most) line.Fail("wrong number of words for " + line.command);
    return;
  }
  line.Fail(std::string("unknown ") + what + ": " + ShownText(line.command));
}
}  // namespace

// ---- playing

struct Scenario::Handed {
  Handed(std::ostream& out, void* connection)
      : driver(out), scope(driver), noWaitInTransaction([this, connection] {
          if (qordb::TransactionHolder() == static_cast<int>(reinterpret_cast<intptr_t>(connection)))
            driver.Fail("the module waits for the clerk while its transaction is open");
        }) {}
  ScenarioDriver driver;
  const TUserDriverScope scope;
  const TUserWaitHook noWaitInTransaction;
};

void Scenario::LetGoOfHanded::operator()(Handed* handed) const {
  if (!ModuleCallRuns()) delete handed;
}

Scenario::Scenario(EcModule& module, void* connection, std::ostream& out)
    : module_(module),
      connection_(connection),
      out_(out),
      handed_(new Handed(out, connection)),
      driver_(handed_->driver) {}

Scenario::~Scenario() = default;

bool Scenario::PlayFile(const std::string& file) { return Play(ReadFile(file), file) && Finish(); }

std::string Scenario::ReadFile(const std::string& file) {
  const auto fail = [&file](const std::string& reason) {
    return ScenarioError(ShownText(file, std::string::npos) + ": cannot be read: " + reason);
  };
  const int fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) throw fail(ec::SystemReason(errno));
  std::string text;
  struct stat st;
  int error = fstat(fd, &st) != 0 ? errno : S_ISDIR(st.st_mode) ? EISDIR : 0;
  const bool plain = error == 0 && S_ISREG(st.st_mode);
  if (plain) {
    char buffer[65536];
    ssize_t n;
    while ((n = ::read(fd, buffer, sizeof buffer)) > 0 || (n < 0 && errno == EINTR))
      if (n > 0) text.append(buffer, static_cast<size_t>(n));
    if (n < 0) error = errno;
  }
  ::close(fd);
  if (error != 0) throw fail(ec::SystemReason(error));
  if (!plain) throw fail("not a plain file");
  return text;
}

std::vector<Scenario::Line> Scenario::Read(const std::string& text, const std::string& source) {
  std::vector<Line> lines;
  // The blocks open at this line (modal windows, nested ones, a record): their indentation
  // and line. A line belongs to the last one indented less than itself.
  std::vector<std::pair<size_t, Line*>> open;
  std::istringstream in(text);
  std::string raw;
  for (int number = 1; std::getline(in, raw); ++number) {
    if (!raw.empty() && raw.back() == '\r') raw.pop_back();
    const size_t start = raw.find_first_not_of(" \t");
    if (start == std::string::npos || raw[start] == '#') continue;
    Line line;
    line.source = source;
    line.number = number;
    line.text = raw.substr(start);
    std::istringstream words(line.text);
    words >> line.command;
    for (std::string w; words >> w;) line.words.push_back(w);
    while (!open.empty() && open.back().first >= start) open.pop_back();
    if (start > 0) {
      if (open.empty()) line.Fail("an indented line belongs under modal or record");
      Line& parent = *open.back().second;
      if (parent.command == "instrument") {
        // The instrument's own script, read by its library.
        parent.block.push_back(line);
        continue;
      }
      if (parent.command == "record")
        CheckArity(line, kFields, "record field");
      else if (line.command == "answer")
        // Boxes take the answers in order, those a window shows too.
        line.Fail("answer is no step of a window: it stands unindented, before the line whose call shows the box");
      else if (HostAnswer(line.command))
        CheckArity(line, kCommands, "command");
      else
        CheckArity(line, kSteps, "step");
      line.Check();
      // Appending moves only the parent's own lines, none of which is open.
      parent.block.push_back(line);
      if (line.command == "modal") open.emplace_back(start, &parent.block.back());
    } else {
      if (!Listed(line, kCommands)) {
        // A window's step or a record's field written at the top level is told where it stands.
        if (Listed(line, kSteps))
          line.Fail(line.command + " is a step of a window: it stands indented under the modal whose window it plays");
        if (Listed(line, kFields))
          line.Fail(line.command + " is a field of a record: it stands indented under its record");
      }
      CheckArity(line, kCommands, "command");
      line.Check();
      lines.push_back(line);
      if (line.command == "modal" || line.command == "record" || line.command == "instrument")
        open.emplace_back(0, &lines.back());
    }
  }
  // The instrument's script is given before the module starts the instrument, and is read
  // as its library reads it.
  bool started = false;
  for (const Line& line : lines) {
    started |= line.command == "init";
    if (line.command != "instrument") continue;
    if (started) line.Fail("the instrument's script comes before init");
    instrument::Script script;
    std::string reason;
    if (const int bad = instrument::ParseScript(InstrumentScript(line), &script, &reason); bad > 0)
      line.block[static_cast<size_t>(bad) - 1].Fail(ShownText(reason));
  }
  // Records are named before they are used.
  std::vector<std::string> named;
  auto known = [&named](const std::string& name) { return std::find(named.begin(), named.end(), name) != named.end(); };
  for (const Line& line : lines) {
    if (line.command == "record") {
      for (const Line& field : line.block)
        if (field.command == "ptr" && field.words[0] != "-" && !known(field.words[0]))
          field.Fail("no record " + ShownText(field.words[0]) + " before this line");
      named.push_back(line.words[0]);
    } else if ((line.command == "window" || line.command == "setdata" || line.command == "getdata") &&
               line.words.size() > 1 && line.words[1][0] == '@' && !known(line.words[1].substr(1))) {
      line.Fail("no record " + ShownText(line.words[1].substr(1)) + " before this line");
    }
  }
  return lines;
}

void Scenario::Check(const std::string& text, const std::string& source) { Read(text, source); }

bool Scenario::Play(const std::string& text, const std::string& source) {
  const std::vector<Line> lines = Read(text, source);
  ok_ = true;
  for (const Line& line : lines) {
    Run(line);
    // The windows and answers given for a call that has returned are never used.
    const std::string& c = line.command;
    if (c == "init" || c == "callbacks" || c == "setdata" || c == "getdata" || c == "window" || c == "destroy")
      driver_.FailWaiting();
    if (!Held()) return false;
  }
  return ok_;
}

bool Scenario::Finish() {
  driver_.FailWaiting();
  return Held() && ok_;
}

bool Scenario::Held() {
  TakeInstrumentFailures();
  std::string failure = driver_.TakeFailure();
  if (failure.empty()) return true;
  out_ << failure << "\n";
  failures_.push_back(failure);
  if (failure_.empty()) failure_ = std::move(failure);
  ok_ = false;
  return false;
}

void Scenario::TakeInstrumentFailures() {
  if (instrumentLines_.empty()) return;
  void* library = dlopen("libduvuderedizo.so", RTLD_NOW | RTLD_NOLOAD);
  if (!library) return;
  const auto failures = reinterpret_cast<InstrumentFailuresFn>(dlsym(library, "InstrumentFailures"));
  const std::string all = failures ? failures() : "";
  dlclose(library);
  if (all.size() < instrumentFailuresSeen_) instrumentFailuresSeen_ = 0;  // the script was loaded again
  std::istringstream in(all.substr(instrumentFailuresSeen_));
  instrumentFailuresSeen_ = all.size();
  for (std::string failure; std::getline(in, failure);) {
    // "<script line>: what": the script's line k is the k-th line of the instrument block.
    const size_t number = std::strtoul(failure.c_str(), nullptr, 10);
    const Line& line = number >= 1 && number <= instrumentLines_.size() ? instrumentLines_[number - 1] : instrumentLines_.front();
    driver_.Fail(line.Where() + ": the instrument's " +
                 Cp1250ToUtf8(failure.substr(failure.find(": ") + 2)));
  }
}

int Scenario::Call(int code) {
  lastCode_ = code;
  out_ << "< " << code;
  if (code != 0) {
    // A step's failure that the module caught and answered with: the stand-in's words.
    const std::string text = module_.ErrText();
    out_ << (driver_.RepeatsComplaint(text) ? " with the stand-in's complaint (below)" : " " + Quoted(text));
  }
  out_ << "\n";
  return code;
}

void Scenario::Run(const Line& line) {
  const std::string& c = line.command;
  if (c == "say") {
    out_ << ShownText(line.Tail(0)) << "\n";
    return;
  }
  out_ << "> " << ShownText(line.text) << "\n";
  if (c == "init") {
    Call(module_.Init(connection_, line.words.empty() ? &hostWindow : nullptr));
  } else if (c == "callbacks") {
    int code = module_.SetSavePtr(this, SaveCallbackFn);
    if (code == 0) code = module_.SetRightPtr(this, RightCallbackFn);
    Call(code);
  } else if (c == "instrument") {
    // The measuring instrument's program plays this script when the module starts it.
    const std::string script = InstrumentScript(line);
    // The block's first line stands for the script when it cannot be read at all.
    instrumentLines_ = line.block.empty() ? std::vector<Line>{line} : line.block;
    instrumentFailuresSeen_ = 0;
    const std::string file = std::filesystem::absolute("instrument-script.txt").string();
    // Written whole under a name of its own, then renamed in place: never through what stands there.
    if (!WinWriteWholeFile(LinuxToWinPath(file).c_str(), script.data(), static_cast<DWORD>(script.size())))
      out_ << "! instrument-script.txt cannot be written\n";
    setenv("DUVUDEREDIZO_SCRIPT", file.c_str(), 1);
    // A library this process has loaded already has consulted the variable: it loads the
    // script itself.
    if (void* library = dlopen("libduvuderedizo.so", RTLD_NOW | RTLD_NOLOAD)) {
      if (auto load = reinterpret_cast<int (*)(const char*)>(dlsym(library, "InstrumentLoadScript"))) load(file.c_str());
      dlclose(library);
    }
    for (const Line& l : line.block) out_ << "  " << ShownText(l.text) << "\n";
  } else if (HostAnswer(c)) {
    Answer(line);
  } else if (c == "setdata" || c == "window") {
    std::vector<char> bytes;
    const auto [p, n] = Data(line, bytes);
    Call(c == "window" ? module_.CallWin(line.Number(0), p, n) : module_.SetData(line.Number(0), p, n));
  } else if (c == "getdata") {
    std::vector<char> bytes;
    const auto [input, inputLength] = Data(line, bytes);
    char* result = nullptr;
    int length = 0;
    const int code = module_.GetData(line.Number(0), &result, &length, static_cast<const char*>(input), inputLength);
    Call(code);
    if (code == 0 && result) out_ << "  record (" << length << " bytes): " << Hex(result, length) << "\n";
    module_.FreePtr(result);
  } else if (c == "answer") {
    driver_.Answer(line.Button(0), line.Where());
  } else if (c == "modal") {
    // The lines are kept with the step: the window may open after this scenario was played.
    driver_.Modal(line.Cp1250(line.words[0]), [this, steps = line.block](TCustomForm& form) { PlaySteps(steps, form, 1); },
                  line.Where());
  } else if (c == "record") {
    BuildRecord(line);
  } else if (c == "dump") {
    const std::vector<char> bytes = Record(line.words[0]);
    out_ << "  record " << ShownText(line.words[0]) << " (" << bytes.size()
         << " bytes): " << Hex(bytes.data(), static_cast<int>(bytes.size())) << "\n";
  } else if (c == "errtext") {
    out_ << "  " << Quoted(module_.ErrText()) << "\n";
  } else if (c == "destroy") {
    module_.Destroy();
  } else if (c == "expect") {
    const int code = line.Number(0);
    std::string text = line.Tail(1);
    for (size_t at = 0; (at = text.find("\\n", at)) != std::string::npos;) text.replace(at, 2, "\n");
    // The error text is asked for only where it is compared or told; a call that succeeded
    // has none of its own (the host's API keeps the last failure's).
    const bool failed = lastCode_ != 0;
    const std::string errText = failed || !text.empty() ? module_.ErrText() : std::string();
    if (code != lastCode_ || (!text.empty() && line.Cp1250(text) != errText)) {
      // Both codes, the text expected, and the call's own text where it failed.
      std::string failure = line.Where() + ": expected " + std::to_string(code);
      if (!text.empty()) failure += " \"" + ShownText(line.Tail(1)) + "\"";
      failure += ", the call returned " + std::to_string(lastCode_);
      if (failed) failure += " " + Quoted(errText);
      out_ << "  " << failure << "\n";
      failures_.push_back(std::move(failure));
      ok_ = false;
    }
  }
}

void Scenario::Answer(const Line& line) {
  const std::string& c = line.command;
  if (c == "save-answer") {
    saveAnswer_ = line.Number(0);
  } else if (c == "worksheet-answer") {
    worksheetAnswer_ = line.Number(0);
    invoiceNumber_ = line.words.size() > 1 ? line.Number(1) : 0;
  } else if (c == "deny") {
    deniedRights_.push_back(line.Number(0));
  } else if (c == "allow") {
    std::erase(deniedRights_, line.Number(0));
  }
}

void Scenario::PlaySteps(const std::vector<Line>& steps, TCustomForm& form, int depth) {
  const std::string indent(2 * static_cast<size_t>(depth), ' ');
  for (const Line& step : steps) {
    if (step.command == "say") {
      out_ << indent << ShownText(step.Tail(0)) << "\n";
      continue;
    }
    out_ << indent << "> " << ShownText(step.text) << "\n";
    if (HostAnswer(step.command)) {
      Answer(step);
      continue;
    }
    // A step that cannot be done fails the scenario at its line, however the program that
    // shows the window handles exceptions.
    try {
      PlayStep(step, form, depth);
    } catch (const ScenarioError& e) {
      driver_.Complain(e.what(), e.what());
      throw EScriptError(e.what());
    } catch (const EDriverError& e) {
      driver_.Complain(step.Where() + ": " + Cp1250ToUtf8(e.what()), e.what());
      throw;
    }
  }
}

void Scenario::PlayStep(const Line& step, TCustomForm& form, int depth) {
  const std::string& s = step.command;
  if (s == "modal") {
    // A window this one opens: played by the lines nested under the step.
    driver_.Nested(
        step.Cp1250(step.words[0]),
        [this, nested = step.block, depth](TCustomForm& inner) { PlaySteps(nested, inner, depth + 1); },
        step.Where());
    return;
  }
  if (s == "show") {
    out_ << Transcribed(FormSnapshot(form), true);
    return;
  }
  if (s == "wait") {
    TUser::Wait(step.Number(0));
    return;
  }
  if (s == "close") {
    form.SetModalResult(step.Number(0));
    return;
  }
  if (s == "execute") {
    TUser::Execute(WindowActionNamed(form, step.Cp1250(step.Tail(0)), step.Where()));
    return;
  }
  TComponent* target = FindNamed(form, step.Cp1250(step.words[0]));
  if (!target) step.Fail("the window has no " + ShownText(step.words[0]));
  auto need = [&](auto* typed) {
    if (!typed) step.Fail(ShownText(step.words[0]) + " cannot take " + s);
    return typed;
  };
  if (s == "type") {
    TUser::Type(need(dynamic_cast<TWinControl*>(target)), step.Cp1250(step.Tail(1)));
  } else if (s == "clear") {
    TUser::Clear(need(dynamic_cast<TCustomEdit*>(target)));
  } else if (s == "click") {
    TUser::Click(need(dynamic_cast<TControl*>(target)));
  } else if (s == "dblclick") {
    TUser::DblClick(need(dynamic_cast<TControl*>(target)));
  } else if (s == "select") {
    if (auto* tabs = dynamic_cast<TTabControl*>(target))
      TUser::SelectTab(tabs, step.Number(1));
    else if (auto* pages = dynamic_cast<TPageControl*>(target))
      TUser::SelectPage(pages, step.Number(1));
    else
      TUser::Select(need(dynamic_cast<TListView*>(target)), step.Number(1));
  } else if (s == "pick") {
    auto* picker = dynamic_cast<TDateTimePicker*>(target);
    auto* dateEdit = dynamic_cast<TDateEdit*>(target);
    if (picker || dateEdit) {
      TDateTime day = 0;
      if (!ReadDay(step.Tail(1), day)) step.Fail("not a day (yyyy.mm.dd): " + ShownText(step.Tail(1)));
      if (picker)
        TUser::PickDate(picker, day);
      else
        TUser::PickDate(dateEdit, day);
    } else {
      TUser::Pick(need(dynamic_cast<TComboBox*>(target)), step.Cp1250(step.Tail(1)));
    }
  } else if (s == "cell") {
    TUser::EditCell(need(dynamic_cast<TStringGrid*>(target)), step.Number(1), step.Number(2),
                    step.Cp1250(step.Tail(3)));
  } else if (s == "press") {
    auto* upDown = need(dynamic_cast<TUpDown*>(target));
    for (int times = step.words.size() == 3 ? step.Number(2) : 1; times > 0; --times)
      TUser::Press(upDown, step.words[1] == "up" ? btNext : btPrev);
  }
}

std::vector<char> Scenario::Record(const std::string& name) const {
  const auto found = records_.find(name);
  return found == records_.end() ? std::vector<char>() : *found->second;
}

void Scenario::BuildRecord(const Line& line) {
  std::vector<char> bytes;
  auto append = [&bytes](const void* data, size_t size) {
    const auto* p = static_cast<const char*>(data);
    bytes.insert(bytes.end(), p, p + size);
  };
  for (const Line& field : line.block) {
    const std::string& f = field.command;
    if (f == "i32") {
      const auto v = static_cast<int32_t>(field.Number(0));
      append(&v, sizeof v);
    } else if (f == "i16") {
      const auto v = static_cast<int16_t>(field.Number(0));
      append(&v, sizeof v);
    } else if (f == "u8") {
      const auto v = static_cast<uint8_t>(field.Number(0));
      append(&v, sizeof v);
    } else if (f == "zero") {
      bytes.resize(bytes.size() + static_cast<size_t>(field.Number(0)));
    } else if (f == "hex") {
      const std::vector<char> raw = field.Bytes(0);
      append(raw.data(), raw.size());
    } else if (f == "text") {
      // A text field of the width: at most width - 1 characters and a NUL.
      const size_t width = static_cast<size_t>(field.Number(0));
      std::string text = field.Cp1250(field.Tail(1));
      text.resize(width - 1, '\0');
      append(text.data(), text.size());
      bytes.push_back('\0');
    } else if (f == "ptr") {
      // A pointer-sized field and the 32-bit length of the records behind it.
      void* target = nullptr;
      int32_t length = 0;
      if (field.words[0] != "-") {
        const auto found = records_.find(field.words[0]);
        if (found == records_.end()) field.Fail("no record " + ShownText(field.words[0]) + " yet");
        target = found->second->empty() ? nullptr : found->second->data();
        length = static_cast<int32_t>(found->second->size());
      }
      if (field.words.size() == 2) length = field.Number(1);
      append(&target, sizeof target);
      append(&length, sizeof length);
    }
  }
  buffers_.push_back(std::move(bytes));
  records_[line.words[0]] = &buffers_.back();
  out_ << "  record " << ShownText(line.words[0]) << ": " << buffers_.back().size() << " bytes\n";
}

std::pair<void*, int> Scenario::Data(const Line& line, std::vector<char>& bytes) {
  if (line.words.size() > 1 && line.words[1][0] == '@') {
    const auto found = records_.find(line.words[1].substr(1));
    if (found == records_.end()) line.Fail("no record " + ShownText(line.words[1].substr(1)) + " yet");
    std::vector<char>& record = *found->second;
    const int length = line.words.size() == 3 ? line.Number(2) : static_cast<int>(record.size());
    return {record.empty() ? nullptr : record.data(), length};
  }
  bytes = line.Bytes(1);
  return {bytes.empty() ? nullptr : bytes.data(), static_cast<int>(bytes.size())};
}

int ECDLL_CALL Scenario::SaveCallbackFn(int kind, void* ctx, void* record, int length, int, int) {
  auto* self = static_cast<Scenario*>(ctx);
  self->callbacks_.push_back("save " + std::to_string(kind) + " " + std::to_string(length));
  self->out_ << "  save callback: kind " << kind << ", " << length << " bytes -> " << self->saveAnswer_ << "\n";
  if (kind == 0 && record && length == static_cast<int>(sizeof(HostJobRecord))) {
    // The job's results as the module wrote them.
    const auto* job = static_cast<const HostJobRecord*>(record);
    self->out_ << "    job: worksheet " << job->worksheetId << ", validity " << job->validityEnd << ", sheet "
               << int{job->sheetKind} << ", sticker " << int{job->stickerKind} << ", qualified " << job->qualified
               << ", operation " << int{job->operation} << "\n";
  } else if ((kind == 1 || kind == 2) && record && length == static_cast<int>(sizeof(WorksheetQuery))) {
    auto* query = static_cast<WorksheetQuery*>(record);
    self->out_ << "    worksheet " << query->worksheetId << "\n";
    if (kind == 1 && self->saveAnswer_ == 0) {
      query->answer = static_cast<uint8_t>(self->worksheetAnswer_);
      query->invoiceNumber = self->invoiceNumber_;
      self->out_ << "    answer " << self->worksheetAnswer_ << ", invoice " << self->invoiceNumber_ << "\n";
    }
  }
  return self->saveAnswer_;
}

int ECDLL_CALL Scenario::RightCallbackFn(int right, int windowCode, void* ctx) {
  auto* self = static_cast<Scenario*>(ctx);
  const bool granted =
      std::find(self->deniedRights_.begin(), self->deniedRights_.end(), right) == self->deniedRights_.end();
  self->callbacks_.push_back("right " + std::to_string(right) + " " + std::to_string(windowCode));
  self->out_ << "  right " << right << " in window " << windowCode << ": " << (granted ? "granted" : "refused")
             << "\n";
  return granted ? 1 : 0;
}

}  // namespace host
