/*
 * Binds the exchange object to its database tables and to the entries of the XML exchange library,
 * and opens the library session. At start-up the receiver built at the end runs Init and then
 * Connect. That order matters: Connect answers true without doing anything while the object is
 * inactive, and it needs the library entry that Init resolves. Release undoes the database
 * bindings and makes the object inactive again, while the library handle and the session carry
 * over to a later Init.
 */
#include "exchange/QorMuszMap2Xml.h"

#include <map>
#include <type_traits>

#include "base/MadeAtLoad.h"
#include "base/ThreadEnd.h"
#include "core/SharedDataModule.h"
#include "dbclient/DbDescMap.h"
#include "dbclient/ErrorBox.h"
#include "platform/vcl/Forms.h"

// Constructing it only lays out its own records; the library and the databases are bound in Init.
QorMuszMap2Xml muszMap2Xml;

namespace {

const char* const kLibraryName = "XML_Exchange.dll";
const char* const kDefaultBaseXmlPath = "C:\\EMISSZIO\\";

// A copy of a text argument, null when it was null. Connect takes copies first: the
// reconnect hands it the object's own stored texts, which it replaces.
class TextArg {
 public:
  explicit TextArg(const char* text) : null_(!text), text_(text ? text : "") {}
  // Null and "" are kept apart here because the stored settings hold both as "", while the library
  // gets a null exactly where the caller gave one. The pointer holds only as long as this object
  // lives.
  const char* Ptr() const { return null_ ? nullptr : text_.c_str(); }
  const std::string& Str() const { return text_; }

 private:
  bool null_;
  std::string text_;
};

}  // namespace

// The tables filled here point into this object's own arrays, so a memberwise copy would still
// point into its source; that is why copying is deleted.
QorMuszMap2Xml::QorMuszMap2Xml(const char* libraryFile) : libraryFile_(libraryFile ? libraryFile : kLibraryName) {
  for (int i = 0; i < xmlrec::kRegistrationInputs; ++i)
    registrationParams.inputs[i] = registrationRecord + xmlrec::kRegistrationOffsets[i];
  // Offsets 0 to 7 were the inputs; 8 and 9 are the buffers the library writes. The name starts at
  // 124 and takes 261 bytes up to 385, where the password starts and runs to the record's end at
  // 646.
  registrationParams.loginName = registrationRecord + xmlrec::kRegistrationOffsets[8];
  registrationParams.loginNameCapacity = xmlrec::kLoginCapacity;
  registrationParams.password = registrationRecord + xmlrec::kRegistrationOffsets[9];
  registrationParams.passwordCapacity = xmlrec::kLoginCapacity;
  char* field = exchangeRecord;
  // The fields lie end to end, so each start is the sum of the widths before it: with widths 19, 3
  // and 25 the first four entries point at offsets 0, 19, 22 and 47.
  for (int k = 0; k < xmlrec::kFieldCount; ++k) {
    exchangeFields[k] = field;
    field += xmlrec::kFieldWidths[k];
  }
}

QorMuszMap2Xml::~QorMuszMap2Xml() {
  if (!libraryModule) return;
  // An exception leaving a destructor would terminate the process.
  try {
    FreeLibrary(libraryModule);
  } catch (...) {
  }
}

