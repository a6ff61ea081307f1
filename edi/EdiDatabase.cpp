/*
 * Reads and writes the station's databases for the VOD messages: message files are kept as rows
 * with blobs, and a received installation reply or log issue becomes county, partner, address,
 * log, certificate and stock rows. Lookups go through FindFirst, where "not found" is an ordinary
 * answer; other nonzero statuses become an EdiError through Fail and Check, while bad message
 * content throws EdiRefusal. The two Apply functions check the content first and write afterwards.
 * They open no transaction themselves, so the caller holds a StepTransaction around them and calls
 * Commit; without that call, its destructor rolls back a transaction it opened. New ids and
 * numbers come from NextCounter, which writes too and so belongs inside the same transaction.
 */
#include "edi/EdiDatabase.h"

#include <cstdio>
#include <cstring>
#include <ctime>
#include <set>
#include <vector>

#include "edi/Edi2Rdm.h"
#include "foundation/QorDateTime.h"
#include "platform/win/WinTime.h"
#include "schema/ECKRAKT.h"
#include "schema/ecknaplo.h"
#include "schema/zovuzed.h"
#include "schema/RaktarCodes.h"
#include "platform/win/LibraryCalls.h"

namespace edi {

namespace {

constexpr int kCounterType = 10000;
constexpr int kCounterKey = 0;  // TABLE_NAME
// The status of a lookup that matched no row. Callers test for it before Check or Fail, because an
// absent row usually means "insert" or "no" here, not a failure.
constexpr int kNotFound = 10002;
constexpr int kNoSuchKey = 10013;
constexpr const char* kMessageCounter = "MessageStore";
constexpr const char* kMessageBlobStore = "EDIECMSG";
// The write in StoreMessage and the read in ReadStoredMessage must pass the same type for the
// address in MS_Addr to lead back to the blob.
constexpr char kFileBlobType = 2;

// Fixed code rows the messages refer to.
constexpr const char* kSiteKind = "00000000000000000000001";     // PAT_ID
// WritePartner finds partners by this kind and not by identifier, so a reply with a new identifier
// updates the stored station instead of adding a second one.
constexpr const char* kStationKind = "00000000000000000000002";  // PAT_ID
constexpr const char* kPetrolLog = "00000000000000000000001";    // NAT_ID
constexpr const char* kDieselLog = "00000000000000000000002";
constexpr const char* kOpenLog = "00000000000000000000001";      // NAA_ID
constexpr const char* kLogIssued = "00000000000000000000001";    // NES_ID

// A sheet or a batch of stickers the message takes into the issuable store.
struct ReceivedItem {
  std::string CIK_ID;      // article
  std::string RAK_ID;      // store
  // A sheet's own number; a batch of stickers has no serial and carries "0".
  std::string EGYEDIAZON;  // serial
  int MENNYISEG = 0;       // quantity
  // Stays empty for stickers, and that is how the stock loop of ApplyLogIssue knows to write no
  // certificate link.
  std::string TAN_ID;      // the certificate row of a sheet
};

// Never returns, so code after a call can rely on the status having been acceptable. The status
// travels in the exception and is repeated in the text.
[[noreturn]] void Fail(int32_t status, const std::string& what) {
  throw EdiError(status, what + " (adatbázis hiba: " + std::to_string(status) + ")");
}

void Check(int32_t status, const std::string& what) {
  if (status != 0) Fail(status, what);
}

// The value into a fixed text field; a value that does not fit refuses the message.
template <size_t N>
void Put(char (&field)[N], const std::string& value, const char* name) {
  // The comparison is >= because the terminating NUL needs a byte: a field of 24 bytes takes 23
  // characters at most. The clearing below also removes leftovers of a longer earlier value, which
  // matters where the row serves as a lookup key.
  if (value.size() >= N) throw EdiRefusal(std::string("Túl hosszú adat az üzenetben: ") + name + " = " + value);
  std::memset(field, 0, N);
  std::memcpy(field, value.data(), value.size());
}

template <size_t N>
std::string Get(const char (&field)[N]) {
  // strnlen bounds the read at N, so a field filled to its last byte without a NUL is still read
  // correctly.
  return std::string(field, strnlen(field, N));
}

// The first row whose key field equals row's; 0 with the row copied, 10002, or the status.
template <class T>
int32_t FindFirst(QdbHandle h, int db, int recType, int keyField, T* row) {
  // The row is both input and output: the caller fills the key field, and a hit overwrites the
  // whole struct. On 10002 the row stays as the caller filled it, which WritePartner and
  // ApplyLogIssue use to go on and insert it. On input len is the size of the key record, on
  // output the length of the list.
  int len = static_cast<int>(sizeof(T));
  void* key = row;
  void* list = nullptr;
  const int st = QdbFindList(h, &len, &key, &list, db, recType, keyField);
  if (st == 0 && list && len >= static_cast<int>(sizeof(T))) std::memcpy(row, list, sizeof(T));
  // The list is copied out before this and freed whatever the status, so callers own nothing.
  QdbFreePtr(list);
  return st;
}

template <class T>
void Insert(QdbHandle h, int db, int recType, T row, const char* what) {
  // The row is taken by value, so the call works on a private copy and the caller's struct is left
  // alone.
  void* p = &row;
  Check(QdbNewRec(h, db, recType, sizeof row, &p), what);
}

// Rewrites the row addressed by its unique key.
template <class T>
void Replace(QdbHandle h, int db, int recType, int keyField, T row, const char* what) {
  // The key chosen here is the one the row is found by, so that field must hold the stored value.
  // The whole struct is written: to keep fields the message does not carry, read the row first and
  // change it.
  Check(QdbDefineKey(h, db, recType, keyField), what);
  void* p = &row;
  Check(QdbModRec(h, db, recType, sizeof row, &p), what);
}

// A new 23-character id from the counter of the table: "EDI" and the value in 20 digits,
// apart from the ids the module and the seed data give out.
std::string NewId(QdbHandle h, int db, const char* counter) {
  // 3 letters, 20 digits and the NUL fill the 24 bytes exactly. A counter value of 57 gives "EDI",
  // eighteen zeros and 57.
  char id[24];
  std::snprintf(id, sizeof id, "EDI%020d", NextCounter(h, db, counter));
  return id;
}

// The fixed-row id of a number ("14" -> "00000000000000000000014").
std::string CodeId(const std::string& digits) {
  // The length limit also protects the subtraction below, which is unsigned and would wrap for
  // more than 23 digits.
  if (digits.empty() || digits.size() > 23 || digits.find_first_not_of("0123456789") != std::string::npos)
    throw EdiRefusal("Hibás kód az üzenetben: " + digits);
  return std::string(23 - digits.size(), '0') + digits;
}

int32_t Quantity(const std::string& text) {
  // The order of the tests matters: std::stoi is reached only with 1 to 9 digits, so it neither
  // throws nor overflows (999999999 fits an int). "0" and "000" pass the digit tests and are
  // refused by the last one.
  if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != std::string::npos || std::stoi(text) <= 0)
    throw EdiRefusal("Hibás mennyiség az üzenetben: " + text);
  return std::stoi(text);
}

// Returns the line itself by reference; the local vector holds only pointers. The reference is
// therefore good only as long as the message it came from.
const MessageLine& Single(const Message& message, const char* tag) {
  const auto lines = message.Lines(tag);
  if (lines.size() != 1) throw EdiRefusal(std::string("Az üzenetben pontosan egy ") + tag + " sor kell.");
  return *lines[0];
}

// ---- installation reply

// What an ALLOMAS or TELEPHELY line carries: the partner's kind, identifier, name, tax number,
// bank account and county, and its address. A write copies exactly these onto the stored
// rows; every other field (the site's invoice and certificate counters among them) keeps what
// the station holds.
struct PartnerData {
  zovuzed::Partner partner{};
  zovuzed::Cimek address{};
};

// Checks and lays out an ALLOMAS or TELEPHELY line; ids come later.
PartnerData ReadPartner(const MessageLine& line, const char* kind, const std::string& countyId) {
  // Fields 0 to 7 are read without a count check, so the line must already have its eight fields
  // when it comes here.
  const auto& f = line.fields;
  PartnerData d;
  Put(d.partner.PAT_ID, kind, "PAT_ID");
  Put(d.partner.PAR_AZONOSITO, f[0], "azonosító");
  Put(d.partner.PAR_NEV, f[1], "név");
  Put(d.address.CIM_IRSZAM, f[2], "irányítószám");
  Put(d.address.CIM_TELEPULES, f[3], "település");
  Put(d.address.CIM_KOZTER, f[4], "közterület");
  Put(d.address.CIM_HAZSZAM, f[5], "házszám");
  Put(d.partner.PAR_ADOSZAM, f[6], "adószám");
  Put(d.partner.PAR_PENZFORGSZ, f[7], "pénzforgalmi számlaszám");
  Put(d.partner.MEK_ID, countyId, "MEK_ID");
  // The Put calls above refuse values that are too long but accept empty ones, so the two required
  // fields need their own test.
  if (f[0].empty() || f[1].empty()) throw EdiRefusal("Hiányzik a partner azonosítója vagy neve az üzenetből.");
  return d;
}

template <size_t N>
void Take(char (&to)[N], const char (&from)[N]) {
  // Both arrays share N, so fields of different sizes do not compile and the copy always includes
  // the terminator.
  std::memcpy(to, from, N);
}

// The fields the message carries, onto a stored (or new) partner and address.
void Carry(const PartnerData& d, zovuzed::Partner* partner, zovuzed::Cimek* address) {
  // PAR_ID, PAT_ID, PAR_PAR_ID and CIM_ID are left out on purpose of this list: they are identity
  // and links, which WritePartner sets itself.
  Take(partner->PAR_AZONOSITO, d.partner.PAR_AZONOSITO);
  Take(partner->PAR_NEV, d.partner.PAR_NEV);
  Take(partner->PAR_ADOSZAM, d.partner.PAR_ADOSZAM);
  Take(partner->PAR_PENZFORGSZ, d.partner.PAR_PENZFORGSZ);
  Take(partner->MEK_ID, d.partner.MEK_ID);
  Take(address->CIM_IRSZAM, d.address.CIM_IRSZAM);
  Take(address->CIM_TELEPULES, d.address.CIM_TELEPULES);
  Take(address->CIM_KOZTER, d.address.CIM_KOZTER);
  Take(address->CIM_HAZSZAM, d.address.CIM_HAZSZAM);
}

// Writes the partner of the line's kind and its address: the stored rows with what the
// message carries, or new rows when the station has none.
void WritePartner(QdbHandle h, const PartnerData& d, const std::string& parentId) {
  // Only the kind is filled in for the lookup. A hit brings the stored row with all its fields; a
  // miss leaves an otherwise empty row, which becomes the new partner.
  zovuzed::Partner partner{};
  Take(partner.PAT_ID, d.partner.PAT_ID);
  const int st = FindFirst(h, zovuzed::kDbNumber, zovuzed::REC_Partner, zovuzed::KEY_Partner_PAT_ID, &partner);
  if (st != 0 && st != kNotFound) Fail(st, "Partner keresése");
  const bool found = st == 0;
  if (!found) {
    Put(partner.PAR_ID, NewId(h, zovuzed::kDbNumber, "Partner"), "PAR_ID");
    Put(partner.PAR_FELHASZNALO, "VOD", "felhasználó");
  }
  zovuzed::Cimek address{};
  Take(address.CIM_ID, partner.CIM_ID);
  // Starting as "not found" sends a new partner, and a stored one without an address id, to the
  // insert branch without a lookup.
  int at = kNotFound;
  if (found && address.CIM_ID[0]) at = FindFirst(h, zovuzed::kDbNumber, zovuzed::REC_Cimek, zovuzed::KEY_Cimek_CIM_ID, &address);
  if (at != 0 && at != kNotFound) Fail(at, "Cím keresése");
  if (at == kNotFound) {
    // The address may still hold the id of a row that no longer exists; it is cleared and gets a
    // fresh id.
    address = zovuzed::Cimek{};
    Put(address.CIM_ID, NewId(h, zovuzed::kDbNumber, "Cimek"), "CIM_ID");
  }
  // Must come after both lookups, since a hit overwrites the struct and would undo the message's
  // values.
  Carry(d, &partner, &address);
  if (at == 0)
    Replace(h, zovuzed::kDbNumber, zovuzed::REC_Cimek, zovuzed::KEY_Cimek_CIM_ID, address, "Cím írása");
  else
    Insert(h, zovuzed::kDbNumber, zovuzed::REC_Cimek, address, "Cím írása");
  // The partner is written last because it refers to the address, whose id may have been created
  // just above.
  Take(partner.CIM_ID, address.CIM_ID);
  // A partner without a parent points to itself: the station is written with an empty parentId and
  // gets its own PAR_ID, the site gets the station's.
  Put(partner.PAR_PAR_ID, parentId.empty() ? Get(partner.PAR_ID) : parentId, "PAR_PAR_ID");
  if (found)
    Replace(h, zovuzed::kDbNumber, zovuzed::REC_Partner, zovuzed::KEY_Partner_PAR_ID, partner, "Partner írása");
  else
    Insert(h, zovuzed::kDbNumber, zovuzed::REC_Partner, partner, "Partner írása");
}

// ---- log issue

struct Sheet {
  std::string number;
  std::string article;
};

}  // namespace

