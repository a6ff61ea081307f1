// EdiFiles: the module's reader of the VOD message store, the table "MessageStore" of the log
// database that the VOD library fills: the rows of one process and direction code, one row by
// id, and a stored message written back to disk under its stored name.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "dbclient/DbDesc.h"
#include "dbclient/DbDescMap.h"
#include "dbclient/RdmTable.h"
#include "foundation/IniHandler.h"
#include "foundation/QorBuf.h"
#include "foundation/QorDateTime.h"
#include "foundation/QorExcept.h"
#include "platform/win/WinBase.h"

struct MsgStoreType {
  int32_t Id = -1;
  std::string FileName;
  char MsgType = 0;
  char MsgState = 0;  // the process code
  qorDate::QorDateTime Create;
  int32_t Num = -1;
  char Direction = 0;
  int32_t VerNum = 0;
};

class EdiFiles {
 public:
  EdiFiles() = default;
  virtual ~EdiFiles() = default;

  // Binds to "MessageStore" of "EckNaplo" in map; ini is kept, not owned.
  void Open(IniHandler* ini, DbDescMap* map);
  // Appends the rows of the codes to out by ascending message number; false (out untouched)
  // when there is none. A row with a zero code throws QorExceptBaseArg 17 naming its field.
  bool List(char process, char direction, std::vector<MsgStoreType>* out);
  // The row of id (and its stored file when content is given); false when there is none.
  bool Find(int32_t id, MsgStoreType* out, QorBuf* content);
  // Whether a received message of that file name (empty: of any name) with exactly those bytes is
  // stored.
  bool HoldsReceived(const std::string& name, const std::string& bytes);
  // Writes the stored file of id into folder under its stored name, replacing a file there.
  // False for an unknown id or an empty stored file (nothing touched). The stored name must
  // be a bare file name: one with a folder or drive part throws QorExceptBase. ownFolder: folder
  // is the module's (the outbox), written into only as a folder of its own, never through a link;
  // otherwise folder is a medium's, written through it held open (WriteOnto; writeError, when
  // given, takes the system's error of a write there that failed, else ERROR_SUCCESS).
  bool WriteToFile(int32_t id, std::string folder, bool ownFolder = false, DWORD* writeError = nullptr);
  void ToMsgStore(RdmTable& table, MsgStoreType* out);
  bool ReadBlob(QorBuf* content);
  // Writes content under a temporary name beside path and names it path when complete
  // (replacing a plain file there). False for an empty content or a failed write (nothing left);
  // QorExceptBase "Fájl létrehozása sikertelen : " + path when the file cannot be created, or
  // when an entry that is no plain file (a link, a pipe, a folder) stands at path (left as it is).
  // Below base the folders are entered only as folders of their own.
  bool WriteBuffer(const QorBuf& content, std::string& path, const std::string& base = "");
  // Writes content as name into folder (a medium's) held open (WinFolder, WinWriteFileIn): true
  // exactly when it stands there whole (named, read back, the folder flushed). False for an empty
  // content or a failed write (its system error in *writeError when given); QorExceptBase with
  // vodfolders::NotReachedText when the medium is not there or was pulled meanwhile, and as
  // WriteBuffer when an entry that is no plain file stands at the name or the file cannot be
  // created (then followed by a line with the system's text of the error).
  bool WriteOnto(const QorBuf& content, const std::string& folder, const std::string& name,
                 DWORD* writeError = nullptr);
  void CheckCodes(const MsgStoreType& record, QorErrPos& position);

 private:
  IniHandler* ini = nullptr;
  DbDescription database;
  RdmTable table;
};
