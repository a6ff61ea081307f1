#include "core/dm_EcMain.h"

#include <cctype>
#include <cstdio>

#include "core/SharedDataModule.h"
#include "core/frm_EcMain.h"
#include "dbclient/DbDescMap.h"
#include "dbclient/RdmTable.h"
#include "foundation/QorExcept.h"
#include "foundation/TextCoder.h"
#include "platform/vcl/Forms.h"

namespace {

const char* const kFirstRowId = "00000000000000000000001";

// "Hiányzó objektum!": a part the call needs does not exist.
[[noreturn]] void ThrowMissing(const char* function) { throw QorExceptBase(8, QOR_POS(function)); }

}  // namespace

EcMain::EcMain(const ec::ModuleRegistry& registry) : registry_(registry) {}

EcMain::~EcMain() {
  // dmShared outlives this object: its rights check must not call back into it.
  if (dmShared) dmShared->Rights = nullptr;
  // Shut-down reports nothing: a failing library call must not leave the destructor.
  try {
    if (instrumentStarted_ && registry_.stopInstrument) registry_.stopInstrument();
  } catch (...) {
  }
  try {
    if (instrumentAttached_ && registry_.releaseInstrument) registry_.releaseInstrument();
  } catch (...) {
  }
  try {
    if (registry_.deleteVodObjects) registry_.deleteVodObjects();
  } catch (...) {
  }
}

void EcMain::InitApplication(HWND hostApp) {
  Application->SetHandle(hostApp);
  Application->Initialize();
  Application->HelpFile = "umkulso.hlp";
  for (const ec::ModuleUnit& unit : registry_.units) {
    if ((unit.kind == ec::UnitKind::DataModule || unit.kind == ec::UnitKind::Form) && unit.create)
      unit.create(Application);
  }
}

bool EcMain::Init(void* hostDb) {
  saveFn_ = nullptr;
  rightFn_ = nullptr;
  if (!dmShared) ThrowMissing("EcMain::Init");
  dmShared->Rights = [this](int right) { return CheckRight(right); };
  jobRecord_ = nullptr;
  if (startFailure_) std::rethrow_exception(startFailure_);
  if (firstStart_) {
    if (!dmShared->OpenIni()) return false;
    dmShared->OpenDatabases(hostDb);
    // A repeated first start replaces what an earlier attempt made.
    if (registry_.deleteVodObjects) registry_.deleteVodObjects();
    if (registry_.createVodObjects) registry_.createVodObjects();
    DbDescMap& databases = *dmShared->GetDbDescMap();
    hostLinkDb_ = databases["ECK_Qo6"];
    baseDb_ = databases["zovuzed"];
    logDb_ = databases["ecknaplo"];
    firstStart_ = false;
    try {
      CheckVersion();
      CreateFrames(frmEcMain);
      InitInstrumentGui();
      XmlInit();
    } catch (...) {
      // Remembered: no later call may work on after a failed one-time step.
      startFailure_ = std::current_exception();
      throw;
    }
  }
  if (!CheckSettings())
    throw QorExceptBase("A modul működéséhez szükséges beállítási adatok hiányosak.\nA modul nem használható.");
  return true;
}

std::string EcMain::EncodeVersionStamp(int version) {
  char digits[16];
  std::snprintf(digits, sizeof digits, "%03d", version);
  return xTextCoder(DefaultKeyPhrase).Encode(digits);
}

int EcMain::DecodeVersionStamp(const std::string& stamp) {
  std::string text = xTextCoder(DefaultKeyPhrase).Decode(stamp).substr(0, 3);
  int number = 0;
  for (char c : text) {
    if (!std::isdigit(static_cast<unsigned char>(c))) break;
    number = number * 10 + (c - '0');
  }
  return number;
}

void EcMain::CheckVersion() {
  DbDescription base = (*dmShared->GetDbDescMap())["zovuzed"];
  RdmTable information(base, "Information");
  information["INF_ID"] = kFirstRowId;
  const bool found = information.Find("INF_ID");
  int stored = found ? DecodeVersionStamp(static_cast<std::string>(information["INF_DATA"])) : -1;
  if (stored > kModuleVersion)
    throw QorExceptBase(
        "A program frissítve lett, jelen példány már nem használható.\nKérem szerezze be a legújabb változatot.");
  if (stored == kModuleVersion) return;
  information["INF_DATA"] = EncodeVersionStamp(kModuleVersion);
  if (found) {
    information.Update(1);
  } else {
    information["INF_ID"] = kFirstRowId;
    information.Append();
  }
}

void EcMain::CreateFrames(TCustomForm* hostForm) {
  if (!Application->Handle()) return;
  if (!hostForm) ThrowMissing("EcMain::CreateFrames");
  for (const ec::ModuleUnit& unit : registry_.units) {
    if (unit.kind != ec::UnitKind::Frame || !unit.create) continue;
    if (auto* frame = dynamic_cast<TControl*>(unit.create(hostForm))) {
      frame->SetVisible(false);
      frame->SetParent(hostForm);
    }
  }
  framesCreated_ = true;
  for (const ec::ModuleUnit& unit : registry_.units) {
    if (unit.kind == ec::UnitKind::StartupInit && unit.run) unit.run();
  }
}

void EcMain::InitInstrumentGui() {
  instrumentAttached_ = true;
  if (registry_.startInstrument) registry_.startInstrument(Application->Handle(), Application->Handle(), -1);
  instrumentStarted_ = true;
}

void EcMain::XmlInit() {
  if (registry_.loadExchangeSettings) registry_.loadExchangeSettings();
}

bool EcMain::CheckSettings() {
  // Without the setup dialog's unit nothing can be checked or set up.
  return registry_.checkSettings ? registry_.checkSettings() : true;
}

void EcMain::RequireStarted(bool frames, const char* function) const {
  if (startFailure_) std::rethrow_exception(startFailure_);
  if (firstStart_) ThrowMissing(function);
  if (frames && !framesCreated_) ThrowMissing(function);
}

bool EcMain::CallWin(signed char code, void* data, int length) {
  windowCode_ = code;
  if (code == 14 || code < 0 || code > 23)
    throw QorExceptBaseArg(13, QOR_POS("EcMain::CallWin"), StrVector() << static_cast<int>(code));
  RequireStarted(true, "EcMain::CallWin");
  // Placeholder: the windows by code come with the window dispatch; until then none opens.
  (void)data;
  (void)length;
  return false;
}

void EcMain::GetData(unsigned char, char** out, int* outLen, const char*, int) {
  RequireStarted(false, "EcMain::GetData");
  // Placeholder: the result records come with the host records; until then none is made.
  if (out) *out = nullptr;
  if (outLen) *outLen = 0;
}

void EcMain::SetData(unsigned char, void*, int) {
  RequireStarted(false, "EcMain::SetData");
  // Placeholder: the host data update comes with the host records; until then nothing is written.
}

int EcMain::SetSavePtr(void* ctx, SaveCallback fn) {
  saveCtx_ = ctx;
  saveFn_ = fn;
  return 0;
}

int EcMain::SetRightPtr(void* ctx, RightCallback fn) {
  rightCtx_ = ctx;
  rightFn_ = fn;
  return 0;
}

bool EcMain::CheckRight(int right) {
  if (!rightFn_) return true;
  return rightFn_(right, windowCode_, rightCtx_) != 0;
}