// own_ is set only when this object opened the transaction. A joined step neither commits nor
// rolls back; the outcome stays with the caller who opened it.
StepTransaction::StepTransaction(QdbHandle h, const char* name) : h_(h) {
  const int st = QdbBeginTransaction(h, name, 0, nullptr);
  if (st == 0)
    own_ = true;
  else if (st != 10023)  // 10023: the caller's transaction is open; the step joins it
    Fail(st, "Tranzakció indítása");
}

StepTransaction::~StepTransaction() {
  // Reached with own_ still set when Commit was not called, for example when an exception leaves
  // the step: ending with 0 drops what was written.
  if (own_) QdbEndTransaction(h_, 0);
}

void StepTransaction::Commit() {
  if (!own_) return;
  // Cleared before the call, so that a failing commit, which throws from Check, does not make the
  // destructor end the transaction a second time.
  own_ = false;
  Check(QdbEndTransaction(h_, 1), "Tranzakció lezárása");
}

std::string ServerTimeText(QdbHandle h, int32_t* seconds) {
  int32_t t = 0;
  Check(QdbGetServerTime(h, &t), "Szerveridő lekérdezése");
  if (t < 0) throw EdiError(EDI_FAILED, qorDate::kServerClockOutOfRangeText);  // no time the 32 bits hold
  // The caller gets the raw seconds of the same reading as the text, so a message's header time
  // and its stored time cannot differ by a second query.
  if (seconds) *seconds = t;
  SYSTEMTIME lt{};
  WinUnixToLocalTime(t, &lt);
  char text[32];
  // Fixed widths keep the text at 14 digits: 5 March 2024, 14:07:09 gives "20240305140709". This
  // is local time, whereas UtcStamp writes universal time.
  std::snprintf(text, sizeof text, "%04u%02u%02u%02u%02u%02u", lt.wYear, lt.wMonth, lt.wDay, lt.wHour, lt.wMinute,
                lt.wSecond);
  return text;
}

