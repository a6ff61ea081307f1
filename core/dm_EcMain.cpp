#include "core/dm_EcMain.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdint>
#include <set>
#include <utility>

#include "base/ThreadEnd.h"
#include "core/EcLog.h"
#include "core/HostCallback.h"
#include "core/SharedDataModule.h"
#include "core/WindowCaptions.h"
#include "core/frm_EcMain.h"
#include "dbclient/DbDescError.h"
#include "dbclient/DbDescMap.h"
#include "dbclient/RdmTable.h"
#include "foundation/QorExcept.h"
#include "foundation/TextCoder.h"
#include "dbclient/dbHandler.h"
#include "schema/ecknaplo.h"
#include "platform/vcl/Forms.h"
#include "platform/win/WinFile.h"

namespace {

const char* const kFirstRowId = "00000000000000000000001";

// "Hiányzó objektum!": a part the call needs does not exist.
[[noreturn]] void ThrowMissing(const char* function) { throw QorExceptBase(8, QOR_POS(function)); }

}  // namespace

EcMain::EcMain(const ec::ModuleRegistry& registry) : registry_(registry) {}

EcMain::~EcMain() {
  // dmShared outlives this object: its rights check must not call back into it.
  if (dmShared) dmShared->Rights = nullptr;
  // Shut-down reports nothing: a failing library call must not leave the destructor.
  try {
    if (instrumentStarted_ && registry_.stopInstrument) registry_.stopInstrument();
  } catch (...) {
  }
  try {
    if (instrumentAttached_ && registry_.releaseInstrument) registry_.releaseInstrument();
  } catch (...) {
  }
  try {
    if (registry_.deleteVodObjects) registry_.deleteVodObjects();
  } catch (...) {
  }
}

void EcMain::InitApplication(HWND hostApp) {
  Application->SetHandle(hostApp);
  Application->Initialize();
  Application->HelpFile = "umkulso.hlp";
  for (const ec::ModuleUnit& unit : registry_.units) {
    if ((unit.kind == ec::UnitKind::DataModule || unit.kind == ec::UnitKind::Form) && unit.create)
      unit.create(Application);
  }
}

void EcMain::ReleaseApplication(const ec::ModuleRegistry& registry) {
  if (registry.releaseExchange) registry.releaseExchange();
  for (auto unit = registry.units.rbegin(); unit != registry.units.rend(); ++unit)
    if (unit->release) unit->release();
}

void EcMain::ForgetApplication(const ec::ModuleRegistry& registry) {
  for (const ec::ModuleUnit& unit : registry.units)
    if (unit.forget) unit.forget();
  if (registry.forgetVodObjects) registry.forgetVodObjects();
  if (registry.forgetExchange) registry.forgetExchange();
}

bool EcMain::Init(void* hostDb) {
  saveFn_ = nullptr;
  rightFn_ = nullptr;
  if (!dmShared) ThrowMissing("EcMain::Init");
  dmShared->Rights = [this](int right) { return CheckRight(right); };
  jobRecord_ = nullptr;
  if (startFailure_) std::rethrow_exception(startFailure_);
  if (firstStart_) {
    if (!dmShared->OpenIni()) return false;
    dmShared->OpenDatabases(hostDb);
    // A repeated first start replaces what an earlier attempt made.
    if (registry_.deleteVodObjects) registry_.deleteVodObjects();
    if (registry_.createVodObjects) registry_.createVodObjects();
    DbDescMap& databases = *dmShared->GetDbDescMap();
    hostLinkDb_ = databases["ECK_Qo6"];
    baseDb_ = databases["zovuzed"];
    logDb_ = databases["ecknaplo"];
    firstStart_ = false;
    try {
      CheckVersion();
    } catch (...) {
      ec::PassThreadEnd();
      // Nothing is made before the stamp: a database that failed or stayed busy leaves the next
      // EcInit to start again. A refusal is remembered by the gate itself.
      if (!startFailure_) firstStart_ = true;
      throw;
    }
    try {
      CreateFrames(frmEcMain);
      InitInstrumentGui();
      XmlInit();
    } catch (...) {
      ec::PassThreadEnd();
      // Remembered: no later call may work on after a failed one-time step.
      startFailure_ = std::current_exception();
      throw;
    }
    if (registry_.sendUnsentArchive) registry_.sendUnsentArchive();
    if (registry_.tellWaitingMessages) registry_.tellWaitingMessages();
  }
  // Saves whose hosts were killed before they answered are taken back at every start.
  SweepLinks(nullptr);
  if (!CheckSettings())
    throw QorExceptBase("A modul működéséhez szükséges beállítási adatok hiányosak.\nA modul nem használható.");
  return true;
}

std::string EcMain::EncodeVersionStamp(int version) {
  char digits[16];
  std::snprintf(digits, sizeof digits, "%03d", version);
  return xTextCoder(DefaultKeyPhrase).Encode(digits);
}

int EcMain::DecodeVersionStamp(const std::string& stamp) {
  std::string text = xTextCoder(DefaultKeyPhrase).Decode(stamp).substr(0, 3);
  int number = 0;
  for (char c : text) {
    if (!std::isdigit(static_cast<unsigned char>(c))) break;
    number = number * 10 + (c - '0');
  }
  return number;
}

