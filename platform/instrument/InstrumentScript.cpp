/*
 * Turns a script's text into a Script that tells the entries what to answer and which callbacks to
 * play. ParseScript trims and numbers the lines, skips blank and comment lines and hands each
 * other one to ParseLine, which throws on the first mistake; the catch turns that into a line
 * number and a reason. The one state carried between lines is the Script being built: save, print
 * and close attach to the latest on, so the order of lines matters.
 */
#include "platform/instrument/InstrumentScript.h"


#include <charconv>
#include <set>
#include <stdexcept>

#include "base/ClassicText.h"
#include "platform/instrument/Duvuderedizo.h"
#include "platform/win/CodePage.h"

namespace instrument {

const char* const kDefaultErrorText = "A műszer nem fogadta el a beállításokat!";

namespace {

// An answer for an entry outside this set is refused, so "answer 2 1" is an error of its line
// although entry 2 exists.
const std::set<int> kAnswering = {INSTR_START, INSTR_WINDOW_22, INSTR_WINDOW_23, INSTR_SETTINGS};
const std::set<int> kOrdinals = {INSTR_START,          INSTR_SHOW_WINDOW,    INSTR_CLOSE_WINDOW,
                                 INSTR_PLACE_WINDOW,   INSTR_STOP,           INSTR_RELEASE,
                                 INSTR_WINDOW_22,      INSTR_WINDOW_23,      INSTR_PRINT_CALLBACK,
                                 INSTR_SETTINGS,       INSTR_ERROR_TEXT,     INSTR_WINDOW_SETTING,
                                 INSTR_OPENING_SETTING, INSTR_VEHICLE,       INSTR_CLOSE_CALLBACK,
                                 INSTR_TEXT,           INSTR_SAVE_CALLBACK};

// Dropping '\r' as well lets files with CRLF line ends parse: "  on 2 \r" has its first kept
// character at 2 and its last at 5, giving the 4 characters "on 2". A text of blanks gives an
// empty string.
std::string Trim(const std::string& s) {
  const auto first = s.find_first_not_of(" \t\r");
  if (first == std::string::npos) return {};
  return s.substr(first, s.find_last_not_of(" \t\r") - first + 1);
}

// The whole word must be one decimal int: "-2" passes, while "12x", "+3" and a number too large
// for int throw.
int ToInt(const std::string& word) {
  int value = 0;
  const auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), value);
  if (word.empty() || ec != std::errc() || end != word.data() + word.size())
    throw std::runtime_error("not a number: " + word);
  return value;
}

// One directive into *script.
void ParseLine(const std::string& line, int number, Script* script) {
  // No streams: a stream takes the process's global C++ locale under its lock.
  std::vector<std::string> argv = classic::Words(line);
  const std::string directive = argv.empty() ? std::string() : argv.front();
  // From here argv holds the arguments alone. The rest below is cut from the line itself, so
  // blanks inside an error text or a path survive.
  if (!argv.empty()) argv.erase(argv.begin());
  // The text after the directive (the line begins with it).
  const std::string rest = Trim(line.substr(directive.empty() ? line.size() : line.find(directive) + directive.size()));

  if (directive == "answer") {
    if (argv.size() != 2) throw std::runtime_error("answer <ordinal> <int>");
    const int ordinal = ToInt(argv[0]);
    if (!kAnswering.count(ordinal)) throw std::runtime_error("entry " + argv[0] + " has no result");
    // A later answer for the same ordinal replaces the earlier one.
    script->answers[ordinal] = ToInt(argv[1]);
  } else if (directive == "error") {
    script->errorText = Utf8ToCp1250(rest);
  } else if (directive == "journal") {
    if (rest.empty()) throw std::runtime_error("journal <path>");
    // Unlike the texts, the path keeps the script's own bytes, as it names a Linux file.
    script->journalPath = rest;
  } else if (directive == "on") {
    if (argv.empty() || argv.size() > 2) throw std::runtime_error("on <ordinal> [<int>]");
    Trigger trigger;
    trigger.ordinal = ToInt(argv[0]);
    if (!kOrdinals.count(trigger.ordinal)) throw std::runtime_error("no entry " + argv[0]);
    if (argv.size() == 2) trigger.argument = ToInt(argv[1]);
    // Each on adds a trigger of its own, even for an ordinal already named.
    script->triggers.push_back(trigger);
  } else if (directive == "save" || directive == "print" || directive == "close") {
    if (script->triggers.empty()) throw std::runtime_error(directive + " before any on");
    Action action{directive == "save" ? Action::Save : directive == "print" ? Action::Print : Action::Close, {}, number};
    if (action.kind == Action::Close) {
      if (!rest.empty()) throw std::runtime_error("close takes no argument");
    } else {
      if (rest.empty()) throw std::runtime_error(directive + " <certificate id>");
      action.certificateId = Utf8ToCp1250(rest);
    }
    script->triggers.back().actions.push_back(action);
  } else {
    throw std::runtime_error("unknown directive: " + directive);
  }
}

}  // namespace

Script DefaultScript() {
  Script script;
  script.errorText = kDefaultErrorText;
  return script;
}

int ParseScript(const std::string& text, Script* script, std::string* reason) {
  // Built aside and moved out after the last line, so a bad line leaves the caller's script
  // untouched.
  Script parsed = DefaultScript();
  int number = 0;
  for (std::string line : classic::Lines(text)) {
    // Counted before blank and comment lines are skipped, so the number matches the line in the
    // file.
    ++number;
    line = Trim(line);
    if (line.empty() || line[0] == '#') continue;
    try {
      ParseLine(line, number, &parsed);
    } catch (const std::exception& e) {
      *reason = e.what();
      return number;
    }
  }
  *script = std::move(parsed);
  return 0;
}

}  // namespace instrument
