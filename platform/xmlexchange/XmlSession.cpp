/*
 * Keeps the open sessions in one map behind a mutex, checks url texts and appends stamped lines to
 * a session's log. OpenSession stores a copy of the settings as given, so a url has to pass
 * IsValidUrl beforehand. IsValidUrl and WriteLog work on their arguments alone and take no lock.
 */
#include "platform/xmlexchange/XmlSession.h"

#include <cctype>
#include <cstdio>
#include <ctime>
#include <map>
#include <mutex>

#include "base/ClassicText.h"
#include "base/MadeAnewInChild.h"
#include "platform/win/WinFile.h"
#include "platform/win/WinTime.h"

namespace xmlx {

namespace {

std::mutex sessionsMutex;
std::map<int32_t, Session> sessions;
uint32_t lastHandle = 0;
// A forked child holds no session of its parent's.
[[maybe_unused]] const bool sessionsAnewInChild = forkfresh::MadeAnewInChild<sessionsMutex, sessions>();

bool IsHostChar(char c) {
  return classic::IsAlnum(c) || c == '.' || c == '-' || c == '_';
}

}  // namespace

int32_t OpenSession(const Session& session) {
  std::lock_guard lock(sessionsMutex);
  int32_t handle;
  do {
    // The counter is unsigned so that it wraps without overflow; after a wrap the loop passes over
    // 0, -1 and handles still open.
    handle = static_cast<int32_t>(++lastHandle);
  } while (handle == 0 || handle == -1 || sessions.count(handle) != 0);
  sessions.emplace(handle, session);
  return handle;
}

// Hands out a copy, so a caller can go on using the settings unlocked while another thread closes
// the session.
std::optional<Session> FindSession(int32_t handle) {
  std::lock_guard lock(sessionsMutex);
  const auto it = sessions.find(handle);
  if (it == sessions.end()) return std::nullopt;
  return it->second;
}

bool CloseSession(int32_t handle) {
  std::lock_guard lock(sessionsMutex);
  return sessions.erase(handle) != 0;
}

bool IsValidUrl(const std::string& url) {
  if (url.empty()) return true;
  // "http://" or "https://", in any letter case.
  const auto startsWith = [&url](const std::string& scheme) {
    if (url.size() <= scheme.size()) return false;
    for (size_t i = 0; i < scheme.size(); ++i)
      if (classic::ToLower(url[i]) != scheme[i]) return false;
    return true;
  };
  size_t pos = startsWith("http://") ? 7 : startsWith("https://") ? 8 : 0;
  if (pos == 0) return false;
  const size_t hostStart = pos;
  while (pos < url.size() && IsHostChar(url[pos])) ++pos;
  if (pos == hostStart) return false;
  if (pos < url.size() && url[pos] == ':') {
    const size_t portStart = ++pos;
    long port = 0;
    // Five digits at most keep port within 99999. For "123456" the loop stops at the "6", which
    // the final test refuses as it is not "/".
    while (pos < url.size() && std::isdigit(static_cast<unsigned char>(url[pos])) && pos - portStart < 5)
      port = port * 10 + (url[pos++] - '0');
    if (pos == portStart || port < 1 || port > 65535) return false;
  }
  return pos == url.size() || url[pos] == '/';
}

bool WriteLog(const Session& session, const std::string& text) {
  // A session without a log counts as success, so false always means a wanted line was not
  // written.
  if (!session.logNeeded) return true;
  if (session.logPath.empty()) return false;
  char stamp[40];
  SYSTEMTIME local{};
  WinUnixToLocalTime(std::time(nullptr), &local);
  std::snprintf(stamp, sizeof stamp, "%04u.%02u.%02u %02u:%02u:%02u", local.wYear, local.wMonth, local.wDay, local.wHour,
                local.wMinute, local.wSecond);
  const std::string line = std::string(stamp) + " " + text + "\r\n";
  return WinAppendToFile(session.logPath.c_str(), line.data(), static_cast<DWORD>(line.size())) != FALSE;
}

}  // namespace xmlx