namespace {

// The stamp row read at the table's position: the stored number, -1 when there is none.
int StoredVersion(RdmTable& information, bool* found) {
  information["INF_ID"] = kFirstRowId;
  *found = information.Find("INF_ID");
  return *found ? EcMain::DecodeVersionStamp(static_cast<std::string>(information["INF_DATA"])) : -1;
}

}  // namespace

void EcMain::CheckVersion() {
  DbDescription base = (*dmShared->GetDbDescMap())["zovuzed"];
  const auto stampNeeded = [&](RdmTable& information, bool* found) {
    const int stored = StoredVersion(information, found);
    if (stored > kModuleVersion) {
      // This instance must not work against a database a newer module stamped.
      startFailure_ = std::make_exception_ptr(QorExceptBase(
          "A program frissítve lett, jelen példány már nem használható.\nKérem szerezze be a legújabb változatot."));
      std::rethrow_exception(startFailure_);
    }
    return stored < kModuleVersion;
  };
  bool found = false;
  {
    RdmTable information(base, "Information");
    if (!stampNeeded(information, &found)) return;
  }
  // Read again under the write lock: another workstation starting meanwhile may have written it.
  InOneTransaction("Information", [&] {
    RdmTable information(base, "Information");
    if (!stampNeeded(information, &found)) return;
    information["INF_DATA"] = EncodeVersionStamp(kModuleVersion);
    if (found) {
      information.Update(1);
    } else {
      information["INF_ID"] = kFirstRowId;
      information.Append();
    }
  });
}

void EcMain::CreateFrames(TCustomForm* hostForm) {
  if (!Application->Handle()) return;
  if (!hostForm) ThrowMissing("EcMain::CreateFrames");
  for (const ec::ModuleUnit& unit : registry_.units) {
    if (unit.kind != ec::UnitKind::Frame || !unit.create) continue;
    if (auto* frame = dynamic_cast<TControl*>(unit.create(hostForm))) {
      frame->SetVisible(false);
      frame->SetParent(hostForm);
    }
  }
  framesCreated_ = true;
  for (const ec::ModuleUnit& unit : registry_.units) {
    if (unit.kind == ec::UnitKind::StartupInit && unit.run) unit.run();
  }
}

void EcMain::InitInstrumentGui() {
  instrumentAttached_ = true;
  if (registry_.startInstrument) registry_.startInstrument(Application->Handle(), Application->Handle(), -1);
  instrumentStarted_ = true;
}

void EcMain::XmlInit() {
  if (registry_.loadExchangeSettings) registry_.loadExchangeSettings();
}

bool EcMain::CheckSettings() {
  // Without the setup dialog's unit nothing can be checked or set up.
  return registry_.checkSettings ? registry_.checkSettings() : true;
}

void EcMain::RequireStarted(bool frames, const char* function) const {
  if (startFailure_) std::rethrow_exception(startFailure_);
  if (firstStart_) ThrowMissing(function);
  if (frames && !framesCreated_) ThrowMissing(function);
}

void EcMain::ThrowBadSize() { throw QorExceptBase(3); }

void EcMain::CheckSize(const void* data, int length, std::size_t size) {
  if (length < 0 || (data && static_cast<std::size_t>(length) % size != 0)) ThrowBadSize();
}

namespace {

bool IsJobCode(int code) { return code == 6 || code == 7 || code == 8 || code == 9 || code == 13 || code == 15; }

TControl* FrameOf(const ec::WindowUnit& unit) { return unit.frame ? unit.frame() : nullptr; }

int Start(const ec::WindowUnit& unit, const ec::WindowStart& start) { return unit.start ? unit.start(start) : 0; }

// The job record is the host's only for the call.
struct JobRecordScope {
  HostJobRecord*& record;
  ~JobRecordScope() {
    record = nullptr;
    if (dmShared) dmShared->Job = {};
  }
};

}  // namespace

bool EcMain::CallWin(signed char code, void* data, int length) {
  windowCode_ = code;
  JobRecordScope jobScope{jobRecord_};
  if (code == 14 || code < 0 || code > 23)
    throw QorExceptBaseArg(13, QOR_POS("EcMain::CallWin"), StrVector() << static_cast<int>(code));
  RequireStarted(code != 5, "EcMain::CallWin");
  CatchUp();
  if (code == 5) {
    const ec::WindowUnit& vod = registry_.windows[5];
    if (!vod.run) ThrowMissing("EcMain::CallWin");  // no VOD exchange object
    return vod.run();
  }
  const ec::WindowUnit& unit = registry_.windows[static_cast<std::size_t>(code)];
  const char* caption = ec::kWindowCaptions[static_cast<std::size_t>(code)];
  ec::WindowStart start;
  int result = mrCancel;
  if (IsJobCode(code)) {
    result = RunJob(code, unit, caption, data, length);
  } else if (code == 22 || code == 23) {
    result = RunInstrument(code);
  } else if (code == 20) {
    if (!unit.run) ThrowMissing("EcMain::CallWin");  // no spoilage report
    unit.run();
    result = mrOk;
  } else {
    if (code == 0) {
      const HostEmployee* employee = RequireRecord(static_cast<const HostEmployee*>(data), length);
      if (employee->kind > 1) throw QorExceptBase("Dolgozó típusa nem neghatározható!");
      start.employeeKind = employee->kind == 0 ? "00000000000000000000001" : "00000000000000000000002";
      start.employee = employee;
    } else if (code == 2) {
      const HostClientVehicleHeader* header = RequireRecord(static_cast<const HostClientVehicleHeader*>(data), length);
      CheckSize(header->clients, header->clientsLength, sizeof(HostClient));
      CheckSize(header->vehicles, header->vehiclesLength, sizeof(HostVehicle));
      UpdateData(header, &start.vehicleId, false);
    }
    // Codes 0, 1, 2 and 11 start their module before the frame is shown, the others after.
    const bool startFirst = code == 0 || code == 1 || code == 2 || code == 11;
    if (startFirst) Start(unit, start);
    ShowFrame(FrameOf(unit), caption, unit.onClose);
    if (code == 3 && unit.setWorksheetHooks)
      unit.setWorksheetHooks([this](AnsiString id, short& answer, AnsiString& number) { return QueryWorksheet(id, answer, number); },
                             [this](AnsiString id) { return ReleaseWorksheet(id); });
    if (!startFirst) Start(unit, start);
    result = frmEcMain->ShowModal();
  }
  ShowFrame(nullptr, "", nullptr);
  CatchUp();
  return result == mrOk;
}

