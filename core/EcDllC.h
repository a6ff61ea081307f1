/* The module's nine exported functions and the host's callback types, for a host in C or C++
 * (libEcDll.so; installed as DIR/include/ecdll/EcDllC.h, beside QorDbHostC.h). Only these nine
 * leave libEcDll.so. Each function's type is declared once (EcInitFn ...): a host that loads the
 * module with dlopen takes its entry points as pointers to these types.
 *
 * Working functions (EcInit, EcGetData, EcCallWin, EcSetData) refuse re-entry with 10002
 * ("Zöldkártyás modul jelenleg nem elérhető") and return 0 or a failure code: the
 * exception's own code for module errors, 8 before EcInit ("Hiányzó objektum!"), 1 for any
 * other failure. A failure replaces the last error text; a success leaves it. Texts are
 * code page 1250.
 *
 * Threads: any thread of the host may call. One call is in the module at a time: a working
 * function, EcSetSavePtr or EcSetRightPtr called by another thread meanwhile is a re-entry and
 * answers 10002 at once (the callbacks may be set from inside a call of the same thread, a
 * callback of the host's). The last error text is the calling thread's own, as the Windows
 * API's last error is: EcGetErrText gives the text of the calling thread's last failure (an
 * empty text before any). EcGetErrText and EcFreePtr may be called from any thread at any
 * time. EcDestroy waits while another thread's call runs, then deletes the module; called from
 * inside a call of its own thread it is refused (the calling thread's text tells 10002).
 *
 * A child the host forks without exec after it first called EcInit: whatever the moment of the
 * fork (between calls, while another thread's call, EcInit or EcDestroy ran, inside a callback,
 * after an EcDestroy), every working function and both callback setters answer 10015 ("Hibás
 * kapcsolat!") there, touching nothing of the parent's module. Once the child has closed the
 * server and opened it afresh (QorDbHostC.h), EcInit on the new connection starts the module
 * anew in the child, freeing nothing of the parent's; EcDestroy before it lets the parent's
 * module go without running any of it. Where another thread of the parent was inside a library
 * whose own locks a child cannot make anew at the fork (a print in cairo and fontconfig, a send
 * in libcurl, the C library's time, locale and code page functions), those locks may stay held
 * in the child for good: there every working function and both setters, EcInit included
 * whatever the connection, answer 10080 at once, with the libraries named and what to do, and
 * the module never starts in that child. Opening the server again does not help there: the
 * child execs (a fresh program may load the module) or exits, and the host forks its next
 * child while no other thread is inside the module. Nothing on a child's way (the server's
 * open, EcInit, a read, a print) makes a C++ stream or takes the lock of the process's global
 * C++ locale: a host's std::locale::global and its own threads' iostreams never hold a child.
 * What the module cannot see are the host's own threads inside the C library's time, locale
 * and code page functions (localtime, setlocale, newlocale, iconv_open), inside SQLite, or
 * inside cairo, fontconfig or libcurl at the fork: their locks stay held in the child, which
 * may then wait on them in its start. A host whose threads make such calls forks while none of
 * them does, or execs in the child. The moments at which a child may start the module anew:
 * a fork while no other thread of the host is inside one of the nine, or from inside the
 * forking thread's own callback; a fork beside another thread's call may find that thread
 * inside such a library. A child that execs at once may be forked at any moment.
 *
 * EcInit answers 0; 10002 beside another thread's call; 10015 or 10080 in a forked child as
 * above; -1 when the station's folder (the current folder, where the module reads .\EcKulso.ini)
 * cannot be used: its real path longer than the module's paths carry (464 bytes,
 * StationFolderLimit.h; the text names the folder, its length and the limit: the host moves
 * the station to a shorter path), or its settings file EcKulso.ini cannot be read or is no
 * plain file (the text "A zöldkártyás modul inicializációja nem sikerült!", the box
 * "Inicializációs hiba" naming the file and why); else the failing step's own code and text
 * (1 with its text for a failure without a code of its own).
 *
 * Each of the nine holds off the calling thread's cancellation (pthread_cancel) for the call,
 * the host's callbacks included: a thread cancelled meanwhile ends at its next cancellation
 * point after the call, which has run whole. A host thread that ends itself inside a callback
 * (pthread_exit, or a cancellation its callback lets in) ends there: the unwinding passes
 * through the module, which lets go of what the call held (its open transaction rolled back,
 * the module free for the host's other threads); the call returns no answer. Whatever a
 * callback does to its thread's cancellation state or type and returns, both are the module's
 * again before it goes on: a cancellation the callback let in and asked for takes effect at the
 * thread's next cancellation point after the call, which has run whole.
 *
 * A callback that throws (any exception: a std::exception, an int, a type of the host's own) has
 * failed: the throw stays in the module, is written in the station's log (EcDll.log) and is
 * taken as the answer -1 of a SaveCallback or 0 (no right) of a RightCallback; the module goes
 * on exactly as for that answer (a refused save is taken back and told as the window tells a
 * refusal; the instrument's program hears -1). A callback must not longjmp (or siglongjmp) out
 * of the module: the frames it skips never let go of the call, and every later call answers
 * 10002 for good.
 *
 * Exit and unload: exit() from any thread, also while another thread's call runs, ends the
 * process; the module's static objects stay while a call runs (its thread still uses them).
 * The host unloads the library (dlclose) only while none of its threads is inside one of the
 * nine or a callback of the module's, best after EcDestroy: the unload unmaps the code such a
 * thread runs, and no library can keep itself mapped for a running call and still leave the
 * process at the unload. A library unloaded without EcDestroy frees the module as it unloads.
 *
 * The nine and the callbacks are declared with ECDLL_CALL, their calling convention: stdcall
 * where the platform has one apart from its default (32-bit Windows), else nothing. The
 * header's macros (ECDLL_CALL, EC_EXPORT) are defined only where the host has not defined them
 * itself. */
