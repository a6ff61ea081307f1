// Sending archived certificates to the authority: the rounds over the archive's unsent rows,
// a stored measurement by its id, one certificate's record, and the instrument's web login.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "base/ThreadEnd.h"
#include "certstore/QorMuszMap.h"
#include "core/SharedDataModule.h"
#include "dbclient/DbDescMap.h"
#include "dbclient/RdmDateTimeFld.h"
#include "dbclient/dbHandler.h"
#include "exchange/ExchangeRecordRules.h"
#include "exchange/QorMuszMap2Xml.h"
#include "foundation/Files.h"
#include "foundation/QorExcept.h"
#include "platform/vcl/Dialogs.h"
#include "schema/ECKMUSZER.h"

namespace {

const char* const kNoMeasurement = "A mérés adatai nem találhatóak!";
const char* const kNoInstrument = "A műszer adatai nem találhatóak!";
const char* const kNoStart = "A mérés kezdete nem állapítható meg!";
const char* const kUnreadableMap = "A tanúsítvány tárolt adatai nem olvashatóak: ";
const char* const kLibraryException = "Az XML_Exchange.dll kezeletlen kivételt okozott!";
const char* const kAdministrativeSerial = "1111111";
// The measurement id columns of a header row by measurement set: S 0, N 1, G 2.
constexpr int kSets = 3;
const char* const kIdColumns[kSets] = {"XBH_MERES_AZONOSITO_S", "XBH_MERES_AZONOSITO_N", "XBH_MERES_AZONOSITO_G"};


// The authority's word about the document posted: the exchange's codes about the document
// itself, whatever the HTTP status. Any other failed post leaves the certificate owed.
bool RefusesTheCertificate(DWORD code) { return IsDocumentCode(code); }

// Failures of our side or of the session: no post was made, and none would be now.
bool FailsEveryPost(DWORD code) {
  switch (code) {
    case XMLX_GENERAL_ERROR:
    case XMLX_INVALID_SESSION:
    case XMLX_INVALID_LOCAL_FILE:
    case XMLX_DLL_NOT_FOUND:
    case XMLX_ENTRY_NOT_FOUND:
    case XMLX_NOT_INITIALISED:
      return true;
    default:
      return false;
  }
}

// The refusal box names at most this many certificates; the log gets them all.
constexpr size_t kRefusalsShown = 10;

// What a round did not send, told once: the save's own certificate when it is among it, else
// the first one of earlier saves; then the certificates the authority refused, in one box.
// ownReason: why the save's certificate has no row to send.
void TellNotSent(const std::string& ownReason, const QorMuszMap2Xml::Round& round) {
  if (!dmShared) return;
  const std::string own = ownReason.empty() ? round.ownError : ownReason;
  if (!own.empty()) {
    dmShared->MsgBox("Figyelem!", "A tanúsítvány mentése megtörtént, de a hatósághoz nem került elküldésre:\r\n" + own,
                     MB_ICONWARNING);
  } else if (!round.earlierError.empty()) {
    dmShared->MsgBox("Figyelem!",
                     "Korábban mentett tanúsítvány nem került elküldésre a hatósághoz:\r\n" + round.earlierError,
                     MB_ICONWARNING);
  }
  if (round.refused.empty()) return;
  std::string all;
  for (const std::string& line : round.refused) all += "\r\n" + line;
  QorMuszMap2Xml::AppendToLog("\r\nA hatóság nem fogadta el:" + all + "\r\n");
  std::string text = "A hatóság nem fogadta el, ezért nem kerül újra elküldésre:";
  for (size_t i = 0; i < round.refused.size() && i < kRefusalsShown; ++i) text += "\r\n" + round.refused[i];
  if (round.refused.size() > kRefusalsShown)
    text += "\r\n... és további " + std::to_string(round.refused.size() - kRefusalsShown) +
            " tanúsítvány (a teljes lista az fvhguixml.log naplóban).";
  dmShared->MsgBox("Figyelem!", text, MB_ICONWARNING);
}

// The archive's hand-over after a save's commit: its own rows, then the earlier ones.
void HandOverThroughExchange(const std::vector<int32_t>& headerIds, const std::string& unsentReason) {
  TellNotSent(unsentReason, muszMap2Xml.SendAfterSave(headerIds));
}

// Releases the record lock of a header row on every way out.
class HeaderRowLock {
 public:
  HeaderRowLock(DbHandler& db, int32_t headerId) : db_(db), headerId_(headerId) {}
  HeaderRowLock(const HeaderRowLock&) = delete;
  HeaderRowLock& operator=(const HeaderRowLock&) = delete;
  // 0, 10005 while another connection holds it, or the server's status.
  int Take() {
    const int status = db_.LockRecord(ECKMUSZER::kDbNumber, ECKMUSZER::REC_XML_BLOB_HEADER, headerId_);
    held_ = status == 0;
    return status;
  }
  ~HeaderRowLock() {
    if (!held_) return;
    try {
      db_.UnlockRecord(ECKMUSZER::kDbNumber, ECKMUSZER::REC_XML_BLOB_HEADER, headerId_);
    } catch (...) {
    }
  }

