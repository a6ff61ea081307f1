// EcMain: the module's central object. One instance, made by the first EcInit and deleted
// by EcDestroy: start-up (application object, data modules and forms, settings file,
// databases, VOD objects, module version gate, business frames, instrument library,
// exchange settings, station-settings check) and shut-down; the host's callbacks; the
// window, result-record and host-data calls.
#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "core/EcDll.h"
#include "core/ModuleRegistry.h"
#include "dbclient/DbDesc.h"
#include "core/HostRecords.h"

// The form library's (platform/vcl), in its namespace.
inline namespace ecvcl {
class TControl;
class TCustomForm;
}  // namespace ecvcl

class EcMain {
 public:
  // The schema number this module stamps into "Information" of the base database.
  static constexpr int kModuleVersion = 117;

  explicit EcMain(const ec::ModuleRegistry& registry);
  // Stops and releases the instrument library when it was started, deletes the VOD objects.
  ~EcMain();
  EcMain(const EcMain&) = delete;
  EcMain& operator=(const EcMain&) = delete;

  // The application object adopts the host window, takes the help file and creates the
  // data modules and forms.
  void InitApplication(HWND hostApp);
  // Has the exchange let go of dmShared's databases, then frees what InitApplication and
  // CreateFrames made, in reverse order (the frames, the forms, then the data modules), and
  // clears their globals; a unit not made is passed over. The next EcMain makes them anew.
  static void ReleaseApplication(const ec::ModuleRegistry& registry);
  // In a forked child: forgets the parent's units, VOD objects and exchange bindings without
  // freeing or running any of them, so that a start afresh makes its own as a new process does.
  static void ForgetApplication(const ec::ModuleRegistry& registry);
  // Every EcInit: clears both callbacks, installs the rights closure into dmShared; the
  // first start opens the settings file and the databases and runs the one-time steps.
  // False when the settings file could not be opened; other failures throw. The version gate's
  // refusal and a failure of a one-time step after it are thrown again by every later call; a
  // stamp that could not be read or written leaves the next EcInit to start again.
  bool Init(void* hostDb);
  // The version gate: a newer stamp refuses (remembered), an older or missing one is rewritten
  // under the databases' write lock, read again there, so that workstations started together
  // find the stamp the first of them wrote.
  void CheckVersion();
  // The business frames on the host form and the data modules' first-load
  // initialisations; nothing when the host gave no window.
  void CreateFrames(TCustomForm* hostForm);
  void InitInstrumentGui();
  void XmlInit();
  // Whether the station settings are present (after the setup dialog when they are not).
  bool CheckSettings();

  // Shows the window of code; true when it closed with modal result 1. Code 5 gives the
  // VOD receive's result, 20 true, 22 and 23 false. The current job record is cleared
  // whenever the call ends.
  bool CallWin(signed char code, void* data, int length);
  // Takes the shown frame off (rolling back what its module left open, then its close
  // callback), shows frame with hook as its close callback and sets the caption.
  bool ShowFrame(TControl* frame, AnsiString caption, FrameCloseHook hook);

  // Result records: *out receives a new host buffer and *outLen its bytes (see HostResults).
  // A type with an answer refuses a null out or outLen with code 3 before anything is read.
  void GetData(unsigned char type, char** out, int* outLen, const char* in, int inLen);
  // The employee identifiers of a kind (DGT_ID) that are not deleted, in byte order; false
  // when the kind has no row at all.
  bool GetEmployees(const AnsiString& kind, std::vector<std::string>& ids);
  // Bytes 0 and 1 of a zeroed summary for a host client.
  void GetVehicleSummary(HostVehicleSummary& summary, int32_t hostClientId);

  // Host data: type 0 writes the customer and vehicle of a header.
  void SetData(unsigned char type, void* data, int length);
  // Writes the first client and vehicle of header into the module's rows inside the
  // transaction "Ec client update" (joining one the host holds); vehicleIdOut, when given,
  // receives GJ_ID. Job mode refuses an unknown client and an incomplete stored vehicle.
  void UpdateData(const HostClientVehicleHeader* header, AnsiString* vehicleIdOut, bool jobMode);
  void UpdateAddress(const AnsiString& addressId, const HostAddress& address);
  void DeleteContacts(DbDescription& database, const char* linkTable, const char* keyColumn, const AnsiString& ownerId);
  void UpdateContact(DbDescription& database, const char* linkTable, const char* keyColumn, const AnsiString& ownerId,
                     const HostContact& contact);

  int SetSavePtr(void* ctx, SaveCallback fn);
  int SetRightPtr(void* ctx, RightCallback fn);
  // Asks the host's rights callback; every right is granted while none is installed.
  bool CheckRight(int right);

