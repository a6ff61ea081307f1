/*
 * Exports a C interface for posting XML messages to a server. InitLibrary stores the connection
 * settings as a session and returns its handle, which PostUzenet and Regisztracio look up on each
 * call until DestroyLibrary closes it. Both build a document from the caller's texts, post it, log
 * the answer and turn its code into the result. Failures are told through the return value, with
 * the reason in the last error.
 */
#include "platform/xmlexchange/XmlExchange.h"

#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

#include "base/ThreadEnd.h"
#include "platform/win/WinLibrary.h"
#include "platform/xmlexchange/XmlPost.h"
#include "platform/xmlexchange/XmlSession.h"

// The build stops when one of these functions drifts from its declared pointer type. The linker
// would not notice, since an extern "C" name carries no parameter types.
static_assert(std::is_same_v<decltype(&InitLibrary), XmlInitLibraryFn>);
static_assert(std::is_same_v<decltype(&DestroyLibrary), XmlDestroyLibraryFn>);
static_assert(std::is_same_v<decltype(&PostUzenet), XmlPostUzenetFn>);
static_assert(std::is_same_v<decltype(&Regisztracio), XmlRegisztracioFn>);
static_assert(std::is_same_v<decltype(&XmlSetPostDeadline), XmlSetPostDeadlineFn>);

namespace {

// Building a std::string from a null pointer is undefined, so optional arguments pass through here
// and null becomes an empty text.
std::string Text(LPCSTR text) { return text ? text : ""; }

// For functions that return a handle, where failure is -1; Fail does the same for those that
// return a BYTE, where failure is 0.
int32_t Refuse(DWORD code) {
  SetLastError(code);
  return -1;
}

BYTE Fail(DWORD code) {
  SetLastError(code);
  return 0;
}

// The field table's length: the exchange record's fields.
constexpr int kExchangeFieldCount = 352;

}  // namespace

extern "C" int32_t InitLibrary(HWND /*appWindow*/, LPCSTR url, LPCSTR loginName, LPCSTR password,
                               BYTE logNeeded, LPCSTR logPath, BYTE lanConnection,
                               LPCSTR rasConnectionName, LPCSTR proxyAddr, int32_t proxyPort,
                               LPCSTR proxyUser, LPCSTR proxyPassword) {
  try {
    if (!url || !xmlx::IsValidUrl(url)) return Refuse(XMLX_INVALID_URL);
    xmlx::Session session;
    session.url = url;
    session.loginName = Text(loginName);
    session.password = Text(password);
    // Kept apart because Text makes a null login name and an empty one look the same.
    session.hasLogin = loginName != nullptr;
    session.logNeeded = logNeeded != 0;
    session.logPath = Text(logPath);
    session.lanConnection = lanConnection != 0;
    session.rasConnectionName = Text(rasConnectionName);
    session.proxyAddr = Text(proxyAddr);
    session.proxyPort = proxyPort;
    session.proxyUser = Text(proxyUser);
    session.proxyPassword = Text(proxyPassword);
    const int32_t handle = xmlx::OpenSession(session);
    // The log line names the handle, so the session has to be opened first. When the log can't be
    // written, the session is closed again, as the caller gets no handle to close it with.
    if (!xmlx::WriteLog(session, "session " + std::to_string(handle) + " opened " + session.url)) {
      xmlx::CloseSession(handle);
      return Refuse(XMLX_INVALID_LOG_FILE);
    }
    return handle;
  } catch (...) {
    ec::PassThreadEnd();
    return Refuse(XMLX_GENERAL_ERROR);
  }
}

extern "C" BYTE DestroyLibrary(int32_t session) {
  try {
    // The settings are fetched before closing because the closing log line still needs them; what
    // FindSession returns must therefore outlive the session's removal.
    const auto settings = xmlx::FindSession(session);
    if (!settings || !xmlx::CloseSession(session)) {
      SetLastError(XMLX_INVALID_SESSION);
      return 0;
    }
    xmlx::WriteLog(*settings, "session " + std::to_string(session) + " closed");
    return 1;
  } catch (...) {
    ec::PassThreadEnd();
    SetLastError(XMLX_GENERAL_ERROR);
    return 0;
  }
}