#ifndef ECDLL_ECDLLC_H
#define ECDLL_ECDLLC_H

#ifndef ECDLL_CALL
#if defined(_WIN32) && !defined(_WIN64)
#define ECDLL_CALL __stdcall
#else
#define ECDLL_CALL
#endif
#endif

/* What leaves libEcDll.so. */
#ifndef EC_EXPORT
#if defined(__GNUC__)
#define EC_EXPORT __attribute__((visibility("default")))
#else
#define EC_EXPORT
#endif
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* kind 0: the job record (sizeof(HostJobRecord), 46 on 32 bits) after a job's save, inside
 * the module's transaction; 1, 2: a worksheet query (length 9). The last two arguments are
 * always 0. 0: success. */
typedef int (ECDLL_CALL *SaveCallback)(int kind, void* ctx, void* record, int length, int reserved1, int reserved2);
/* Nonzero: the current user has the right; windowCode is the window being shown. */
typedef int (ECDLL_CALL *RightCallback)(int right, int windowCode, void* ctx);

/* The first call creates the module and starts it on the host's connection and window (the
 * host's main window, HWND: any non-null handle of the host's own); every call clears both
 * callbacks and checks the station settings. */
typedef int ECDLL_CALL EcInitFn(void* hostDb, void* hostApp);
/* Deletes the module and frees its data modules, forms and frames (a later EcInit makes them
 * anew); harmless when there is none. While another thread's call runs it waits for that call
 * to end; from inside a call of the calling thread it is refused. A library unloaded without it
 * (no call running: see above) frees them as it unloads. */
typedef void ECDLL_CALL EcDestroyFn(void);
/* A result record of data type (low byte of type); *out belongs to the host until EcFreePtr.
 * out and outLen must not be null (3). inLen is the input's length in bytes, never negative
 * (3); for type 14 the input is the certifier's text, read up to its NUL and no further than
 * inLen bytes when inLen is given; an inLen of 0 means a NUL-terminated text. */
typedef int ECDLL_CALL EcGetDataFn(int type, char** out, int* outLen, const char* in, int inLen);
/* Shows the window of code (low byte of code) modally; 0 once it has closed. */
typedef int ECDLL_CALL EcCallWinFn(int code, void* data, int len);
/* Hands over host data of data type (low byte of type). */
typedef int ECDLL_CALL EcSetDataFn(int type, void* data, int len);
/* A copy of the last error text (empty before any failure), also stored through out. */
typedef char* ECDLL_CALL EcGetErrTextFn(char** out);
/* Gives back a buffer of EcGetData or EcGetErrText; null is harmless. */
typedef void ECDLL_CALL EcFreePtrFn(void* p);
/* Install the host's callbacks; 8 before EcInit. */
typedef int ECDLL_CALL EcSetSavePtrFn(void* ctx, SaveCallback fn);
typedef int ECDLL_CALL EcSetRightPtrFn(void* ctx, RightCallback fn);

EC_EXPORT EcInitFn EcInit;
EC_EXPORT EcDestroyFn EcDestroy;
EC_EXPORT EcGetDataFn EcGetData;
EC_EXPORT EcCallWinFn EcCallWin;
EC_EXPORT EcSetDataFn EcSetData;
EC_EXPORT EcGetErrTextFn EcGetErrText;
EC_EXPORT EcFreePtrFn EcFreePtr;
EC_EXPORT EcSetSavePtrFn EcSetSavePtr;
EC_EXPORT EcSetRightPtrFn EcSetRightPtr;

#ifdef __cplusplus
}  /* extern "C" */
#endif

#endif /* ECDLL_ECDLLC_H */
