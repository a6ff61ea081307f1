// libduvuderedizo.so: the instrument library behind "DUVUDEREDIZO.DLL", reached by ordinal:
// GetProcAddress(module, MAKEINTRESOURCEA(n)) with the ordinals below.
//
// Its windows are headless: an entry records its call in the journal and answers from the
// script. The library keeps no call-order rule of its own; the journal shows the order in
// which the entries were called. Window handles and pointers are pointer-sized; every other
// argument is a 32-bit int; texts are NUL-terminated code page 1250.
//
// Script: a text file (UTF-8, converted to code page 1250), one directive per line, blanks
// around words ignored, '#' starts a comment line:
//   answer <ordinal> <int>       the result of entry 1, 10, 11 or 18 (default 0)
//   error <text>                 the text entry 19 gives after a refusal by entry 18
//                                (default "A műszer nem fogadta el a beállításokat!")
//   journal <linux path>         also append every journal line (and LF) to this file (a plain
//                                file only, made when missing: never through a link or into
//                                a pipe standing at its name)
//   on <ordinal> [<int>]         starts the actions played after that entry has been called
//                                (with <int>, only when its first int argument, the mode
//                                for entry 1, equals it); as an instrument program's window
//                                works from messages, the entry posts them to the thread
//                                (platform/win/WinMessage.h) and the caller's message loop
//                                (a modal form's) plays them later, never the entry itself:
//     save <certificate id>      call the save callback (entry 29) with the id and its context
//     print <certificate id>     call the print callback (entry 14) with the id and its context
//     close                      call the close callback (entry 27)
// An action before any "on", an unknown directive or a bad number is an error of its line.
//
// Journal: one line per entry call, "<ordinal>" and its arguments separated by blanks:
// ints in decimal, texts in double quotes (null texts as null), handles and pointers in
// hexadecimal ("0x1f00", null as 0); then, for an entry with a result, " -> <result>".
// A played action adds "save|print \"<id>\" -> <answer>" or "close -> <answer>";
// "... no callback" when none is registered, "... threw <text>" when the callback threw
// (the exception ends there).
//
// The library writes no database: the certificates a script saves or prints must exist
// (seed data or an earlier step of the scenario), complete as the instrument's program
// stores them (host/station/instrument.seed holds the demo's).
#pragma once

#include "platform/win/WinBase.h"

// The entries by ordinal.
enum : int {
  INSTR_START = 1,            // start (owner, parent, mode)
  INSTR_SHOW_WINDOW = 2,      // show window (window)
  INSTR_CLOSE_WINDOW = 3,     // close window (window)
  INSTR_PLACE_WINDOW = 4,     // place window (left, top, width, height)
  INSTR_STOP = 5,             // stop ()
  INSTR_RELEASE = 8,          // release ()
  INSTR_WINDOW_22 = 10,       // window of code 22 (0)
  INSTR_WINDOW_23 = 11,       // window of code 23 (0) -> nonzero: no lambda calculation
  INSTR_PRINT_CALLBACK = 14,  // register the print callback (callback, context)
  INSTR_SETTINGS = 18,        // exchange settings -> 0 accepted
  INSTR_ERROR_TEXT = 19,      // error text of the last refusal by entry 18
  INSTR_WINDOW_SETTING = 23,  // setting of a window (window, value)
  INSTR_OPENING_SETTING = 25, // setting before an opening (value)
  INSTR_VEHICLE = 26,         // vehicle of the job (vehicle id)
  INSTR_CLOSE_CALLBACK = 27,  // register the close callback (callback)
  INSTR_TEXT = 28,            // text parameter of a window (window, parameter, text)
  INSTR_SAVE_CALLBACK = 29,   // register the save callback (callback, context)
};

// Callbacks the library calls: save and print get a certificate id and the registered
// context and answer 0 or a status; close answers 0.
using InstrumentCertCallback = int (*)(LPCSTR certificateId, void* context);
using InstrumentCloseCallback = int (*)();

// Entry 1: starts the library; answers the script's "answer 1" (default 0). Unless a script
// was loaded, the first start plays the script named by the environment variable
// DUVUDEREDIZO_SCRIPT, and answers -1 (from then on) when that script is bad.
using InstrumentStartFn = int (*)(HWND owner, HWND parent, int mode);
// Entries 2, 3, 25: a window number or a setting; answer 0.
using InstrumentIntFn = int (*)(int value);
// Entry 4: places the library's window; answers 0.
using InstrumentPlaceFn = int (*)(int left, int top, int width, int height);
// Entries 5 and 8: stop and release; no result.
using InstrumentVoidFn = void (*)();
// Entries 10 and 11: the windows of codes 22 and 23; answer the script's answer (default 0).
using InstrumentWindowFn = int (*)(int value);
// Entries 14 and 29: register the print or save callback with its context; answer 0.
using InstrumentSetCertCallbackFn = int (*)(InstrumentCertCallback callback, void* context);
// Entry 18: records the exchange settings; answers the script's "answer 18" (default 0), and a
// nonzero answer makes entry 19 give the script's error text.
using InstrumentSettingsFn = int (*)(LPCSTR url, int logNeeded, LPCSTR logPath, int lanConnection,
                                     LPCSTR rasConnectionName, LPCSTR proxyAddr, int proxyPort,
                                     LPCSTR proxyUser, LPCSTR proxyPassword, LPCSTR baseXmlPath);
// Entry 19: the text of the last refusal by entry 18; "" when entry 18 has not refused. The
// text stays valid until the next call of entry 18.
using InstrumentErrorTextFn = LPCSTR (*)();
// Entry 23: a setting of a window; answers 0.
using InstrumentWindowSettingFn = int (*)(int window, int value);
// Entry 26: the vehicle id (an empty text is a vehicle id); answers 0.
using InstrumentVehicleFn = int (*)(LPCSTR vehicleId);
// Entry 27: registers the close callback; answers 0.
using InstrumentSetCloseCallbackFn = int (*)(InstrumentCloseCallback callback);
// Entry 28: a text parameter of a window; answers 0.
using InstrumentTextFn = int (*)(int window, int parameter, LPCSTR text);

// Named exports for tests and the host (GetProcAddress by name):
extern "C" {
// Clears the journal, the callbacks and the answers, then plays the script at the Linux
// path (a plain file of at most 1 MiB: a link or a pipe there is not read, never waited on).
// 0 on success, -1 when the file cannot be read, otherwise the number of the first bad
// line (then defaults hold). Null: the state right after loading (defaults, and the next
// start consults DUVUDEREDIZO_SCRIPT).
int InstrumentLoadScript(LPCSTR path);
// The journal so far, one line per call, each ended by LF; valid until the next call.
LPCSTR InstrumentJournal();
// What of the script could not be played since it was loaded, one line each, ended by LF:
// "<script line>: <journal line>" for an action whose callback is missing or threw, and for
// a script that cannot be read (line 0) or has a bad line. Valid until the next call.
LPCSTR InstrumentFailures();
}
using InstrumentLoadScriptFn = int (*)(LPCSTR path);
using InstrumentJournalFn = LPCSTR (*)();
using InstrumentFailuresFn = LPCSTR (*)();