int EcMain::RunJob(signed char code, const ec::WindowUnit& unit, const char* caption, void* data, int length) {
  HostJobRecord* job = RequireRecord(static_cast<HostJobRecord*>(data), length);
  jobRecord_ = job;
  if (dmShared) dmShared->Job = {job, 0};
  const HostClientVehicleHeader* header = RequireRecord(job->header, job->headerLength);
  // Every job code but 7 may write the values back: they are checked like code 8's, and a
  // set pointer must carry a whole record.
  const bool usesValues = code != 7 && code != 8;
  if (code != 7) CheckSize(job->values, job->valuesLength, sizeof(HostMeasurementValues));
  if (usesValues && job->values && job->valuesLength == 0) ThrowBadSize();
  if (code != 7 && code != 9) CheckSize(job->subRecords, job->subRecordsLength, sizeof(HostJobSubRecord));
  ec::WindowStart start;
  UpdateData(header, &start.vehicleId, true);
  ShowFrame(FrameOf(unit), caption, unit.onClose);
  start.worksheetNo = job->worksheetNo;
  start.odometer = job->odometer;
  if (usesValues) start.values = job->values;
  if (Start(unit, start) != 0) throw QorExceptBase("Modul inicializáció sikertelen!");
  if (unit.setSaveLink) unit.setSaveLink([this](const ecknaplo::Tanusitvany* certificate) { return SaveJobLink(certificate); });
  return frmEcMain->ShowModal();
}

int EcMain::RunInstrument(signed char code) {
  // Without the instrument library its windows do not exist.
  if (!registry_.instrumentWindow) ThrowMissing("EcMain::CallWin");
  instrumentAttached_ = true;
  if (registry_.startInstrument) registry_.startInstrument(Application->Handle(), Application->Handle(), 4);
  instrumentStarted_ = true;
  if (registry_.instrumentText) registry_.instrumentText(4, 4, "0");
  const int answer = registry_.instrumentWindow(code == 22 ? 10 : 11, 0);
  if (code == 23 && answer != 0) throw QorExceptBase("A méréshez nem tartozik lambda számítás!");
  return mrCancel;
}

bool EcMain::ShowFrame(TControl* frame, AnsiString caption, FrameCloseHook hook) {
  if (shownFrame_) {
    // Whatever the frame's module left open is undone; a host transaction is not touched.
    if (dmShared && dmShared->Db) dmShared->Db->__EndAllTransaction();
    FrameCloseHook closing = std::move(closeHook_);
    closeHook_ = nullptr;
    TControl* leaving = shownFrame_;
    shownFrame_ = nullptr;
    if (closing) closing(leaving->Parent());
    leaving->SetVisible(false);
  }
  if (frame) {
    closeHook_ = std::move(hook);
    shownFrame_ = frame;
    frame->SetVisible(true);
  }
  if (frmEcMain) frmEcMain->SetCaption(caption);
  return true;
}

int EcMain::SetSavePtr(void* ctx, SaveCallback fn) {
  saveCtx_ = ctx;
  saveFn_ = fn;
  return 0;
}

int EcMain::SetRightPtr(void* ctx, RightCallback fn) {
  rightCtx_ = ctx;
  rightFn_ = fn;
  return 0;
}

bool EcMain::CheckRight(int right) {
  if (!rightFn_) return true;
  return ec::HostCallback("jogosultsági", 0, rightFn_, right, windowCode_, rightCtx_) != 0;
}