int32_t NextCounter(QdbHandle h, int db, const char* name) {
  ecknaplo::ECKNAPLOSYS row{};  // the same 34 bytes in databases 21, 22 and 23
  Put(row.TABLE_NAME, name, "TABLE_NAME");
  int st = FindFirst(h, db, kCounterType, kCounterKey, &row);
  // First use of a counter: the row is created with 1, then the common path returns 1 and stores
  // 2. st takes the status of the insert, so the Check below covers the lookup and the insert
  // alike.
  if (st == kNotFound) {
    row.NEXTID = 1;
    void* p = &row;
    st = QdbNewRec(h, db, kCounterType, sizeof row, &p);
  }
  Check(st, std::string("Számláló olvasása: ") + name);
  const int32_t value = row.NEXTID;
  // NEXTID holds the next free value, not the last one used: a row with 8 returns 8 and is left at
  // 9.
  row.NEXTID = value + 1;
  Replace(h, db, kCounterType, kCounterKey, row, "Számláló írása");
  return value;
}

double UtcStamp(int32_t seconds) {
  const time_t tt = seconds;
  std::tm t{};
  {
    // The braces limit the guard to the gmtime_r call; it is released before the arithmetic.
    const LibraryCall timeCall(HeldLibrary::TimeLocale);
    gmtime_r(&tt, &t);
  }
  // The factor 100.0 turns the whole chain into double. In 32-bit int the later steps would
  // overflow, while a double holds these 14 digits exactly. Second 0 gives 19700101000000; tm_mon
  // counts from 0, hence the + 1.
  return (((((t.tm_year + 1900) * 100.0 + t.tm_mon + 1) * 100 + t.tm_mday) * 100 + t.tm_hour) * 100 + t.tm_min) * 100 +
         t.tm_sec;
}

