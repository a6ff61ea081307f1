/*
 * Chooses the text, severity and position an exception reports. A constructor stores a code or a
 * message, and the text is picked only when asked for: the message first, else the generic text of
 * the code. The argument class fills its strings into that text inside what(), while the system
 * class fetches its message from Windows during construction. Subclasses steer the result through
 * the virtual GetText and Format.
 */
#include "foundation/QorExcept.h"

#include "platform/win/WinError.h"

#include <algorithm>
#include <cstdio>

// The index is the code, so the order is fixed; BaseText uses entry 1 for codes outside 0..20.
const char* const GenericErrorTexts[21] = {
    "Nincs hiba!",
    "Ismeretlen hiba!",
    "Nincs elég memória!",
    "Hibás adatméret!",
    "Nem megengedett művelet!",
    "Ez a funkció még nem működőképes!",
    "Modul betöltése sikertelen!",
    "Modul leválasztása sikertelen!",
    "Hiányzó objektum!",
    "Érvénytelen objektum!",
    "Az érték túl nagy!",
    "Az érték túl kicsi!",
    "Az érték nem megengedett!",
    "Érvénytelen paraméter",
    "Nem megengedett konverzió",
    "Az objektum már létezik!",
    "Az adat már létezik",
    "Az adat nem található",
    "Érvénytelen adat",
    "Adattípus ütközés",
    "Inicializáció megszakadt",
};

const int GenericErrorCodes[6] = {1, 2, 3, 4, 8, 9};

// A null pointer becomes an empty string, since std::string must not be built from null.
QorErrPos::QorErrPos(const char* file, const char* function, int line)
    : file(file ? file : ""), function(function ? function : ""), line(line) {}

QorErrPos QorErrPos::InUnit(const char* sourcePath, const char* function, int line) {
  std::string unit = sourcePath ? sourcePath : "";
  const size_t slash = unit.find_last_of("/\\");
  if (slash != std::string::npos) unit.erase(0, slash + 1);
  // Searched only after the folder is gone, so a dot in a folder name cannot cut the unit short.
  // "src/QorUtils.cpp" gives "QorUtils"; a name that starts with its only dot stays whole.
  const size_t dot = unit.rfind('.');
  if (dot != std::string::npos && dot > 0) unit.erase(dot);
  return QorErrPos(unit.c_str(), function, line);
}

// --- QorExceptBase ---

QorExceptBase::QorExceptBase(int code) : code(code) {}

QorExceptBase::QorExceptBase(int code, const QorErrPos& pos) : code(code), position(pos) {}

// Code -1 lies below 0 and outside the text table, so IsError is true here and an empty message
// yields entry 1 of the generic texts.
QorExceptBase::QorExceptBase(const char* message) : message(message ? message : ""), code(-1) {}

QorExceptBase::QorExceptBase(const char* message, const QorErrPos& pos)
    : message(message ? message : ""), code(-1), position(pos) {}

const char* QorExceptBase::BaseText() const {
  if (!message.empty()) return message.c_str();
  if (code >= 0 && code <= 20) return GenericErrorTexts[code];
  return GenericErrorTexts[1];
}

const char* QorExceptBase::GetText() const { return BaseText(); }

const char* QorExceptBase::what() const noexcept {
  // GetText is virtual and may give null or an empty string; BaseText then steps in.
  const char* text = GetText();
  if (text != nullptr && *text != '\0') return text;
  return BaseText();
}

bool QorExceptBase::IsOutOfWarningRange() const { return code < 250 || code >= 500; }

bool QorExceptBase::IsError() const {
  if (IsCritical()) return true;
  // Codes 250..499 do not count as errors, and 0..249 do so only if listed: 8 is an error, 10 is
  // not, 500 and -1 are.
  if (IsOutOfWarningRange() && (code < 0 || code > 249)) return true;
  return std::find(std::begin(GenericErrorCodes), std::end(GenericErrorCodes), code) != std::end(GenericErrorCodes);
}