 private:
  DbHandler& db_;
  int32_t headerId_;
  bool held_ = false;
};

// The first unsent header row after the row anchor (the first of all for 0), in the order of
// the key of XBH_SENT_DTM: oldest first. 10002 when there is none.
int NextUnsent(DbHandler& db, int32_t anchor, ECKMUSZER::XML_BLOB_HEADER& row) {
  using namespace ECKMUSZER;
  int st;
  if (anchor == 0) {
    st = db.FirstRec(kDbNumber, row, REC_XML_BLOB_HEADER, KEY_XML_BLOB_HEADER_XBH_SENT_DTM);
  } else {
    row = {};
    row.XBH_ID = anchor;
    st = db.FindRec(kDbNumber, row, REC_XML_BLOB_HEADER, KEY_XML_BLOB_HEADER_XBH_ID);
    if (st == 0) st = db.DefineKey(kDbNumber, REC_XML_BLOB_HEADER, KEY_XML_BLOB_HEADER_XBH_SENT_DTM);
    if (st == 0) st = db.NextRec(kDbNumber, row, REC_XML_BLOB_HEADER);
  }
  if (st == 0 && row.XBH_SENT_DTM != 0) st = 10002;
  return st;
}

// True while the exchange takes no certificate: archiving marks its rows handed over.
bool ExchangeWithoutAddress() { return muszMap2Xml.inactive || muszMap2Xml.url.empty(); }

}  // namespace

void InstallArchiveExchange() { QorTanusBase::SetArchiveExchange({HandOverThroughExchange, ExchangeWithoutAddress}); }

void SendUnsentArchive() { TellNotSent("", muszMap2Xml.SendUnsent({})); }

void QorMuszMap2Xml::ClearOutcome() {
  failureEndsRound_ = false;
  refusedByServer_ = false;
  postFailed_ = false;
  storedMapUnreadable_ = false;
}

void QorMuszMap2Xml::AppendToLog(const std::string& text) {
  Files log;
  if (log.OpenSimple("fvhguixml.log", 'w')) log.Append(text.data(), static_cast<int>(text.size()));
}

bool QorMuszMap2Xml::UpdateHeaderRow(long headerId, std::string& error, const std::function<void()>& set) {
  try {
    blobHeaderTable["XBH_ID"] = headerId;
    if (!blobHeaderTable.Find("XBH_ID")) throw QorExceptBase(DbHandler::ErrorText(10002).c_str());
    set();
    blobHeaderTable.SetIndex("XBH_ID");
    blobHeaderTable.Update(1);
    return true;
  } catch (const QorExceptBase& e) {
    error = "A küldés időpontja nem menthető: " + std::string(e.what());
    AppendToLog("\r\n" + error + "\r\n");
    return false;
  }
}

bool QorMuszMap2Xml::MarkSent(long headerId, std::string& error, int32_t state, const std::string& note) {
  return UpdateHeaderRow(headerId, error, [&] {
    RdmDateTimeFld now;
    now.Now(&muszerDb);
    blobHeaderTable["XBH_SENT_DTM"] = now.ToDouble();
    blobHeaderTable["XBH_SEND_STATE"] = static_cast<long>(state);
    blobHeaderTable["XBH_SEND_NOTE"] = note.substr(0, sizeof ECKMUSZER::XML_BLOB_HEADER::XBH_SEND_NOTE - 1);
  });
}

