// DbDescription: one open database as one user of the client library sees it: the
// dictionary (shared, not owned), one record buffer, one selection list and one OR list per
// record type, and per-table key, order key and options. Copies share the dictionary and
// the handle and get their own buffers and lists; the per-table information is shared until
// either side changes it.
#pragma once

#include "dbclient/DbStruct.h"
#include "foundation/QoContainers.h"
#include "foundation/QorBuf.h"
#include "platform/qordb/QorDbCli.h"

#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

// Table options, one set per table in the description. 0: writes go through the primary
// key; 2: the store table keeps its current record; 3: detail link fields; 5: a failed find
// clears the record buffer; 6: large-object writes wait for the record write.
enum tagRdmTableOption : uint8_t {
  rtoPrimaryKeyWrite = 0,
  rtoOption1 = 1,
  rtoKeepCurrent = 2,
  rtoDetailLink = 3,
  rtoOption4 = 4,
  rtoClearOnFindFail = 5,
  rtoCacheLobs = 6,
};

using RdmTableOptions = QoSet<tagRdmTableOption>;

// The option set every table starts with: {5}.
RdmTableOptions RdmDefaultTableOptions();

// Movement codes: 0 first, 1 previous, 2 next, 3 last, 4 current record again (Go only),
// 5 before the first record (Step only).
enum : char { rdmFirst = 0, rdmPrev = 1, rdmNext = 2, rdmLast = 3, rdmCurrent = 4, rdmBeforeFirst = 5 };

// A value of type T at a field's place in a record image (any alignment).
template <class T>
T RdmValueAt(const void* at) {
  T value;
  std::memcpy(&value, at, sizeof value);
  return value;
}

// A block the client library handed out (records, lists, descriptions, blobs), released with
// pfFreePtr when it goes.
struct FncBlock {
  void* p = nullptr;
  FncBlock() = default;
  FncBlock(const FncBlock&) = delete;
  FncBlock& operator=(const FncBlock&) = delete;
  ~FncBlock();
};

// The connection handle of a description that the registry has not given one yet.
constexpr int kDbNoHandle = 10014;

class DbDescription {
 public:
  // A list of whole records of one type.
  struct tRbf {
    unsigned char* data = nullptr;  // owned; null when empty
    int len = 0;                    // bytes in data
    int recLen = 0;
    int cur = -1;  // current record, -1 for none
  };

  struct _RecInfoType {
    int key = 1;  // current key field number; 1: no key
    std::string orderKey;
    RdmTableOptions options;
  };

  struct _DbBlobCacheData {
    char pending = 0;  // 1 drop, 2 write, 4 write after dropping the old blob
    std::string table;
    std::string field;
    QorBuf buffer;
  };

  DbDescription();
  DbDescription(const DbDescription& src);
  DbDescription& operator=(const DbDescription& src);
  // What a copy would give, the buffers and lists taken instead of copied; src keeps this
  // one's former ones.
  DbDescription(DbDescription&& src) noexcept;
  DbDescription& operator=(DbDescription&& src) noexcept;
  ~DbDescription();

  // The registry points a fresh description at the dictionary it keeps for the database
  // before Load; null puts back the shared empty dictionary.
  void SetDictionary(DbStruct* dictionary);
  // The dictionary in use (not owned), for a holder that keeps its own copy.
  const DbStruct& GetDictionary() const { return *dict; }
  // Parses the server's description block into the dictionary and builds one zeroed record
  // buffer, one selection list and one OR list per record type. Returns 0.
  int Load(const void* buffer, int length, const std::string& dbName, int dbNo);
  int FreeBuffers();

  int GetDbNo() const;
  const char* GetDbName() const;
  void SetHandle(int newHandle) { handle = newHandle; }
  int GetHandle() const { return handle; }
  void SetVersion(int major, int minor, int sub, int build);

