// QorTanusBase: the database side of the certificate data map, its second base. Its operations
// take the map's tree as an argument: values by name, the tree's text blob, record ids and
// numbers, measuring-mode and fuel visibility, the grid queries, the measurement model,
// station data and journal numbers, validity and instruments, and archiving. Rows are written
// by the counters, the blob store, a new replacement log and archiving: the certificate row
// with its parties, its measurement and subjective results, its sheet and sticker issue and
// the exchange header of its blob. Construction touches no database; Init binds it to the
// host's connection.
#pragma once

#include "certstore/MuszTree.h"
#include "certstore/QorTransBase.h"
#include "dbclient/RdmFileBlobFld.h"
#include "dbclient/RdmTable.h"

#include <cstdint>
#include <ctime>
#include <map>
#include <string>
#include <vector>

// Serial number -> column name -> value: the station's measuring instruments.
using InstrumentMap = std::map<std::string, std::map<std::string, std::string>>;
// Field name -> value.
using TextMap = std::map<std::string, std::string>;

// Section ("FELULVIZSGALOHELY" the inspection station, "TELEPHELY" the site) -> column -> text.
using StationDataMap = std::map<std::string, TextMap>;

// The workstation clock (seconds since 1970) that certificate numbering, the validity rules
// and the instrument check read; null restores the system clock. For tests.
void SetWorkstationClock(std::time_t (*clock)());
std::time_t WorkstationNow();

class QorTanusBase {
 public:
  QorTanusBase() = default;
  QorTanusBase(const QorTanusBase&) = delete;
  QorTanusBase& operator=(const QorTanusBase&) = delete;

  // Binds the registry, copies the four descriptions, builds the archive cursor and blob field
  // ("ECMUSZER", compressed) and opens the transaction guard. 0, or 10015 when a step throws
  // (what was bound before stays bound).
  int Init(int connection);

  // ---- transactions and ids
  int BeginTransaction(const std::string& name, std::vector<Lockstruct>* locks);
  int EndTransaction(short commit);
  // Whether the next end is the outermost end of a transaction begun here (not joined).
  bool EndsOnServer() const { return transBase.EndsOnServer(); }
  // A 23-character row id from counter of database (QorTransBase::GetNextId).
  int GetNextId(std::string database, std::string counter, std::string* id);
  // A plain number from counter of ECKNAPLO's counter table, where NEXTID is the last number
  // handed out (a new counter gives 1). 0, 10002 when the rewrite is refused, or the code of
  // the exception that stopped it.
  int GetNaploSysNextId(std::string counter, int32_t* number);
  // The next internal measurement id: the subjective check's "BELSO_MERESAZON_SZUBJ" once (the
  // entry is then emptied), else the counter "MUSZERES_MERES_NEXTID". false with *errText.
  bool TakeMeasurementId(MuszTree& tree, int32_t* id, std::string* errText);
  // The station's replacement log into *result: log id -> "NAP_ID", "NAPLOSZAM". 0, or a
  // nonzero status with *errText.
  int AssignJournalNumber(std::string tafId, bool replacement, std::map<std::string, TextMap>* result,
                          std::string* errText);
  // The site's next yearly certificate number "%Y/%06d" and the new counter. 0 (the number
  // empty when the table has no site row), 10002 when PARTNER does not hold exactly two rows,
  // or the code of a caught exception.
  int GetNextCertificateNumber(std::string* number, long* counter);

