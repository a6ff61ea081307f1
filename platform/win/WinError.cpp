/*
 * Turns Windows and Windows Sockets error numbers into Hungarian system texts held in one constant
 * table. SystemMessageText searches it and hands out the stored text; SystemErrorText and
 * FormatMessageA both build on that search. The first always yields a displayable string, while
 * the second follows the Windows calling convention, with flags, a caller's buffer or an allocated
 * block, and failures told through the last error.
 */
#include "platform/win/WinError.h"

#include <cstdlib>
#include <cstring>

namespace ecwin {

namespace {

// One number and its text. The text is a string literal, so callers of SystemMessageText get a
// pointer they must not free or write to.
struct MessageEntry {
  DWORD id;
  const char* text;
};

// The system texts of the user's language (Hungarian), as the message table gives them.
constexpr MessageEntry kMessages[] = {
    {ERROR_SUCCESS, "A művelet sikeresen befejeződött.\r\n"},
    {ERROR_INVALID_FUNCTION, "Hibás függvény.\r\n"},
    {ERROR_FILE_NOT_FOUND, "A rendszer nem találja a megadott fájlt.\r\n"},
    {ERROR_PATH_NOT_FOUND, "A rendszer nem találja a megadott elérési utat.\r\n"},
    {ERROR_TOO_MANY_OPEN_FILES, "A rendszer nem tudja megnyitni a fájlt.\r\n"},
    {ERROR_ACCESS_DENIED, "A hozzáférés megtagadva.\r\n"},
    {ERROR_INVALID_HANDLE, "Érvénytelen leíró.\r\n"},
    {ERROR_NOT_ENOUGH_MEMORY, "Nincs elég tárhely a parancs feldolgozásához.\r\n"},
    {ERROR_INVALID_DRIVE, "A rendszer nem találja a megadott meghajtót.\r\n"},
    {ERROR_NO_MORE_FILES, "Nincs több fájl.\r\n"},
    {ERROR_WRITE_PROTECT, "Az adathordozó írásvédett.\r\n"},
    {ERROR_NOT_READY, "Az eszköz nem áll készen.\r\n"},
    {ERROR_WRITE_FAULT, "Az eszközre nem lehet írni.\r\n"},
    {ERROR_READ_FAULT, "Az eszközről nem lehet olvasni.\r\n"},
    {ERROR_SHARING_VIOLATION,
     "A folyamat nem fér hozzá a fájlhoz, mert azt egy másik folyamat használja.\r\n"},
    {ERROR_LOCK_VIOLATION, "A folyamat nem fér hozzá a fájlhoz, mert annak egy részét egy másik folyamat zárolta.\r\n"},
    {ERROR_HANDLE_EOF, "Elérte a fájl végét.\r\n"},
    {ERROR_DEV_NOT_EXIST, "A megadott hálózati erőforrás vagy eszköz már nem érhető el.\r\n"},
    {ERROR_FILE_EXISTS, "A fájl létezik.\r\n"},
    {ERROR_INVALID_PARAMETER, "A paraméter nem megfelelő.\r\n"},
    {ERROR_INSUFFICIENT_BUFFER, "A rendszerhívásnak átadott adatterület túl kicsi.\r\n"},
    {ERROR_DISK_FULL, "Nincs elég hely a lemezen.\r\n"},
    {ERROR_MOD_NOT_FOUND, "A megadott modul nem található.\r\n"},
    {ERROR_PROC_NOT_FOUND, "A megadott eljárás nem található.\r\n"},
    {ERROR_DIR_NOT_EMPTY, "A könyvtár nem üres.\r\n"},
    {ERROR_NOT_LOCKED, "A szegmens már fel van oldva.\r\n"},
    {ERROR_ALREADY_EXISTS, "Nem lehet létrehozni a fájlt, mert az már létezik.\r\n"},
    {ERROR_FILENAME_EXCED_RANGE, "A fájlnév vagy a kiterjesztés túl hosszú.\r\n"},
    {ERROR_DIRECTORY, "A könyvtárnév érvénytelen.\r\n"},
    {ERROR_IO_DEVICE, "A kérést nem lehet végrehajtani egy I/O-eszköz hibája miatt.\r\n"},
    {ERROR_MR_MID_NOT_FOUND, "Az üzenetszámhoz nem található szöveg.\r\n"},
    {ERROR_RESOURCE_LANG_NOT_FOUND, "A megadott nyelvű erőforrás nem található.\r\n"},
    {WSAEINTR, "Egy blokkoló művelet megszakadt.\r\n"},
    {WSAEBADF, "A fájlleíró érvénytelen.\r\n"},
    {WSAEACCES, "A hozzáférési engedélyek nem teszik lehetővé a csatlakozóhoz való hozzáférést.\r\n"},
    {WSAEFAULT, "A rendszer érvénytelen mutatócímet észlelt egy hívás argumentumában.\r\n"},
    {WSAEINVAL, "Érvénytelen argumentum.\r\n"},
    {WSAEMFILE, "Túl sok megnyitott csatlakozó.\r\n"},
    {WSAEWOULDBLOCK, "Nem blokkoló csatlakozón a művelet nem fejezhető be azonnal.\r\n"},
    {WSAEINPROGRESS, "Egy blokkoló művelet már folyamatban van.\r\n"},
    {WSAENOTSOCK, "A művelet egy nem csatlakozó objektumon lett megkísérelve.\r\n"},
    {WSAEADDRINUSE, "A csatlakozócím már használatban van.\r\n"},
    {WSAEADDRNOTAVAIL, "A kért cím ebben a környezetben nem érvényes.\r\n"},
    {WSAENETDOWN, "A hálózat nem működik.\r\n"},
    {WSAENETUNREACH, "A hálózat nem érhető el.\r\n"},
    {WSAECONNABORTED, "A gazdagépen futó szoftver megszakította a kapcsolatot.\r\n"},
    {WSAECONNRESET, "A távoli állomás kényszerítetten bezárta a kapcsolatot.\r\n"},
    {WSAENOBUFS, "Nincs elég pufferterület, vagy a sor megtelt.\r\n"},
    {WSAENOTCONN, "A csatlakozó nincs kapcsolatban.\r\n"},
    {WSAETIMEDOUT, "A kapcsolódási kísérlet sikertelen, mert a kapcsolt fél nem válaszolt időben.\r\n"},
    {WSAECONNREFUSED, "A kapcsolat nem jött létre, mert a célszámítógép visszautasította.\r\n"},
    {WSAEHOSTUNREACH, "A gazdagép nem érhető el.\r\n"},
    {WSASYSNOTREADY, "A hálózati alrendszer nem áll készen.\r\n"},
    {WSAVERNOTSUPPORTED, "A kért Windows Sockets verzió nem támogatott.\r\n"},
    {WSANOTINITIALISED, "A Windows Sockets még nincs inicializálva.\r\n"},
    {WSAHOST_NOT_FOUND, "Ismeretlen gazdagép.\r\n"},
    {WSATRY_AGAIN, "A gazdagép neve átmenetileg nem oldható fel.\r\n"},
    {WSANO_DATA, "A kért névhez nem tartozik adat.\r\n"},
};

// Language 0 and the neutral and default ones pass. MAKELANGID puts the sublanguage above bit 10,
// so LANG_NEUTRAL with SUBLANG_DEFAULT is 1 << 10 = 0x0400.
bool KnownLanguage(DWORD languageId) {
  return languageId == 0 || languageId == 0x0400 || languageId == 0x0800 ||
         languageId == MAKELANGID(LANG_NEUTRAL, SUBLANG_NEUTRAL) ||
         languageId == MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT);
}

}  // namespace

