#include "core/EcLog.h"

#include "foundation/Files.h"
#include "platform/vcl/SysUtils.h"

namespace ec {

void WriteLog(const std::string& text) {
  const std::string line = FormatDateTime("yyyy.mm.dd hh:nn:ss ", Now()) + text + "\r\n";
  Files log;
  if (log.OpenSimple("EcDll.log", 'w')) log.Append(line.data(), static_cast<int>(line.size()));
}

}  // namespace ec
