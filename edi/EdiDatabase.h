// What the VOD library writes and reads in the station's databases, on the caller's
// connection (see Edi2Rdm.h). Failures throw EdiError with the database status.
#pragma once

#include <cstdint>
#include <string>

#include "edi/EdiMessage.h"
#include "platform/qordb/QorDbCli.h"

namespace edi {

// The connection's transaction for one step: joins the one open on the connection, or opens
// its own, which is rolled back unless Commit runs.
class StepTransaction {
 public:
  StepTransaction(QdbHandle h, const char* name);
  ~StepTransaction();
  StepTransaction(const StepTransaction&) = delete;
  StepTransaction& operator=(const StepTransaction&) = delete;
  // Commits an own transaction; a joined one is the caller's to end.
  void Commit();
  bool Own() const { return own_; }

 private:
  QdbHandle h_;
  bool own_ = false;
};

// The server clock as yyyymmddhhnnss (local time) and as seconds since 1970.
std::string ServerTimeText(QdbHandle h, int32_t* seconds);

// The time as the date-time fields keep it: the number yyyymmddhhmmss in universal time.
double UtcStamp(int32_t seconds);

// The next value of a counter of the database's "<name>SYS" table.
int32_t NextCounter(QdbHandle h, int db, const char* name);

// Whether a log with that number exists.
bool LogExists(QdbHandle h, const std::string& logNumber);

// A new "MessageStore" row with the file's bytes, created at the server time created (seconds
// since 1970); its number was drawn from the counter
// "MessageStore" (see NextMessageNumber) and is MS_ID and MS_Num alike.
void StoreMessage(QdbHandle h, int32_t number, const std::string& fileName, char kindLetter, char direction,
                  int32_t created, const std::string& bytes);
int32_t NextMessageNumber(QdbHandle h);

// The stored bytes of message id; false when there is no such row.
bool ReadStoredMessage(QdbHandle h, int32_t id, std::string* bytes);

// Whether a received message of that file name and exactly those bytes is stored already.
bool IsStoredReceived(QdbHandle h, const std::string& fileName, const std::string& bytes);

// The installer code of the last installation reply received ("" without one, or when its
// stored text no longer reads).
std::string LastInstallerCode(QdbHandle h);

// What a received message brings. Both check the whole message before they write.
// The installation reply: the county row (added or replaced), the station and site partners
// with their addresses: the stored rows of each kind with the fields the message carries
// (identifier, name, tax number, bank account, county, parent, address) and every other field
// as stored, or new rows; returns the installer code.
std::string ApplySetupReply(QdbHandle h, const Message& message);
// The log issue: the log, its issued event, one certificate row per sheet, the sheets'
// descriptors and links in the issuable store, the sticker batches, and the stock totals.
void ApplyLogIssue(QdbHandle h, const Message& message, int32_t now);

}  // namespace edi