void QorMuszMap2Xml::RowInBuffer(int32_t (&ids)[kSets], Taken& taken) {
  for (int set = 0; set < kSets; ++set)
    ids[set] = static_cast<int32_t>(static_cast<long>(blobHeaderTable[kIdColumns[set]]));
  taken.accepted = static_cast<int32_t>(static_cast<long>(blobHeaderTable["XBH_SENT_SETS"]));
  taken.refused = static_cast<int32_t>(static_cast<long>(blobHeaderTable["XBH_REFUSED_SETS"]));
  taken.note = static_cast<std::string>(blobHeaderTable["XBH_SEND_NOTE"]);
}

bool QorMuszMap2Xml::MarkTaken(long headerId, const int32_t (&ids)[kSets], const Taken& taken, std::string& error) {
  bool whole = true;
  for (int set = 0; set < kSets; ++set)
    if (ids[set] != 0 && ((taken.accepted | taken.refused) & (1 << set)) == 0) whole = false;
  return UpdateHeaderRow(headerId, error, [&] {
    blobHeaderTable["XBH_SENT_SETS"] = static_cast<long>(taken.accepted);
    blobHeaderTable["XBH_REFUSED_SETS"] = static_cast<long>(taken.refused);
    blobHeaderTable["XBH_SEND_NOTE"] = taken.note.substr(0, sizeof ECKMUSZER::XML_BLOB_HEADER::XBH_SEND_NOTE - 1);
    if (!whole) return;
    RdmDateTimeFld now;
    now.Now(&muszerDb);
    blobHeaderTable["XBH_SENT_DTM"] = now.ToDouble();
    blobHeaderTable["XBH_SEND_STATE"] =
        static_cast<long>(taken.refused != 0 ? QorTanusBase::kRefused : QorTanusBase::kDelivered);
  });
}

QorMuszMap2Xml::Round QorMuszMap2Xml::SendAfterSave(const std::vector<int32_t>& headerIds) {
  Round round;
  if (inactive) return round;
  if (clock() < restUntil_) {
    if (!headerIds.empty())
      round.ownError = "A hatóság kiszolgálója az előző küldéskor nem volt elérhető, a tanúsítvány egy későbbi "
                       "mentéskor vagy a program indításakor kerül elküldésre.\r\n" + restReason_;
    return round;
  }
  return SendUnsent(headerIds);
}

