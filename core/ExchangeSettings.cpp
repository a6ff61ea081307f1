/*
 * Turns the ini texts into typed settings and offers the same copy first to the exchange object,
 * then to the instrument library. Every refusal leaves as an exception carrying a start-up
 * position, so a normal return means all the steps accepted.
 */
#include "core/ExchangeSettings.h"

#include <cstdlib>
#include <limits>

#include "core/InstrumentLibrary.h"
#include "core/SharedDataModule.h"
#include "foundation/QorExcept.h"

namespace ec {

namespace {

const char* const kSection = "XML";
const char* const kPrefix = "XML beállítási hiba - ";

// The refusal as the start-up reports it: the text at the given line of EcMain::XmlInit.
[[noreturn]] void Refuse(const std::string& text, int line) {
  throw QorExceptBase(text.c_str(), QorErrPos("dm_EcMain", "EcMain::XmlInit", line));
}

}  // namespace

bool XmlFlag(const std::string& value) { return value == "1"; }

int32_t XmlPort(const std::string& value) {
  // strtoll stops at the limits of long long, so even an overlong run of digits reaches the clamps
  // below: "8080" stays 8080, "3000000000" becomes 2147483647.
  const long long number = std::strtoll(value.c_str(), nullptr, 10);
  if (number > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  if (number < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(number);
}

XmlSettings ReadXmlSettings() {
  // Each read below goes through dmShared, so its absence is refused before the first one.
  if (!dmShared) throw QorExceptBase(8, QOR_POS("ReadXmlSettings"));
  auto read = [](const char* key) { return std::string(dmShared->ReadIni(kSection, key, "")); };
  XmlSettings s;
  dmShared->ReadIniTogether([&] {
    s.url = read("URL");
    s.logNeeded = XmlFlag(read("LOGFILE_NEED"));
    s.logPath = read("LOG_PATH");
    s.lanConnection = XmlFlag(read("LAN_CONNECTION"));
    s.rasConnectionName = read("RAS_CONNECTION_NAME");
    s.proxyAddr = read("PROXY_ADDR");
    s.proxyPort = XmlPort(read("PROXY_PORT"));
    s.proxyUser = read("PROXY_USER");
    s.proxyPassword = read("PROXY_PSW");
    s.baseXmlPath = read("BASE_XML_PATH");
  });
  return s;
}

void LoadExchangeSettings(const XmlExchangeReceiver& exchange, InstrumentLibrary& instrument) {
  const XmlSettings s = ReadXmlSettings();
  std::string error;
  // init's text goes out without the prefix, unlike the two later refusals, because it does not
  // concern the settings.
  if (!exchange.init(error)) Refuse(error, 186);
  if (!exchange.connect(s, error)) Refuse(kPrefix + error, 183);
  // 0 means accepted. The pointers handed over point into s, which lives only until this function
  // returns.
  if (instrument.Settings(s.url.c_str(), s.logNeeded, s.logPath.c_str(), s.lanConnection, s.rasConnectionName.c_str(),
                          s.proxyAddr.c_str(), s.proxyPort, s.proxyUser.c_str(), s.proxyPassword.c_str(),
                          s.baseXmlPath.c_str()) == 0)
    return;
  Refuse(kPrefix + instrument.ErrorText(), 195);
}

}  // namespace ec
