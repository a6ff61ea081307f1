// The exchange library's reading of a server's answer. The first byte chooses the status (200,
// 400, 500, 401, 404 or another), whether the body was cut at the bound and the post's or the
// registration's form; the rest is the body. What is read must agree with the wire contract.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/xmlexchange/XmlExchange.h"
#include "platform/xmlexchange/XmlPost.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  static const long kStatuses[] = {200, 400, 500, 401, 404, 302, 201, 413};
  const long status = kStatuses[data[0] & 7];
  const bool cut = (data[0] & 8) != 0;
  const xmlx::Form form = (data[0] & 16) ? xmlx::Form::kRegistration : xmlx::Form::kPost;
  const std::string_view body(reinterpret_cast<const char*>(data + 1), size - 1);
  const DWORD code = xmlx::AnswerCode(status, body, cut, form);
  const DWORD held = xmlx::BodyCode(body);
  // A cut answer is never read as an acceptance or a refusal.
  if (cut && code != XMLX_SEND_ERROR) std::abort();
  // An acceptance only under 200 without a code; a post's only for the acceptance form.
  if (code == 0) {
    if (status != 200 || held != 0) std::abort();
    if (form == xmlx::Form::kPost) {
      std::string_view rest = body;
      if (rest.substr(0, 3) == "\xEF\xBB\xBF") rest.remove_prefix(3);
      const char* const blanks = " \t\n\v\f\r";
      const size_t first = rest.find_first_not_of(blanks);
      rest = first == std::string_view::npos ? std::string_view() : rest.substr(first, rest.find_last_not_of(blanks) - first + 1);
      if (!rest.empty() && rest != "OK") std::abort();
    }
  }
  // A document's refusal only by a code the body holds.
  if (IsDocumentCode(code) && held != code) std::abort();
  // A code read is eight hex digits after "XMLX_" somewhere in the body.
  if (held != 0) {
    char digits[16];
    std::snprintf(digits, sizeof digits, "%08X", static_cast<unsigned>(held));
    std::string upper(body);
    for (char& c : upper)
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (upper.find(std::string("XMLX_") + digits) == std::string::npos) std::abort();
  }
  return 0;
}
