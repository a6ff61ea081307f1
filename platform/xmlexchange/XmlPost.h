// The exchange library's documents and their HTTP post (the wire format is in XmlExchange.h).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/win/WinBase.h"
#include "platform/xmlexchange/XmlSession.h"

namespace xmlx {

// The XML document of one message: root element name, mode, the values as n="1"...
std::string Document(const std::string& root, int32_t mode, const std::vector<std::string>& values);
// Writes the document to a Windows path whose folder exists, created new and renamed into place
// (WinWriteWholeFile); false when it cannot, an entry there that is no plain file left as it is.
bool WriteLocalCopy(const std::string& winPath, const std::string& document);

// At most this much of an answer's body is read; the post's result is what that part says.
constexpr size_t kAnswerBound = 64 * 1024;

// What an answer of 200 without a code says: a post's acceptance is an empty body or "OK", a
// registration's its own body (the login).
enum class Form { kPost, kRegistration };

// A server's answer: code 0 (accepted) or the XMLX_ code of the failure; the body's first
// kAnswerBound bytes.
struct Answer {
  DWORD code = 0;
  long status = 0;  // the HTTP status, 0 when none came
  std::string body;
  bool cut = false;  // the body ran past kAnswerBound
  std::string transportError;  // libcurl's text when the post did not complete
  std::string LogText() const;
};

// Posts the document to the session's url + path, within the timeout and the calling
// thread's deadline.
Answer Post(const Session& session, const std::string& path, const std::string& document, Form form);
// The exchange code a body holds (XmlExchange.h), or 0 when it holds none.
DWORD BodyCode(std::string_view body);
// The code of an answer (XmlExchange.h): 0 for an accepted one.
DWORD AnswerCode(long status, std::string_view body, bool cut, Form form);

void SetTimeout(int32_t milliseconds);
void SetPostDeadline(int32_t milliseconds);

}  // namespace xmlx
