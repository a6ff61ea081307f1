// The longest station folder the station's programs carry: its real path in bytes, as the system
// gives the current folder. The server's open and the module's start refuse a longer one at once,
// naming the limit and the folder, before anything is written there. Beneath it every path of the
// module fits its path texts (WIN_PATH_MAX, platform/win/WinBase.h) with room for the longest
// names it gives below the folder.
#pragma once

#include <cstddef>

namespace ec {

// SQLite's longest path of a database file (its Unix file system's mxPathname, 512), less the
// longest name it gives a database's side file ("-journal").
inline constexpr size_t kLongestDatabasePath = 512 - 8;
// The longest name of a database file the server opens through SQLite in the folder: the
// database's own ("ECKMUSZER.db", the longest of the six, with room to spare) and the tail of a
// copy made under a name of its own (".<pid>.<count>.new": at most 7 and 10 digits).
inline constexpr size_t kLongestDatabaseName = 16;
inline constexpr size_t kLongestCopyTail = 1 + 7 + 1 + 10 + 4;
inline constexpr size_t kLongestStationFolder = kLongestDatabasePath - 1 - kLongestDatabaseName - kLongestCopyTail;

}  // namespace ec
