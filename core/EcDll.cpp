// The exported functions: the boundary between the host and EcMain. No exception leaves
// them; failures become a return code and the last error text.
#include "core/EcDll.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "core/SharedDataModule.h"
#include "core/dm_EcMain.h"
#include "dbclient/dbHandler.h"
#include "foundation/QorExcept.h"
#include "platform/vcl/Driver.h"
#include "platform/vcl/SysUtils.h"
#include "platform/win/CancelHeldOff.h"
#include "platform/win/WinBase.h"

namespace {

EcMain* ecMain = nullptr;
bool ModuleBusy = false;
std::string LastErrorText;
// The host's connection, as EcInit was last given it.
QdbHandle HostConnection = 0;

EcMain& Main() {
  if (!ecMain) throw QorExceptBase(8);
  return *ecMain;
}

// Runs work; a failure's text becomes the last error text and its code the result.
template <class Work>
int Guarded(Work&& work) {
  try {
    work();
    return 0;
  } catch (const QorExceptBase& e) {
    LastErrorText = e.what();
    return e.GetCode();
  } catch (const std::exception& e) {
    LastErrorText = e.what();
    return 1;
  } catch (const Exception& e) {
    LastErrorText = e.Message();
    return 1;
  } catch (...) {
    LastErrorText = "Ismeretlen hiba történt!";
    return 1;
  }
}

// A working entry point: re-entry is refused while another one runs.
template <class Work>
int Working(Work&& work) {
  if (ModuleBusy) {
    LastErrorText = "Zöldkártyás modul jelenleg nem elérhető";
    return 10002;
  }
  ModuleBusy = true;
  int result = 0;
  {
    // Each piece of work of the call reads in one snapshot of the databases, renewed whenever
    // the call waits for the clerk: the clerk's next action sees every commit made before it.
    // A failure outside a transaction lasts as long as its piece of work too.
    DbHandler::EndPieceOfWork();
    DbReadSnapshot snapshot(HostConnection);
    const TUserWaitHook renew([&snapshot] {
      snapshot.Renew();
      DbHandler::EndPieceOfWork();
    });
    result = Guarded(std::forward<Work>(work));
    // What the work told inside a transaction and no later wait has shown.
    const int told = Guarded([] {
      if (dmShared) dmShared->ShowToldLater();
    });
    if (result == 0) result = told;
  }
  ModuleBusy = false;
  return result;
}

// Deletes the module and frees what its start made.
void DestroyMain() {
  delete ecMain;
  ecMain = nullptr;
  EcMain::ReleaseApplication(ec::GetModuleRegistry());
}

// A host that unloads the library without EcDestroy: the module goes at the unload. Made after
// the registry, so it is destroyed before it.
struct DestroyAtUnload {
  DestroyAtUnload() { ec::GetModuleRegistry(); }
  ~DestroyAtUnload() {
    if (ecMain) DestroyMain();
  }
};

}  // namespace

// Every entry point holds off the calling thread's cancellation for the call: a host thread
// cancelled meanwhile (its save callback included) ends at its own next cancellation point
// after the call, never half-way through a save, a transaction or a file.
extern "C" {

int ECDLL_CALL EcInit(void* hostDb, HWND hostApp) {
  const CancelHeldOff heldOff;
  static const DestroyAtUnload destroyAtUnload;
  if (!ModuleBusy) HostConnection = reinterpret_cast<QdbHandle>(hostDb);
  return Working([&] {
    if (!ecMain) {
      ecMain = new EcMain(ec::GetModuleRegistry());
      try {
        ecMain->InitApplication(hostApp);
      } catch (...) {
        // The next EcInit starts from scratch.
        DestroyMain();
        throw;
      }
    }
    if (!ecMain->Init(hostDb)) throw QorExceptBase("A zöldkártyás modul inicializációja nem sikerült!");
  });
}

void ECDLL_CALL EcDestroy() {
  const CancelHeldOff heldOff;
  if (ecMain) DestroyMain();
}

int ECDLL_CALL EcGetData(int type, char** out, int* outLen, const char* in, int inLen) {
  const CancelHeldOff heldOff;
  return Working([&] { Main().GetData(static_cast<unsigned char>(type), out, outLen, in, inLen); });
}

int ECDLL_CALL EcCallWin(int code, void* data, int len) {
  const CancelHeldOff heldOff;
  const int result = Working([&] { Main().CallWin(static_cast<signed char>(code), data, len); });
  // What the window's selections held goes back to the system as it closes.
  HeapCompact(GetProcessHeap(), 0);
  return result;
}

int ECDLL_CALL EcSetData(int type, void* data, int len) {
  const CancelHeldOff heldOff;
  return Working([&] { Main().SetData(static_cast<unsigned char>(type), data, len); });
}

char* ECDLL_CALL EcGetErrText(char** out) {
  const CancelHeldOff heldOff;
  char* copy = ec::AllocHostBuffer(LastErrorText.size() + 1);
  std::memcpy(copy, LastErrorText.c_str(), LastErrorText.size() + 1);
  if (out) *out = copy;
  return copy;
}

void ECDLL_CALL EcFreePtr(void* p) {
  const CancelHeldOff heldOff;
  ec::FreeHostBuffer(p);
}

int ECDLL_CALL EcSetSavePtr(void* ctx, SaveCallback fn) {
  const CancelHeldOff heldOff;
  return Guarded([&] { Main().SetSavePtr(ctx, fn); });
}

int ECDLL_CALL EcSetRightPtr(void* ctx, RightCallback fn) {
  const CancelHeldOff heldOff;
  return Guarded([&] { Main().SetRightPtr(ctx, fn); });
}

}  // extern "C"