namespace {

const char* const kNotQualified = "00000000000000000000003";

// 1 or 2 for the two fixed rows "...01" and "...02", else 0.
uint8_t KindOf(const std::string& id) {
  if (id == "00000000000000000000001") return 1;
  if (id == "00000000000000000000002") return 2;
  return 0;
}

// MUVELET by the saving window; -1 for a window that is not a job.
int OperationOf(int windowCode, bool qualified) {
  switch (windowCode) {
    case 6: return qualified ? 0 : 1;
    case 7: return 2;
    case 8: return 3;
    case 9: return 4;
    case 13: return 5;
    default: return -1;
  }
}

// A worksheet's link rows form a chain: the live row (MunkalapLink) and, below it, the rows
// saves replaced while their hosts decide (MunkalapLinkElozo), each naming the stamp of the row
// below it (ELOZO). A save's stamp is the insertion number of the row it wrote; a row put back
// carries its stamp in MENTES.
int32_t Int(RdmFld& field) { return static_cast<int32_t>(static_cast<long>(field)); }

// The stamp of the row at the table's position.
int32_t StampOf(RdmTable& live) {
  const int32_t stamp = Int(live["MENTES"]);
  return stamp != 0 ? stamp : live.GetRecOrder();
}

// The replaced row of that stamp, at the table's position (keyed by MENTES).
bool FindReplaced(RdmTable& replaced, int32_t stamp) {
  replaced["MENTES"] = stamp;
  return replaced.Find("MENTES");
}

// The rows below the one whose ELOZO was below (itself a replaced row or none) go.
void DropBelow(RdmTable& replaced, int32_t below) {
  while (below != 0 && FindReplaced(replaced, below)) {
    below = Int(replaced["ELOZO"]);
    replaced.Delete(1);
  }
}

// The values of one row of the chain copied into another's buffer, the mark of a save still
// waiting for its host with them.
void CopyLinkRow(RdmTable& from, RdmTable& to, int32_t stamp) {
  to["S_MLAP_ID"] = Int(from["S_MLAP_ID"]);
  to["K_TAN_ID"] = static_cast<std::string>(from["K_TAN_ID"]);
  to["MUVELET"] = Int(from["MUVELET"]);
  to["MENTES"] = stamp;
  to["ELOZO"] = Int(from["ELOZO"]);
  to["FOLYAMAT"] = static_cast<std::string>(from["FOLYAMAT"]);
}

// The mark of a save committed on its own while its host decides: its process holds the record
// lock (MunkalapLink, the save's stamp), which the kernel lets go when the process ends however
// it ends. Rows of earlier builds carry the process's own mark (WinProcessMark, digits and
// dashes) instead.
const char* const kLockMark = "lock";

// Below every mark: a key from which all marked rows follow.
const char* const kAnyMark = "\x01";

// Whether the row at the table's position, of stamp, is a save whose process ended before its
// host's answer was settled (a host killed in its save callback): its host never took the job.
// Exact only when nothing can commit meanwhile (inside a write transaction): else the save may
// have been settled just after the row was read (see SaverJudge).
bool SaverEnded(DbDescription& hostLinkDb, RdmTable& row, int32_t stamp) {
  const std::string mark = row["FOLYAMAT"];
  if (mark == kLockMark) return !hostLinkDb.LockHeld("MunkalapLink", stamp);
  return WinProcessMarkWriter(mark) == WinWriter::Ended;
}

// The record lock by which a save committed on its own tells that its process lives: taken in
// the save's transaction before its commit, let go as the hold goes (after the transaction that
// settles or takes back the save has ended, or after a failed one), unless kept for a
// settlement still to be tried again.
class SaveLock {
 public:
  explicit SaveLock(DbDescription& db) : db_(db) {}
  ~SaveLock() { Release(db_, stamp_); }
  SaveLock(const SaveLock&) = delete;
  SaveLock& operator=(const SaveLock&) = delete;
  void Take(int32_t stamp) {
    if (!db_.LockRecord("MunkalapLink", stamp))
      throw DbDescError(10005, QOR_POS("EcMain::SaveJobLink"), StrVector("MunkalapLink"));
    stamp_ = stamp;
  }
  // The lock stays with the connection; its stamp.
  int32_t Keep() { return std::exchange(stamp_, 0); }
  static void Release(DbDescription& db, int32_t stamp) {
    if (stamp == 0) return;
    try {
      db.UnlockRecord("MunkalapLink", stamp);
    } catch (const QorExceptBase&) {
      // The connection lets it go as it closes.
    }
  }

 private:
  DbDescription& db_;
  int32_t stamp_ = 0;
};

// What the log adds to a step that cannot be done now and is done by a later call.
const char* const kTriedAgain = ", a következő hívás újra megpróbálja: ";

std::string WorksheetText(int32_t worksheetId) {
  return "Munkalap kapcsolat: a(z) " + std::to_string(worksheetId) + " munkalap";
}

}  // namespace

// Judges the savers of chain rows read outside a write transaction. A saver seen ended may have
// settled or taken back its save just after its row was read (the lock goes only after that
// commit): a row counts as ended once a read made after it was seen ended still shows it. Again
// renews the reads while rows seen ended are still to be read again.
class EcMain::SaverJudge {
 public:
  explicit SaverJudge(DbDescription& hostLinkDb) : db_(hostLinkDb) {}
  bool Ended(RdmTable& row, int32_t stamp) {
    if (!SaverEnded(db_, row, stamp)) return false;
    if (!seen_.count(stamp)) fresh_.insert(stamp);
    return true;
  }
  // True when the reads are to be made again: the views read so far end first. A few rounds at
  // most (each needs a settlement between a read and its judgement).
  bool Again() {
    if (fresh_.empty() || ++rounds_ > 3) return false;
    seen_.insert(fresh_.begin(), fresh_.end());
    fresh_.clear();
    RenewReadSnapshot(db_.GetHandle());
    return true;
  }

 private:
  DbDescription& db_;
  std::set<int32_t> seen_, fresh_;
  int rounds_ = 0;
};

