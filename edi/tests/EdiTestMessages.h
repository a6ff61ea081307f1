// The messages of the tests as the authority sends them: an installation reply and a log issue.
#pragma once

#include <string>
#include <vector>

namespace editest {

// Messages as the authority sends them (CR LF lines).
inline std::string Lines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

inline std::string SetupReply(const std::string& installer = "TK-0042") {
  return Lines({"VOD|QORTEL|7|20260105120000", "TELEPITOKOD|" + installer, "MEGYE|14|PE|Pest vármegye|Pest",
                "ALLOMAS|123|Minta Környezetvédelmi Felülvizsgáló Kft.|2040|Budaörs|Szabadság út|12.|12345678-2-13|11700000-12345678",
                "TELEPHELY|1|Minta Kft. budaörsi telephelye|2040|Budaörs|Ipari park utca|3.|12345678-2-13|11700000-12345678"});
}

inline std::string LogIssue(const std::string& kind, const std::string& logNumber, const std::vector<std::string>& sheets,
                            const std::vector<std::string>& stickers = {}) {
  std::vector<std::string> lines = {"VOD|QORNAK|8|20260105120000", "NAPLO|" + kind + "|" + logNumber};
  for (const std::string& s : sheets) lines.push_back("LAP|" + s);
  for (const std::string& s : stickers) lines.push_back("PLAKETT|" + s);
  return Lines(lines);
}

}  // namespace editest