extern "C" BYTE PostUzenet(int32_t session, char** fields, int32_t mode, LPCSTR xmlPath) {
  try {
    const auto settings = xmlx::FindSession(session);
    if (!settings) return Fail(XMLX_INVALID_SESSION);
    if (settings->url.empty()) return Fail(XMLX_INVALID_URL);
    if (!fields) return Fail(XMLX_INVALID_XML);
    std::vector<std::string> values;
    // The caller's array must hold 352 pointers, as the loop reads that many. An empty text is
    // accepted, while a null one ends the call before anything is written or posted.
    for (int i = 0; i < kExchangeFieldCount; ++i) {
      if (!fields[i]) return Fail(XMLX_INVALID_XML);
      values.emplace_back(fields[i]);
    }
    const std::string document = xmlx::Document("uzenet", mode, values);
    // The local copy comes before the post: if it fails, nothing is sent, and if the post fails,
    // the copy has already been written.
    if (!xmlx::WriteLocalCopy(xmlPath ? xmlPath : "", document)) {
      xmlx::WriteLog(*settings, std::string("local copy refused: ") + (xmlPath ? xmlPath : ""));
      return Fail(XMLX_INVALID_LOCAL_FILE);
    }
    const xmlx::Answer answer = xmlx::Post(*settings, "/uzenet", document, xmlx::Form::kPost);
    xmlx::WriteLog(*settings, "uzenet " + std::string(xmlPath ? xmlPath : "") + " -> " + answer.LogText());
    if (answer.code != 0) return Fail(answer.code);
    return 1;
  } catch (...) {
    ec::PassThreadEnd();
    return Fail(XMLX_GENERAL_ERROR);
  }
}

extern "C" BYTE Regisztracio(int32_t session, XmlRegistrationParams* params) {
  try {
    const auto settings = xmlx::FindSession(session);
    if (!settings) return Fail(XMLX_INVALID_SESSION);
    if (settings->url.empty()) return Fail(XMLX_INVALID_URL);
    // loginName and password are output buffers here, filled from the answer; what is sent comes
    // from inputs.
    if (!params || !params->loginName || !params->password) return Fail(XMLX_INVALID_XML);
    std::vector<std::string> values;
    for (LPCSTR input : params->inputs) {
      if (!input) return Fail(XMLX_INVALID_XML);
      values.emplace_back(input);
    }
    const xmlx::Answer answer = xmlx::Post(*settings, "/regisztracio", xmlx::Document("regisztracio", 0, values), xmlx::Form::kRegistration);
    // Index 7 needs inputs to have at least eight entries.
    xmlx::WriteLog(*settings, "regisztracio " + values[7] + " -> " + answer.LogText());
    if (answer.code != 0) return Fail(answer.code);
    const size_t cut = answer.body.find('\n');
    const std::string login = answer.body.substr(0, cut);
    // The answer's first line is the login and the rest the password: "ab\ncd" gives "ab" and
    // "cd". Without a newline the whole body is the login; the test for npos is needed because
    // npos + 1 wraps to 0 and would make the password the whole body too.
    const std::string password = cut == std::string::npos ? std::string() : answer.body.substr(cut + 1);
    // Using >= keeps room for the closing zero, so a capacity of 8 takes at most 7 characters. The
    // sizes are made signed so that a negative capacity refuses every text. Both are checked
    // before either copy, so a refusal leaves both buffers untouched.
    if (static_cast<intptr_t>(login.size()) >= params->loginNameCapacity ||
        static_cast<intptr_t>(password.size()) >= params->passwordCapacity)
      return Fail(XMLX_OUTPUT_TOO_SMALL);
    std::memcpy(params->loginName, login.c_str(), login.size() + 1);
    std::memcpy(params->password, password.c_str(), password.size() + 1);
    return 1;
  } catch (...) {
    ec::PassThreadEnd();
    return Fail(XMLX_GENERAL_ERROR);
  }
}

// Takes no session handle, so the value is not part of the settings given to InitLibrary.
extern "C" void XmlSetTimeout(int32_t milliseconds) { xmlx::SetTimeout(milliseconds); }

extern "C" void XmlSetPostDeadline(int32_t milliseconds) { xmlx::SetPostDeadline(milliseconds); }
