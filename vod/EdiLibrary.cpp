/*
 * Gives callers one shared table of the DLL's entry points: a replacement set by tests comes
 * first, otherwise a static table filled on first use.
 */
#include "vod/EdiLibrary.h"

#include <string>

#include "foundation/QorExcept.h"
#include "platform/win/WinLibrary.h"

namespace {

constexpr const char* kFileName = "EDI2RDM.DLL";
EdiLibrary* replacement = nullptr;

template <class Fn>
void Bind(HMODULE module, const char* name, Fn& fn) {
  fn = reinterpret_cast<Fn>(GetProcAddress(module, name));
  // A missing export ends the binding at once, so a table that Load returns holds no null pointer.
  if (!fn) throw QorExceptBase(("Az EDI2RDM.DLL-ben nem található a(z) " + std::string(name) + " függvény!").c_str());
}

EdiLibrary Load() {
  HMODULE module = LoadLibraryA(kFileName);
  if (!module) throw QorExceptBase("Az EDI2RDM.DLL nem tölthető be!");
  EdiLibrary library;
  try {
    Bind(module, "_EdiInit@4", library.Init);
    Bind(module, "_EdiKuldes@12", library.Kuldes);
    Bind(module, "_EdiFogadas@0", library.Fogadas);
    Bind(module, "_EdiErrText@8", library.ErrText);
    Bind(module, "_GetReportLineCount@0", library.GetReportLineCount);
    Bind(module, "_GetReportLine@12", library.GetReportLine);
    Bind(module, "_ClearReport@0", library.ClearReport);
    Bind(module, "_GetNaploszam@12", library.GetNaploszam);
  } catch (...) {
    // Gives back the reference LoadLibraryA took, so a failed attempt leaves none behind.
    FreeLibrary(module);
    throw;
  }
  return library;  // kept loaded until the module is unloaded
}

}  // namespace

EdiLibrary& EdiDll() {
  if (replacement) return *replacement;
  static EdiLibrary loaded;
  // Load throws before the assignment, so after a failure Init is still null and the next call
  // loads again.
  if (!loaded.Init) loaded = Load();
  return loaded;
}

void SetEdiDll(EdiLibrary* library) { replacement = library; }
