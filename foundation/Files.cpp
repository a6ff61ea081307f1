/*
 * Opens, reads, writes and closes one Windows file, and holds the texts for file errors 700 to
 * 714. An object's state is its handle and path: both opening methods close the previous file
 * first, and a successful close resets both. A mode string is first turned into creation, access
 * and share values for the system call. Reads and writes work only on an open file, and lock just
 * the byte range they touch, seek, transfer and unlock.
 */
#include "foundation/Files.h"

#include <cstring>

// The position in the table is the code minus 700, so 705 takes the sixth text. Reordering entries
// changes what existing codes say. The 706 text needs three arguments: folder, space needed, space
// free.
const char* const FileErrorTexts[15] = {
    "A %s megnyitása sikertelen",
    "A %s fájl olvasás sikertelen",
    "A %s fájl írása sikertelen",
    "A %s fájl módosítása sikertelen",
    "A %s fájl már létezik",
    "A %s fájl vagy könyvtár nem létezik",
    "A %s útvonalon nincs elég hely.\nSzükséges: %s; Rendelkezésre áll: %s",
    "A %s útvonalra nem lehet írni",
    "A %s fájl nem törölhető",
    "A %s könyvtár nem hozható létre",
    "A %s könyvtár nem törölhető",
    "A %s nem könyvtár",
    "A %s nem fájl",
    "A %s nem fájlnév",
    "A %s nem könyvtárnév",
};

QorFileExcept::QorFileExcept(int code, const StrVector& args) : QorExceptBaseArg(code, args) {}

const char* QorFileExcept::GetText() const { return code >= 700 && code <= 714 ? FileErrorTexts[code - 700] : nullptr; }

namespace {

struct OpenMode {
  DWORD creation = 0;
  DWORD access = 0;
  DWORD share = 0;
};

// Letters are taken from left to right and unknown characters are skipped; a null mode leaves all
// three fields zero. Once 'W' has been seen, no later letter changes the creation value. "r+s"
// gives OPEN_EXISTING, read and write access, and sharing for reading.
OpenMode ParseMode(const char* mode) {
  OpenMode m;
  bool sawW = false;       // 'W'
  bool sawCreate = false;  // 'w', 'W' or 'R'
  for (size_t i = 0; mode && mode[i]; ++i) {
    const char c = mode[i];
    if (c != 'r' && c != 'R' && c != 'w' && c != 'W' && c != 's') continue;
    const bool plus = mode[i + 1] == '+';
    if (plus) ++i;
    const DWORD both = GENERIC_READ | GENERIC_WRITE;
    switch (c) {
      case 'r':
        if (sawCreate) break;  // after a creation letter 'r' changes nothing
        m.creation = OPEN_EXISTING;
        m.access |= plus ? both : static_cast<DWORD>(GENERIC_READ);
        break;
      case 'R':
        if (!sawW) m.creation = OPEN_ALWAYS;
        sawCreate = true;
        m.access |= plus ? both : static_cast<DWORD>(GENERIC_READ);
        break;
      case 'w':
      case 'W':
        if (c == 'W') {
          m.creation = CREATE_ALWAYS;
          sawW = true;
        } else if (!sawW) {
          m.creation = CREATE_NEW;
        }
        sawCreate = true;
        // A plain 'w' or 'W' also takes away read access given by earlier letters, so order
        // matters: "Rw" ends as CREATE_NEW with write access only, "wR" as OPEN_ALWAYS with both.
        m.access = plus ? (m.access | both) : ((m.access | GENERIC_WRITE) & ~static_cast<DWORD>(GENERIC_READ));
        break;
      default:  // 's'
        m.share |= plus ? static_cast<DWORD>(FILE_SHARE_READ | FILE_SHARE_WRITE) : static_cast<DWORD>(FILE_SHARE_READ);
        break;
    }
  }
  return m;
}

constexpr DWORD kOpenFlags = FILE_ATTRIBUTE_ARCHIVE | FILE_FLAG_RANDOM_ACCESS | FILE_FLAG_OPEN_REPARSE_POINT;

}  // namespace

Files::Files() : handle(INVALID_HANDLE_VALUE) { ClearPath(); }

