// QorMuszMap2Xml: the electronic exchange object. It binds the XML exchange library
// "XML_Exchange.dll" (platform/xmlexchange/XmlExchange.h) with its four entries, opens a
// session with the station's connection settings, and holds the exchange record with its
// field table, the registration record with its parameter block, the database objects of
// the stored measurements and instrument logins, and the settings. One instance,
// muszMap2Xml, lives as long as the module is loaded; it starts inactive.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/ExchangeSettings.h"
#include "dbclient/DbDesc.h"
#include "dbclient/RdmFileBlobFld.h"
#include "dbclient/RdmTable.h"
#include "exchange/XmlExchangeRecord.h"
#include "platform/win/WinLibrary.h"
#include "platform/xmlexchange/XmlExchange.h"

class QorMuszMap;

class QorMuszMap2Xml {
 public:
  // Inactive, no library, no session, both records zero and their tables built.
  // libraryFile: the library as LoadLibraryA takes it (tests name another one).
  explicit QorMuszMap2Xml(const char* libraryFile = "XML_Exchange.dll");
  // Releases the library (without ending the session); a failure there is dropped.
  ~QorMuszMap2Xml();
  QorMuszMap2Xml(const QorMuszMap2Xml&) = delete;
  QorMuszMap2Xml& operator=(const QorMuszMap2Xml&) = delete;

  // Clears inactive and the saves' rest (SendAfterSave); binds the databases "ECKMUSZER" and "ECKNAPLO" of dmShared's registry,
  // the tables "XML_BLOB_HEADER" and "MUSZER" and the blob field "ECMUSZER". A database
  // error is shown in the "Hiba történt!" box and thrown on, error unchanged. Then,
  // unless loaded before, loads the library and resolves InitLibrary, DestroyLibrary,
  // PostUzenet and Regisztracio in that order: false with error set to the failing step's
  // message (the entries before it stay resolved).
  bool Init(std::string& error);

  // Lets go of what Init bound of dmShared's registry and goes inactive, as before Init: the
  // module's shut-down calls it before dmShared goes. The library and its session stay.
  void Release();

  // True at once while inactive or while a session is open. Without a loaded library false
  // with "Az XMLExchange.dll modul nincs inicializálva!". Otherwise stores the settings (null
  // texts as "", an empty base folder as "C:\EMISSZIO\", a backslash appended when the
  // folder lacks one) and calls InitLibrary with the texts as given: an exception there
  // gives false with "Az XML_Exchange.dll kezeletlen kivételt okozott!"; -1 gives session 0
  // and false with the text of the thread's last error; any other answer is the session
  // (0: none yet) and true.
  bool Connect(const char* url, const char* loginPassword, const char* loginName, bool logNeeded,
               const char* logPath, bool lanConnection, const char* rasConnectionName, const char* proxyAddr,
               int proxyPort, const char* proxyUser, const char* proxyPassword, const char* baseXmlPath,
               std::string& error);

  // Replaces out by the text of the library's error code (each begins with a blank);
  // " Nem definiált hiba!" for a code the library does not give.
  static void LibraryErrorText(std::string& out, DWORD code);

  // Clears exchangeRecord and fills it from the data map of one stored certificate:
  // the header, then each measurement block that the map's certificate kind or the
  // kind its fuel and environmental class give names. measurementSet: 0 the subjective
  // record, 1 the N_ values, 2 the G_ values. measurementId is not read.
  // false when a value cannot be cut where its field takes it (a too short year, fuel
  // id, date or time, a fault list shorter than its count): the record is then all
  // zero and FillError() names the field and key. Exceptions of the map and the database
  // pass to the caller, with the record all zero too. Never post a record after false.
  [[nodiscard]] bool FillRecord(int32_t measurementId, QorMuszMap& map, int32_t measurementSet);
  const std::string& FillError() const { return fillError_; }

  // The remark text of a measurement block: "MEGJEGYZES", for set 1 or 2 followed by
  // CR LF and "N_MEGJEGYZES_MUSZERES" or "G_MEGJEGYZES_MUSZERES". All three keys must be
  // in the map: the first missing one is logged to "fvhguixml.log" and gives false with
  // text empty.
  bool BuildRemarks(QorMuszMap& map, std::string& text, int32_t measurementSet);

