// libxml_exchange.so: the library behind "XML_Exchange.dll", loaded with LoadLibraryA and
// resolved by plain name with GetProcAddress.
//
// A session is a 32-bit handle: InitLibrary gives out 1, 2, 3 ... and never 0 or -1. The
// library keeps each open session's settings until DestroyLibrary or until it is unloaded.
// It contacts no server when a session opens; texts are code page 1250. A failing entry
// sets the calling thread's last error (GetLastError of the module that loaded the
// library) to one of the codes below.
//
// Wire format (HTTP/1.1 over libcurl, ours). PostUzenet sends POST <url>/uzenet and
// Regisztracio POST <url>/regisztracio, each with Content-Type "text/xml; charset=windows-1250"
// and, for a session with a login, basic authentication with it. The body is
//   <?xml version="1.0" encoding="windows-1250"?>\r\n
//   <uzenet mod="<mode>">\r\n<m n="1">text</m>\r\n ... <m n="352">text</m>\r\n</uzenet>\r\n
// (for a registration <regisztracio> with the eight inputs as n="1" to n="8"), texts with
// & < > " escaped and every byte no document carries a blank (base/DataText.h). The local copy
// written to xmlPath is the same document.
//
// An answer is read strictly. Its body's text is what follows an optional UTF-8 byte-order mark
// and blanks; when it begins with "<", the first element text that is not blank. That text holds
// an exchange code when it begins with "XMLX_" (in any case) and exactly eight hex digits that no
// letter, digit or "_" follows ("XMLX_120000004" and "XMLX_20000004zzz" hold none). A code about
// the document (IsDocumentCode: XMLX_INVALID_XML, XMLX_INVALID_XML_FORMAT,
// XMLX_SCHEMA_CHECK_FAILED, XMLX_INVALID_MEASUREMENT_ID) refuses it and a server code
// (XMLX_SERVER_PROCESSING_ERROR ... XMLX_WRONG_VERSION) fails with itself, whatever the status;
// any other code gives XMLX_SEND_ERROR. Without a code, a post is accepted only by status 200
// with a body that is empty or the word "OK", blanks around it allowed; any other 200 (a proxy's
// or portal's page) gives XMLX_SEND_ERROR. A registration's 200 accepts with its own body: the
// login name, LF, the password. 401, 403 and 407 give XMLX_LOGIN_FAILED; 404 and 405
// XMLX_INVALID_URL; any other status XMLX_SEND_ERROR (a gateway's or proxy's answer says nothing
// about the document). Only the first 64 KB of a body are read; the transfer is cut there, and an
// answer cut so gives XMLX_SEND_ERROR whatever it holds. A server that cannot be reached (a failed TLS
// handshake or certificate included, for an https url) gives XMLX_CONNECT_FAILED, one that
// does not answer within the post's time XMLX_SEND_ERROR: the timeout (XmlSetTimeout), or
// less when the calling thread's deadline (XmlSetPostDeadline) comes first; it bounds the
// connect, the send and the answer, and a connection carrying nothing for as long is
// dropped. The proxy settings go to libcurl
// ("addr:port", user:password); the LAN flag and the dial-up name are not used.
#pragma once

#include <cstdint>

#include "platform/win/WinBase.h"

// Last-error codes of the library (bit 29 set: application-defined).
enum : DWORD {
  XMLX_GENERAL_ERROR = 0x20000001,
  XMLX_SEND_ERROR = 0x20000002,
  XMLX_LOGIN_FAILED = 0x20000003,
  XMLX_SCHEMA_CHECK_FAILED = 0x20000004,
  XMLX_CONNECT_FAILED = 0x20000005,
  XMLX_SERVER_PROCESSING_ERROR = 0x200001F5,
  XMLX_INVALID_SESSION = 0x200001F6,
  XMLX_INVALID_USER_NAME = 0x200001F7,
  XMLX_INVALID_XML = 0x200001F8,
  XMLX_INVALID_XML_FORMAT = 0x200001F9,
  XMLX_REGISTRATION_FAILED = 0x200001FA,
  XMLX_WRONG_VERSION = 0x200001FB,
  XMLX_INVALID_WINDOW = 0x200001FC,
  XMLX_INVALID_URL = 0x200001FD,
  XMLX_INVALID_LOG_FILE = 0x200001FE,
  XMLX_DIAL_UP_ERROR = 0x200001FF,
  XMLX_DLL_NOT_FOUND = 0x20000200,
  XMLX_ENTRY_NOT_FOUND = 0x20000201,
  XMLX_INVALID_LOCAL_FILE = 0x20000202,
  XMLX_INVALID_MEASUREMENT_ID = 0x20000203,
  XMLX_NOT_INITIALISED = 0x20000204,
  XMLX_OUTPUT_TOO_SMALL = 0x20000205,
};

