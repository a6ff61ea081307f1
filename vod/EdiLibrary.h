// The VOD library "EDI2RDM.DLL" as the module binds it: its eight entry points by their
// decorated names, loaded once for the module and kept until it is unloaded. Their contract
// is edi/Edi2Rdm.h.
#pragma once

#include "edi/Edi2Rdm.h"

struct EdiLibrary {
  EdiInitFn Init = nullptr;                              // _EdiInit@4
  EdiKuldesFn Kuldes = nullptr;                          // _EdiKuldes@12
  EdiFogadasFn Fogadas = nullptr;                        // _EdiFogadas@0
  EdiErrTextFn ErrText = nullptr;                        // _EdiErrText@8
  GetReportLineCountFn GetReportLineCount = nullptr;     // _GetReportLineCount@0
  GetReportLineFn GetReportLine = nullptr;               // _GetReportLine@12
  ClearReportFn ClearReport = nullptr;                   // _ClearReport@0
  GetNaploszamFn GetNaploszam = nullptr;                 // _GetNaploszam@12
};

// The library, loaded and bound at the first call. A library that cannot be loaded or lacks
// an entry throws QorExceptBase (code -1): "Az EDI2RDM.DLL nem tölthető be!" or "Az
// EDI2RDM.DLL-ben nem található a(z) %s függvény!"; the next call tries again.
EdiLibrary& EdiDll();
// Tests: the entry points to use instead of the loaded library (null: the library again).
void SetEdiDll(EdiLibrary* library);
