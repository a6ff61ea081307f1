// The VOD exchange folders as both the module's transport and the VOD library find them:
// section "Vod" of the module's settings file ".\EcKulso.ini".
//   "EdiPath"  base folder of the exchange folders (empty: none)
//   "EcIn"     inbox: incoming message files waiting to be processed
//   "EcOut"    outbox: message files built for sending
// A configured folder X resolves to Normalise(base + X), base being "EdiPath" followed by
// "\" when it is not empty. Message files are "*.dat".
#pragma once

#include <string>

#include "foundation/Files.h"
#include "foundation/IniHandler.h"

namespace vodfolders {

inline constexpr const char* kSection = "Vod";
inline constexpr const char* kBaseKey = "EdiPath";
inline constexpr const char* kInKey = "EcIn";
inline constexpr const char* kOutKey = "EcOut";
inline constexpr const char* kMessageMask = "*.dat";

// The full path (relative to the working folder) without one trailing backslash; an empty
// text stays empty.
inline std::string Normalise(const std::string& folder) {
  if (folder.empty()) return "";
  return Files::ExcludeTrailingBackslash(Files::ExpandFileName(folder, true));
}

// The configured folder of key, resolved against "EdiPath". The store's missing-key errors
// pass to the caller.
inline std::string Resolve(IniHandler& ini, const std::string& key) {
  std::string base = ini.Read(kSection, kBaseKey, "");
  if (!base.empty()) base += "\\";
  return Normalise(base + ini.Read(kSection, key, ""));
}

// Whether two normalised folders name the same place (Windows paths: letter case aside).
inline bool SameFolder(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    const auto x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
    const auto up = [](unsigned char c) { return c >= 'a' && c <= 'z' ? static_cast<unsigned char>(c - 32) : c; };
    if (up(x) != up(y)) return false;
  }
  return true;
}

}  // namespace vodfolders
