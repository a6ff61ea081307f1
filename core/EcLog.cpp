/*
 * Adds dated lines to the station's log and copies the database server's pending notes into it,
 * each newline-ended note becoming a line of its own.
 */
#include "core/EcLog.h"

#include "dbclient/FunctionLoader.h"
#include "foundation/Files.h"
#include "platform/vcl/SysUtils.h"

namespace ec {

void WriteLog(const std::string& text) {
  const std::string line = FormatDateTime("yyyy.mm.dd hh:nn:ss ", Now()) + text + "\r\n";
  Files log;
  if (log.OpenSimple("EcDll.log", 'w')) log.Append(line.data(), static_cast<int>(line.size()));
}

void LogServerNotes() {
  if (!Fnc.pfTakeNotes) return;
  for (int tries = 0; tries < 3; ++tries) {
    // Without a buffer the call only tells the length; the second call fetches the text with one
    // character more for a closing NUL. A differing length starts the round again, three at most.
    const int length = Fnc.pfTakeNotes(nullptr, 0);
    if (length <= 0) return;
    std::string notes(static_cast<size_t>(length) + 1, '\0');
    if (Fnc.pfTakeNotes(notes.data(), length + 1) != length) continue;  // more came meanwhile
    notes.resize(static_cast<size_t>(length));
    for (size_t at = 0, end; (end = notes.find('\n', at)) != std::string::npos; at = end + 1)
      WriteLog("Adatbázis-kiszolgáló: " + notes.substr(at, end - at));
    return;
  }
}

}  // namespace ec
