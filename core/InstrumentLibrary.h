// The instrument library "DUVUDEREDIZO.DLL" as the module calls it, by ordinal. The library
// is loaded at the first call of an entry and kept until the object is destroyed (the
// module's own instance: when the module is unloaded). Every argument and result passes
// unchanged; the entries and their meaning are those of platform/instrument/Duvuderedizo.h.
#pragma once

#include <string>

#include "platform/instrument/Duvuderedizo.h"
#include "platform/win/WinBase.h"
#include "platform/win/WinLibrary.h"

namespace ec {

class InstrumentLibrary {
 public:
  // fileName as LoadLibraryA takes it.
  explicit InstrumentLibrary(std::string fileName = "DUVUDEREDIZO.DLL");
  // Releases the library without calling an entry.
  ~InstrumentLibrary();
  InstrumentLibrary(const InstrumentLibrary&) = delete;
  InstrumentLibrary& operator=(const InstrumentLibrary&) = delete;

  // The entries below load the library first when it is not loaded. A library that cannot
  // be loaded, or lacks the entry, throws QorExceptBase (code -1) with
  // "A DUVUDEREDIZO.DLL nem tölthető be!" or "A DUVUDEREDIZO.DLL-ben nem található a(z) N.
  // sorszámú funkció!"; the entry is then not called.

  // Entry 1: start with owner window, parent window and mode; the result is not examined.
  void Start(HWND owner, HWND parent, int mode);
  // Entry 3: close of the instrument-measurement window (the close callback passes 4).
  void CloseWindow(int value);
  // Entry 10: the window of code 22 (0 passed); the result is not examined.
  void Window22(int value);
  // Entry 11: the window of code 23 (0 passed); nonzero: the measurement has no lambda
  // calculation.
  int Window23(int value);
  // Entry 18: the exchange settings; 0 accepted, anything else refused.
  int Settings(const char* url, bool logNeeded, const char* logPath, bool lanConnection,
               const char* rasConnectionName, const char* proxyAddr, int proxyPort, const char* proxyUser,
               const char* proxyPassword, const char* baseXmlPath);
  // Entry 19: the text of the library's last error (a null answer as ""); read only right
  // after a refusal by entry 18.
  std::string ErrorText();
  // Entry 28: a text handed to a window (the window codes 22 and 23 pass 4, 4, "0").
  void Text(int window, int parameter, const char* text);

  // The instrument-measured certificate window; no result is examined.
  // Entry 2: shows a window of the library.
  void ShowWindow(int window);
  // Entry 4: places the library's window.
  void PlaceWindow(int left, int top, int width, int height);
  // Entries 29 and 14: the save and the print callback with their context.
  void SetSaveCallback(InstrumentCertCallback callback, void* context);
  void SetPrintCallback(InstrumentCertCallback callback, void* context);
  // Entry 27: the close callback.
  void SetCloseCallback(InstrumentCloseCallback callback);
  // Entry 23: a setting of a window; entry 25: a setting made before each opening.
  void WindowSetting(int window, int value);
  void OpeningSetting(int value);
  // Entry 26: the vehicle of the job (an empty text is a vehicle id).
  void Vehicle(const char* vehicleId);

  // Entries 5 (stop) and 8 (release): nothing when the library was never loaded.
  void Stop();
  void Release();

  bool Loaded() const { return module_ != nullptr; }

 private:
  // The entry of that ordinal, loading the library when needed.
  FARPROC Entry(int ordinal);
  template <class Fn>
  Fn Bind(int ordinal) {
    return reinterpret_cast<Fn>(Entry(ordinal));
  }

  std::string fileName_;
  HMODULE module_ = nullptr;
};

// The module's instance, alive while the module is loaded.
InstrumentLibrary& Instrument();

}  // namespace ec
