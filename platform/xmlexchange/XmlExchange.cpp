#include "platform/xmlexchange/XmlExchange.h"

#include <string>
#include <type_traits>

#include "platform/win/WinLibrary.h"
#include "platform/xmlexchange/XmlSession.h"

static_assert(std::is_same_v<decltype(&InitLibrary), XmlInitLibraryFn>);
static_assert(std::is_same_v<decltype(&DestroyLibrary), XmlDestroyLibraryFn>);
static_assert(std::is_same_v<decltype(&PostUzenet), XmlPostUzenetFn>);
static_assert(std::is_same_v<decltype(&Regisztracio), XmlRegisztracioFn>);

namespace {

std::string Text(LPCSTR text) { return text ? text : ""; }

int32_t Refuse(DWORD code) {
  SetLastError(code);
  return -1;
}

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
    if (!xmlx::WriteLog(session, "session " + std::to_string(handle) + " opened " + session.url)) {
      xmlx::CloseSession(handle);
      return Refuse(XMLX_INVALID_LOG_FILE);
    }
    return handle;
  } catch (...) {
    return Refuse(XMLX_GENERAL_ERROR);
  }
}

extern "C" BYTE DestroyLibrary(int32_t session) {
  try {
    const auto settings = xmlx::FindSession(session);
    if (!settings || !xmlx::CloseSession(session)) {
      SetLastError(XMLX_INVALID_SESSION);
      return 0;
    }
    xmlx::WriteLog(*settings, "session " + std::to_string(session) + " closed");
    return 1;
  } catch (...) {
    SetLastError(XMLX_GENERAL_ERROR);
    return 0;
  }
}

// Not built yet: both refuse with XMLX_NOT_BUILT_YET.
extern "C" BYTE PostUzenet(int32_t /*session*/, char** /*fields*/, int32_t /*mode*/, LPCSTR /*xmlPath*/) {
  SetLastError(XMLX_NOT_BUILT_YET);
  return 0;
}

extern "C" BYTE Regisztracio(int32_t /*session*/, XmlRegistrationParams* /*params*/) {
  SetLastError(XMLX_NOT_BUILT_YET);
  return 0;
}