bool QorMuszMap2Xml::Init(std::string& error) {
  // Cleared before any step can fail, so that after a failed library load Connect reports the
  // missing library instead of answering true as it does while inactive.
  inactive = 0;
  restUntil_ = {};  // a start's round is tried whatever the last one met
  // The archive hook works on the global instance, so initialising another one leaves archiving
  // alone.
  if (this == &muszMap2Xml) InstallArchiveExchange();
  try {
    if (!dmShared) throw QorExceptBaseArg(8, QOR_POS("QorMuszMap2Xml::Init"), StrVector("dmShared"));
    DbDescMap& registry = *dmShared->GetDbDescMap();
    muszerDb = registry["ECKMUSZER"];
    naploDb = registry["ECKNAPLO"];
    // The tables are built from the databases bound just above, and the blob field from the header
    // table, so these steps cannot change places.
    blobHeaderTable = RdmTable(muszerDb, "XML_BLOB_HEADER");
    muszerTable = RdmTable(naploDb, "MUSZER");
    blobField = RdmFileBlobFld(blobHeaderTable, "ECMUSZER", "XBH_BLOB_ADDR", "XBH_BLOB_SIZE", 1);
  } catch (const QorExceptBase& e) {
    // Shown here, and passed on with its own code and text: the caller's start fails for
    // this reason, not for an unknown one.
    ShowErrorBox(e);
    throw;
  }
  // A repeated Init, for example after Release, has renewed the database objects by now and must
  // not load the library a second time.
  if (libraryModule) return true;
  libraryModule = LoadLibraryA(libraryFile_.c_str());
  if (!libraryModule) {
    error = "Az XML_Exchange.dll nem tölthető be!";
    return false;
  }
  // Each entry is stored as it comes; the first missing one ends the binding.
  auto resolve = [&](auto& entry, const char* name) {
    // The entry is taken by reference, so the reference is stripped to get the function pointer
    // type for the cast.
    entry = reinterpret_cast<std::remove_reference_t<decltype(entry)>>(GetProcAddress(libraryModule, name));
    if (!entry) error = std::string("Az XML_Exchange.dll-ben nem található ") + name + " funkció!";
    return entry != nullptr;
  };
  if (!(resolve(pfInitLibrary, "InitLibrary") && resolve(pfDestroyLibrary, "DestroyLibrary") &&
        resolve(pfPostUzenet, "PostUzenet") && resolve(pfRegisztracio, "Regisztracio")))
    return false;
  // Optional: without it a post keeps the library's own timeout.
  pfSetPostDeadline_ = reinterpret_cast<XmlSetPostDeadlineFn>(GetProcAddress(libraryModule, "XmlSetPostDeadline"));
  return true;
}

void QorMuszMap2Xml::Release() {
  inactive = 1;
  // Taken apart in the reverse order of Init: the field before its table, the tables before their
  // databases.
  blobField = RdmFileBlobFld();
  muszerTable = RdmTable();
  blobHeaderTable = RdmTable();
  naploDb = DbDescription();
  muszerDb = DbDescription();
}

bool QorMuszMap2Xml::Connect(const char* aUrl, const char* aLoginPassword, const char* aLoginName, bool aLogNeeded,
                             const char* aLogPath, bool aLanConnection, const char* aRasConnectionName,
                             const char* aProxyAddr, int aProxyPort, const char* aProxyUser,
                             const char* aProxyPassword, const char* aBaseXmlPath, std::string& error) {
  // True does not prove that a session is open: here session may still be 0.
  if (inactive) return true;
  if (session != 0) return true;
  if (!libraryModule || !pfInitLibrary) {
    error = "Az XMLExchange.dll modul nincs inicializálva!";
    return false;
  }
  const TextArg argUrl(aUrl), argPassword(aLoginPassword), argName(aLoginName), argLogPath(aLogPath),
      argRas(aRasConnectionName), argProxy(aProxyAddr), argProxyUser(aProxyUser), argProxyPassword(aProxyPassword),
      argBase(aBaseXmlPath);
  // The settings are stored before the library is called and stay after a failed attempt. The
  // login name and password are only passed on, not stored.
  url = argUrl.Str();
  logNeeded = aLogNeeded;
  logPath = argLogPath.Str();
  lanConnection = aLanConnection;
  rasConnectionName = argRas.Str();
  proxyAddr = argProxy.Str();
  proxyPort = aProxyPort;
  proxyUser = argProxyUser.Str();
  proxyPassword = argProxyPassword.Str();
  baseXmlPath = argBase.Str().empty() ? kDefaultBaseXmlPath : argBase.Str();
  // The default above guarantees a non-empty text, which back() requires. "D:\XML" becomes
  // "D:\XML\", so file names can be appended directly.
  if (baseXmlPath.back() != '\\') baseXmlPath += '\\';
  int32_t result = 0;
  try {
    result = pfInitLibrary(Application ? Application->Handle() : nullptr, argUrl.Ptr(), argName.Ptr(),
                           argPassword.Ptr(), aLogNeeded ? 1 : 0, argLogPath.Ptr(), aLanConnection ? 1 : 0,
                           argRas.Ptr(), argProxy.Ptr(), aProxyPort, argProxyUser.Ptr(), argProxyPassword.Ptr());
  } catch (...) {
    ec::PassThreadEnd();
    error = "Az XML_Exchange.dll kezeletlen kivételt okozott!";
    return false;
  }
  // Reached only when the call returned; after an exception session keeps the 0 it had on entry.
  session = result;
  if (result == -1) {
    // Read before anything else runs, since later calls may overwrite the thread's last error.
    const DWORD code = GetLastError();
    session = 0;
    LibraryErrorText(error, code);
    return false;
  }
  return true;
}