  // ---- values by name
  // Stores value under name: its special side effect ("LAMBDA_SZONDA_MERESI_MOD_ID",
  // "HAJTOANYAG_ID", "MUSZER_GYARISZAM", "ADATBAZIS", "VERZIOSZAM", "GK_AZONOSITO_SZAM") or an
  // evaluation id's text into its source field, then the first store holding the name: the
  // subjective answers, the first grid section by name, the data. false with *errText.
  bool SetData(MuszTree& tree, const char* name, std::string value, std::string* errText);
  // Reads name from the last grid section holding it, else the subjective answers, else the
  // data ("-" reads empty there); blanks trimmed. false (value empty) when not found or untyped.
  bool GetData(MuszTree& tree, std::string name, std::string* value);
  // *type := -1, then the "ELLENORIZENDO"/"MEZOTIPUSOK" number of the name; false when none.
  bool GetFieldType(MuszTree& tree, std::string name, int* type);
  // Sets an existing "ELLENORIZENDO"/"HASHMARK" entry to "1" or "0"; creates nothing.
  bool SetHashmark(MuszTree& tree, std::string name, bool flag);
  // The certificate kind id at "TANUSITVANY_TIPUSA"/"AZONOSITO"/"ERTEK"; empty without the section.
  std::string GetCertificateKind(MuszTree& tree);

  // ---- the evaluation dictionaries ("SZOTARAK") and subjective answers ("SZUBJEKTIV")
  // Some "EIDK" entry has the name as its value (false without "SZOTARAK").
  static bool IsEidField(MuszTree& tree, const std::string& name);
  // The key of the first "EIDK" entry whose value is eidField.
  static bool GetEidSourceField(MuszTree& tree, const std::string& eidField, std::string* field);
  // The text of an evaluation id; an empty id gives true and the empty text.
  static bool GetEvaluationText(MuszTree& tree, const std::string& id, std::string* text);
  // The answer of the subjective check the field stands for; true when not empty. Looks up
  // without creating anything.
  static bool GetSubjectiveValue(const MuszTree& tree, const std::string& field, std::string* value);

  // ---- measuring mode and fuel columns
  void ApplyMeasuringMode(MuszTree& tree, std::string mode);
  bool HideMeasurementType(MuszTree& tree, std::string mtipId, bool hide);
  void ApplyFuelColumns(MuszTree& tree, std::string fuelId);
  bool SetColumnHidden(MuszTree& tree, std::string moId, bool hidden);
  // 3 (column 3 only), 4 (column 4 only), 5 (both) or -1 for another fuel id.
  static int GetFuelColumnCode(const std::string& fuelId);

  // ---- the tree's text form and its blob
  static bool IsFixedSection(std::string section);
  static std::string TreeToText(const MuszTree& tree);
  // Stores the text and a zero byte, packed, as a new blob of "ECMUSZER". 0 with the blob id
  // and packed size; else the code of the error with its message (outputs unchanged).
  int SaveTreeBlob(MuszTree& tree, int32_t* blobId, int32_t* size, std::string* errText);
  // Reads a blob written by SaveTreeBlob back into the tree. 0; 10011 or 10016 for a damaged,
  // truncated or oversized blob and the code of a database error, each with its message (the
  // tree then unchanged); the register's status when the instrument reload fails (the tree as
  // read, the message "A műszerek betöltése sikertelen!").
  int LoadTreeBlob(MuszTree& tree, int32_t blobId, int32_t size, std::string* errText);
  // The stored bytes of such a blob (length of them) read into the tree. 0; 10011 or 10016 with
  // the message for a damaged, truncated or oversized blob (the tree then unchanged).
  static int ReadTreeBlob(MuszTree& tree, const unsigned char* bytes, int length, std::string* errText);
  // Rebuilds the tree from its text (cut up in place) and reloads the instrument register;
  // false only when that reload fails.
  bool LoadFromText(MuszTree& tree, std::string& text);
  static int GetLineLevel(const std::string& line);
  static std::string StripLinePrefix(const std::string& line);
  static bool SplitKeyValue(const std::string& line, std::string* key, std::string* value);
  // Blanks (0x20 only) at the end overwritten with zero bytes; the text returned.
  static char* TrimRight(char* text);
  // The first byte that is not a blank (0x20 only).
  static char* SkipSpaces(char* text);