bool LogExists(QdbHandle h, const std::string& logNumber) {
  ecknaplo::Naplo log{};
  // A number too long for the field throws EdiRefusal here instead of answering false.
  Put(log.NAP_SZAM, logNumber, "naplószám");
  const int st = FindFirst(h, ecknaplo::kDbNumber, ecknaplo::REC_Naplo, ecknaplo::KEY_Naplo_NAP_SZAM, &log);
  if (st != 0 && st != kNotFound) Fail(st, "Napló keresése");
  return st == 0;
}

int32_t NextMessageNumber(QdbHandle h) { return NextCounter(h, ecknaplo::kDbNumber, kMessageCounter); }

void StoreMessage(QdbHandle h, int32_t number, const std::string& fileName, char kindLetter, char direction,
                  int32_t created, const std::string& bytes) {
  ecknaplo::MessageStore row{};
  // The one number serves as MS_ID and, below, as MS_Num; it has to come from NextMessageNumber to
  // be unique.
  row.MS_ID = number;
  Put(row.MS_FileName, fileName, "MS_FileName");
  row.MS_MsgType = kindLetter;
  row.MS_Create = UtcStamp(created);
  row.MS_Process = 'A';
  row.MS_Num = number;
  row.MS_Direction = direction;
  row.MS_VerNum = 1;
  int len = static_cast<int>(bytes.size());
  void* data = const_cast<char*>(bytes.data());
  int blob = 0;
  // The blob goes first because the row needs its address. If the insert below fails, the
  // surrounding transaction has to take the blob back.
  Check(QdbWriteData(h, len, &data, &blob, ecknaplo::kDbNumber, kFileBlobType), std::string("Üzenet tárolása: ") + kMessageBlobStore);
  row.MS_Addr = blob;
  row.MS_Size = len;
  Insert(h, ecknaplo::kDbNumber, ecknaplo::REC_MessageStore, row, "Üzenet tárolása");
}