int EcMain::SaveJobLink(const ecknaplo::Tanusitvany* certificate) {
  if (!certificate || !jobRecord_ || !saveCtx_ || !saveFn_) return 10002;
  SettleAgain();
  HostJobRecord& job = *jobRecord_;
  const HostJobResults before = HostJobResults::Of(job);
  try {
    const std::string minId = ec::HostText(certificate->MIN_ID);
    const bool qualified = minId != kNotQualified;
    int operation = windowCode_;
    int muvelet = OperationOf(windowCode_, qualified);
    if (windowCode_ == 15) {
      operation = GetCertificateLog(certificate);
      muvelet = operation;
    }
    // Checked before anything is written: only a job window saves.
    if (muvelet < 0) return 10002;

    job.qualified = qualified ? 1 : 0;
    job.operation = static_cast<uint8_t>(operation);
    if (qualified) {
      if (operation == 6 || operation == 7 || operation == 13) job.sheetKind = KindOf(ec::HostText(certificate->IGT_ID));
      if (operation == 6 || operation == 8 || operation == 13)
        job.stickerKind = KindOf(ec::HostText(certificate->PLASZ_ID));
      job.validityEnd = certificate->TAN_ERVENYES;
    }
    // Looked up and written in one transaction: two saves of one worksheet keep one row. Inside
    // a window's save transaction it goes with that (committed only with its host's yes, so
    // nothing below it is kept); on its own (window 15) it is committed before the host hears
    // of the job, the row it found kept whole below it until the host answers, and the save's
    // record lock taken before the commit. Each save writes a row of its own: its insertion
    // number is the save's stamp.
    int32_t stamp = 0;
    std::vector<SweptSave> swept;
    SaveLock lock(hostLinkDb_);
    const bool own = InOneTransactionOwned("Munkalap kapcsolat", [&](bool owned) {
      RdmTable link(hostLinkDb_, "MunkalapLink");
      RdmTable replaced(hostLinkDb_, "MunkalapLinkElozo");
      int32_t below = 0;
      // Saves whose hosts were killed before they answered are taken back first, as their own
      // take-backs would: this worksheet's and every other's, in a transaction that waits its
      // turn, however busy the station. A save inside a window's transaction replaces the whole
      // chain.
      if (owned) SweepEnded(swept);
      link["S_MLAP_ID"] = job.worksheetId;
      if (link.Find("S_MLAP_ID")) {
        if (owned) {
          below = StampOf(link);
          CopyLinkRow(link, replaced, below);
          replaced.Append();
        } else {
          DropBelow(replaced, Int(link["ELOZO"]));
        }
        link.Delete(1);
      }
      link["S_MLAP_ID"] = job.worksheetId;
      link["K_TAN_ID"] = ec::HostText(certificate->TAN_ID);
      link["MUVELET"] = muvelet;
      link["MENTES"] = 0;
      link["ELOZO"] = below;
      // Committed on its own, the row waits for its host, judged by this process's lock.
      link["FOLYAMAT"] = owned ? kLockMark : "";
      link.Append();
      stamp = link.GetRecOrder();
      if (owned) lock.Take(stamp);
    });
    if (own) sweepOwed_ = false;
    LogSwept(swept);
    const int answer = ec::HostCallback("mentési", ec::kHostCallbackThrew, saveFn_, 0, saveCtx_, jobRecord_,
                                        static_cast<int>(sizeof(HostJobRecord)), 0, 0);
    if (answer == 0) {
      if (dmShared) ++dmShared->Job.accepted;
      // Not yet settled for good: the lock stays while this process's next call tries again.
      if (own && !SettleLink(job.worksheetId, stamp, false)) unsettled_.emplace_back(job.worksheetId, lock.Keep());
      return answer;
    }
    // Refused: the host's record names no certificate of this save.
    before.PutInto(job);
    if (own) TakeBackLink(job.worksheetId, stamp);
    return answer;
  } catch (const QorExceptBase& e) {
    before.PutInto(job);
    return e.GetCode();
  }
}

void EcMain::TakeBackLink(int32_t worksheetId, int32_t stamp) {
  LinkTakeBack taken;
  try {
    InOneTransaction("Munkalap kapcsolat", [&] { taken = TakeBackRow(worksheetId, stamp); });
  } catch (const QorExceptBase& e) {
    // Its lock goes as the save ends: the row is then a save whose saver ended, which the next
    // sweep takes back.
    ec::WriteLog(WorksheetText(worksheetId) + " elutasított mentésének kapcsolata most nem vonható vissza" + kTriedAgain +
                 e.what());
    sweepOwed_ = true;
    return;
  }
  LogTakeBack(worksheetId, "elutasított", taken);
}

void EcMain::LogTakeBack(int32_t worksheetId, const char* which, const LinkTakeBack& taken) {
  // A link the take-back leaves names a certificate of the worksheet that the next save of the
  // worksheet writes again; the host's answer is what is told.
  const std::string worksheet = WorksheetText(worksheetId) + " " + which;
  if (!taken.back.empty())
    ec::WriteLog(worksheet + " mentésének kapcsolata visszavéve: a korábbi mentés kapcsolata áll (" + taken.back + ").");
  else if (!taken.left.empty())
    ec::WriteLog(worksheet + " mentése után a kapcsolat marad: azóta másik mentés írta (" + taken.left + ").");
  else if (taken.gone)
    ec::WriteLog(worksheet + " mentésének kapcsolata visszavéve: a munkalapnak nincs kapcsolata.");
}