// The codes by which the authority refuses the document itself; any other failure says nothing
// of it.
constexpr bool IsDocumentCode(DWORD code) {
  return code == XMLX_INVALID_XML || code == XMLX_INVALID_XML_FORMAT || code == XMLX_SCHEMA_CHECK_FAILED ||
         code == XMLX_INVALID_MEASUREMENT_ID;
}
// The codes a server answers with about its own state.
constexpr bool IsServerCode(DWORD code) { return code >= XMLX_SERVER_PROCESSING_ERROR && code <= XMLX_WRONG_VERSION; }

// The parameter block handed to Regisztracio: twelve pointer-sized slots. Slots 1 to 8 point
// at the eight NUL-terminated input texts, slots 9 and 11 at the output buffers for the web
// login name and password, slots 10 and 12 hold their capacities in bytes (NUL included).
struct XmlRegistrationParams {
  LPCSTR inputs[8];
  LPSTR loginName;
  intptr_t loginNameCapacity;
  LPSTR password;
  intptr_t passwordCapacity;
};
static_assert(sizeof(XmlRegistrationParams) == 12 * sizeof(void*));

// InitLibrary: opens a session with the connection settings and returns its handle, or -1
// with the last error set. Every text may be null (taken as empty) except url
// (XMLX_INVALID_URL). url is empty (a session that cannot post) or "http://host[:port][/path]" or "https://..."
// with a port of 1 to 65535, else XMLX_INVALID_URL. With logNeeded set, logPath names the
// log file (a Windows path text); one line per session event is appended to it, and a path
// that is empty or cannot be opened for appending gives XMLX_INVALID_LOG_FILE. The window is
// not used; the dial-up name and the proxy settings are kept for sending; loginName and
// password are kept as the session's web login (null: a session without login).
using XmlInitLibraryFn = int32_t (*)(HWND appWindow, LPCSTR url, LPCSTR loginName, LPCSTR password,
                                     BYTE logNeeded, LPCSTR logPath, BYTE lanConnection,
                                     LPCSTR rasConnectionName, LPCSTR proxyAddr, int32_t proxyPort,
                                     LPCSTR proxyUser, LPCSTR proxyPassword);

// DestroyLibrary: ends the session. Non-zero when it was open; 0 with XMLX_INVALID_SESSION
// for a handle that is not an open session (0, -1, one already ended).
using XmlDestroyLibraryFn = BYTE (*)(int32_t session);

// PostUzenet: writes the record given as its field table (352 pointers to NUL-terminated
// fields) as its local XML copy to xmlPath (a Windows path text, its folder existing), then
// posts it with the mode. Non-zero on success; 0 with XMLX_INVALID_SESSION, XMLX_INVALID_URL
// (a session without url), XMLX_INVALID_XML (no field table or a null field),
// XMLX_INVALID_LOCAL_FILE (the copy cannot be written) or the code of the post.
using XmlPostUzenetFn = BYTE (*)(int32_t session, char** fields, int32_t mode, LPCSTR xmlPath);

// Regisztracio: registers the instrument; on success writes the web login name and password
// into the block's output buffers. Non-zero on success; 0 with the codes of PostUzenet, or
// XMLX_OUTPUT_TOO_SMALL when an answer does not fit its buffer (the buffers then untouched).
using XmlRegisztracioFn = BYTE (*)(int32_t session, XmlRegistrationParams* params);

// XmlSetPostDeadline (below): the caller's bound on its posts.
using XmlSetPostDeadlineFn = void (*)(int32_t milliseconds);

extern "C" {
int32_t InitLibrary(HWND appWindow, LPCSTR url, LPCSTR loginName, LPCSTR password, BYTE logNeeded,
                    LPCSTR logPath, BYTE lanConnection, LPCSTR rasConnectionName, LPCSTR proxyAddr,
                    int32_t proxyPort, LPCSTR proxyUser, LPCSTR proxyPassword);
BYTE DestroyLibrary(int32_t session);
BYTE PostUzenet(int32_t session, char** fields, int32_t mode, LPCSTR xmlPath);
BYTE Regisztracio(int32_t session, XmlRegistrationParams* params);
// How long a post may take, in milliseconds (default 30000); 0 or less restores the default.
void XmlSetTimeout(int32_t milliseconds);
// The posts and registrations the calling thread makes end within milliseconds from this
// call (or within the timeout when it is shorter); 0 or less lifts the deadline.
void XmlSetPostDeadline(int32_t milliseconds);
}
