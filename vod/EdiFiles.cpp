/*
 * Reads rows of the message table and writes a row's stored file back to disk. Open must run
 * first, as the reads go through the one table it binds. Find places that table on a row and
 * ReadBlob reads the file of the row it stands on, so a walk over the rows must end before the
 * next Find. WriteToFile finds the message, checks its stored name and hands the bytes to
 * WriteBuffer for the module's own folder, or to WriteOnto for a medium.
 */
#include "vod/EdiFiles.h"

#include <cstring>

#include "dbclient/RdmDateTimeFld.h"
#include "dbclient/RdmFileBlobFld.h"
#include "edi/EdiFolders.h"
#include "foundation/Files.h"

// The descriptor is dereferenced at once, so map must know the name.
void EdiFiles::Open(IniHandler* iniHandler, DbDescMap* map) {
  ini = iniHandler;
  database = *map->GetDescriptor("EckNaplo");
  table = RdmTable(database, "MessageStore");
}

bool EdiFiles::List(char process, char direction, std::vector<MsgStoreType>* out) {
  table["MS_Process"] = process;
  table["MS_Direction"] = direction;
  if (!table.Select("Dir_Proc", rdmBeforeFirst)) return false;
  table.OrderBy("MS_Num", 0);
  // Back before the first row, so that the first Fetch gives the lowest number.
  table.Step(rdmBeforeFirst);
  while (table.Fetch()) {
    MsgStoreType record;
    // A row that throws here leaves the rows before it in out.
    ToMsgStore(table, &record);
    out->push_back(record);
  }
  return true;
}

bool EdiFiles::Find(int32_t id, MsgStoreType* out, QorBuf* content) {
  table["MS_ID"] = std::to_string(id);
  if (!table.Find("MS_ID")) return false;
  ToMsgStore(table, out);
  // Without content the row alone is enough and its file stays unread.
  return content ? ReadBlob(content) : true;
}

// The rows are gathered before the first Find, because Find moves the same table that List walks.
// Sizes are compared before bytes, and two empty contents count as equal without a memcmp.
bool EdiFiles::HoldsReceived(const std::string& name, const std::string& bytes) {
  std::vector<MsgStoreType> received;
  if (!List('A', 'I', &received)) return false;
  for (const MsgStoreType& row : received) {
    MsgStoreType record;
    QorBuf content;
    if ((name.empty() || row.FileName == name) && Find(row.Id, &record, &content) && content.Size() == bytes.size() &&
        (bytes.empty() || std::memcmp(content.Data(), bytes.data(), bytes.size()) == 0))
      return true;
  }
  return false;
}

// The codes are checked last, so out already holds the row when CheckCodes throws.
void EdiFiles::ToMsgStore(RdmTable& t, MsgStoreType* out) {
  out->Id = static_cast<long>(t["MS_ID"]);
  out->FileName = static_cast<std::string>(t["MS_FileName"]);
  out->MsgType = static_cast<char>(t["MS_MsgType"]);
  out->Create = RdmDateTimeFld(t, "MS_Create", 0);
  out->MsgState = static_cast<char>(t["MS_Process"]);
  out->Num = static_cast<long>(t["MS_Num"]);
  out->Direction = static_cast<char>(t["MS_Direction"]);
  out->VerNum = static_cast<long>(t["MS_VerNum"]);
  QorErrPos position("EdiFiles", "EdiFiles::ToMsgStore", 346);
  CheckCodes(*out, position);
}

void EdiFiles::CheckCodes(const MsgStoreType& record, QorErrPos& position) {
  const std::pair<char, const char*> codes[] = {
      {record.MsgType, "MsgStore.MsgType"}, {record.MsgState, "MsgStore.MsgState"}, {record.Direction, "MsgStore.Direction"}};
  // The first zero code in this order is the one named: with MsgType and Direction both 0 the
  // error tells of MsgType.
  for (const auto& [code, name] : codes)
    if (code == 0) throw QorExceptBaseArg(17, position, StrVector() << name);
}

