// libedi2rdm.so: the VOD library behind "EDI2RDM.DLL". It builds the station's outgoing VOD
// messages into the outbox, processes the incoming ones of the inbox, and keeps every message
// it builds or reads in the table "MessageStore" of the log database. The module binds its
// eight entry points by their decorated names through GetProcAddress (WinExportTable).
//
// Folders: inbox and outbox as platform/edi/EdiFolders.h resolves them from ".\EcKulso.ini"
// (read afresh by every call). Texts are code page 1250. All entries are synchronous and
// serialised; the library keeps one state per process: the connection of the last EdiInit,
// the text of the last failure and the processing report.
//
// Message file (our format): text lines ended by CR LF, fields separated by '|'. The first
// line is the header "VOD|<kind>|<number>|<yyyymmddhhnnss>"; each further line is a tag and
// its fields. Kinds and their lines:
//   QORECE  log settlement (sent):        NAPLO|<log number>            one per log, any number
//   QORECT  installation request (sent):  TELEPITOKOD|<installer code of Vod.ini, may be empty>
//   QORTEL  installation reply (received):
//           TELEPITOKOD|<installer code>
//           MEGYE|<MEK_KOD>|<MEK_RKOD>|<MEK_NEV>|<MEK_MEGYE>
//           ALLOMAS|<identifier>|<name>|<postcode>|<town>|<street>|<house no>|<tax no>|<bank account>
//           TELEPHELY|<identifier>|<name>|<postcode>|<town>|<street>|<house no>|<tax no>|<bank account>
//   QORNAK  log issue (received):
//           NAPLO|<B petrol or D diesel>|<log number>
//           LAP|<sheet number>                       one per sheet, the number's letter = the log's
//           PLAKETT|<sticker colour 1 or 2>|<quantity>   any number
// A field holds no '|', CR or LF. An unknown tag, a missing line or a field that does not fit
// its column refuses the whole message.
//
// Message store rows ("MessageStore", database 22): MS_ID and MS_Num from the counter
// "MessageStore" of the log database, MS_FileName the bare file name, MS_MsgType the kind
// letter (QORECT 'T', QORECE 'E', QORTEL 'T', QORNAK 'K'), MS_Create the server time (the
// date-time number yyyymmddhhmmss, universal time), MS_Process 'A', MS_Direction 'O' (sent) or 'I' (received),
// MS_VerNum 1, and the file's exact bytes, uncompressed, as a file blob of the store
// "EDIECMSG" (MS_Addr, MS_Size).
//
// Transactions: every entry that writes joins the transaction open on the connection (so a
// caller that rolls back loses what the entry wrote); without one it opens its own and
// commits it only when everything was written.
#pragma once

#include <cstdint>

// Results other than 0: the database status of the failing call, or one of these.
enum : int32_t {
  EDI_FAILED = -1,         // the message or the folders are not usable; text in EdiErrText
  EDI_NOT_INITIALISED = -2, // no EdiInit with a connection yet
};

// The size the module passes for error texts and report lines (259 characters and a NUL).
inline constexpr int32_t kEdiTextSize = 260;

// _EdiInit@4: keeps the connection handle for the calls that follow; 0.
using EdiInitFn = int32_t (*)(intptr_t hostDb);
// _EdiKuldes@12: builds one message of the kind from the parameter block (length bytes of
// NUL-terminated entries, one after another; null with 0 for none) into the outbox as
// "<kind>_<number, six digits>.dat" and stores it. QORECE: every entry a log number of an
// existing log ("Naplo"). QORECT: no entries. 0, or nonzero with the text in EdiErrText; on
// failure no file is left in the outbox and no row written.
using EdiKuldesFn = int32_t (*)(const char* kind, const char* block, int32_t length);
// _EdiFogadas@0: processes every "*.dat" of the inbox in name order, each in one step of its
// own: applied and stored, or refused with nothing of it written. Each file then leaves the
// inbox for "<inbox>\Feldolgozott" (applied) or "<inbox>\Hibas" (refused), replacing a file
// of the same name there. The report gets one line per event. 0 when every file was applied
// (also when there was none); else the status of the first refusal with its text.
using EdiFogadasFn = int32_t (*)();
// _EdiErrText@8: the text of the last failure into buffer, cut to size - 1 bytes and a NUL;
// nothing for a null buffer or a size below 1. Returns the bytes written without the NUL.
using EdiErrTextFn = int32_t (*)(char* buffer, int32_t size);
// _GetReportLineCount@0: lines of the processing report (0: none).
using GetReportLineCountFn = int32_t (*)();
// _GetReportLine@12: line index into buffer, bounded as EdiErrText; an index outside the
// report gives an empty text and -1.
using GetReportLineFn = int32_t (*)(char* buffer, int32_t size, int32_t index);
// _ClearReport@0: empties the report; 0.
using ClearReportFn = int32_t (*)();
// _GetNaploszam@12: the log numbers of the stored message id, "%"-separated, into buffer
// (bounded as EdiErrText); a message without log numbers gives an empty text. 0, 10002 for an
// unknown id, or the database status.
using GetNaploszamFn = int32_t (*)(int32_t id, char* buffer, int32_t size);

extern "C" {
int32_t EdiInit(intptr_t hostDb);
int32_t EdiKuldes(const char* kind, const char* block, int32_t length);
int32_t EdiFogadas();
int32_t EdiErrText(char* buffer, int32_t size);
int32_t GetReportLineCount();
int32_t GetReportLine(char* buffer, int32_t size, int32_t index);
int32_t ClearReport();
int32_t GetNaploszam(int32_t id, char* buffer, int32_t size);
}