  // ---- text operations
  // Fills the six parts "YEAR" ... "SECOND" as texts. A date-and-time text whose time or one
  // of its separators is missing gives false, with the missing time parts empty.
  static bool SplitDateTime(std::string text, std::map<std::string, std::string>* parts, bool dateOnly);
  // Lines (cut at CR and LF, empty ones dropped) each followed by 0xFF.
  static void EncodeLineBreaks(std::string* text);
  // Segments (cut at 0xFF, empty ones dropped) each followed by CR LF.
  static void DecodeLineBreaks(std::string* text);

  // ---- grid queries (rows of a group numbered among the shown ones; columns by stored position)
  int32_t GetVisibleRowCount(MuszTree& tree, std::string mtcsId);
  std::string GetVisibleRowId(MuszTree& tree, std::string mtcsId, int32_t row);
  bool GetVisibleRowIds(MuszTree& tree, std::string mtcsId, std::vector<std::string>* ids);
  int32_t GetColumnCount(MuszTree& tree, std::string mtcsId);
  // Position 0: the group's caption; else the lowest column id at that position, or "".
  std::string GetColumnIdByOrder(MuszTree& tree, std::string mtcsId, int32_t position);
  // As GetColumnIdByOrder, but moId when it is one of the columns at that position.
  std::string GetColumnIdAt(MuszTree& tree, std::string mtcsId, int32_t position, std::string moId);
  bool FindCell(MuszTree& tree, std::string mtcsId, int32_t col, int32_t row, std::vector<std::string>* fields);
  bool FindCellById(MuszTree& tree, std::string mtcsId, std::string rowId, std::string columnId,
                    std::vector<std::string>* fields);
  // The group has a cell of that row type and column id.
  bool HasCell(MuszTree& tree, std::string mtcsId, std::string mtipId, std::string moId);
  // The text of the cell given by ids; false (value empty) without a shown cell.
  bool GetCellData(MuszTree& tree, std::string mtcsId, std::string mtipId, std::string moId, std::string* value);
  // The text the grid shows in the cell; never throws.
  std::string GetDataByCell(MuszTree& tree, std::string mtcsId, int32_t col, int32_t row);
  // The mask of a cell by its column's id: factory, limit or measured-value mask; else "".
  std::string GetCellMask(MuszTree& tree, std::string mtcsId, int32_t col, int32_t row);

  // ---- the measurement model
  // Builds the model of kind tafId in the tree (emptied first) and refills the instrument
  // register. 0; 10002 with "Hibás az alap adatbázis! (TABLE.COLUMN=value)" for a missing
  // configuration row or with the setter's text for a refused station value; the station or
  // register status with its text; the code and text of a caught exception (the tree as the
  // caller left it when a cursor could not be opened). Never throws.
  int LoadModel(MuszTree& tree, std::string tafId, std::string* errText);
  // Some grid section holds the name in "CELLAMEZOK_ADATAI" (each section visited gets one).
  static bool IsCellField(MuszTree& tree, const std::string& name);

  // ---- station data and journal numbers
  // The station's and the site's partner rows with their county and address. 0; 10002 when a
  // partner or address row is missing (the map keeps what was read); a caught exception's code.
  int LoadStationData(StationDataMap* out);
  // MEK_ID, MEK_NEV, MEK_KOD, MEK_RKOD, MEK_MEGYE of a county row. 0, 10002 or an exception's code.
  int FindCounty(std::string mekId, TextMap* row);
  // letter, county code "%02d", station "%04d", site "%d", counter "%04d", server year "%y".
  // 0; else the county lookup's status with the letter alone. Server time errors throw.
  int MakeLogNumber(char letter, int counter, std::string* number);
  // The open replacement log (NAP_ID, NAT_ID, NAA_ID, NAP_SZAM, NAP_IKTATOSZAM into *log); a
  // new one is opened, numbered and committed inside a level of its own when none is open. 0,
  // or a status with that level rolled back.
  int GetPotloNaplo(TextMap* log);
  // The log type's counter (created at 1, restarted at 1 in a new year). 0 or a status.
  int GetJournalCounter(std::string natId, int* value);
  int IncrementJournalCounter(std::string natId);
  // The largest two-digit year ending the log numbers of the type (0 without logs).
  int GetLastJournalYear(std::string natId, int* year);