EcMain::LinkTakeBack EcMain::TakeBackRow(int32_t worksheetId, int32_t stamp) {
  LinkTakeBack taken;
  RdmTable link(hostLinkDb_, "MunkalapLink");
  RdmTable replaced(hostLinkDb_, "MunkalapLinkElozo");
  link["S_MLAP_ID"] = worksheetId;
  const bool live = link.Find("S_MLAP_ID");
  if (live && StampOf(link) == stamp) {
    // The row is this save's: the one it replaced goes back whole, its stamp and mark with it.
    const int32_t below = Int(link["ELOZO"]);
    if (below == 0 || !FindReplaced(replaced, below)) {
      link.Delete(1);
      taken.gone = true;
      return taken;
    }
    CopyLinkRow(replaced, link, below);
    link.Update(1);
    replaced.Delete(1);
    taken.back = static_cast<std::string>(link["K_TAN_ID"]);
    return taken;
  }
  // Another save wrote the worksheet's link since, and its host may have taken the job.
  if (live) taken.left = static_cast<std::string>(link["K_TAN_ID"]);
  // The row of this save, replaced, leaves the chain: the row above it leads to the one below
  // it, so that the later save's take-back puts that one back. None is left once a later save's
  // host accepted.
  if (!FindReplaced(replaced, stamp)) return taken;
  const int32_t below = Int(replaced["ELOZO"]);
  replaced.Delete(1);
  if (live && Int(link["ELOZO"]) == stamp) {
    link["ELOZO"] = below;
    link.Update(1);
    return taken;
  }
  replaced["ELOZO"] = stamp;
  if (!replaced.Find("ELOZO")) return taken;
  const int32_t above = Int(replaced["MENTES"]);
  if (!FindReplaced(replaced, above)) return taken;
  replaced["ELOZO"] = below;
  replaced.Update(1);
  return taken;
}

std::vector<int32_t> EcMain::EndedStamps(int32_t worksheetId) {
  std::vector<int32_t> ended;
  RdmTable link(hostLinkDb_, "MunkalapLink");
  RdmTable replaced(hostLinkDb_, "MunkalapLinkElozo");
  link["S_MLAP_ID"] = worksheetId;
  if (link.Find("S_MLAP_ID")) {
    const int32_t stamp = StampOf(link);
    if (SaverEnded(hostLinkDb_, link, stamp)) ended.push_back(stamp);
  }
  replaced["S_MLAP_ID"] = worksheetId;
  if (replaced.Select("S_MLAP_ID", rdmBeforeFirst))
    while (replaced.Fetch()) {
      const int32_t stamp = Int(replaced["MENTES"]);
      if (SaverEnded(hostLinkDb_, replaced, stamp)) ended.push_back(stamp);
    }
  return ended;
}

void EcMain::SweepWorksheet(int32_t worksheetId, std::vector<SweptSave>& swept) {
  // The stamps first: a take-back moves the tables' positions.
  for (const int32_t stamp : EndedStamps(worksheetId)) swept.push_back({worksheetId, TakeBackRow(worksheetId, stamp)});
}

void EcMain::LogSwept(const std::vector<SweptSave>& swept) {
  for (const SweptSave& save : swept) LogTakeBack(save.worksheetId, "félbeszakadt", save.taken);
}

std::set<int32_t> EcMain::MarkedWorksheets() {
  // Only the rows that carry a mark are read.
  std::set<int32_t> marked;
  for (const char* table : {"MunkalapLink", "MunkalapLinkElozo"}) {
    RdmTable rows(hostLinkDb_, table);
    rows["FOLYAMAT"] = kAnyMark;
    if (rows.SelectGe("FOLYAMAT", rdmBeforeFirst))
      while (rows.Fetch()) marked.insert(Int(rows["S_MLAP_ID"]));
  }
  return marked;
}

void EcMain::SweepEnded(std::vector<SweptSave>& swept) {
  for (const int32_t worksheet : MarkedWorksheets()) SweepWorksheet(worksheet, swept);
}

void EcMain::SweepLinks(const int32_t* worksheetId) {
  SettleAgain();
  // A sweep owed since an earlier call takes every worksheet.
  if (sweepOwed_) worksheetId = nullptr;
  std::vector<SweptSave> swept;
  try {
    // Read first: a transaction only where a saver ended.
    std::set<int32_t> ended;
    for (const int32_t worksheet : worksheetId ? std::set<int32_t>{*worksheetId} : MarkedWorksheets())
      if (!EndedStamps(worksheet).empty()) ended.insert(worksheet);
    // Judged again inside the transaction, where nothing can be settled meanwhile; never inside
    // a transaction the connection holds already, whose rollback would undo the take-back unseen.
    if (!ended.empty() && !InOneTransactionOwned(
                              "Munkalap kapcsolat",
                              [&](bool owned) {
                                swept.clear();
                                if (owned)
                                  for (const int32_t worksheet : ended) SweepWorksheet(worksheet, swept);
                              },
                              true)) {
      OweSweep("egy már nyitott tranzakcióban nem írható.");
      return;
    }
  } catch (const QorExceptBase& e) {
    OweSweep(e.what());
    return;
  }
  if (!worksheetId) sweepOwed_ = false;
  LogSwept(swept);
}