bool ReadStoredMessage(QdbHandle h, int32_t id, std::string* bytes) {
  ecknaplo::MessageStore row{};
  row.MS_ID = id;
  const int st = FindFirst(h, ecknaplo::kDbNumber, ecknaplo::REC_MessageStore, ecknaplo::KEY_MessageStore_MS_ID, &row);
  if (st == kNotFound) return false;
  Check(st, "Üzenet keresése");
  bytes->clear();
  // A message stored with no bytes is still found: the result is true with an empty text. False
  // means only that the id is unknown.
  if (row.MS_Size <= 0) return true;
  int len = 0;
  void* block = nullptr;
  const int rd = QdbFindData(h, &len, &block, row.MS_Size, row.MS_Addr, ecknaplo::kDbNumber, kFileBlobType);
  if (rd == 0 && block) bytes->assign(static_cast<const char*>(block), static_cast<size_t>(len));
  // Freed before the Check, which may throw; the bytes have been copied by then.
  QdbFreePtr(block);
  Check(rd, "Üzenet olvasása");
  return true;
}

bool IsStoredReceived(QdbHandle h, const std::string& fileName, const std::string& bytes) {
  ecknaplo::MessageStore key{};
  if (fileName.size() >= sizeof key.MS_FileName) return false;  // no stored name is that long
  std::memcpy(key.MS_FileName, fileName.data(), fileName.size());
  int length = static_cast<int>(sizeof key);
  void* keyRec = &key;
  void* list = nullptr;
  int st = QdbFindList(h, &length, &keyRec, &list, ecknaplo::kDbNumber, ecknaplo::REC_MessageStore,
                       ecknaplo::KEY_MessageStore_MS_FileName_KULCS);
  // The full listing returns rows of every name and direction, so the filter in the loop below is
  // what makes both ways give the same candidates.
  if (st == kNoSuchKey) {  // a database made before the key: every stored message is read
    length = 0;
    st = QdbGetAllRec(h, ecknaplo::kDbNumber, ecknaplo::REC_MessageStore, &length, &list);
  }
  if (st == kNotFound) return false;
  std::vector<int32_t> ids;
  if (st == 0)
    for (int at = 0; at + static_cast<int>(sizeof(ecknaplo::MessageStore)) <= length;
         at += static_cast<int>(sizeof(ecknaplo::MessageStore))) {
      ecknaplo::MessageStore row;
      // The list is one block of rows laid end to end; each is copied into a struct of its own,
      // and a trailing piece shorter than a row is ignored.
      std::memcpy(&row, static_cast<const char*>(list) + at, sizeof row);
      if (row.MS_Direction == 'I' && Get(row.MS_FileName) == fileName) ids.push_back(row.MS_ID);
    }
  // Only ids are kept from the list, so it can be released before the status check and before the
  // blobs are read.
  QdbFreePtr(list);
  Check(st, "Üzenetek listázása");
  // The same file name may have been received several times with different content, so each
  // candidate's bytes are compared until one matches.
  for (int32_t id : ids) {
    std::string stored;
    if (ReadStoredMessage(h, id, &stored) && stored == bytes) return true;
  }
  return false;
}

