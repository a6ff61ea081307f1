// The instrument library's script: what its entries answer and which callbacks it plays.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace instrument {

struct Action {
  enum Kind { Save, Print, Close } kind;
  std::string certificateId;  // code page 1250; empty for Close
  int line = 0;               // the script's line that gave it
};

// The actions played after entry `ordinal` was called (when `argument` is set, only if its
// first int argument equals it).
struct Trigger {
  int ordinal = 0;
  std::optional<int> argument;
  std::vector<Action> actions;
};

struct Script {
  std::map<int, int> answers;  // ordinal -> result
  std::string errorText;       // code page 1250
  std::string journalPath;     // Linux path; empty: none
  std::vector<Trigger> triggers;
};

// The text entry 19 gives when the script names none.
extern const char* const kDefaultErrorText;

// The defaults: every answer 0, the default error text, no journal file, no triggers.
Script DefaultScript();

// Parses a script (UTF-8 text) into *script. 0 on success; otherwise the number of the
// first bad line, with the reason in *reason and *script left unchanged.
int ParseScript(const std::string& text, Script* script, std::string* reason);

}  // namespace instrument
