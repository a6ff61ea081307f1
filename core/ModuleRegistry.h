// The module's parts that start-up creates and shut-down releases, as one table: the data
// modules and shared forms (owned by the application object), the business frames on the
// host form, the first-load initialisations of the data modules, and the services of other
// folders that EcMain calls (VOD objects, instrument library, exchange settings, setup
// dialog). The library that links core fills it (module/ for libEcDll.so), so core names
// no class of the business folders. An entry or service without a function is a part not
// built yet: start-up passes over it.
#pragma once

#include <array>
#include <functional>
#include <vector>

#include "platform/vcl/Forms.h"
#include "platform/win/WinBase.h"

struct HostEmployee;
struct HostMeasurementValues;
namespace ecknaplo {
struct Tanusitvany;
}

// Closures EcMain hands to the business data modules, each bound to the one EcMain.
// The save link of a job window: the saved certificate -> the host's answer, 10002 or a
// failure code.
using SaveLinkHook = std::function<int(const ecknaplo::Tanusitvany* certificate)>;
// The sheet-marking window asks what to do with a certificate's worksheet (answer 0 nothing,
// 1 release, 2 invoiced with the invoice number) and has it released; 0 or a failure code.
using WorksheetQueryHook = std::function<int(AnsiString certificateId, short& answer, AnsiString& number)>;
using WorksheetReleaseHook = std::function<int(AnsiString certificateId)>;
// Called with the frame's parent when the shown frame is left; the result is ignored.
using FrameCloseHook = std::function<int(TControl* parent)>;

namespace ec {

// What a window's data module starts on; each code reads the fields its start takes.
struct WindowStart {
  AnsiString employeeKind;                  // code 0: the employee kind code (DGT_ID)
  const HostEmployee* employee = nullptr;   // code 0: the host's record
  AnsiString vehicleId;                     // code 2 and the job codes: GJ_ID, may be empty
  int worksheetNo = 0;                      // job codes
  int odometer = 0;                         // job codes
  HostMeasurementValues* values = nullptr;  // codes 6, 9, 13, 15
};

// The parts of one window code. An empty function is a part not built yet: the window
// is shown without it.
struct WindowUnit {
  // The frame global, null while it does not exist.
  std::function<TControl*()> frame;
  // Starts the data module (for code 11: refreshes the frame); a nonzero result fails a
  // job window, the other codes do not examine it.
  std::function<int(const WindowStart& start)> start;
  // The frame's close callback.
  FrameCloseHook onClose;
  // Job codes: installs the save link into the data module.
  std::function<void(SaveLinkHook link)> setSaveLink;
  // Code 3: installs the worksheet closures into the sheet-marking data module.
  std::function<void(WorksheetQueryHook query, WorksheetReleaseHook release)> setWorksheetHooks;
  // Codes 5 and 20: the operation that runs without a frame, and its result.
  std::function<bool()> run;
};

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
  // DataModule, Form, Frame: frees the unit when it exists and clears its global.
  std::function<void()> release;
  // DataModule, Form, Frame: clears its global without freeing what it points to (in a forked
  // child, its parent's unit).
  std::function<void()> forget;
};

struct ModuleRegistry {
  // In creation order: data modules, forms, frames, then the first-load initialisations.
  std::vector<ModuleUnit> units;
  // The windows by window code (0-23).
  std::array<WindowUnit, 24> windows;

  // Creates messageHandler (with the key "EMail" of section "Vod") and ediManager (flag 1).
  std::function<void()> createVodObjects;
  // Deletes ediManager, then messageHandler, where they exist, and clears both globals.
  std::function<void()> deleteVodObjects;
  // Clears both globals without freeing what they point to (in a forked child, its parent's).
  std::function<void()> forgetVodObjects;
  // The instrument library by ordinal: start (1) with owner window, parent window and mode;
  // stop (5); release (8).
  std::function<void(HWND owner, HWND parent, int mode)> startInstrument;
  std::function<void()> stopInstrument;
  std::function<void()> releaseInstrument;
  // Reads the exchange settings into the exchange object and the instrument library;
  // throws QorExceptBase on a refusal.
  std::function<void()> loadExchangeSettings;
  // Lets the exchange object go of the databases and tables of dmShared's registry that
  // loadExchangeSettings bound: shut-down calls it before freeing the units.
  std::function<void()> releaseExchange;
  // In a forked child: makes the exchange object anew, forgetting (never freeing) what its
  // parent's start bound and connected.
  std::function<void()> forgetExchange;
  // Once the exchange settings are loaded at the first start: sends what earlier saves
  // archived and did not send, and tells the user once of a failure. Throws nothing.
  std::function<void()> sendUnsentArchive;
  // At the first start: tells the user once when stored VOD messages wait for a medium.
  // Throws nothing.
  std::function<void()> tellWaitingMessages;
  // The instrument library's windows: entry 28 with (4, 4, text), and entries 10 and 11
  // with 0 (their results).
  std::function<void(int a, int b, const char* text)> instrumentText;
  std::function<int(int entry, int argument)> instrumentWindow;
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

// The release function of a table entry: deletes the unit (its owner lets it go), then clears
// the global.
template <class T>
std::function<void()> ReleaseFrom(T*& global) {
  return [&global] {
    delete global;
    global = nullptr;
  };
}

// A data module, form or frame of the table, made into global and freed from it.
template <class T>
ModuleUnit MadeInto(const char* name, UnitKind kind, T*& global) {
  return ModuleUnit{name, kind, CreateInto(global), {}, ReleaseFrom(global), [&global] { global = nullptr; }};
}

// A first-load initialisation of the table.
inline ModuleUnit StartupInit(const char* name, std::function<void()> run) {
  return ModuleUnit{name, UnitKind::StartupInit, {}, std::move(run), {}, {}};
}

}  // namespace ec