std::string LastInstallerCode(QdbHandle h) {
  ecknaplo::MessageStore key{};
  // Direction and process state form the key. The direction is essential: a sent installation
  // request has the same kind letter 'T' as a received reply.
  key.MS_Direction = 'I';
  key.MS_Process = 'A';
  int length = static_cast<int>(sizeof key);
  void* keyRec = &key;
  void* list = nullptr;
  const int st = QdbFindList(h, &length, &keyRec, &list, ecknaplo::kDbNumber, ecknaplo::REC_MessageStore,
                             ecknaplo::KEY_MessageStore_Dir_Proc);
  int32_t last = 0;
  if (st == 0)
    for (int at = 0; at + static_cast<int>(sizeof(ecknaplo::MessageStore)) <= length;
         at += static_cast<int>(sizeof(ecknaplo::MessageStore))) {
      ecknaplo::MessageStore row;
      std::memcpy(&row, static_cast<const char*>(list) + at, sizeof row);
      // The highest id is the latest reply, since ids come from a rising counter. Counters start
      // at 1, so 0 can stand for "none found" below.
      if (row.MS_MsgType == KindLetter(kSetupReply) && row.MS_ID > last) last = row.MS_ID;
    }
  QdbFreePtr(list);
  if (st == kNotFound) return "";
  Check(st, "Üzenetek listázása");
  std::string bytes;
  if (last == 0) return "";
  if (!ReadStoredMessage(h, last, &bytes)) return "";
  try {
    // The parsed message is a temporary that lives until the end of this statement; the code is
    // copied into the result before it goes.
    return Single(Parse(bytes), "TELEPITOKOD").fields[0];
  } catch (const EdiError&) {
    return "";  // stored under rules of its own time; its code went into Vod.ini then
  }
}

std::string ApplySetupReply(QdbHandle h, const Message& message) {
  // This line and those down to the two ReadPartner calls only read and check the message, so a
  // missing line or an overlong field refuses it before the first write.
  const std::string installer = Single(message, "TELEPITOKOD").fields[0];
  const auto& c = Single(message, "MEGYE").fields;
  ecknaplo::Megyekod county{};
  Put(county.MEK_ID, CodeId(c[0]), "MEK_ID");
  Put(county.MEK_KOD, c[0], "MEK_KOD");
  Put(county.MEK_RKOD, c[1], "MEK_RKOD");
  Put(county.MEK_NEV, c[2], "MEK_NEV");
  Put(county.MEK_MEGYE, c[3], "MEK_MEGYE");
  const std::string countyId = Get(county.MEK_ID);
  const PartnerData station = ReadPartner(Single(message, "ALLOMAS"), kStationKind, countyId);
  const PartnerData site = ReadPartner(Single(message, "TELEPHELY"), kSiteKind, countyId);

  // The county row is all the message's: it carries every field of it.
  ecknaplo::Megyekod existing = county;
  // Only the status matters here: the row found is discarded and county is written over it.
  const int st = FindFirst(h, ecknaplo::kDbNumber, ecknaplo::REC_Megyekod, ecknaplo::KEY_Megyekod_MEK_ID, &existing);
  if (st == 0)
    Replace(h, ecknaplo::kDbNumber, ecknaplo::REC_Megyekod, ecknaplo::KEY_Megyekod_MEK_ID, county, "Megye írása");
  else if (st == kNotFound)
    Insert(h, ecknaplo::kDbNumber, ecknaplo::REC_Megyekod, county, "Megye írása");
  else
    Fail(st, "Megye keresése");
  // The station goes before the site, because the site's row needs the station's PAR_ID as its
  // parent.
  WritePartner(h, station, "");
  zovuzed::Partner written{};
  Put(written.PAT_ID, kStationKind, "PAT_ID");
  // WritePartner does not return the id it kept or created, so the station is read back by its
  // kind. Not finding it now is a failure, not an ordinary miss.
  Check(FindFirst(h, zovuzed::kDbNumber, zovuzed::REC_Partner, zovuzed::KEY_Partner_PAT_ID, &written), "Állomás keresése");
  WritePartner(h, site, Get(written.PAR_ID));
  return installer;
}