bool QorExceptBase::IsCritical() const { return false; }

std::string QorExceptBase::GetCategory() const { return "generic"; }

std::string QorExceptBase::GetPosText(bool multiLine) const {
  return FormatPos(multiLine ? "file:\t%s\nfunction:\t%s\nline:\t%d" : "file: %s, function: %s, line: %d");
}

std::string QorExceptBase::FormatPos(const char* format) const {
  if (position.file.empty() || format == nullptr) return std::string();
  qoString out;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
  out.Format(format, position.file.c_str(), position.function.c_str(), position.line);
#pragma GCC diagnostic pop
  return out;
}

// --- QorExceptBaseArg ---

QorExceptBaseArg::QorExceptBaseArg(int code, const StrVector& args) : QorExceptBase(code), args(args) {}

QorExceptBaseArg::QorExceptBaseArg(int code, const QorErrPos& pos, const StrVector& args)
    : QorExceptBase(code, pos), args(args) {}

QorExceptBaseArg::QorExceptBaseArg(const char* messageTemplate, const QorErrPos& pos, const StrVector& args)
    : QorExceptBase(messageTemplate, pos), args(args) {}

const char* QorExceptBaseArg::what() const noexcept {
  // Formatting can run out of memory, and an exception leaving a noexcept function would end the
  // program, so the unformatted text is returned instead.
  try {
    const char* templ = GetText();
    if (templ == nullptr) templ = BaseText();
    text = Format(templ);
    return text.c_str();
  } catch (...) {
    return BaseText();
  }
}

std::string QorExceptBaseArg::Format(std::string templ) const {
  if (args.empty()) return templ;
  // With the text "Az érték túl nagy!" and the arguments "FractCount" and "12" no "%s" is found,
  // used stays 0, and "\n (FractCount, 12)" is appended.
  size_t used = 0;
  for (; used < args.size(); ++used) {
    const size_t at = templ.find("%s");
    if (at == std::string::npos) break;
    templ.replace(at, 2, args[used]);
  }
  if (used == args.size()) return templ;
  templ += "\n (";
  for (size_t i = used; i < args.size(); ++i) {
    if (i > used) templ += ", ";
    templ += args[i];
  }
  templ += ")";
  return templ;
}

// --- QorExceptSys ---

namespace {

// The system's text of an error number, or false when it has none.
bool SystemText(DWORD number, std::string& out) {
  LPSTR buffer = nullptr;
  // No inserts are passed, so placeholders such as %1 must stay as they are. The system allocates
  // the text, hence the address of buffer in the call and the LocalFree after copying.
  const DWORD flags = FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS | FORMAT_MESSAGE_ALLOCATE_BUFFER;
  if (FormatMessageA(flags, nullptr, number, MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT),
                     reinterpret_cast<LPSTR>(&buffer), 0, nullptr) == 0 ||
      buffer == nullptr)
    return false;
  out = buffer;
  LocalFree(buffer);
  return true;
}

std::string LastErrCodesText(int code, DWORD last) {
  qoString text;
  text.Format("System-error. Last ErrCodes: %d (%d)", code, static_cast<int>(last));
  return text;
}

}  // namespace

QorExceptSys::QorExceptSys(int code, const QorErrPos& pos, const StrVector& args)
    : QorExceptBaseArg(code, pos, args) {
  if (SystemText(static_cast<DWORD>(code), message)) return;
  const DWORD last = GetLastError();
  if (last == static_cast<DWORD>(code)) {
    message = LastErrCodesText(code, last);
    return;
  }
  // From here on the text no longer belongs to code, so the caller's arguments would not fit it;
  // if last has a text, code becomes the only argument.
  this->args.clear();
  if (SystemText(last, message)) {
    this->args << code;
    return;
  }
  message = LastErrCodesText(code, last);
}

std::string QorExceptSys::GetCategory() const { return std::string(); }