// The default constructor must run first, because Open begins with Close, which looks at the
// handle. It also means the destructor runs if Open throws.
Files::Files(const char* p, const char* mode, bool createDirs) : Files() { Open(p, mode, createDirs); }

Files::~Files() {
  if (IsOpen()) CloseHandle(handle);
}

void Files::ClearPath() { std::memset(path, 0, sizeof path); }

void Files::SetPath(const char* p) {
  ClearPath();
  if (p) std::strncpy(path, p, sizeof path - 1);
}

bool Files::Open(const char* p, const char* mode, bool createDirs) {
  Close();
  const OpenMode m = ParseMode(mode);
  if (createDirs && (m.access & GENERIC_WRITE) && p) {
    const std::string folder = ExtractFilePath(p, false);
    // What stands is the caller's; the folders made below it are checked as they are made.
    std::string standing = folder;
    // Climbs to the nearest folder that exists, and ends empty when the path gets no shorter. With
    // only C:\a present, C:\a\b\c climbs to C:\a, which becomes the base below which b and c are
    // made.
    while (!standing.empty() && !DirectoryExists(standing, false)) {
      const std::string up = ExtractFilePath(standing, false);
      standing = up.size() < standing.size() ? up : std::string();
    }
    if (standing != folder) ForceDirectories(folder, standing, true);
  }
  if (p && std::strlen(p) < sizeof path) handle = CreateFileA(p, m.access, m.share, nullptr, m.creation, kOpenFlags, nullptr);
  if (!IsOpen()) {
    // A path that does not fit the buffer with its terminator never reaches CreateFileA, so the
    // error number has to be set here.
    if (p && std::strlen(p) >= sizeof path) SetLastError(ERROR_FILENAME_EXCED_RANGE);
    handle = INVALID_HANDLE_VALUE;
    ClearPath();
    return false;
  }
  SetPath(p);
  return true;
}

bool Files::OpenSimple(const char* p, char mode) {
  Close();
  if (!p || std::strlen(p) >= sizeof path) {
    ClearPath();
    SetLastError(p ? ERROR_FILENAME_EXCED_RANGE : ERROR_INVALID_PARAMETER);
    return false;
  }
  SetPath(p);
  const DWORD shared = FILE_SHARE_READ | FILE_SHARE_WRITE;
  if (mode == 'w') {
    const DWORD access = GENERIC_READ | GENERIC_WRITE;
    // Trying CREATE_NEW and then OPEN_EXISTING never empties a file that is already there. If both
    // fail, the last error is that of the second attempt.
    handle = CreateFileA(p, access, shared, nullptr, CREATE_NEW, kOpenFlags, nullptr);
    if (!IsOpen()) handle = CreateFileA(p, access, shared, nullptr, OPEN_EXISTING, kOpenFlags, nullptr);
  } else {
    handle = CreateFileA(p, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, kOpenFlags, nullptr);
  }
  return IsOpen();
}

bool Files::Close() {
  if (!IsOpen()) return true;
  // When the system refuses, handle and path stay as they are, so Close can be called again.
  if (!CloseHandle(handle)) return false;
  handle = INVALID_HANDLE_VALUE;
  ClearPath();
  return true;
}

bool Files::IsOpen() const { return handle != INVALID_HANDLE_VALUE && handle != nullptr; }

std::string Files::GetFileName() const { return path; }

unsigned Files::GetSize() const { return IsOpen() ? GetFileSize(handle, nullptr) : 0; }

bool Files::Flush() { return IsOpen() && FlushFileBuffers(handle); }

// WinCreateHeld gets one function that opens a name and one that closes it. The closing one
// ignores the descriptor it is handed, because this object owns the handle. Mode "w+" means
// CREATE_NEW, so a name already in use is refused.
bool Files::CreateHeld(const std::string& path, const char* suffix, bool createDirs, std::string* name) {
  const auto create = [&](const std::string& made) {
    return Open(made.c_str(), "w+", createDirs) ? WinHandleDescriptor(handle) : -1;
  };
  return WinCreateHeld(path, suffix, name, create, [this](int) { Close(); }) >= 0;
}