  // Dictionary queries.
  int GetRecType(std::string table) const;
  std::string GetRecName(int recType) const;
  RECORD_ENTRY_S GetRecEntry(short recType) const;
  RECORD_ENTRY_S GetRecEntry(std::string table) const;
  FIELD_ENTRY_S GetFldEntry(int fldNo) const;
  FIELD_ENTRY_S GetFldEntry(std::string table, std::string field) const;
  int GetFldNo(std::string table, std::string field) const;
  std::string GetFldName(int fldNo, std::string* recName = nullptr) const;
  int GetPrimaryKeyFldNo(std::string table) const;
  bool IsUniqueKeyFld(std::string table, std::string field) const;
  void GetKeyFldNames(int fldNo, QoVector<std::string>& out) const;
  void GetCompoundKeyFldNames(std::string table, std::string key, QoVector<std::string>& out) const;
  void GetRecFldEntries(int recType, QoVector<FIELD_ENTRY_S>& out, bool withGroups) const;
  void GetRecFldNames(int recType, QoVector<std::string>& out, bool withGroups) const;

  // Record-buffer primitives; false for an unknown table.
  bool SetRecBuffer(const void* src, std::string table);
  // A new block (released with delete[]) holding a copy of the table's record buffer.
  bool CopyRecBuffer(unsigned char** block, std::string table);
  bool ClearRecBuffer(std::string table);

  // Field values as text.
  std::string GetFieldValue(int fldNo);
  std::string GetFieldValue(std::string table, std::string field);
  bool SetFieldValue(const std::string& text, int fldNo);
  // The same for a field whose dictionary entry the caller holds (a field object keeps it).
  bool SetFieldValue(const std::string& text, int fldNo, const FIELD_ENTRY_S& entry);
  bool SetFieldValue(const std::string& text, std::string table, std::string field);
  bool Rdm2Str(const void* fld, std::string& text, int fldNo) const;
  bool Str2Rdm(void* fld, const std::string& text, int fldNo) const;
  static char Hex2Char(std::string text);

  // Keys, navigation and finding. SetIndex declares the key to the server; an empty key name
  // is key number 1, which the server takes as no key (insertion order).
  void SetIndex(std::string table, std::string key);
  std::string GetIndex(std::string table) const;
  // Directions 0-4; 10002 answers false (0 and 3 then clear the buffer and the list).
  bool Go(std::string table, char direction);
  // Find by the current key and the key value in the record buffer. fetch: the found record
  // becomes the list and the buffer; else it is appended to the list.
  bool _Find(std::string table, bool fetch);
  bool _FindNext(std::string table, bool fetch);
  bool _FindPrev(std::string table, bool fetch);
  // SetIndex, then Find: one server call where the library has FindRecByKey, two otherwise;
  // the same answers, key and errors either way.
  bool FindByKey(const std::string& table, const std::string& key);
  bool Add_FindByKey(std::string table, std::string key);
  bool Find(std::string table);
  bool Add_Find(std::string table);
  bool FindNextByKey(std::string table, std::string key);
  bool Add_FindNextByKey(std::string table, std::string key);
  bool FindNext(std::string table);
  bool Add_FindNext(std::string table);
  bool FindPrevByKey(std::string table, std::string key);
  bool Add_FindPrevByKey(std::string table, std::string key);
  bool FindPrev(std::string table);
  bool Add_FindPrev(std::string table);

  // Selection lists (position = record type - 10000; callers pass valid positions).
  tRbf& GetList(int pos);
  void SetList(int pos, const void* block, int bytes);
  // Clears the list; its block is handed over (to be freed with delete[]) when it holds
  // exactly bytes, else null.
  unsigned char* DetachList(int pos, int bytes);
  // After DetachList (or ClearList): block (from new[]) becomes the list, positioned on its
  // first record.
  void AdoptList(int pos, unsigned char* block, int bytes);
  void AppendList(int pos, const void* block, int bytes);
  void ClearList(int pos);
  bool MarkOr(int recType, bool begin);
  bool IsOrBegun(int pos) const;
  // Directions 0, 1, 2, 3 and 5; the buffer is zeroed unless a record becomes current.
  bool Step(std::string table, char direction);
  int GetCursorPos(std::string table);
  bool SetCursorPos(std::string table, int position);