QorMuszMap2Xml::Round QorMuszMap2Xml::SendUnsent(const std::vector<int32_t>& firstHeaderIds) {
  Round round;
  if (inactive) return round;
  RoundState state;
  const auto begin = clock();
  state.end = begin + kRoundBound;
  state.limit = begin + kRoundLimit;
  // The round's posts end by its limit; outside it the library's timeout holds alone.
  struct PostLimit {
    QorMuszMap2Xml& x;
    explicit PostLimit(QorMuszMap2Xml& owner, std::chrono::steady_clock::time_point limit) : x(owner) {
      x.postLimit_ = limit;
    }
    ~PostLimit() {
      x.postLimit_.reset();
      if (x.pfSetPostDeadline_) x.pfSetPostDeadline_(0);
    }
  } postLimit(*this, state.limit);
  const auto isFirst = [&](int32_t id) {
    return std::find(firstHeaderIds.begin(), firstHeaderIds.end(), id) != firstHeaderIds.end();
  };
  std::string lastPostError;
  // Sends one row; false when the round ends here (a failure, or its time is up).
  const auto send = [&](int32_t headerId, std::string& firstError) {
    std::string error, refusal;
    RowResult result = RowResult::Failed;
    try {
      result = SendHeaderRow(headerId, state, error, refusal);
    } catch (const QorExceptBase& e) {
      error = e.what();
      failureEndsRound_ = true;
      postFailed_ = false;
    }
    if (!refusal.empty()) round.refused.push_back(refusal);
    if (result == RowResult::OutOfTime) {
      round.wayFailed = state.failedInARow > 0;
      return false;
    }
    if (result != RowResult::Failed) return true;
    if (firstError.empty()) firstError = error;
    if (postFailed_) {
      lastPostError = error;
      round.wayFailed = state.failedInARow >= 2 || clock() >= state.end;
      return !round.wayFailed;
    }
    return !failureEndsRound_;
  };
  // Runs the round; the rest of the saves follows from how it ended.
  [&] {
    for (const int32_t id : firstHeaderIds)
      if (!send(id, round.ownError)) return;
    // The others are walked one row at a time, so a round that ends early has read no more of
    // the outbox than it tried. The walk goes on from the last row that stayed unsent (a
    // sent row leaves the key's zero range). It has a handler of its own on the connection,
    // so a failure here leaves the shared one's error state as it was.
    DbHandler walk(static_cast<QdbHandle>(muszerDb.GetHandle()));
    int32_t anchor = 0, last = 0;
    try {
      for (;;) {
        ECKMUSZER::XML_BLOB_HEADER row{};
        int st = NextUnsent(walk, anchor, row);
        if (st == 10002) break;
        if (st != 0) throw QorExceptBase(DbHandler::ErrorText(st).c_str());
        // A row met twice without a step is a walk that would not end.
        if (row.XBH_ID == last) break;
        last = row.XBH_ID;
        if (!isFirst(row.XBH_ID) && !send(row.XBH_ID, round.earlierError)) break;
        ECKMUSZER::XML_BLOB_HEADER now{};
        now.XBH_ID = row.XBH_ID;
        st = walk.FindRec(ECKMUSZER::kDbNumber, now, ECKMUSZER::REC_XML_BLOB_HEADER,
                          ECKMUSZER::KEY_XML_BLOB_HEADER_XBH_ID);
        if (st != 0 && st != 10002) throw QorExceptBase(DbHandler::ErrorText(st).c_str());
        if (st == 0 && now.XBH_SENT_DTM == 0) anchor = row.XBH_ID;
      }
    } catch (const QorExceptBase& e) {
      if (round.earlierError.empty()) round.earlierError = e.what();
    }
  }();
  if (round.wayFailed) {
    restUntil_ = clock() + kRest;
    restReason_ = lastPostError;
  } else if (state.answered) {
    restUntil_ = {};
  }
  return round;
}

