// Status codes of the database server and client, their texts, and the database exception.
#pragma once

#include <string>

#include "foundation/QorExcept.h"

// Texts of the server codes 10000-10070, by code - 10000.
extern const char* const DbServerErrorTexts[71];
// The server codes that count as errors.
extern const int DbErrorCodes[50];
// Texts of the client codes 2000-2039, by code - 2000.
extern const char* const DbClientErrorTexts[40];

// What the server tells of a failure of its files for a server error code (QdbServerFileProblem:
// the file, what became of it or the system's reason, and what to do); "" for any other code, or
// while the server tells nothing. Asked right after the call that answered the code.
std::string ServerFileProblemFor(int code);

class DbDescError : public QorExceptBaseArg {
 public:
  DbDescError(int code, const QorErrPos& position, const StrVector& arguments);

  // 0: false; outside 10000-10070: true; inside: whether the code is one of DbErrorCodes.
  static bool IsErrorCode(int code);
  // A read's status that is not the data's answer (DbHandler::IsAnswer) is a failure: thrown
  // as a DbDescError of that code at where. The status.
  static int ThrowIfFailed(int status, const QorErrPos& where);

  bool IsError() const override;
  // Socket codes (below -20000): the system text and "Hibakód: WSA-%i."; server and client
  // codes: their table text; any other: the text of 10044.
  const char* GetText() const override;
  // The text formatted with the arguments; for a server error raised while the server's own
  // files have a problem (QdbServerFileProblem, asked as the error is made), that problem's
  // text on a line of its own after it: the file, what became of it and what to do.
  const char* what() const noexcept override;

 private:
  mutable std::string socketText;  // the socket text of this object
  std::string serverProblem;
};