bool EdiFiles::ReadBlob(QorBuf* content) {
  RdmFileBlobFld blob(table, "EDIECMSG", "MS_Addr", "MS_Size", 0);
  blob.Read();
  // Cleared first, so an empty stored file leaves no bytes of an earlier one. The result is true
  // for it as well; the writers refuse it by its size.
  content->Clear();
  if (blob.Length > 0) content->Append(blob.Data, static_cast<uint32_t>(blob.Length));
  return true;
}

bool EdiFiles::WriteToFile(int32_t id, std::string folder, bool ownFolder, DWORD* writeError) {
  // Set before the first return, so a false for an unknown id carries no stale error.
  if (writeError) *writeError = ERROR_SUCCESS;
  MsgStoreType record;
  QorBuf content;
  if (!Find(id, &record, &content)) return false;
  // The name comes from the store: it may only name a file inside the folder.
  folder = Files::ExcludeTrailingBackslash(folder);
  if (!vodfolders::NameFault(record.FileName, {folder}).empty())
    throw QorExceptBase(("Hibás tárolt fájlnév: " + vodfolders::ShownName(record.FileName)).c_str());
  std::string path = folder + "\\" + record.FileName;
  // The folder above serves as base, so that folder itself is entered as one of its own. On this
  // branch writeError stays ERROR_SUCCESS.
  if (ownFolder) return WriteBuffer(content, path, Files::ExtractFilePath(folder, false));
  return WriteOnto(content, folder, record.FileName, writeError);
}

bool EdiFiles::WriteOnto(const QorBuf& content, const std::string& folder, const std::string& name,
                         DWORD* writeError) {
  if (writeError) *writeError = ERROR_SUCCESS;
  if (content.Size() == 0) return false;
  // The folder (a medium's) is held open: the file is written, named and read back in it, never
  // on the station's disk beneath a medium pulled meanwhile.
  const std::string path = folder + "\\" + name;
  WinFolder medium;
  bool created = false;
  // The write takes a 32-bit length: 4294967295 bytes pass, one more is refused with writeError
  // still ERROR_SUCCESS.
  if (content.Size() > 0xFFFFFFFFu) return false;
  if (medium.Open(folder.c_str()) &&
      WinWriteFileIn(medium, name, content.Data(), static_cast<DWORD>(content.Size()), &created))
    return true;
  // Kept at once, as the calls below may change the last error.
  const DWORD error = GetLastError();
  if (error == ERROR_NOT_READY)
    throw QorExceptBase(vodfolders::NotReachedText(vodfolders::Normalise(folder)).c_str());
  if (!vodfolders::EntryFault(path).empty())
    throw QorExceptBase(("Fájl létrehozása sikertelen : " + path + ", mert " + vodfolders::BlockedText(path) +
                         "; a bejegyzés a helyén marad.").c_str());
  // Still false when the folder did not open or the file could not be made.
  if (!created)
    throw QorExceptBase(("Fájl létrehozása sikertelen : " + path + "\r\n" + vodfolders::SystemText(error)).c_str());
  // Reached when the file was made but not completed: the caller gets the error, not an exception.
  if (writeError) *writeError = error;
  return false;
}

bool EdiFiles::WriteBuffer(const QorBuf& content, std::string& path, const std::string& base) {
  if (content.Size() == 0) return false;
  // Written beside it and named when complete: the folder never holds part of a message.
  const vodfolders::WriteResult written =
      vodfolders::WriteWholeFile(path, reinterpret_cast<const char*>(content.Data()), content.Size(), base);
  if (written == vodfolders::WriteResult::NotCreated)
    throw QorExceptBase(("Fájl létrehozása sikertelen : " + path).c_str());
  if (written == vodfolders::WriteResult::Blocked)
    throw QorExceptBase(("Fájl létrehozása sikertelen : " + path + ", mert " + vodfolders::BlockedText(path) +
                         "; a bejegyzés a helyén marad.").c_str());
  // What remains besides success is a write that failed after its file was created, told by false.
  return written == vodfolders::WriteResult::Written;
}
