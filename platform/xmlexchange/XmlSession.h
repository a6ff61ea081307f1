// The open sessions of the exchange library and their settings, shared by its entries.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/win/WinBase.h"

namespace xmlx {

// One session's settings as InitLibrary received them (null texts as empty).
struct Session {
  std::string url;
  std::string loginName;
  std::string password;
  bool hasLogin = false;  // loginName was given
  bool logNeeded = false;
  std::string logPath;  // Windows path text
  bool lanConnection = false;
  std::string rasConnectionName;
  std::string proxyAddr;
  int32_t proxyPort = 0;
  std::string proxyUser;
  std::string proxyPassword;
};

// Stores the session and returns its new handle (never 0 or -1, never one in use).
int32_t OpenSession(const Session& session);
// The settings of an open session; none for any other handle.
std::optional<Session> FindSession(int32_t handle);
// Ends an open session; false when the handle is not one.
bool CloseSession(int32_t handle);

// Empty (accepted) or "http://host[:port][/path]" or "https://..." with a port of 1 to 65535.
bool IsValidUrl(const std::string& url);

// Appends "<local date and time> <text>" and CR LF to the session's log when it keeps one.
// False when the log is wanted but cannot be written (an entry at the path that is no plain file
// with one name is never written through: WinAppendToFile).
bool WriteLog(const Session& session, const std::string& text);

}  // namespace xmlx
