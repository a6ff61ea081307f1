// The exchange settings of section "XML" of ".\EcKulso.ini": read at the module's first
// start (EcMain::XmlInit) and handed to the exchange object, then to the instrument library.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace ec {

class InstrumentLibrary;

// The ten keys as the receivers get them.
struct XmlSettings {
  std::string url;                // "URL"
  bool logNeeded = false;         // "LOGFILE_NEED"
  std::string logPath;            // "LOG_PATH"
  bool lanConnection = false;     // "LAN_CONNECTION"
  std::string rasConnectionName;  // "RAS_CONNECTION_NAME"
  std::string proxyAddr;          // "PROXY_ADDR"
  int32_t proxyPort = 0;          // "PROXY_PORT"
  std::string proxyUser;          // "PROXY_USER"
  std::string proxyPassword;      // "PROXY_PSW"
  std::string baseXmlPath;        // "BASE_XML_PATH", as read
};

// A flag of the section: set only by the one character "1".
bool XmlFlag(const std::string& value);
// The port: leading white space, an optional sign, then decimal digits up to the first other
// character; no digits give 0; kept within the signed 32-bit range.
int32_t XmlPort(const std::string& value);

// The ten keys in their order through dmShared's ReadIni with the default "": a missing
// section or key is shown there under "Inicializációs hiba" and read as "".
XmlSettings ReadXmlSettings();

// The exchange object as the start-up configures it: init (the library and its entries)
// and, after init accepted, connect (a session without a login). Each gives false with its
// reason in error.
struct XmlExchangeReceiver {
  std::function<bool(std::string& error)> init;
  std::function<bool(const XmlSettings& settings, std::string& error)> connect;
};

// EcMain::XmlInit: reads the settings, then the exchange object's init, its connect and the
// instrument library's entry 18, each only after the one before accepted. A refusal throws
// QorExceptBase (code -1, position dm_EcMain "EcMain::XmlInit"): init's error text alone
// (line 186), connect's after "XML beállítási hiba - " (183), the instrument library's
// error text (entry 19) after the same prefix (195).
void LoadExchangeSettings(const XmlExchangeReceiver& exchange, InstrumentLibrary& instrument);

}  // namespace ec