  // Sends every stored certificate whose "XML_BLOB_HEADER" row holds measurementId in its
  // S, N or G column (in that order, as measurement set 0, 1, 2). true while inactive or when
  // a row was found and every send succeeded; else false with error replaced. fileName gets
  // the last local XML copy's name. Each id sent is marked accepted in its row; the row leaves
  // the outbox once every id of it was accepted or refused.
  bool SendStoredMeasurement(int32_t measurementId, std::string& fileName, std::string& error, int32_t mode);
  // Stamps XBH_SENT_DTM of the header row with the server's time, so that it leaves the
  // outbox, with XBH_SEND_STATE state (QorTanusBase::SendState) and XBH_SEND_NOTE note. false
  // with error ("A küldés időpontja nem menthető: " and the database's text) when the row
  // cannot be written; it then stays unsent.
  bool MarkSent(long headerId, std::string& error, int32_t state = 0, const std::string& note = "");

  // The outbox of archived certificates: the header rows whose XBH_SENT_DTM is 0. A round
  // sends the rows named first (a save's own, in their order), then every other unsent row,
  // oldest first. Each row is sent under a record lock of its XBH_ID, id by id (S, N, G, each
  // one that is not 0 and not yet accepted or refused, under its measurement set); each id's
  // answer is written to the row before the next post (XBH_SENT_SETS, XBH_REFUSED_SETS), so
  // what the authority accepted is never posted again; the row leaves the outbox once every
  // id is accepted or refused. A row another workstation holds and one sent meanwhile are
  // passed over; one without ids is marked as having nothing to send.
  // Only the authority's word about the document refuses an id (RefusesTheCertificate: a code
  // of the exchange about the document, whatever the HTTP status): the id is marked, the row
  // (once it leaves) gets state refused with the text, the certificate is named in refused,
  // and the round goes on. Any other failed post (no connection, a timeout, a server's or a
  // gateway's answer) leaves the row owed: the round goes on with the next row, and two
  // failed posts in a row end it. A failure every certificate would meet now (no session, the
  // local copy, a database error, a mark that cannot be written after its post) ends the round
  // at once with the row left as it was. A stored data map that does not load or fill goes on
  // with the next and stays unsent; one whose bytes cannot be read is told by the certificate's
  // sheet, archiving time and measurement id with the reason. A round starts no post once kRoundBound has passed since it
  // began, and every post of it ends by kRoundLimit (the library's deadline: connect, send and
  // answer): what is left waits for the next round, untold. Nothing while inactive.
  static constexpr std::chrono::milliseconds kRoundBound{10000};
  static constexpr std::chrono::milliseconds kRoundLimit{13000};
  struct Round {
    std::string ownError;      // the first failure's text of the rows named first
    std::string earlierError;  // and of the others
    // A line per certificate the authority refused: its sheet number, archiving time and the text.
    std::vector<std::string> refused;
    bool wayFailed = false;  // ended by failed posts: two in a row, or one and then its time
  };
  Round SendUnsent(const std::vector<int32_t>& firstHeaderIds);
  // A save's round (HandOverThroughExchange): none for kRest after a round ended by failed
  // posts (the certificates wait for the start or a later save; ownError says so); a round that
  // has a post answered ends the rest. The start's round always runs.
  static constexpr std::chrono::minutes kRest{5};
  Round SendAfterSave(const std::vector<int32_t>& headerIds);
  // The clock of the rounds' bounds and of the rest (tests replace it).
  std::function<std::chrono::steady_clock::time_point()> clock = [] { return std::chrono::steady_clock::now(); };

  // Fills the exchange record from map for measurementSet and posts it; the local XML copy
  // goes under the base folder's year folder, its name into fileName. false with error.
  bool Send(QorMuszMap& map, int32_t measurementSet, std::string& error, int32_t mode, int32_t measurementId,
            std::string& fileName);
  // Before a send of another mode than 1: reconnects under the instrument's stored web login
  // or registers the instrument and stores the login it gets. false with error; *local
  // (when given) tells a failure of our own lookup or store from one of the library.
  bool RegisterInstrument(int32_t mode, std::string& error, QorMuszMap& map, bool* local = nullptr);
  // Appends text to the transmission log "fvhguixml.log" of the current folder; a log that
  // cannot be opened drops it.
  static void AppendToLog(const std::string& text);

