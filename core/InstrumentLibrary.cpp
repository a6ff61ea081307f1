/*
 * Forwards calls to a DLL that is bound at run time, so a station without it fails only when an
 * entry is first used. Each wrapper picks an ordinal and a function type, and Bind casts what
 * Entry resolves to that type before the call. The module handle is the state the calls share:
 * Entry sets it and the destructor frees it. Stop and Release test it first, so that shutting down
 * does not load the DLL.
 */
#include "core/InstrumentLibrary.h"

#include "base/MadeAtLoad.h"
#include <string>

#include "foundation/QorExcept.h"
#include "platform/instrument/Duvuderedizo.h"

namespace ec {

InstrumentLibrary::InstrumentLibrary(std::string fileName) : fileName_(std::move(fileName)) {}

InstrumentLibrary::~InstrumentLibrary() {
  if (module_) FreeLibrary(module_);
}

// The handle is kept after the first successful load, but the address is looked up again on each
// call. A failed load leaves the handle null, so the next call tries again; a missing ordinal
// leaves the DLL loaded and other entries usable.
FARPROC InstrumentLibrary::Entry(int ordinal) {
  if (!module_) module_ = LoadLibraryA(fileName_.c_str());
  if (!module_) throw QorExceptBase("A DUVUDEREDIZO.DLL nem tölthető be!", QOR_POS("InstrumentLibrary::Entry"));
  FARPROC entry = GetProcAddress(module_, MAKEINTRESOURCEA(ordinal));
  if (!entry)
    throw QorExceptBase(
        ("A DUVUDEREDIZO.DLL-ben nem található a(z) " + std::to_string(ordinal) + ". sorszámú funkció!").c_str(),
        QOR_POS("InstrumentLibrary::Entry"));
  return entry;
}

void InstrumentLibrary::Start(HWND owner, HWND parent, int mode) {
  Bind<InstrumentStartFn>(INSTR_START)(owner, parent, mode);
}

void InstrumentLibrary::CloseWindow(int value) { Bind<InstrumentIntFn>(INSTR_CLOSE_WINDOW)(value); }

void InstrumentLibrary::Window22(int value) { Bind<InstrumentWindowFn>(INSTR_WINDOW_22)(value); }

int InstrumentLibrary::Window23(int value) { return Bind<InstrumentWindowFn>(INSTR_WINDOW_23)(value); }

int InstrumentLibrary::Settings(const char* url, bool logNeeded, const char* logPath, bool lanConnection,
                                const char* rasConnectionName, const char* proxyAddr, int proxyPort,
                                const char* proxyUser, const char* proxyPassword, const char* baseXmlPath) {
  // The entry takes the flags as integers: logNeeded true with lanConnection false passes 1 and 0.
  return Bind<InstrumentSettingsFn>(INSTR_SETTINGS)(url, logNeeded ? 1 : 0, logPath, lanConnection ? 1 : 0,
                                                    rasConnectionName, proxyAddr, proxyPort, proxyUser,
                                                    proxyPassword, baseXmlPath);
}

std::string InstrumentLibrary::ErrorText() {
  const char* text = Bind<InstrumentErrorTextFn>(INSTR_ERROR_TEXT)();
  // A std::string must not be built from a null pointer, hence the test; the caller gets its own
  // copy of the text.
  return text ? text : "";
}

void InstrumentLibrary::Text(int window, int parameter, const char* text) {
  Bind<InstrumentTextFn>(INSTR_TEXT)(window, parameter, text);
}

void InstrumentLibrary::ShowWindow(int window) { Bind<InstrumentIntFn>(INSTR_SHOW_WINDOW)(window); }

void InstrumentLibrary::PlaceWindow(int left, int top, int width, int height) {
  Bind<InstrumentPlaceFn>(INSTR_PLACE_WINDOW)(left, top, width, height);
}

void InstrumentLibrary::SetSaveCallback(InstrumentCertCallback callback, void* context) {
  Bind<InstrumentSetCertCallbackFn>(INSTR_SAVE_CALLBACK)(callback, context);
}

void InstrumentLibrary::SetPrintCallback(InstrumentCertCallback callback, void* context) {
  Bind<InstrumentSetCertCallbackFn>(INSTR_PRINT_CALLBACK)(callback, context);
}

void InstrumentLibrary::SetCloseCallback(InstrumentCloseCallback callback) {
  // Unlike the save and print callbacks, this one is registered without a context, so it must
  // reach its state by other means.
  Bind<InstrumentSetCloseCallbackFn>(INSTR_CLOSE_CALLBACK)(callback);
}

void InstrumentLibrary::WindowSetting(int window, int value) {
  Bind<InstrumentWindowSettingFn>(INSTR_WINDOW_SETTING)(window, value);
}

void InstrumentLibrary::OpeningSetting(int value) { Bind<InstrumentIntFn>(INSTR_OPENING_SETTING)(value); }

void InstrumentLibrary::Vehicle(const char* vehicleId) { Bind<InstrumentVehicleFn>(INSTR_VEHICLE)(vehicleId); }

void InstrumentLibrary::Stop() {
  if (module_) Bind<InstrumentVoidFn>(INSTR_STOP)();
}

void InstrumentLibrary::Release() {
  // The handle stays set afterwards; only the destructor unloads the DLL.
  if (module_) Bind<InstrumentVoidFn>(INSTR_RELEASE)();
}

// Constructing the instance only stores the file name, so making it early does not load the DLL.
InstrumentLibrary& Instrument() {
  static InstrumentLibrary library;
  return library;
}
// Made as the library loads (base/MadeAtLoad.h).
[[maybe_unused]] const bool instrumentMadeAtLoad = forkfresh::MadeAtLoad([] { Instrument(); });

}  // namespace ec