  // The save link of the job windows: writes the MunkalapLink row of the current job's
  // worksheet and the results into the job record, then calls the host (kind 0). The row is
  // found and written in one transaction level: inside the window's save transaction it
  // belongs to that one; without one (window 15) it is committed before the host is called,
  // so a host told the job is saved always has its link, and is marked as judged by its record
  // lock, which this process holds until the host's answer is settled. There the rows of saves
  // whose hosts were killed unanswered, of every worksheet, are taken back first, in the same
  // transaction (which waits its turn: a busy station cannot put the take-back off for good). A
  // refusal puts the job record's results back (and takes back a link committed on its own);
  // an answer 0 is counted in dmShared's Job. The host's answer, 10002 when no save is
  // possible, or a caught failure's code (the host then is not called).
  int SaveJobLink(const ecknaplo::Tanusitvany* certificate);
  // The job (6 to 9) an instrument measurement amounts to, from the certificate's log.
  signed char GetCertificateLog(const ecknaplo::Tanusitvany* certificate);
  // The sheet-marking window's closures over the host's worksheet of a certificate. The query
  // reads only (the link as a sweep would leave it); the release writes in the caller's
  // transaction.
  int QueryWorksheet(AnsiString certificateId, short& answer, AnsiString& number);
  int ReleaseWorksheet(AnsiString certificateId);

  // The link a worksheet has as a sweep would leave it: walking its chain from the live row down
  // ELOZO, the first row whose saver has not ended; none when the walk runs out. Reads only, in
  // no transaction and without waiting for anyone.
  struct WorksheetLink {
    std::string certificate;  // K_TAN_ID
    int32_t operation = 0;    // MUVELET
  };
  std::optional<WorksheetLink> LinkOf(int32_t worksheetId);

  // Code 3 "Hibás adatméret!" for a negative length, and unless data is null or length is a
  // whole multiple of size.
  static void CheckSize(const void* data, int length, std::size_t size);
  // CheckSize, and refuses a record that holds less than one record; the record.
  template <class T>
  static T* RequireRecord(T* data, int length) {
    CheckSize(data, length, sizeof(T));
    if (!data || length == 0) ThrowBadSize();
    return data;
  }

  // The version stamp as "INF_DATA" holds it, and the number read back from it
  // (the first three decoded characters, their leading digits; none give 0).
  static std::string EncodeVersionStamp(int version);
  static int DecodeVersionStamp(const std::string& stamp);

  bool FramesCreated() const { return framesCreated_; }