  // Writing records. Update and Delete answer false on 10002 unless mustExist; with table
  // option 0 they write through the primary key and put the current key back afterwards.
  void Append(std::string table);
  bool Update(std::string table, bool mustExist);
  bool Delete(std::string table, bool mustExist);
  // An empty name sends record type -1.
  void TruncateTable(std::string table);
  // The server's insertion number of the table's record at the position (the record last
  // found or written): the record keeps it while it lives and no other record is given it.
  // DbDescError 10002 without a record there.
  int GetRecOrder(std::string table);
  // Record locks on record recNo of the table, seen by every connection and process and let go
  // by the kernel when the connection's process ends (UnlockRecord below lets one go).
  // LockRecord: true once the connection holds it (also when it held it already), false while
  // another holds it. LockHeld: whether anyone holds it, this connection included, without
  // taking it or ending a read snapshot; true where the library cannot tell (nothing is judged
  // let go on a guess). Other statuses: DbDescError.
  bool LockRecord(std::string table, int recNo);
  bool LockHeld(std::string table, int recNo);
  // The records of table whose key equals that of the table's record buffer, in key order, and
  // for each the records of linkTable (of linkDb) whose key linkKey equals its field joinField, in
  // insertion order: per pair, both insertion numbers and the linked record's outField (a 32-bit
  // number). One call of the server reads both databases at one moment; no other field of either
  // record comes into the module. Empty when there is none. DbDescError: 10038 where the library
  // has no such call, else the server's status.
  struct LinkedRow {
    int32_t order, linkOrder, value;
  };
  std::vector<LinkedRow> SelectLinked(std::string table, std::string key, std::string joinField, DbDescription& linkDb,
                                      std::string linkTable, std::string linkKey, std::string outField);

  // Large objects: id -1 means no blob. Under table option 6 the field operations wait in the
  // blob cache until Append, Update or Delete of the table carries them out.
  bool WriteLob(int& id, const void* data, int length, bool dropFirst);
  bool DropLob(int& id);
  bool WriteLobField(std::string table, std::string field, const void* data, int length, bool replace);
  bool DropLobField(std::string table, std::string field);
  bool CacheLob(std::string table, std::string field, const void* data, int length, char operation);
  void FlushLobCache(std::string table);
  const QoVector<_DbBlobCacheData>& GetBlobCache() const { return blobCache; }

  // Selections of one table by one key field (all records for an empty key name). The plain
  // forms replace the list and Step to start; the Add_ forms append without moving (Ge and Le
  // empty the list first). 10002 answers false.
  bool _Select(std::string table, std::string key, char start, bool fetch);
  bool _SelectOr(std::string table, std::string key, char start, bool fetch);
  bool _SelectGe(std::string table, std::string key, char start, bool fetch);
  bool _SelectLe(std::string table, std::string key, char start, bool fetch);
  // Every record whose field differs from the record buffer's value.
  bool _SelectNe(std::string table, std::string field, char start, bool fetch);
  // Between the first two records of the current list (2039 with fewer).
  bool _SelectBetween(std::string table, std::string key, char start, bool fetch);
  bool Select(std::string table, std::string key, char start);
  bool SelectOr(std::string table, std::string key, char start);
  bool SelectGe(std::string table, std::string key, char start);
  bool SelectLe(std::string table, std::string key, char start);
  bool SelectNe(std::string table, std::string field, char start);
  bool SelectBetween(std::string table, std::string key, char start);
  bool Add_Select(std::string table, std::string key);
  bool Add_SelectOr(std::string table, std::string key);
  bool Add_SelectGe(std::string table, std::string key);
  bool Add_SelectLe(std::string table, std::string key);
  bool Add_SelectNe(std::string table, std::string field);
  bool Add_SelectBetween(std::string table, std::string key);
  // The table works on an empty OR list until its next selection, find or go.
  void SelectOr_Begin(std::string table);
  // The next record of the list into the buffer; false (buffer zeroed) at the end.
  bool Fetch(std::string table);
  // Hands every record of the list after the current one to take, in order, without going
  // through the buffer; afterwards the list and buffer stand as after Fetch answered false.
  void FetchRest(std::string table, const std::function<void(const unsigned char*)>& take);
  bool ClearBuffer(std::string table);
  bool HasFindListOr() const;