void EcMain::OweSweep(const std::string& why) {
  // Told once: the calls after it try again without a word until it is done.
  if (!sweepOwed_)
    ec::WriteLog(std::string("Munkalap kapcsolat: a félbeszakadt mentések kapcsolata most nem vonható vissza") +
                 kTriedAgain + why);
  sweepOwed_ = true;
}

void EcMain::CatchUp() {
  if (sweepOwed_)
    SweepLinks(nullptr);
  else
    SettleAgain();
}

bool EcMain::SettleLink(int32_t worksheetId, int32_t stamp, bool giveWay) {
  // Settled for good only in a transaction of its own.
  bool settled = false;
  try {
    settled = InOneTransactionOwned(
        "Munkalap kapcsolat",
        [&](bool) {
          RdmTable link(hostLinkDb_, "MunkalapLink");
          RdmTable replaced(hostLinkDb_, "MunkalapLinkElozo");
          link["S_MLAP_ID"] = worksheetId;
          RdmTable* own = &replaced;
          if (link.Find("S_MLAP_ID") && StampOf(link) == stamp)
            own = &link;
          else if (!FindReplaced(replaced, stamp))
            return;
          const int32_t below = Int((*own)["ELOZO"]);
          if (below == 0 && static_cast<std::string>((*own)["FOLYAMAT"]).empty()) return;
          (*own)["ELOZO"] = 0;
          (*own)["FOLYAMAT"] = std::string();
          own->Update(1);
          DropBelow(replaced, below);
        },
        giveWay);
  } catch (const QorExceptBase& e) {
    // Told at the first try; the tries after it are silent.
    if (!giveWay)
      ec::WriteLog(WorksheetText(worksheetId) + " elfogadott mentése most nem zárható le" + kTriedAgain + e.what());
  }
  return settled;
}

void EcMain::SettleAgain() {
  std::vector<std::pair<int32_t, int32_t>> waiting;
  waiting.swap(unsettled_);
  for (const auto& [worksheetId, stamp] : waiting) {
    if (SettleLink(worksheetId, stamp, true))
      SaveLock::Release(hostLinkDb_, stamp);
    else
      unsettled_.emplace_back(worksheetId, stamp);
  }
}

EcMain::Chain EcMain::WalkChain(int32_t worksheetId, SaverJudge& judge) {
  Chain chain;
  RdmTable link(hostLinkDb_, "MunkalapLink");
  link["S_MLAP_ID"] = worksheetId;
  if (!link.Find("S_MLAP_ID")) return chain;
  chain.waiting = Int(link["ELOZO"]) != 0 || !static_cast<std::string>(link["FOLYAMAT"]).empty();
  if (chain.waiting) {
    RdmTable replaced(hostLinkDb_, "MunkalapLinkElozo");
    RdmTable* row = &link;
    int32_t stamp = StampOf(link);
    std::set<int32_t> walked;  // a chain that leads back to a row it passed ends there
    while (judge.Ended(*row, stamp)) {
      if (row == &link) {
        chain.liveEnded = true;
        chain.order = link.GetRecOrder();
      }
      walked.insert(stamp);
      stamp = Int((*row)["ELOZO"]);
      if (stamp == 0 || walked.count(stamp) || !FindReplaced(replaced, stamp)) return chain;
      row = &replaced;
    }
    chain.link = WorksheetLink{(*row)["K_TAN_ID"], Int((*row)["MUVELET"])};
    return chain;
  }
  chain.link = WorksheetLink{link["K_TAN_ID"], Int(link["MUVELET"])};
  return chain;
}

EcMain::Chain EcMain::JudgedChain(int32_t worksheetId) {
  SaverJudge judge(hostLinkDb_);
  Chain chain;
  do chain = WalkChain(worksheetId, judge);
  while (judge.Again());
  return chain;
}

std::optional<EcMain::WorksheetLink> EcMain::LinkOf(int32_t worksheetId) { return JudgedChain(worksheetId).link; }

std::map<int32_t, EcMain::Chain> EcMain::EndedChains() {
  SaverJudge judge(hostLinkDb_);
  std::map<int32_t, Chain> ended;
  do {
    ended.clear();
    // Only a marked live row can be a save whose saver ended.
    std::vector<int32_t> marked;
    {
      RdmTable rows(hostLinkDb_, "MunkalapLink");
      rows["FOLYAMAT"] = kAnyMark;
      if (rows.SelectGe("FOLYAMAT", rdmBeforeFirst))
        while (rows.Fetch()) marked.push_back(Int(rows["S_MLAP_ID"]));
    }
    for (const int32_t worksheet : marked) {
      Chain chain = WalkChain(worksheet, judge);
      if (chain.liveEnded) ended.emplace(worksheet, std::move(chain));
    }
  } while (judge.Again());
  return ended;
}