QorMuszMap2Xml::RowResult QorMuszMap2Xml::SendHeaderRow(int32_t headerId, RoundState& round, std::string& error,
                                                         std::string& refusal) {
  ClearOutcome();
  // The row is sent by one workstation at a time.
  DbHandler* db = dmShared ? dmShared->Db : nullptr;
  if (!db) throw QorExceptBaseArg(8, QOR_POS("QorMuszMap2Xml::SendHeaderRow"), StrVector("DbHandler"));
  HeaderRowLock lock(*db, headerId);
  const int locked = lock.Take();
  if (locked == 10005) return RowResult::PassedOver;
  if (locked != 0) {
    error = DbHandler::ErrorText(locked);
    failureEndsRound_ = true;
    return RowResult::Failed;
  }
  blobHeaderTable["XBH_ID"] = static_cast<long>(headerId);
  if (!blobHeaderTable.Find("XBH_ID") || static_cast<double>(blobHeaderTable["XBH_SENT_DTM"]) != 0)
    return RowResult::PassedOver;
  int32_t ids[kSets] = {};
  Taken taken;
  RowInBuffer(ids, taken);
  // The certificate as the clerk knows it: its sheet number, its plate and when it was
  // archived; the measurement id of the refused set tells apart two of one sheet and second.
  std::string sheet = blobHeaderTable["XBH_IGLAPSZAM"];
  const std::string plate = blobHeaderTable["TAN_RENDSZAM"];
  if (!plate.empty()) sheet += sheet.empty() ? plate : " " + plate;
  std::string when;
  qorDate::QorDateTime archived;
  if (archived.FromDouble(static_cast<double>(blobHeaderTable["XBH_DATUM"]), false, false))
    when = archived.Format("%Y.%m.%d. %H:%M:%S", true) + ", ";
  const auto named = [&](int32_t id, const std::string& text) {
    return sheet + " (" + when + "mérés " + std::to_string(id) + "): " + text;
  };
  if (ids[0] == 0 && ids[1] == 0 && ids[2] == 0) {
    if (MarkSent(headerId, error, QorTanusBase::kNothingToSend)) return RowResult::PassedOver;
    failureEndsRound_ = true;
    return RowResult::Failed;
  }
  // Each id's answer is in the row before the next post; a mark that cannot be written ends
  // the round with the row owed.
  const auto mark = [&] {
    if (MarkTaken(headerId, ids, taken, error)) return true;
    failureEndsRound_ = true;
    return false;
  };
  QorMuszMap map;
  std::string fileName;
  bool posted = false;
  for (int32_t set = 0; set < kSets; ++set) {
    const int32_t bit = 1 << set;
    if (ids[set] == 0 || ((taken.accepted | taken.refused) & bit) != 0) continue;
    if (clock() >= round.end) return RowResult::OutOfTime;
    posted = true;
    if (SendRowInBuffer(map, set, ids[set], fileName, error, 1)) {
      taken.accepted |= bit;
    } else if (refusedByServer_) {
      taken.refused |= bit;
      if (taken.note.empty()) taken.note = error;
      // The library's text alone: the box names many certificates.
      const size_t cut = error.find('\n');
      const std::string reason = cut == std::string::npos ? error : error.substr(cut + 1);
      const size_t text = reason.find_first_not_of(' ');
      if (refusal.empty()) refusal = named(ids[set], text == std::string::npos ? reason : reason.substr(text));
    } else if (storedMapUnreadable_) {
      error = named(ids[set], error);
      return RowResult::Failed;
    } else {
      if (postFailed_) ++round.failedInARow;
      return RowResult::Failed;
    }
    round.answered = true;
    round.failedInARow = 0;
    if (!mark()) return RowResult::Failed;
  }
  // Every id was taken already (a stamp that failed before): the row leaves now.
  if (!posted && !mark()) return RowResult::Failed;
  return taken.refused != 0 ? RowResult::Refused : RowResult::Sent;
}

bool QorMuszMap2Xml::SendRowInBuffer(QorMuszMap& map, int32_t measurementSet, int32_t measurementId,
                                     std::string& fileName, std::string& error, int32_t mode) {
  ClearOutcome();
  std::string text;
  try {
    if (!blobField.Read(text, 0)) {
      error = kNoMeasurement;
      return false;
    }
  } catch (const QorExceptBase& e) {
    // This certificate's own stored bytes (damaged, cut short or gone): the others go on.
    storedMapUnreadable_ = true;
    error = kUnreadableMap + std::string(e.what());
    return false;
  }
  map.Open(static_cast<int>(reinterpret_cast<intptr_t>(dmShared->GetDbDescMap()->GetHandle())));
  if (!map.LoadFromText(text)) {
    error = kNoMeasurement;
    return false;
  }
  return Send(map, measurementSet, error, mode, measurementId, fileName);
}

bool QorMuszMap2Xml::SendStoredMeasurement(int32_t measurementId, std::string& fileName, std::string& error,
                                           int32_t mode) {
  if (inactive) return true;
  QorMuszMap map;
  bool found = false;
  try {
    for (int32_t set = 0; set < kSets; ++set) {
      blobHeaderTable[kIdColumns[set]] = static_cast<long>(measurementId);
      if (!blobHeaderTable.Find(kIdColumns[set])) continue;
      const long headerId = blobHeaderTable["XBH_ID"];
      int32_t ids[kSets] = {};
      Taken taken;
      RowInBuffer(ids, taken);
      found = true;
      if (!SendRowInBuffer(map, set, measurementId, fileName, error, mode)) return false;
      taken.accepted |= 1 << set;
      taken.refused &= ~(1 << set);
      if (taken.refused == 0) taken.note.clear();
      if (!MarkTaken(headerId, ids, taken, error)) return false;
    }
  } catch (const QorExceptBase& e) {
    error = e.what();
    return false;
  }
  if (!found) {
    error = kNoMeasurement;
    return false;
  }
  return true;
}

