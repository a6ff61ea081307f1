// EcMain: the module's central object. One instance, made by the first EcInit and deleted
// by EcDestroy: start-up (application object, data modules and forms, settings file,
// databases, VOD objects, module version gate, business frames, instrument library,
// exchange settings, station-settings check) and shut-down; the host's callbacks; the
// window, result-record and host-data calls.
#pragma once

#include <exception>
#include <functional>

#include "core/EcDll.h"
#include "core/ModuleRegistry.h"
#include "dbclient/DbDesc.h"

class TControl;
class TCustomForm;
struct HostJobRecord;

// Called with the frame's parent when the shown frame is left; the result is ignored.
using FrameCloseHook = std::function<int(TControl* parent)>;

class EcMain {
 public:
  // The schema number this module stamps into "Information" of the base database.
  static constexpr int kModuleVersion = 117;

  explicit EcMain(const ec::ModuleRegistry& registry);
  // Stops and releases the instrument library when it was started, deletes the VOD objects.
  ~EcMain();
  EcMain(const EcMain&) = delete;
  EcMain& operator=(const EcMain&) = delete;

  // The application object adopts the host window, takes the help file and creates the
  // data modules and forms.
  void InitApplication(HWND hostApp);
  // Every EcInit: clears both callbacks, installs the rights closure into dmShared; the
  // first start opens the settings file and the databases and runs the one-time steps.
  // False when the settings file could not be opened; other failures throw. A failure of a
  // one-time step after the databases are open is thrown again by every later call.
  bool Init(void* hostDb);
  // The version gate: a newer stamp refuses, an older or missing one is rewritten.
  void CheckVersion();
  // The business frames on the host form and the data modules' first-load
  // initialisations; nothing when the host gave no window.
  void CreateFrames(TCustomForm* hostForm);
  void InitInstrumentGui();
  void XmlInit();
  // Whether the station settings are present (after the setup dialog when they are not).
  bool CheckSettings();

  // Shows the window of code; true when it closed with modal result 1.
  bool CallWin(signed char code, void* data, int length);
  // Result records (a new buffer through out) and host data.
  void GetData(unsigned char type, char** out, int* outLen, const char* in, int inLen);
  void SetData(unsigned char type, void* data, int length);

  int SetSavePtr(void* ctx, SaveCallback fn);
  int SetRightPtr(void* ctx, RightCallback fn);
  // Asks the host's rights callback; every right is granted while none is installed.
  bool CheckRight(int right);

  // The version stamp as "INF_DATA" holds it, and the number read back from it
  // (the first three decoded characters, their leading digits; none give 0).
  static std::string EncodeVersionStamp(int version);
  static int DecodeVersionStamp(const std::string& stamp);

  bool FramesCreated() const { return framesCreated_; }

 private:
  // The window and data calls need a finished first start (and, for windows, the frames):
  // a remembered start failure is thrown again, anything missing gives 8.
  void RequireStarted(bool frames, const char* function) const;

  const ec::ModuleRegistry& registry_;
  DbDescription hostLinkDb_;  // "ECK_Qo6"
  DbDescription baseDb_;      // "zovuzed"
  DbDescription logDb_;       // "ecknaplo"
  void* saveCtx_ = nullptr;
  SaveCallback saveFn_ = nullptr;
  void* rightCtx_ = nullptr;
  RightCallback rightFn_ = nullptr;
  FrameCloseHook closeHook_;
  TControl* shownFrame_ = nullptr;
  bool firstStart_ = true;
  bool instrumentStarted_ = false;
  bool instrumentAttached_ = false;
  HostJobRecord* jobRecord_ = nullptr;
  signed char windowCode_ = 0;
  bool framesCreated_ = false;
  std::exception_ptr startFailure_;  // a one-time step that failed after the flag was cleared
};