  // --- members, in this order ---
  unsigned char inactive = 1;
  int32_t session = 0;
  HMODULE libraryModule = nullptr;
  XmlInitLibraryFn pfInitLibrary = nullptr;
  XmlDestroyLibraryFn pfDestroyLibrary = nullptr;
  XmlPostUzenetFn pfPostUzenet = nullptr;
  XmlRegisztracioFn pfRegisztracio = nullptr;
  char exchangeRecord[xmlrec::kRecordSize] = {};
  char* exchangeFields[xmlrec::kFieldCount] = {};  // entry k-1: field k of exchangeRecord
  char registrationRecord[xmlrec::kRegistrationSize] = {};
  XmlRegistrationParams registrationParams = {};  // points into registrationRecord
  DbDescription muszerDb;
  DbDescription naploDb;
  RdmTable blobHeaderTable;  // "XML_BLOB_HEADER" of muszerDb
  RdmTable muszerTable;      // "MUSZER" of naploDb
  RdmFileBlobFld blobField;  // "ECMUSZER" of blobHeaderTable
  std::string loginName;
  std::string loginPassword;
  std::string loginSerial;
  std::string url;
  bool logNeeded = false;
  std::string logPath;
  bool lanConnection = false;
  std::string rasConnectionName;
  std::string proxyAddr;
  int32_t proxyPort = 0;
  std::string proxyUser;
  std::string proxyPassword;
  std::string baseXmlPath;

 private:
  enum class RowResult { Sent, PassedOver, Refused, Failed, OutOfTime };
  // A running round: when it starts no post, when its posts end, the failed posts in a row.
  struct RoundState {
    std::chrono::steady_clock::time_point end;
    std::chrono::steady_clock::time_point limit;
    int failedInARow = 0;
    bool answered = false;  // a post was accepted or refused
  };
  // The ids of a row the authority took so far: bits 1 S, 2 N, 4 G accepted and refused, and
  // the first refusal's text.
  struct Taken {
    int32_t accepted = 0;
    int32_t refused = 0;
    std::string note;
  };
  // One unsent row of a round; error with a failure or a refusal, refusal then holding the
  // line that names the certificate.
  RowResult SendHeaderRow(int32_t headerId, RoundState& round, std::string& error, std::string& refusal);
  // Loads map from the blob of the row in blobHeaderTable's buffer and sends it under
  // measurementSet; false with error ("A mérés adatai nem találhatóak!" for a map that does not
  // load; "A tanúsítvány tárolt adatai nem olvashatóak: " and the reason for stored bytes that
  // cannot be read, which fails this certificate alone).
  bool SendRowInBuffer(QorMuszMap& map, int32_t measurementSet, int32_t measurementId, std::string& fileName,
                       std::string& error, int32_t mode);
  // The measurement ids (S, N, G) of the header row in blobHeaderTable's buffer and what of them was taken.
  void RowInBuffer(int32_t (&ids)[3], Taken& taken);
  // Writes taken into the header row; when every id of ids is taken, also stamps the row out
  // of the outbox (refused when any id was). false with error as MarkSent.
  bool MarkTaken(long headerId, const int32_t (&ids)[3], const Taken& taken, std::string& error);
  // Clears what the last failed send was.
  void ClearOutcome();
  // Finds the header row and writes it after set filled its columns; false with error as MarkSent.
  bool UpdateHeaderRow(long headerId, std::string& error, const std::function<void()>& set);

  std::string libraryFile_;
  std::string fillError_;
  // The last failed send failed for a reason every certificate would meet now.
  bool failureEndsRound_ = false;
  // The last failed send was the server refusing the certificate.
  bool refusedByServer_ = false;
  // The last failed send's post was made and not accepted (the server or the way to it).
  bool postFailed_ = false;
  // The last failed send found its certificate's stored bytes unreadable.
  bool storedMapUnreadable_ = false;
  // XmlSetPostDeadline of the library, when it has one.
  XmlSetPostDeadlineFn pfSetPostDeadline_ = nullptr;
  // The end of the running round's posts; none outside a round.
  std::optional<std::chrono::steady_clock::time_point> postLimit_;
  // Saves start no round before this, for restReason_.
  std::chrono::steady_clock::time_point restUntil_{};
  std::string restReason_;
};

extern QorMuszMap2Xml muszMap2Xml;

// Makes archiving hand its committed certificates to muszMap2Xml (a round of SendUnsent,
// mode 1) and tell the user once of what was not sent. Init calls it.
void InstallArchiveExchange();

// The round of the module's start: what earlier saves archived and did not send; a failure
// is told once.
void SendUnsentArchive();

// muszMap2Xml as the start-up configures it: Init, then Connect with the settings and
// without a login.
ec::XmlExchangeReceiver StartupExchangeReceiver(QorMuszMap2Xml& exchange);