void QorMuszMap2Xml::LibraryErrorText(std::string& out, DWORD code) {
  // Built on the first call and only read afterwards.
  static const std::map<DWORD, const char*> texts = {
      {XMLX_GENERAL_ERROR, " Általános hiba"},
      {XMLX_SEND_ERROR, " AdatKüldés hiba"},
      {XMLX_LOGIN_FAILED, " Sikertelen bejelntkezés a szerveren"},
      {XMLX_SCHEMA_CHECK_FAILED, " XML séma ellenőrzés hiba"},
      {XMLX_CONNECT_FAILED, " Sikertelen csatlakozás a megadott"},
      {XMLX_SERVER_PROCESSING_ERROR, " Adatfeldolgozási hiba a szerveren"},
      {XMLX_INVALID_SESSION, " Érvénytelen SESSION ID"},
      {XMLX_INVALID_USER_NAME, " Érvénytelen felhasználó név"},
      {XMLX_INVALID_XML, " Érvénytelen XML"},
      {XMLX_INVALID_XML_FORMAT, " Érvénytelen XML formátum"},
      {XMLX_REGISTRATION_FAILED, " Sikertelen regisztráció"},
      {XMLX_WRONG_VERSION, " Hibás verziószám"},
      {XMLX_INVALID_WINDOW, " Érvénytelen ablakleíró"},
      {XMLX_INVALID_URL, " Érvénytelen URL"},
      {XMLX_INVALID_LOG_FILE, " Érvénytelen Logfájl név"},
      {XMLX_DIAL_UP_ERROR, " Betárcsázás hiba"},
      {XMLX_DLL_NOT_FOUND, " Nem található egy DLL"},
      {XMLX_ENTRY_NOT_FOUND, " Nem található egy DLL belépési pontja"},
      {XMLX_INVALID_LOCAL_FILE, " Érvénytelen a lokálisan elmentendő fájl neve"},
      {XMLX_INVALID_MEASUREMENT_ID, " Érvénytelen mérés azonosító"},
      {XMLX_NOT_INITIALISED, " InitLibrary függvény nem került meghívásra"},
      {XMLX_OUTPUT_TOO_SMALL, " A regisztrációs paraméterknél túl kevés helyet foglaltak le"},
  };
  const auto it = texts.find(code);
  out = it != texts.end() ? it->second : " Nem definiált hiba!";
}

namespace {
// Made as the library loads (base/MadeAtLoad.h).
[[maybe_unused]] const bool textsMadeAtLoad = forkfresh::MadeAtLoad([] {
  std::string text;
  // The text is discarded; the call is made so that the static table gets built.
  QorMuszMap2Xml::LibraryErrorText(text, 0);
});
}  // namespace

// Both callbacks hold the exchange by reference, so it must outlive the receiver.
ec::XmlExchangeReceiver StartupExchangeReceiver(QorMuszMap2Xml& exchange) {
  return ec::XmlExchangeReceiver{
      [&exchange](std::string& error) { return exchange.Init(error); },
      [&exchange](const ec::XmlSettings& s, std::string& error) {
        // The null login reaches the library as null, whereas an empty setting arrives as "",
        // because c_str() never gives null.
        return exchange.Connect(s.url.c_str(), nullptr, nullptr, s.logNeeded, s.logPath.c_str(), s.lanConnection,
                                s.rasConnectionName.c_str(), s.proxyAddr.c_str(), s.proxyPort, s.proxyUser.c_str(),
                                s.proxyPassword.c_str(), s.baseXmlPath.c_str(), error);
      }};
}