  // Aggregates over the current list: 0 count ("*" for the whole record), 1 sum, 2 average,
  // 3 greatest, 4 smallest. Sums and averages: up to 15 significant digits, never an
  // exponent, the decimal point '.'.
  std::string DoAggregate(std::string table, std::string field, char operation);
  // Stable reordering of the list by the field (empty: the stored order key).
  void OrderBy(std::string table, std::string field, bool descending);
  std::string Order(std::string table);
  int Size(std::string table);
  // Records of the table on the server (10002 counts 0).
  long GetRecCount(std::string table);

  // Re-reading, locating and dropping in the current list.
  using FieldValues = QoVector<std::pair<std::string, std::string>>;
  bool ReRead(std::string table, bool mustExist);
  int LocatePos(std::string table, std::string field, std::string value, int start);
  int LocatePos(std::string table, FieldValues& values, int start);
  bool Locate(std::string table, std::string field, std::string value, int start);
  bool Locate(std::string table, FieldValues& values, int start);
  bool Drop(std::string table, int position);
  int LocateAndDrop(std::string table, std::string field, std::string value, int start);
  void LocateAndDropAll(std::string table, std::string field, std::string value, int start);
  bool UpdateBuffer(std::string table, bool mustExist);
  bool DeleteBuffer(std::string table);

  // File blobs (db -1: this database; type 2 needs a store number). ReadFileBlob refuses a
  // blob larger than the caller's length bytes.
  void ReadFileBlob(int number, int length, void* buffer, char type, int db);
  void WriteFileBlob(const void* data, int length, int* number, char type, int db);
  long GetNextId(std::string counter);
  bool UnlockRecord(std::string table, int recNo);
  // Bookmark statuses are returned, not raised.
  int CreateBookmark(int* number, std::string table);
  int DropBookmark(int number);
  int BookmarkOperation(int number, char operation);
  // The version numbers from SYSDB's "TABLESPACE" row, each from its own column (vermajor,
  // verminor, versub, verbuild); -1 until the registry reads them.
  int GetVerMajor() const { return vermajor; }
  int GetVerMinor() const { return verminor; }
  int GetVerSub() const { return versub; }
  int GetVerBuild() const { return verbuild; }

  // Key queries, field values and table options.
  std::string GetPrimaryIndex(std::string table) const;
  bool SetPrimaryIndex(std::string table);
  bool InPrimaryIndex(std::string table, std::string field) const;
  bool IsCompoundKey(std::string table, std::string field) const;
  bool IsCompoundKeyFld(int fldNo) const;
  bool IsInCompoundKey(int keyFldNo, std::string field) const;
  bool InCompoundKey(std::string table, std::string key, std::string field) const;
  void FieldsInKey(std::string table, std::string key, QoVector<std::string>& out) const;
  void GetFieldValues(std::string table, const QoVector<std::string>& names, QoVector<std::string>& values);
  void AddTableOption(std::string table, tagRdmTableOption option);
  RdmTableOptions GetTableOptions(std::string table) const;

  // Per-table information; QoMapExcept for a table without an entry. The reference RecInfo
  // gives stays this description's own: its later copies take the information by value.
  const _RecInfoType& GetRecInfo(const std::string& table) const;
  _RecInfoType& RecInfo(const std::string& table);