int Files::Read(void* buf, int len, int offset) {
  if (!IsOpen() || len < 0 || offset < 0) return 0;
  if (!LockFile(handle, static_cast<DWORD>(offset), 0, static_cast<DWORD>(len), 0)) return 0;
  DWORD read = 0;
  // The offset is a non-negative int, so a valid position can't be mistaken for
  // INVALID_SET_FILE_POINTER, which is all ones. Near the end of the file the count may be less
  // than len.
  if (SetFilePointer(handle, offset, nullptr, FILE_BEGIN) == INVALID_SET_FILE_POINTER ||
      !ReadFile(handle, buf, static_cast<DWORD>(len), &read, nullptr))
    read = 0;
  UnlockFile(handle, static_cast<DWORD>(offset), 0, static_cast<DWORD>(len), 0);
  return static_cast<int>(read);
}

int Files::Append(const void* buf, int len) {
  if (!IsOpen() || len < 0) return -1;
  const DWORD offset = GetSize();
  if (offset == INVALID_FILE_SIZE) return -1;
  // The locked range lies beyond the current end: with a size of 100 and a len of 20 it covers
  // bytes 100 to 119, and success returns 100.
  if (!LockFile(handle, offset, 0, static_cast<DWORD>(len), 0)) return -1;
  DWORD written = 0;
  bool ok = SetFilePointer(handle, 0, nullptr, FILE_END) != INVALID_SET_FILE_POINTER &&
            WriteFile(handle, buf, static_cast<DWORD>(len), &written, nullptr) && written == static_cast<DWORD>(len);
  const DWORD error = ok ? ERROR_SUCCESS : GetLastError();
  // If 7 of 20 bytes were written from offset 100, the pointer stands at 107; stepping back 7 and
  // setting the end there restores the size of 100.
  if (!ok && written > 0) {
    // Cut a partial record off again so the file ends where it ended before.
    LONG back = -static_cast<LONG>(written);
    if (SetFilePointer(handle, back, nullptr, FILE_CURRENT) != INVALID_SET_FILE_POINTER) SetEndOfFile(handle);
  }
  UnlockFile(handle, offset, 0, static_cast<DWORD>(len), 0);
  if (!ok) SetLastError(error);  // the write's reason, not the clean-up's
  return ok ? static_cast<int>(offset) : -1;
}

int Files::Write(const void* buf, int offset, int len, int* written, bool throwOnError) {
  if (written) *written = 0;
  DWORD error = 0;
  if (!IsOpen()) {
    error = ERROR_INVALID_HANDLE;
  } else if (len < 0 || offset < 0) {
    error = ERROR_INVALID_PARAMETER;
  } else if (!LockFile(handle, static_cast<DWORD>(offset), 0, static_cast<DWORD>(len), 0)) {
    error = GetLastError();
  } else {
    DWORD count = 0;
    if (SetFilePointer(handle, offset, nullptr, FILE_BEGIN) == INVALID_SET_FILE_POINTER)
      error = GetLastError();
    else if (!WriteFile(handle, buf, static_cast<DWORD>(len), &count, nullptr))
      error = GetLastError();
    else if (written)
      *written = static_cast<int>(count);
    // An unlock failure is reported only if nothing failed earlier; *written then still holds the
    // count of bytes written.
    if (!UnlockFile(handle, static_cast<DWORD>(offset), 0, static_cast<DWORD>(len), 0) && error == 0)
      error = GetLastError();
  }
  return Report(error, throwOnError);
}

// With an empty path, as after a failed Open, the exception carries no argument.
int Files::Report(DWORD error, bool throwOnError) const {
  if (error != 0 && throwOnError)
    throw QorExceptSys(static_cast<int>(error), QOR_POS("Files::Write"), path[0] ? StrVector(path) : StrVector());
  return static_cast<int>(error);
}

int Files::Write(const void* buf, int len, int* written, bool throwOnError) {
  if (written) *written = 0;
  DWORD error = 0;
  const DWORD size = IsOpen() ? GetFileSize(handle, nullptr) : INVALID_FILE_SIZE;
  if (size == INVALID_FILE_SIZE) error = IsOpen() ? GetLastError() : static_cast<DWORD>(ERROR_INVALID_HANDLE);
  // The current size becomes the offset. A size of 2147483648 or more turns negative in the cast,
  // and the offset form answers with ERROR_INVALID_PARAMETER.
  if (error == 0) return Write(buf, static_cast<int>(size), len, written, throwOnError);
  return Report(error, throwOnError);
}
