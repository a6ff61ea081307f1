// The exception family: a code, an optional message or message template, the argument
// strings and the source position of the throw.
#pragma once

#include "foundation/QoString.h"

#include <exception>
#include <string>

// Where an exception was thrown: source unit (no folder, no extension), "Class::Method", line.
class QorErrPos {
 public:
  QorErrPos() = default;
  QorErrPos(const char* file, const char* function, int line);

  // A position in the source file sourcePath: its folder and extension are dropped.
  static QorErrPos InUnit(const char* sourcePath, const char* function, int line);

  std::string file;
  std::string function;
  int line = 0;
};

// The position of the current source unit: QOR_POS("Class::Method").
#define QOR_POS(function) QorErrPos::InUnit(__FILE__, (function), __LINE__)

// Texts of the generic codes 0..20.
extern const char* const GenericErrorTexts[21];
// The generic codes that always count as errors.
extern const int GenericErrorCodes[6];

class QorExceptBase : public std::exception {
 public:
  explicit QorExceptBase(int code);
  QorExceptBase(int code, const QorErrPos& pos);
  explicit QorExceptBase(const char* message);  // code -1
  QorExceptBase(const char* message, const QorErrPos& pos);  // code -1
  ~QorExceptBase() override = default;

  // The text for the user: GetText of the class, or the generic text when that is empty.
  const char* what() const noexcept override;
  // Codes 250..499 are the warning band.
  virtual bool IsOutOfWarningRange() const;
  virtual bool IsError() const;
  virtual bool IsCritical() const;
  virtual std::string GetCategory() const;
  // The unformatted text (template): the message, else the generic text of the code.
  virtual const char* GetText() const;

  int GetCode() const { return code; }
  const QorErrPos& GetPos() const { return position; }
  // "file:\t%s\nfunction:\t%s\nline:\t%d" or "file: %s, function: %s, line: %d"; empty without position.
  std::string GetPosText(bool multiLine) const;
  // format is filled with file, function and line; empty without position.
  std::string FormatPos(const char* format) const;

 protected:
  // QorExceptBase's own text, whatever a subclass's GetText says.
  const char* BaseText() const;

  std::string message;
  int code;
  QorErrPos position;
};

class QorExceptBaseArg : public QorExceptBase {
 public:
  QorExceptBaseArg(int code, const StrVector& args);
  QorExceptBaseArg(int code, const QorErrPos& pos, const StrVector& args);
  QorExceptBaseArg(const char* messageTemplate, const QorErrPos& pos, const StrVector& args);  // code -1

  // Formats GetText with the arguments afresh; valid until the next call or destruction.
  const char* what() const noexcept override;
  // Each argument replaces the first "%s" left; unused arguments follow as "\n (a, b)".
  virtual std::string Format(std::string templ) const;

  const StrVector& GetArgs() const { return args; }

 protected:
  mutable std::string text;
  StrVector args;
};

// A failed operating-system call; code is the system error number.
class QorExceptSys : public QorExceptBaseArg {
 public:
  QorExceptSys(int code, const QorErrPos& pos, const StrVector& args);
  std::string GetCategory() const override;
};
