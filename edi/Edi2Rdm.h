// libedi2rdm.so: the VOD library behind "EDI2RDM.DLL". It builds the station's outgoing VOD
// messages into the outbox, processes the incoming ones of the inbox, and keeps every message
// it builds or reads in the table "MessageStore" of the log database. The module binds its
// eight entry points by their decorated names through GetProcAddress (EcWinExportTable).
//
// Folders: inbox and outbox as edi/EdiFolders.h resolves them from ".\EcKulso.ini"
// (read afresh by every call). Texts are code page 1250. All entries are synchronous and
// serialised; the library keeps one state per process: the connection of the last EdiInit,
// the text of the last failure and the processing report.
//
// Message file (our format): text lines, fields separated by '|'. The library writes each line
// ended by CR LF; it reads a line as ended by LF or CR LF and passes over empty lines, wherever
// they stand (edi/EdiLines.h: the one reading of the parser and of every check). The first
// line is the header "VOD|<kind>|<number: 1 to 999999>|<yyyymmddhhnnss: a date and time that
// exist>"; each further line is a tag and its fields. Kinds and their lines (how many, then
// each field's form):
//   QORECE  log settlement (sent):        NAPLO|<log number>            any number of lines
//   QORECT  installation request (sent):  TELEPITOKOD|<installer code of Vod.ini, may be empty>
//   QORTEL  installation reply (received), each line once:
//           TELEPITOKOD|<1-20 letters, digits or '-'>
//           MEGYE|<MEK_KOD: 2 digits>|<MEK_RKOD: 1-2 capitals>|<MEK_NEV: 1-80>|<MEK_MEGYE: 1-80>
//           ALLOMAS|<identifier: 1-10 digits>|<name: 1-80>|<postcode: 4 digits>|<town: 1-40>|
//                   <street: 1-60>|<house no: 1-20>|<tax no: 8 digits-1 digit-2 digits>|
//                   <bank account: 8-8 or 8-8-8 digits>
//           TELEPHELY|  the fields of ALLOMAS
//   QORNAK  log issue (received):
//           NAPLO|<B petrol or D diesel>|<log number: that letter and 13 digits>   once
//           LAP|<sheet number: the log's letter and 7 digits>     1 to 500 lines, each number once
//           PLAKETT|<sticker colour 1 or 2>|<quantity 1 to 99999>  0 to 2 lines, each colour once
// (n-m: a text of n to m characters.) No text of a message holds '|' or a control byte (below
// 0x20, or 0x7F; LF and CR LF only end lines). An unknown tag, a line count out of its range, a
// control byte, a field not of its form, a log that exists or a sheet already registered
// refuses the whole message, naming why: nothing of it is written. A file whose last line has
// no end (LF) is not whole: it is neither applied nor refused, unless it already holds a control
// byte that ends no line (vodfolders::Arrival::Unreadable), which no rest makes a message: that
// one is refused at once. The format holds no count of lines and no closing line: a message cut
// after a whole line cannot be told from a shorter one by its text. A file of more than 1 MB is
// refused unread.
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
// commits it only when everything was written. Nothing leaves before that commit: a message
// sent inside the caller's transaction is only stored (the caller writes it out from the
// store once its transaction has committed).
//
// "Vod.ini" (section "common", key "TelepitoKod") follows the installer code of the last reply
// the station committed: a reply applied in the entry's own transaction writes it after the
// commit; at EdiInit and at each EdiFogadas the file is written again when it is missing or
// holds another code (a write lost to a crash, or a reply applied inside the caller's
// transaction, which is never written before that commit). The file is written under a
// temporary name and renamed when complete; without a committed reply it is left alone.
#pragma once

#include <cstdint>

// Results other than 0: the database status of the failing call, or one of these.
enum : int32_t {
  EDI_FAILED = -1,         // the message or the folders are not usable; text in EdiErrText
  EDI_NOT_INITIALISED = -2, // no EdiInit with a connection yet
};

// The size the module passes for error texts and report lines (259 characters and a NUL).
inline constexpr int32_t kEdiTextSize = 260;

// _EdiInit@4: keeps the connection handle for the calls that follow and brings "Vod.ini" up to
// the committed installer code (unless a transaction is open on the connection); 0, also when
// that write fails (its text in EdiErrText).
using EdiInitFn = int32_t (*)(intptr_t hostDb);
// _EdiKuldes@12: builds one message of the kind from the parameter block (length bytes of
// NUL-terminated entries, one after another; null with 0 for none) and stores it; in a
// transaction of its own it then writes it whole into the outbox as "<kind>_<number, six
// digits>.dat" (inside the caller's transaction it writes no file). QORECE: every entry a log
// number of an existing log ("Naplo"). QORECT: no entries. 0, or nonzero with the text in
// EdiErrText; on a failure before the commit no file is left in the outbox and no row
// written; an outbox that cannot be written after the commit says so, the message stored.
using EdiKuldesFn = int32_t (*)(const char* kind, const char* block, int32_t length);
// _EdiFogadas@0: processes every "*.dat" of the inbox in name order, each in one step of its
// own: applied and stored, or refused for what it says with nothing of it written. A file that
// is not whole (its last line still arriving: vodfolders::ArrivalOf), one not settled (held open for writing by a process, changed while it was read or
// watched: vodfolders::ReadPlainFile; the files are sighted first, so a receive watches once),
// an entry that is no plain file, also one swapped in after the listing (a symbolic link is never
// followed, a pipe never waited on) and a name that is no plain name (vodfolders::NameFault) stay
// in the inbox untouched, each a report line naming it (vodfolders::ShownName, as every name of
// the report), and the processing goes on with the files after them. An empty file that stood
// still is refused ("Az üzenet üres."). Each other file then leaves
// the inbox for "<inbox>\Feldolgozott" (applied) or "<inbox>\Hibas" (refused),
// replacing a file of the same name there, only while its name still names the file read,
// unchanged and holding the bytes read (vodfolders::StillHolds): a file that took the name meanwhile (or the file written
// since) stays in the inbox for the next receive, its report line saying so, and the result is
// EDI_FAILED; the message read is applied all the same when it stood still and was read whole. A failure of the station's own while a file is
// read or applied (a database status, a commit, a full disk, a file that cannot be read)
// writes nothing of it and ends the processing: that file and the ones after it stay in the
// inbox for the next receive, and the report says so with the reason. A file stored before as received with the same bytes (applied, but
// left in the inbox) is only moved. An applied message is never reported as refused: a move
// or a "Vod.ini" write that fails after its commit is reported with it. A file applied inside
// the caller's transaction stays in the inbox: the next receive moves it as stored (committed)
// or applies it again (rolled back). Before the files,
// "Vod.ini" is brought up to the committed installer code (a failure is a report line and the
// result, the files are processed all the same). The report gets one line per event. 0 when every file was applied and moved (also when there was none); else
// the status of the first failure with its text.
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
