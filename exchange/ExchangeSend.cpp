// Sending archived certificates to the authority: a stored measurement by its id, one
// certificate's record, and the instrument's web login.
#include <cstdio>
#include <cstring>
#include <map>
#include <string>

#include "certstore/QorMuszMap.h"
#include "core/SharedDataModule.h"
#include "dbclient/DbDescMap.h"
#include "dbclient/RdmDateTimeFld.h"
#include "exchange/ExchangeRecordRules.h"
#include "exchange/QorMuszMap2Xml.h"
#include "foundation/Files.h"
#include "foundation/QorExcept.h"
#include "platform/vcl/Dialogs.h"

namespace {

const char* const kNoMeasurement = "A mérés adatai nem találhatóak!";
const char* const kNoInstrument = "A műszer adatai nem találhatóak!";
const char* const kNoStart = "A mérés kezdete nem állapítható meg!";
const char* const kLibraryException = "Az XML_Exchange.dll kezeletlen kivételt okozott!";
const char* const kAdministrativeSerial = "1111111";


// The archive's hand-over: the one exchange object, mode 1.
bool SendThroughExchange(int32_t measurementId, std::string* errText) {
  std::string fileName;
  return muszMap2Xml.SendStoredMeasurement(measurementId, fileName, *errText, 1);
}

// A committed certificate that was not sent: the user hears of it once, with the reason.
void TellNotSent(const std::string& reason) {
  if (!dmShared) return;
  dmShared->MsgBox("Figyelem!",
                   "A tanúsítvány mentése megtörtént, de a hatósághoz nem került elküldésre:\r\n" + reason,
                   MB_ICONWARNING);
}

}  // namespace

void InstallArchiveExchange() { QorTanusBase::SetArchiveExchange({SendThroughExchange, TellNotSent}); }

void QorMuszMap2Xml::AppendToLog(const std::string& text) {
  Files log;
  if (log.OpenSimple("fvhguixml.log", 'w')) log.Append(text.data(), static_cast<int>(text.size()));
}

void QorMuszMap2Xml::MarkSent(long headerId) {
  // The send is done whatever happens here: a row left unmarked only looks unsent.
  try {
    blobHeaderTable["XBH_ID"] = headerId;
    if (!blobHeaderTable.Find("XBH_ID")) return;
    RdmDateTimeFld now;
    now.Now(&muszerDb);
    blobHeaderTable["XBH_SENT_DTM"] = now.ToDouble();
    blobHeaderTable.SetIndex("XBH_ID");
    blobHeaderTable.Update(0);
  } catch (const QorExceptBase& e) {
    AppendToLog("\r\nA küldés időpontja nem menthető: " + std::string(e.what()) + "\r\n");
  }
}

bool QorMuszMap2Xml::SendStoredMeasurement(int32_t measurementId, std::string& fileName, std::string& error,
                                           int32_t mode) {
  if (inactive) return true;
  QorMuszMap map;
  std::string text;
  bool found = false;
  try {
    static const struct {
      const char* column;
      int32_t set;
    } columns[] = {{"XBH_MERES_AZONOSITO_S", 0}, {"XBH_MERES_AZONOSITO_N", 1}, {"XBH_MERES_AZONOSITO_G", 2}};
    for (const auto& c : columns) {
      blobHeaderTable[c.column] = static_cast<long>(measurementId);
      if (!blobHeaderTable.Find(c.column)) continue;
      const long headerId = blobHeaderTable["XBH_ID"];
      // The row is sent once its last id went out (the hand-over goes S, N, G).
      const long n = blobHeaderTable["XBH_MERES_AZONOSITO_N"];
      const long g = blobHeaderTable["XBH_MERES_AZONOSITO_G"];
      const bool lastOfRow = c.set == 2 || (c.set == 1 && g == 0) || (c.set == 0 && n == 0 && g == 0);
      if (!blobField.Read(text, 0)) {
        error = kNoMeasurement;
        return false;
      }
      map.Open(static_cast<int>(reinterpret_cast<intptr_t>(dmShared->GetDbDescMap()->GetHandle())));
      if (!map.LoadFromText(text)) {
        error = kNoMeasurement;
        return false;
      }
      found = true;
      if (!Send(map, c.set, error, mode, measurementId, fileName)) return false;
      if (lastOfRow) MarkSent(headerId);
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
    return false;
  }
  bool local = false;
  if (!RegisterInstrument(mode, error, map, &local)) {
    const DWORD code = GetLastError();
    if (local) return false;  // our own lookup's text stays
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
    error = "Az XML adatok nem másolhatóak át!";
    return false;
  }
  try {
    const std::string folder = baseXmlPath + parts["YEAR"];
    Files::ForceDirectories(folder, true);
    const std::string path = folder + "\\" + fileName;
    if (!pfPostUzenet(session, exchangeFields, mode, path.c_str())) {
      const DWORD code = GetLastError();
      std::string text;
      LibraryErrorText(text, code);
      error = "Az adatok átadása nem sikerült!\n" + text;
      return false;
    }
  } catch (...) {
    error = kLibraryException;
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