void ApplyLogIssue(QdbHandle h, const Message& message, int32_t now) {
  // Everything from here to the sticker loop only checks and collects; the first write is the id
  // taken for NAP_ID. A refusal for the message's content therefore comes before any row is
  // changed.
  const auto& logLine = Single(message, "NAPLO").fields;
  const std::string& kind = logLine[0];
  if (kind != "B" && kind != "D") throw EdiRefusal("Ismeretlen naplófajta az üzenetben: " + kind);
  const std::string article = kind == "B" ? raktar::kPetrolSheet : raktar::kDieselSheet;
  ecknaplo::Naplo log{};
  Put(log.NAP_SZAM, logLine[1], "naplószám");
  if (logLine[1].empty()) throw EdiRefusal("Hiányzik a naplószám az üzenetből.");
  if (logLine[1][0] != kind[0]) throw EdiRefusal("A naplószám nem illik a naplófajtához: " + logLine[1]);
  if (LogExists(h, logLine[1])) throw EdiRefusal("A " + logLine[1] + " számú napló már létezik.");

  std::vector<ReceivedItem> sheets;
  std::set<std::string> seen;
  for (const MessageLine* line : message.Lines("LAP")) {
    const std::string& number = line->fields[0];
    // The empty test has to stand first, as number[0] is read later in the same condition. A sheet
    // must match the log both in article and in its leading letter.
    if (number.empty() || raktar::SheetArticleOfNumber(number) != article || number[0] != kind[0])
      throw EdiRefusal("Az igazolólap száma nem illik a naplóhoz: " + number);
    // The database lookup below cannot catch a repeat within the message, since none of its sheets
    // is written yet.
    if (!seen.insert(number).second) throw EdiRefusal("Az igazolólap kétszer szerepel az üzenetben: " + number);
    ECKRAKT::KESZLET_LEIRO probe{};
    Put(probe.KEL_EGYAZON, number, "igazolólapszám");
    const int st = FindFirst(h, ECKRAKT::kDbNumber, ECKRAKT::REC_KESZLET_LEIRO, ECKRAKT::KEY_KESZLET_LEIRO_KEL_EGYAZON, &probe);
    if (st == 0) throw EdiRefusal("Az igazolólap már nyilvántartásban van: " + number);
    if (st != kNotFound) Fail(st, "Igazolólap keresése");
    ReceivedItem item;
    item.CIK_ID = article;
    item.RAK_ID = raktar::kIssuableStore;
    item.EGYEDIAZON = number;
    item.MENNYISEG = 1;
    sheets.push_back(item);
  }
  if (sheets.empty()) throw EdiRefusal("Az üzenetben nincs igazolólap.");
  std::vector<ReceivedItem> stickers;
  std::set<std::string> colours;
  for (const MessageLine* line : message.Lines("PLAKETT")) {
    if (!colours.insert(line->fields[0]).second)
      throw EdiRefusal("A plakettszín kétszer szerepel az üzenetben: " + line->fields[0]);
    ReceivedItem item;
    // The colour is padded to the 23-digit id form first: "1" becomes 22 zeros and a 1. An empty
    // article means that the colour is not known.
    item.CIK_ID = raktar::StickerArticleOfColour(CodeId(line->fields[0]));
    if (item.CIK_ID.empty()) throw EdiRefusal("Ismeretlen plakettszín az üzenetben: " + line->fields[0]);
    item.RAK_ID = raktar::kIssuableStore;
    item.EGYEDIAZON = "0";
    item.MENNYISEG = Quantity(line->fields[1]);
    stickers.push_back(item);
  }

  Put(log.NAP_ID, NewId(h, ecknaplo::kDbNumber, "Naplo"), "NAP_ID");
  Put(log.NAT_ID, kind == "B" ? kPetrolLog : kDieselLog, "NAT_ID");
  Put(log.NAA_ID, kOpenLog, "NAA_ID");
  Insert(h, ecknaplo::kDbNumber, ecknaplo::REC_Naplo, log, "Napló írása");
  ecknaplo::Naplo_esemeny event{};
  Put(event.NAE_ID, NewId(h, ecknaplo::kDbNumber, "Naplo_esemeny"), "NAE_ID");
  Put(event.NES_ID, kLogIssued, "NES_ID");
  // Stored as the seconds passed in, not in the date-time number form used for MS_Create.
  event.NAE_IDOPONT = now;
  std::memcpy(event.NAP_ID, log.NAP_ID, sizeof event.NAP_ID);
  Insert(h, ecknaplo::kDbNumber, ecknaplo::REC_Naplo_esemeny, event, "Naplóesemény írása");

  std::vector<ReceivedItem> all;
  // By reference, so that the new TAN_ID stays in the item and is copied into all with it. Each
  // sheet gets its own certificate row, tied to the log by NAP_ID.
  for (ReceivedItem& sheet : sheets) {
    ecknaplo::Tanusitvany certificate{};
    Put(certificate.TAN_ID, NewId(h, ecknaplo::kDbNumber, "Tanusitvany"), "TAN_ID");
    std::memcpy(certificate.NAP_ID, log.NAP_ID, sizeof certificate.NAP_ID);
    Put(certificate.IGT_ID, article, "IGT_ID");
    Insert(h, ecknaplo::kDbNumber, ecknaplo::REC_Tanusitvany, certificate, "Tanúsítvány írása");
    sheet.TAN_ID = Get(certificate.TAN_ID);
    all.push_back(sheet);
  }
  all.insert(all.end(), stickers.begin(), stickers.end());
  // Each item gives one descriptor and raises one total. Fifty sheets make 50 descriptors of
  // quantity 1 and raise the total of their article by 1 fifty times; a batch of 200 stickers
  // makes one descriptor of 200 and raises its total once by 200.
  for (const ReceivedItem& item : all) {
    Keszlet_Leiro descriptor{};
    Put(descriptor.CIK_ID, item.CIK_ID, "CIK_ID");
    Put(descriptor.RAK_ID, item.RAK_ID, "RAK_ID");
    Put(descriptor.KEL_EGYAZON, item.EGYEDIAZON, "KEL_EGYAZON");
    descriptor.KEL_MENNYI = item.MENNYISEG;
    Put(descriptor.KEL_ID, NewId(h, ECKRAKT::kDbNumber, raktar::kDescriptorCounter), "KEL_ID");
    Insert(h, ECKRAKT::kDbNumber, ECKRAKT::REC_KESZLET_LEIRO, descriptor, "Készletleíró írása");
    if (!item.TAN_ID.empty()) {
      Tanus_Keszlei link{};
      std::memcpy(link.KEL_ID, descriptor.KEL_ID, sizeof link.KEL_ID);
      Put(link.TAN_ID, item.TAN_ID, "TAN_ID");
      Insert(h, ECKRAKT::kDbNumber, ECKRAKT::REC_TANUS_KESZLEI, link, "Tanúsítvány-készlet kapcsolat írása");
    }
    // Totals are kept per article and store. Reading the row afresh for each item lets a later
    // sheet add to what the earlier ones wrote.
    Keszlet total{};
    Put(total.CIK_ID, item.CIK_ID, "CIK_ID");
    Put(total.RAK_ID, item.RAK_ID, "RAK_ID");
    const int st = FindFirst(h, ECKRAKT::kDbNumber, ECKRAKT::REC_KESZLET, ECKRAKT::KEY_KESZLET_CIK_RAK, &total);
    if (st == 0) {
      total.KESZ_MENNYISEG += item.MENNYISEG;
      // The row was found by article and store but is rewritten by its unique KESZ_ID, which the
      // lookup brought along.
      Replace(h, ECKRAKT::kDbNumber, ECKRAKT::REC_KESZLET, ECKRAKT::KEY_KESZLET_KESZ_ID, total, "Készlet írása");
    } else if (st == kNotFound) {
      // After a miss, total still holds the article and store set above, so only the id and the
      // quantity are left to fill in.
      Put(total.KESZ_ID, NewId(h, ECKRAKT::kDbNumber, raktar::kStockCounter), "KESZ_ID");
      total.KESZ_MENNYISEG = item.MENNYISEG;
      Insert(h, ECKRAKT::kDbNumber, ECKRAKT::REC_KESZLET, total, "Készlet írása");
    } else {
      Fail(st, "Készlet keresése");
    }
  }
}

}  // namespace edi