 private:
  // By upper-case table name; hashed: a find looks its table up on every call.
  using RecInfoMap = std::unordered_map<std::string, _RecInfoType>;
  // The per-table information made this description's own (copied when shared).
  RecInfoMap& OwnRecInfo();
  // One table's information to change now; QoMapExcept for a table without an entry.
  _RecInfoType& ChangeRecInfo(const std::string& table);
  // One table's information by name (any case), null for a table without an entry.
  _RecInfoType* FindRecInfo(const std::string& table) const;
  // The record type of a known table, else DbDescError 2002 [table] at method.
  int NeedRecType(const std::string& table, const char* method) const;
  // Record length of the type (length - dataOffset).
  int RecLen(int recType) const;
  // The field's bytes in its record buffer; null when the record has no buffer.
  unsigned char* FieldAddress(int fldNo, const FIELD_ENTRY_S& entry);
  // The find algorithm over one of the three find entry points.
  bool FindWith(int which, const std::string& table, bool fetch);
  // FindWith's part after the table's checks: call(recLen, &record, info) asks the server for
  // the record and answers its status, and may leave the table's information in info (else it
  // is looked up); which names the method an error carries.
  template <class Call>
  bool Found(int which, const std::string& table, int recType, bool fetch, Call call);
  // SetIndex without copies of its names (a cursor's find sets its key each time).
  void DeclareKey(const std::string& table, const std::string& key);
  // The key field number of a key name (1 for none), DbDescError 2003/2009 at SetIndex.
  int KeyNo(const std::string& table, const std::string& key) const;
  // KeyNo's checks of the number a key name gave (-1: none).
  void CheckKeyNo(const std::string& table, const std::string& key, int keyNo) const;
  // Str2Rdm of a field whose entry the caller holds.
  bool Str2RdmAs(void* fld, const std::string& text, int fldNo, const FIELD_ENTRY_S& entry) const;
  void CopyLists(const QoVector<tRbf>& from, QoVector<tRbf>& to);
  QdbHandle Handle() const { return static_cast<QdbHandle>(handle); }
  // Releases a block the client library handed out (null: nothing).
  void FreePtr(void* block, const QorErrPos& where);
  // Sends a copy of the table's record buffer through call; status 0 with copyBack puts the
  // copy, as the server left it, back into the buffer. Returns the status.
  int SendRecord(decltype(&QdbNewRec) call, const std::string& table, int recType, bool copyBack,
                 const QorErrPos& where);
  // Update and Delete over pfModRec (update true) or pfDelRec.
  bool Rewrite(bool update, std::string table, bool mustExist);
  // The selections over their entry points (SelectKind in DbDesc.cpp).
  bool SelectWith(int kind, std::string table, std::string key, char start, bool fetch);
  // Stores a server result: SetList and Step (fetch) or AppendList.
  void StoreSelection(int pos, const std::string& table, const void* block, int bytes, char start, bool fetch);
  // The record at index i of a list.
  static unsigned char* RecordAt(const tRbf& list, int i) { return list.data + static_cast<size_t>(i) * list.recLen; }
  static int CountOf(const tRbf& list) { return list.recLen > 0 ? list.len / list.recLen : 0; }

  int vermajor;
  int verminor;
  int versub;
  int verbuild;
  // One record buffer per record type, all in one block.
  std::unique_ptr<unsigned char[]> recBlock;
  size_t recBlockSize = 0;
  QoVector<unsigned char*> recBuffers;
  QoVector<tRbf> selLists;
  QoVector<tRbf> orLists;
  QoSet<long> orBegun;
  std::shared_ptr<RecInfoMap> recInfo;
  // FindRecInfo's last name and answer, kept while recInfo is the map it was found in (a map
  // keeps its entries as long as it lives).
  struct RecInfoMemo {
    std::weak_ptr<RecInfoMap> map;
    std::string name;
    _RecInfoType* info = nullptr;
  };
  mutable RecInfoMemo infoMemo;
  // RecInfo handed out a reference: copies do not share the information.
  bool recInfoHeld = false;
  int handle;
  QoVector<_DbBlobCacheData> blobCache;
  DbStruct* dict;
};
