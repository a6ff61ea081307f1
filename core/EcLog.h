// The module's own log "EcDll.log" in the current folder (the station's): what the module did
// on its own that nobody was shown, one dated line each.
#pragma once

#include <string>

namespace ec {

// Appends "yyyy.mm.dd hh:nn:ss text" and CR LF; a log that cannot be written is passed over.
void WriteLog(const std::string& text);

// Writes what the database server did on its own since it was last asked (a log not folded
// back, and why), a line each.
void LogServerNotes();

}  // namespace ec
