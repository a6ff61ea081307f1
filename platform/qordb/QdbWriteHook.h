// The file layer under the server's SQLite files: SQLite's default VFS, with the test hook of
// QorDbHost.h (SetFileWriteHook) called before each write, truncation and sync of a file, and
// the database files it creates made as the process's umask says (0666 under it).
#pragma once

namespace qordb {

// The name of that VFS for sqlite3_open_v2, registered on first use (null when SQLite has no
// default VFS to wrap).
const char* HookedVfsName();

// Calls the test hook before a change the server makes to a file itself, outside SQLite
// ("sync", "rename", "delete").
void BeforeFileChange(const char* what);

}  // namespace qordb