std::vector<int32_t> EcMain::WorksheetsOf(const std::string& certificateId, const std::map<int32_t, Chain>& ended) {
  std::vector<int32_t> worksheets;
  RdmTable link(hostLinkDb_, "MunkalapLink");
  link.SetIndex("K_TAN_ID");
  link["K_TAN_ID"] = certificateId;
  if (link.Select("K_TAN_ID", rdmBeforeFirst))
    while (link.Fetch()) {
      const int32_t worksheet = Int(link["S_MLAP_ID"]);
      if (!ended.count(worksheet)) worksheets.push_back(worksheet);
    }
  // A row put back where a save ended keeps the live row's place among the certificate's links.
  std::vector<std::pair<int32_t, int32_t>> placed;  // insertion number, worksheet
  for (const auto& [worksheet, chain] : ended)
    if (chain.link && chain.link->certificate == certificateId) placed.emplace_back(chain.order, worksheet);
  if (placed.empty()) return worksheets;
  for (const int32_t worksheet : worksheets) {
    link["S_MLAP_ID"] = worksheet;
    placed.emplace_back(link.Find("S_MLAP_ID") ? link.GetRecOrder() : 0, worksheet);
  }
  std::sort(placed.begin(), placed.end());
  worksheets.clear();
  for (const auto& [order, worksheet] : placed) worksheets.push_back(worksheet);
  return worksheets;
}

std::vector<int32_t> EcMain::WorksheetsOfCertifier(const std::string& certifier,
                                                   const std::map<int32_t, Chain>& ended) {
  RdmTable certificate(logDb_, "Tanusitvany");
  certificate.ClearRecBuffer();
  certificate["TAN_TANADO"] = certifier;
  const std::string key = certificate["TAN_TANADO"];  // as the field holds it
  std::vector<DbDescription::LinkedRow> rows =
      logDb_.SelectLinked("Tanusitvany", "TAN_TANADO", "TAN_ID", hostLinkDb_, "MunkalapLink", "K_TAN_ID", "S_MLAP_ID");
  // A worksheet whose live row's saver ended is told where its chain leads: the row put back
  // keeps the live row's place among its certificate's links.
  bool placed = false;
  if (!ended.empty()) {
    std::erase_if(rows, [&](const DbDescription::LinkedRow& row) { return ended.count(row.value) != 0; });
    for (const auto& [worksheet, chain] : ended) {
      if (!chain.link) continue;
      certificate["TAN_ID"] = chain.link->certificate;
      if (!certificate.Find("TAN_ID") || static_cast<std::string>(certificate["TAN_TANADO"]) != key) continue;
      rows.push_back({certificate.GetRecOrder(), chain.order, worksheet});
      placed = true;
    }
  }
  if (placed)
    std::sort(rows.begin(), rows.end(), [](const DbDescription::LinkedRow& a, const DbDescription::LinkedRow& b) {
      return a.order != b.order ? a.order < b.order : a.linkOrder < b.linkOrder;
    });
  std::vector<int32_t> worksheets;
  worksheets.reserve(rows.size());
  for (const DbDescription::LinkedRow& row : rows) worksheets.push_back(row.value);
  return worksheets;
}

signed char EcMain::GetCertificateLog(const ecknaplo::Tanusitvany* certificate) {
  RdmTable log(logDb_, "Naplo");
  log["NAP_ID"] = ec::HostText(certificate->NAP_ID);
  if (!log.Find("NAP_ID")) throw QorExceptBase("A napló nem található!", QOR_POS("EcMain::GetCertificateLog"));
  const std::string type = log["NAT_ID"];
  const std::string number = log["NAP_SZAM"];
  const bool stickerLog = type == "00000000000000000000003" || (!number.empty() && number[0] == 'P');
  if (ec::HostText(certificate->PPO_ID).empty()) return stickerLog ? 9 : 6;
  return stickerLog ? 8 : 7;
}
int EcMain::QueryWorksheet(AnsiString certificateId, short& answer, AnsiString& number) {
  try {
    WorksheetQuery query{};
    SweepLinks(nullptr);
    const std::vector<int32_t> worksheets = WorksheetsOf(certificateId, EndedChains());
    if (worksheets.empty()) {
      answer = 0;
      return 0;
    }
    query.worksheetId = worksheets.front();
    if (!saveFn_) return 10002;
    const int result =
        ec::HostCallback("mentési", ec::kHostCallbackThrew, saveFn_, 1, saveCtx_, &query, static_cast<int>(sizeof query), 0, 0);
    if (result == 0) {
      answer = static_cast<short>(static_cast<int8_t>(query.answer));
      number = std::to_string(query.invoiceNumber);
    }
    return result;
  } catch (const QorExceptBase& e) {
    return e.GetCode();
  }
}

int EcMain::ReleaseWorksheet(AnsiString certificateId) {
  try {
    WorksheetQuery query{};
    SweepLinks(nullptr);
    const std::vector<int32_t> worksheets = WorksheetsOf(certificateId, EndedChains());
    if (worksheets.empty()) return 10002;
    query.worksheetId = worksheets.front();
    if (!saveFn_) return 10002;
    const int result =
        ec::HostCallback("mentési", ec::kHostCallbackThrew, saveFn_, 2, saveCtx_, &query, static_cast<int>(sizeof query), 0, 0);
    if (result != 0) return result;
    // By the worksheet: a certificate may serve several. A live row whose saver ended (its
    // take-back not yet written) goes the same way: the worksheet has no link.
    RdmTable link(hostLinkDb_, "MunkalapLink");
    link["S_MLAP_ID"] = query.worksheetId;
    link.Find("S_MLAP_ID");
    link.AddTableOption(rtoPrimaryKeyWrite);
    link.Delete(1);
    return 0;
  } catch (const QorExceptBase& e) {
    return e.GetCode();
  }
}
