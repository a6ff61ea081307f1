// The module's nine exported functions and the host's callback types (core/EcDllC.h, which
// a host in C includes as well), and the heap of the buffers handed to the host.
#pragma once

#include <cstddef>
#include <type_traits>

#include "core/EcDllC.h"
#include "platform/win/WinBase.h"

// EcInit's window is the host's HWND.
static_assert(std::is_same_v<HWND, void*>);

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