bool QorMuszMap2Xml::Send(QorMuszMap& map, int32_t measurementSet, std::string& error, int32_t mode,
                          int32_t measurementId, std::string& fileName) {
  if (inactive) return true;
  ClearOutcome();
  const std::string kind = map.GetCertificateKind();
  std::string start;
  if (xmlrec::IsAdministrativeKind(kind)) {
    std::string serial, ignored;
    map.GetDataByName("MUSZER_GYARISZAM", &serial);
    if (serial.empty() && !map.SetDataByName("MUSZER_GYARISZAM", kAdministrativeSerial, &ignored)) {
      error = "Az adminisztratív műszer beállítása sikertelen!";
      return false;
    }
    try {
      RdmDateTimeFld now;
      now.Now();
      start = now.Format("%Y.%m.%d. %H:%M:%S", true);
    } catch (...) {
      ec::PassThreadEnd();
      error = "A mérés kezdete nem állapítható meg! (Az RdmDateTimeFld kivételt okozott!)";
      return false;
    }
  } else if (!map.GetDataByName("FELULVIZSG_KEZDET", &start) || start.empty()) {
    error = kNoStart;
    return false;
  }
  // A start without its time, or one whose parts do not make a name of 99 characters, is
  // reported like a missing start.
  std::map<std::string, std::string> parts;
  if (!QorTanusBase::SplitDateTime(start, &parts, false)) {
    error = kNoStart;
    return false;
  }
  char name[100];
  const int length = std::snprintf(name, sizeof name, "%s%s%s%s_%010i.xml", parts["MONTH"].c_str(),
                                   parts["DAY"].c_str(), parts["HOUR"].c_str(), parts["MINUTE"].c_str(), measurementId);
  if (length < 0 || length >= static_cast<int>(sizeof name)) {
    error = kNoStart;
    return false;
  }
  fileName = name;
  if (session == 0) {
    error = "A kapcsolat nincs inicializálva!";
    failureEndsRound_ = true;
    return false;
  }
  bool local = false;
  if (!RegisterInstrument(mode, error, map, &local)) {
    const DWORD code = GetLastError();
    if (local) return false;  // our own lookup's text stays
    failureEndsRound_ = true;
    std::string text;
    LibraryErrorText(text, code);
    error = "A műszer nem regisztrálható a távoli kiszolgálón!\n" + text;
    return false;
  }
  AppendToLog("\r\n\r\n" + fileName + ": tanúsítvány\r\n---------------------------------\r\n");
  try {
    if (!FillRecord(measurementId, map, measurementSet)) {
      AppendToLog(fillError_ + "\r\n");
      error = "Az XML adatok nem másolhatóak át!";
      return false;
    }
  } catch (...) {
    ec::PassThreadEnd();
    error = "Az XML adatok nem másolhatóak át!";
    return false;
  }
  try {
    const std::string folder = baseXmlPath + parts["YEAR"];
    // The copy stays within the station: the folder holding BASE_XML_PATH is trusted, below it
    // only folders of its own (never a link leading elsewhere).
    // One that cannot be made (a link, a file or a pipe at its name) fails the send as the
    // library's unhandled exception does; what stands in its way goes into the log.
    try {
      Files::ForceDirectories(folder, Files::ExtractFilePath(Files::ExcludeTrailingBackslash(baseXmlPath), false), true);
    } catch (const QorFileExcept& e) {
      AppendToLog(std::string(e.what()) + "\r\n");
      throw;
    }
    const std::string path = folder + "\\" + fileName;
    // Within a round the post ends by the round's limit.
    if (postLimit_ && pfSetPostDeadline_) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(*postLimit_ - clock()).count();
      pfSetPostDeadline_(static_cast<int32_t>(std::clamp<long long>(left, 1, kRoundLimit.count())));
    }
    if (!pfPostUzenet(session, exchangeFields, mode, path.c_str())) {
      const DWORD code = GetLastError();
      std::string text;
      LibraryErrorText(text, code);
      error = "Az adatok átadása nem sikerült!\n" + text;
      refusedByServer_ = RefusesTheCertificate(code);
      failureEndsRound_ = FailsEveryPost(code);
      postFailed_ = !refusedByServer_ && !failureEndsRound_;
      return false;
    }
  } catch (...) {
    ec::PassThreadEnd();
    error = kLibraryException;
    failureEndsRound_ = true;
    return false;
  }
  return true;
}

