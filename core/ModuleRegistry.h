// The module's parts that start-up creates and shut-down releases, as one table: the data
// modules and shared forms (owned by the application object), the business frames on the
// host form, the first-load initialisations of the data modules, and the services of other
// folders that EcMain calls (VOD objects, instrument library, exchange settings, setup
// dialog). The library that links core fills it (module/ for libEcDll.so), so core names
// no class of the business folders. An entry or service without a function is a part not
// built yet: start-up passes over it.
#pragma once

#include <functional>
#include <vector>

#include "platform/vcl/Forms.h"
#include "platform/win/WinBase.h"

namespace ec {

enum class UnitKind {
  DataModule,   // created through the application object, in table order
  Form,         // created through the application object, after the data modules
  Frame,        // created with the host form as owner, hidden, the host form as parent
  StartupInit,  // a data module's first-load initialisation, run after the frames
};

struct ModuleUnit {
  const char* name;  // the global it is created into ("dmRaktar"), or the call ("TdmIglap::Init")
  UnitKind kind;
  // DataModule, Form: creates the unit through the application (the owner) into its global.
  // Frame: creates the frame with the host form as owner into its global.
  // Returns what it made.
  std::function<TComponent*(TComponent* owner)> create;
  // StartupInit: runs the initialisation.
  std::function<void()> run;
};

struct ModuleRegistry {
  // In creation order: data modules, forms, frames, then the first-load initialisations.
  std::vector<ModuleUnit> units;

  // Creates messageHandler (with the key "EMail" of section "Vod") and ediManager (flag 1).
  std::function<void()> createVodObjects;
  // Deletes ediManager, then messageHandler, where they exist, and clears both globals.
  std::function<void()> deleteVodObjects;
  // The instrument library by ordinal: start (1) with owner window, parent window and mode;
  // stop (5); release (8).
  std::function<void(HWND owner, HWND parent, int mode)> startInstrument;
  std::function<void()> stopInstrument;
  std::function<void()> releaseInstrument;
  // Reads the exchange settings into the exchange object and the instrument library;
  // throws QorExceptBase on a refusal.
  std::function<void()> loadExchangeSettings;
  // The setup dialog: whether the station settings are present, after showing the dialog
  // modally when they are not.
  std::function<bool()> checkSettings;
};

// The registry of the library that links core; that library defines it
// (module/ModuleRegistry.cpp for libEcDll.so, the tests their own).
const ModuleRegistry& GetModuleRegistry();

// The creation function of a table entry: through the application object when it is the
// owner (the global is assigned before the constructor runs), else with the owner given.
template <class T>
std::function<TComponent*(TComponent*)> CreateInto(T*& global) {
  return [&global](TComponent* owner) -> TComponent* {
    if (auto* application = dynamic_cast<TApplication*>(owner))
      application->CreateForm(global);
    else
      global = new T(owner);
    return global;
  };
}

}  // namespace ec