LPCSTR SystemMessageText(DWORD messageId) {
  // A linear search that needs no order in the table; were a number entered twice, the first entry
  // would win.
  for (const auto& entry : kMessages)
    if (entry.id == messageId) return entry.text;
  return nullptr;
}

// Leaves the last error as it is, so a caller may still read it afterwards. Number 18 gives "Nincs
// több fájl." and number 9999, which the table lacks, gives "Hibakód: 9999."
std::string SystemErrorText(DWORD error) {
  const char* known = SystemMessageText(error);
  std::string text = known ? known : "Hibakód: " + std::to_string(error) + ".";
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text;
}

// Checks the flags and buffer first, then the language, the number and last the space, so the last
// error names the first of these that fails. On success the last error is left untouched.
DWORD FormatMessageA(DWORD flags, const void* /*source*/, DWORD messageId, DWORD languageId, LPSTR buffer,
                     DWORD size, va_list* /*arguments*/) {
  // Texts come from the table alone, so a request for a string or module source is refused even
  // when the system flag is set as well.
  if (!(flags & FORMAT_MESSAGE_FROM_SYSTEM) || (flags & (FORMAT_MESSAGE_FROM_STRING | FORMAT_MESSAGE_FROM_HMODULE)) ||
      buffer == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  if (!KnownLanguage(languageId)) {
    SetLastError(ERROR_RESOURCE_LANG_NOT_FOUND);
    return 0;
  }
  const char* text = SystemMessageText(messageId);
  if (text == nullptr) {
    SetLastError(ERROR_MR_MID_NOT_FOUND);
    return 0;
  }
  // The length is in bytes, as are size and the returned count.
  const size_t length = std::strlen(text);
  if (flags & FORMAT_MESSAGE_ALLOCATE_BUFFER) {
    // The larger of the text with its NUL and the caller's minimum: a text of 20 bytes gives a
    // block of 21 for size 0, and of 64 for size 64.
    const size_t blockSize = length + 1 > size ? length + 1 : size;
    char* block = static_cast<char*>(std::calloc(blockSize, 1));
    if (block == nullptr) {
      SetLastError(ERROR_NOT_ENOUGH_MEMORY);
      return 0;
    }
    // The NUL is not copied: calloc zeroed the block, which is at least one byte longer than the
    // text.
    std::memcpy(block, text, length);
    *reinterpret_cast<LPSTR*>(buffer) = block;
  } else {
    // The NUL must fit too: a text of 20 bytes needs a size of 21. When it does not fit, nothing
    // is written to the buffer.
    if (length + 1 > size) {
      SetLastError(ERROR_INSUFFICIENT_BUFFER);
      return 0;
    }
    std::memcpy(buffer, text, length + 1);
  }
  // The text's own length in both cases, even when the allocated block is larger.
  return static_cast<DWORD>(length);
}

// Pairs with the calloc in FormatMessageA, so the block has to be released here and not with
// delete.
HLOCAL LocalFree(HLOCAL mem) {
  std::free(mem);
  return nullptr;
}

}  // namespace ecwin