bool QorMuszMap2Xml::RegisterInstrument(int32_t mode, std::string& error, QorMuszMap& map, bool* local) {
  if (local) *local = true;
  if (mode == 1) return true;
  std::string serial;
  if (!map.GetDataByName("MUSZER_GYARISZAM", &serial)) {
    error = kNoInstrument;
    return false;
  }
  if (serial == loginSerial && !loginName.empty() && !loginPassword.empty()) return true;
  loginSerial = serial;
  loginName.clear();
  loginPassword.clear();
  muszerTable["mus_gyarisz"] = loginSerial;
  const bool selected = muszerTable.Select("mus_gyarisz", 5);
  const long rows = selected ? std::atol(muszerTable.DoAggregate("mus_gyarisz", 0).c_str()) : 0;
  if (rows != 1 || !muszerTable.Fetch()) {
    error = kNoInstrument;
    return false;
  }
  const std::string storedName = muszerTable["mus_web_login_name"];
  const std::string storedPassword = muszerTable["mus_web_login_psw"];
  loginName = storedName;
  loginPassword = storedPassword;
  if (!loginName.empty() && !loginPassword.empty()) {
    try {
      pfDestroyLibrary(session);
    } catch (...) {
      ec::PassThreadEnd();
    }
    session = 0;
    if (local) *local = false;
    return Connect(url.c_str(), loginPassword.c_str(), loginName.c_str(), logNeeded, logPath.c_str(), lanConnection,
                   rasConnectionName.c_str(), proxyAddr.c_str(), proxyPort, proxyUser.c_str(), proxyPassword.c_str(),
                   baseXmlPath.c_str(), error);
  }
  static const char* const keys[xmlrec::kRegistrationInputs] = {
      "ZUZ_NEV", "ZUZ_CIM_IRSZAM", "ZUZ_CIM_TELEPULES", "ZUZ_CIM_KOZTER",
      "ZUZ_CIM_HAZSZAM", "MUSZER_GYARTO", "MUSZER_VERZIO", "MUSZER_GYARISZAM"};
  for (int i = 0; i < xmlrec::kRegistrationInputs; ++i) {
    std::string value;
    if (!map.GetDataByName(keys[i], &value)) continue;
    const size_t width = xmlrec::kRegistrationOffsets[i + 1] - xmlrec::kRegistrationOffsets[i] - 1;
    if (width < 10) {
      for (char& c : value)
        if (c == ',') c = '.';
      if (!value.empty() && value.back() == '.') value.pop_back();
    }
    char* field = registrationRecord + xmlrec::kRegistrationOffsets[i];
    std::memset(field, 0, width);
    std::memcpy(field, value.data(), std::min(width, value.size()));
  }
  if (local) *local = false;
  if (!pfRegisztracio(session, &registrationParams)) {
    const DWORD code = GetLastError();
    std::string text;
    LibraryErrorText(text, code);
    error = "A műszer regisztrálása nem sikerült!\n" + text;
    return false;
  }
  const char* nameField = registrationRecord + xmlrec::kRegistrationOffsets[8];
  const char* passwordField = registrationRecord + xmlrec::kRegistrationOffsets[9];
  loginName.assign(nameField, strnlen(nameField, xmlrec::kLoginCapacity));
  loginPassword.assign(passwordField, strnlen(passwordField, xmlrec::kLoginCapacity));
  muszerTable["mus_web_login_name"] = loginName;
  muszerTable["mus_web_login_psw"] = loginPassword;
  muszerTable.SetIndex("mus_id");
  // A login the server issued but we cannot keep would be lost: report it.
  if (!muszerTable.Update(0)) {
    if (local) *local = true;
    error = "A műszer webes azonosítója nem menthető: " + loginName;
    return false;
  }
  return true;
}