  // ---- certificate kinds, validity, instruments
  // "0", "1", ... -> the six columns of each kind of class letter that the fuel and
  // environmental class may receive. 0, also when none is found (an empty map); 10002 when a
  // condition names no kind (the kinds before it kept); an exception's code.
  int GetCertificateKindFor(std::string haId, std::string kvoId, std::string letter,
                            std::map<std::string, TextMap>* kinds);
  // The years of the first validity rule that fits and of whose age conditions one holds
  // (age by the workstation clock's year). 0; 10002 when none applies or the rule tables
  // do not hold together; an exception's code.
  int FindValidity(int firstYear, std::string haId, std::string kvoId, std::string szhId, std::string igtId,
                   std::string mkkId, int* years);
  // The instrument register from MUSZER (dates "%Y.%m.%d.", addresses joined). 0 or the code
  // of the exception that stopped it (the rows read before it stay).
  int LoadInstruments(InstrumentMap& instruments);
  // Accepts the registered instrument for the tree's kind and copies its fifteen values in.
  // 0; 10002 with the refusal or the setter's text; a DbDescError's code.
  int SetInstrument(MuszTree& tree, std::string serial, std::string* errText);

  // ---- archiving
  // What archiving needs of the exchange, installed by it at start-up. handOver: called once
  // a save's transaction has committed, with the XBH_IDs of the header rows it wrote (in
  // order) and the reason why a certificate it archived has no row to send ("" when none);
  // it sends those rows and then the ones earlier saves left unsent, and tells the user once
  // of what was not sent. Null: no exchange, the rows stay "not sent". withoutAddress: true
  // while the exchange is not initialised or has no server address; a row archived then
  // counts as handed over (null: it has one).
  struct ArchiveExchange {
    void (*handOver)(const std::vector<int32_t>& headerIds, const std::string& unsentReason) = nullptr;
    bool (*withoutAddress)() = nullptr;
  };
  // XBH_SEND_STATE of a header row: how it left the outbox (XBH_SENT_DTM not 0).
  enum SendState : int32_t { kDelivered = 0, kRefused = 1, kNothingToSend = 2, kWithoutExchange = 3 };
  static void SetArchiveExchange(const ArchiveExchange& exchange);
  // The header rows written since the last hand-over or drop wait for the commit of their
  // transaction. HandOverArchived, once it has committed (no transaction open): hands them
  // over. DropArchived: their transaction was rolled back, or ended inside the host's (the
  // rows, once the host commits, are sent with the next hand-over or start); nothing is sent
  // or told now.
  static void HandOverArchived();
  static void DropArchived();
  // Appends the "XML_BLOB_HEADER" row of a stored blob (the vehicle case when tanId is
  // empty) and records it for the hand-over after the commit. 0; the counter's code; 10002
  // for a missing certificate or vehicle; a caught exception's code. XBH_SENT_DTM stays
  // empty until the exchange took every id of the row; a row without ids (kNothingToSend) or
  // one archived while the exchange has no address (kWithoutExchange) leaves the outbox at
  // once, stamped with the moment, and is not handed over.
  int WriteXmlBlobHeader(int32_t blobAddr, int32_t blobSize, std::string tanId, std::string gjId,
                         std::string sheetNumber, int32_t type, int32_t status, int32_t idN, int32_t idG,
                         int32_t idS, int32_t* headerId, std::string* errText);
  // Books the sticker of colour plaszId and the sheet sheetNumber (either may be empty) into
  // targetStore through GiveOutForCertificate and links each to tanId ("TANUS_KESZLEI").
  // 0, the issue's code with its text, or a caught exception's code.
  int IssueSheetAndSticker(std::string targetStore, std::string plaszId, std::string tanId, std::string sheetNumber,
                           std::string* errText);
  // Issues the stickers ("PLAKETT"/article: "ERTEK", "DB") and sheets ("IGAZOLOLAP"/number:
  // "CIK_ID", "DB", "EGYEDIAZON") of items into targetStore in one stock issue and files
  // each item's "KEL_ID" back. 0 or the issue's code with its text.
  int GiveOutForCertificate(std::string targetStore, MuszTree* items, std::string* errText);
  // Appends the "TANUSITVANY" row of an archived certificate with its parties (station, site,
  // vehicle, owner, clerk, certifier) from the master data and params, and puts its key into
  // params "TAN_ID". 0; 10002 without the vehicle (the row appended with what came before);
  // the id counter's or station data's status (no row); a caught exception's code.
  int FillCertificateParties(std::map<std::string, std::string>* params);
  // Moves the items of the issue list (item -> "CIK_ID", "RAK_ID" (empty: store 4),
  // "MENNYISEG", "EGYEDIAZON", "AR") into targetStore as one issue and one receipt document
  // inside the level "QorTanusBase::OldGiveOut", and writes each item's new "KEL_ID". 0, or
  // 10002 ("Nincs készleten." when short), an id counter's status or a caught exception's
  // code with the level rolled back.
  int OldGiveOut(std::string targetStore, std::map<std::string, TextMap>* items, std::string* errText);
  // The certificate writer: updates the "TANUSITVANY" row tanId from the tree, then the
  // measurement results of the kind's groups and the subjective results. replacement 0
  // also works out the validity and the sticker colour. 0 or the first nonzero status.
  int WriteCertificate(MuszTree& tree, std::string tanId, std::string stickerColour, int replacement,
                       std::string* errText);
  // The measurement results and factory values of one group's grid for certificate tanId.
  int WriteMeasurementValues(MuszTree& tree, std::string mtcsId, std::string tanId, std::string* errText);
  // The measurement-type groups of a kind, in the order the writer takes them.
  static std::vector<std::string> MeasurementGroupsOf(const std::string& kind);
  // The column position a group's row walk starts at.
  static int WalkStart(const std::string& group);
  // The result type (MTIP_ID) a row type is written with.
  static std::string ResultTypeOf(const std::string& rowType, const std::string& kind);
  // The SUB_STATUSZ text of a summary check from its answers' dictionary indexes.
  static std::string SubjectiveStatus(const std::string& svtId, const std::vector<std::string>& indexes);
  // The subjective-check results of the certificate's kind. 0.
  int WriteSubjectiveResults(MuszTree& tree, std::string tanId, std::string* errText);

  // The last instrument check's failure (set by SetData).
  bool InstrumentError() const { return errorFlag; }
  const std::string& InstrumentErrorText() const { return errorText; }

 protected:
  // The tree from its text, cut up in place; entry lines without "=" are passed over. A line
  // without a marker right after an entry is the rest of its value (an earlier build stored a
  // value's line breaks), joined by its break bytes as blanks; elsewhere it names a section.
  static void ReadText(MuszTree& tree, std::string& text);

  DbDescMap registry;          // the map's own registry of open databases
  DbDescription zovuzed;       // master data
  DbDescription ecknaplo;      // journal
  DbDescription eckmuszer;     // certificate configuration
  DbDescription eckrakt;       // store
  RdmTable archiveTable;       // "MUSZERTAN_TAN_MEZO", the table of the archive blob field
  RdmFileBlobFld archiveBlob;  // blob store "ECMUSZER", compressed
  bool errorFlag = false;
  std::string errorText;
  QorTransBase transBase;      // nested transactions and record ids
  InstrumentMap instruments;   // filled by LoadInstruments
};
