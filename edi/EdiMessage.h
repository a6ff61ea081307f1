// The VOD message file of the library (see Edi2Rdm.h): building and reading its text.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "edi/EdiFolders.h"

namespace edi {

// A refusal: the status the entry point returns and its text.
class EdiError : public std::runtime_error {
 public:
  EdiError(int32_t status, const std::string& text) : std::runtime_error(text), status(status) {}
  int32_t status;
};

// What a message says that the library refuses (EDI_FAILED): the message is set aside with
// nothing of it written. Any other failure while a message is applied is the station's own.
class EdiRefusal : public EdiError {
 public:
  explicit EdiRefusal(const std::string& text);
};

inline constexpr const char* kSettlement = vodfolders::kSettlementKind;
inline constexpr const char* kSetupRequest = vodfolders::kSetupRequestKind;
inline constexpr const char* kSetupReply = "QORTEL";
inline constexpr const char* kLogIssue = "QORNAK";

// One line after the header: its tag and fields.
struct MessageLine {
  std::string tag;
  std::vector<std::string> fields;
};

struct Message {
  std::string kind;
  int32_t number = 0;
  std::string created;  // yyyymmddhhnnss
  std::vector<MessageLine> lines;

  // The lines of a tag, in file order.
  std::vector<const MessageLine*> Lines(const std::string& tag) const;
};

// The store's kind letter of a kind ('T', 'E', 'K'); 0 for a kind the library does not know.
char KindLetter(const std::string& kind);
// The file text: header and lines, CR LF after each. EdiError for a field holding '|', CR or
// LF.
std::string Format(const Message& message);
// The message of a file text. EdiError (EDI_FAILED) naming what is wrong: no header, a kind
// not known, a bad number, an empty tag, a line without its fields.
Message Parse(const std::string& text);
// The log numbers a message carries (NAPLO lines), in file order.
std::vector<std::string> LogNumbers(const Message& message);
// "<kind>_<number, six digits>.dat".
std::string FileName(const std::string& kind, int32_t number);

}  // namespace edi