 private:
  // The window and data calls need a finished first start (and, for windows, the frames):
  // a remembered start failure is thrown again, anything missing gives 8.
  void RequireStarted(bool frames, const char* function) const;
  [[noreturn]] static void ThrowBadSize();
  // Runs work inside the transaction name, joining one the connection holds already; a
  // transaction this call opened is committed after work, or rolled back when work throws
  // (the exception passes on). True when this call opened (and committed) it.
  static bool InOneTransaction(const char* name, const std::function<void()>& work);
  // As above; work is told whether this call opened the transaction.
  // giveWay: the begin waits for nobody; another workstation's open transaction fails it at once.
  static bool InOneTransactionOwned(const char* name, const std::function<void(bool owned)>& work,
                                    bool giveWay = false);
  // After the host refused the save of stamp committed on its own: while the worksheet's row is
  // that save's, the row it replaced goes back whole (or none, when it replaced none); a row
  // written over since keeps its values and leads past the save to the row the save replaced.
  // The log names the certificate the link is left with; a take-back that cannot be written
  // leaves the row, whose lock goes as the save ends, to the sweep this process owes from then
  // on (the log says so).
  void TakeBackLink(int32_t worksheetId, int32_t stamp);
  // After the host accepted the save of stamp committed on its own: its row is no longer
  // waiting (its mark goes) and the rows below it are no longer anyone's to put back; they go.
  // True once settled; a failure is logged (at the first try only), and the save's record lock
  // is kept while the settlement is tried again by this process's next call (SettleAgain, which
  // gives way to another workstation's transaction and lets the lock go once settled).
  bool SettleLink(int32_t worksheetId, int32_t stamp, bool giveWay);
  void SettleAgain();
  // What a take-back left: the certificate of the row put back, of a later save's row that
  // stays, or no link at all.
  struct LinkTakeBack {
    std::string back, left;
    bool gone = false;
  };
  // The take-back of the save of stamp inside the caller's transaction.
  LinkTakeBack TakeBackRow(int32_t worksheetId, int32_t stamp);
  // The log line of a take-back of a save of that kind ("elutasított", "félbeszakadt").
  static void LogTakeBack(int32_t worksheetId, const char* which, const LinkTakeBack& taken);
  // A row of a save committed on its own carries a mark until its host's answer is settled:
  // today's say its process holds the record lock (MunkalapLink, the save's stamp), earlier
  // builds' name the process. A row whose saver ended unanswered (a host killed in its save
  // callback) is taken back as its own TakeBackLink would have; a row whose saver lives (this
  // process among them) is left. EndedStamps: the stamps of one worksheet's rows whose savers
  // ended (judged as they are read: inside a write transaction, exactly). SweepWorksheet: takes
  // them back inside the caller's transaction, adding what it took back to swept (logged by
  // LogSwept once that transaction has committed); SweepEnded: the same for every worksheet
  // with a marked row (MarkedWorksheets, reading only those rows). SweepLinks: of one
  // worksheet, or of all when none is given or a sweep is owed, after a failed settlement of
  // this process is tried again; it reads first and writes only where a saver ended, in a
  // transaction of its own that gives way to another workstation's, never inside one the
  // connection holds already. It never fails: a take-back that cannot be written now is owed
  // (OweSweep, logged once until it is done), and this process's next call (CatchUp), read,
  // window-15 save or start sweeps every worksheet again until one has been written.
  struct SweptSave {
    int32_t worksheetId;
    LinkTakeBack taken;
  };
  std::vector<int32_t> EndedStamps(int32_t worksheetId);
  void SweepWorksheet(int32_t worksheetId, std::vector<SweptSave>& swept);
  std::set<int32_t> MarkedWorksheets();
  void SweepEnded(std::vector<SweptSave>& swept);
  static void LogSwept(const std::vector<SweptSave>& swept);
  void SweepLinks(const int32_t* worksheetId);
  void OweSweep(const std::string& why);
  // At a call's start and a window's end: an owed sweep, else the settlements still to be tried.
  void CatchUp();
  // A worksheet's chain as the read walks it (LinkOf): the link, whether the live row's saver
  // ended (the link is then a row below it, or none), whether anything waits on the chain (the
  // live row marked, or rows below it) and the live row's insertion number.
  struct Chain {
    std::optional<WorksheetLink> link;
    bool liveEnded = false;
    bool waiting = false;
    int32_t order = 0;
  };
  class SaverJudge;
  Chain WalkChain(int32_t worksheetId, SaverJudge& judge);
  // WalkChain, read again while a saver seen ended may have settled just before it was judged.
  Chain JudgedChain(int32_t worksheetId);
  // The worksheets whose live row's saver ended, with their chains: the only links a sweep moves.
  std::map<int32_t, Chain> EndedChains();
  // The worksheets whose link names the certificate, as a sweep would leave them, in the order a
  // selection of MunkalapLink by K_TAN_ID gives (a row put back keeps the live row's place).
  std::vector<int32_t> WorksheetsOf(const std::string& certificateId, const std::map<int32_t, Chain>& ended);
  // The worksheets linked to the certifier's certificates, as a sweep would leave them: by
  // certificate in the order of a selection of Tanusitvany by TAN_TANADO, each one's as
  // WorksheetsOf gives them; read in one query of the server, not certificate by certificate.
  std::vector<int32_t> WorksheetsOfCertifier(const std::string& certifier, const std::map<int32_t, Chain>& ended);
  // The job codes' sequence and the instrument windows of CallWin.
  int RunJob(signed char code, const ec::WindowUnit& unit, const char* caption, void* data, int length);
  int RunInstrument(signed char code);

  const ec::ModuleRegistry& registry_;
  DbDescription hostLinkDb_;  // "ECK_Qo6"
  DbDescription baseDb_;      // "zovuzed"
  DbDescription logDb_;       // "ecknaplo"
  void* saveCtx_ = nullptr;
  SaveCallback saveFn_ = nullptr;
  void* rightCtx_ = nullptr;
  RightCallback rightFn_ = nullptr;
  FrameCloseHook closeHook_;
  TControl* shownFrame_ = nullptr;
  bool firstStart_ = true;
  bool instrumentStarted_ = false;
  bool instrumentAttached_ = false;
  HostJobRecord* jobRecord_ = nullptr;
  signed char windowCode_ = 0;
  bool framesCreated_ = false;
  std::exception_ptr startFailure_;  // the version gate's refusal or a one-time step failed after it
  // Accepted saves whose settlement failed: worksheet, stamp; each save's record lock still held.
  std::vector<std::pair<int32_t, int32_t>> unsettled_;
  // A take-back of a save whose saver ended could not be written: the next call sweeps.
  bool sweepOwed_ = false;
};
