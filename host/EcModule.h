// The module as the host sees it: libEcDll.so loaded with dlopen and its nine entry points
// looked up by name. Nothing else of the module is reachable.
#pragma once

#include <stdexcept>
#include <string>

#include "core/EcDll.h"

namespace host {

class EcModule {
 public:
  // Loads the library; std::runtime_error when it or one of the nine is missing.
  explicit EcModule(const std::string& libraryFile);
  // Unloads the library (after EcDestroy when the module is still initialised).
  ~EcModule();
  EcModule(const EcModule&) = delete;
  EcModule& operator=(const EcModule&) = delete;

  // The last error text, fetched with EcGetErrText and given back with EcFreePtr.
  std::string ErrText() const;

  decltype(&::EcInit) Init = nullptr;
  decltype(&::EcDestroy) Destroy = nullptr;
  decltype(&::EcGetData) GetData = nullptr;
  decltype(&::EcCallWin) CallWin = nullptr;
  decltype(&::EcSetData) SetData = nullptr;
  decltype(&::EcGetErrText) GetErrText = nullptr;
  decltype(&::EcFreePtr) FreePtr = nullptr;
  decltype(&::EcSetSavePtr) SetSavePtr = nullptr;
  decltype(&::EcSetRightPtr) SetRightPtr = nullptr;

 private:
  void* handle_ = nullptr;
};

// The library the build made, or an installed host's (DIR/lib/ecdll/libEcDll.so).
std::string DefaultModuleFile();

}  // namespace host
