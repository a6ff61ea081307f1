// The module's nine exported functions, the host's callback types and the heap of the
// buffers handed to the host. Only these nine leave libEcDll.so.
//
// Working functions (EcInit, EcGetData, EcCallWin, EcSetData) refuse re-entry with 10002
// ("Zöldkártyás modul jelenleg nem elérhető") and return 0 or a failure code: the
// exception's own code for module errors, 8 before EcInit ("Hiányzó objektum!"), 1 for any
// other failure. A failure replaces the last error text; a success leaves it.
//
// Each of the nine holds off the calling thread's cancellation (pthread_cancel) for the call,
// the host's callbacks included: a thread cancelled meanwhile ends at its next cancellation
// point after the call, which has run whole.
#pragma once

#include <cstddef>

#include "platform/win/WinBase.h"

extern "C" {

// kind 0: the job record (sizeof(HostJobRecord), 46 on 32 bits) after a job's save, inside
// the module's transaction; 1, 2: a worksheet query (length 9). The last two arguments are
// always 0. 0: success.
typedef int (*SaveCallback)(int kind, void* ctx, void* record, int length, int reserved1, int reserved2);
// Nonzero: the current user has the right; windowCode is the window being shown.
typedef int (*RightCallback)(int right, int windowCode, void* ctx);

#define EC_EXPORT __attribute__((visibility("default")))

// The first call creates the module and starts it on the host's connection and window;
// every call clears both callbacks and checks the station settings.
EC_EXPORT int EcInit(void* hostDb, HWND hostApp);
// Deletes the module and frees its data modules, forms and frames (a later EcInit makes them
// anew); harmless when there is none. Not while a working function runs. A library unloaded
// without it frees them as it unloads.
EC_EXPORT void EcDestroy();
// A result record of data type (low byte of type); *out belongs to the host until EcFreePtr.
// out and outLen must not be null (3). inLen is the input's length in bytes, never negative
// (3); for type 14 the input is the certifier's text, read up to its NUL and no further than
// inLen bytes when inLen is given; an inLen of 0 means a NUL-terminated text.
EC_EXPORT int EcGetData(int type, char** out, int* outLen, const char* in, int inLen);
// Shows the window of code (low byte of code) modally; 0 once it has closed.
EC_EXPORT int EcCallWin(int code, void* data, int len);
// Hands over host data of data type (low byte of type).
EC_EXPORT int EcSetData(int type, void* data, int len);
// A copy of the last error text (empty before any failure), also stored through out.
EC_EXPORT char* EcGetErrText(char** out);
// Gives back a buffer of EcGetData or EcGetErrText; null is harmless.
EC_EXPORT void EcFreePtr(void* p);
// Install the host's callbacks; 8 before EcInit.
EC_EXPORT int EcSetSavePtr(void* ctx, SaveCallback fn);
EC_EXPORT int EcSetRightPtr(void* ctx, RightCallback fn);

}  // extern "C"

namespace ec {

// A buffer for the host, given back through EcFreePtr (FreeHostBuffer); null is harmless.
// Both live in HostRecords.cpp, apart from the exports.
char* AllocHostBuffer(std::size_t bytes);
void FreeHostBuffer(void* buffer);

// The names of the nine, in ordinal order.
inline constexpr const char* kExportNames[9] = {"EcInit",    "EcDestroy",    "EcGetData",
                                                "EcCallWin", "EcSetData",    "EcGetErrText",
                                                "EcFreePtr", "EcSetSavePtr", "EcSetRightPtr"};

}  // namespace ec
