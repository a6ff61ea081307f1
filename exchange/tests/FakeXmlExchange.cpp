// An exchange library for the tests: InitLibrary answers by its url ("throw" throws,
// "fail:<code>" gives -1 with that last error, "zero" gives 0, anything else 7) and keeps
// its arguments for FakeLastInit; DestroyLibrary answers 1 and is counted. No PostUzenet, no Regisztracio.
// Built with FAKE_WITHOUT_INIT it lacks InitLibrary.
#include <cstdlib>
#include <stdexcept>
#include <string>

#include "platform/xmlexchange/XmlExchange.h"

namespace {

std::string lastInit;

[[maybe_unused]] std::string Show(LPCSTR text) { return text ? "\"" + std::string(text) + "\"" : "null"; }

}  // namespace

#ifndef FAKE_WITHOUT_INIT
extern "C" int32_t InitLibrary(HWND, LPCSTR url, LPCSTR loginName, LPCSTR password, BYTE logNeeded, LPCSTR logPath,
                               BYTE lanConnection, LPCSTR rasConnectionName, LPCSTR proxyAddr, int32_t proxyPort,
                               LPCSTR proxyUser, LPCSTR proxyPassword) {
  lastInit = Show(url) + " " + Show(loginName) + " " + Show(password) + " " + std::to_string(logNeeded) + " " +
             Show(logPath) + " " + std::to_string(lanConnection) + " " + Show(rasConnectionName) + " " +
             Show(proxyAddr) + " " + std::to_string(proxyPort) + " " + Show(proxyUser) + " " + Show(proxyPassword);
  const std::string u = url ? url : "";
  if (u == "throw") throw std::runtime_error("inside");
  if (u == "zero") return 0;
  if (u.rfind("fail:", 0) == 0) {
    SetLastError(static_cast<DWORD>(std::strtoul(u.c_str() + 5, nullptr, 0)));
    return -1;
  }
  return 7;
}
#endif

int destroyCalls = 0;

extern "C" BYTE DestroyLibrary(int32_t) {
  ++destroyCalls;
  return 1;
}

// How often DestroyLibrary was called.
extern "C" int FakeDestroyCalls() { return destroyCalls; }

// The arguments of the last InitLibrary, blank-separated, texts quoted, null as null.
extern "C" const char* FakeLastInit() { return lastInit.c_str(); }
