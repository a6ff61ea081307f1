// The exported functions: the boundary between the host and EcMain. No exception leaves
// them; failures become a return code and the last error text.
#include "core/EcDll.h"

#include <pthread.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>

#include "base/StationFolderLimit.h"
#include "base/ThreadEnd.h"
#include "core/SharedDataModule.h"
#include "core/dm_EcMain.h"
#include "dbclient/dbHandler.h"
#include "foundation/QorExcept.h"
#include "platform/vcl/Driver.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/SysUtils.h"
#include "platform/win/CancelHeldOff.h"
#include "platform/win/LibraryCalls.h"
#include "core/EcLog.h"
#include "platform/win/ModuleCalls.h"
#include "platform/win/WinBase.h"

// The C++ runtime's registration of what runs as this library unloads.
extern "C" int __cxa_atexit(void (*run)(void*), void* argument, void* library);
extern "C" void* __dso_handle;

namespace {

const char kBusyText[] = "Zöldkártyás modul jelenleg nem elérhető";
constexpr int kBusy = 10002;
// What a forked child gets (the server's own answer to it): it opens the server afresh and
// starts the module anew.
const char kChildText[] = "Hibás kapcsolat!";
constexpr int kChild = 10015;
// What a child gets that was forked while another thread of its parent was inside a library
// whose locks stay held in the child: the module cannot start there at all.
constexpr int kHeldAtFork = 10080;

EcMain* ecMain = nullptr;
// The host's connection, as EcInit was last given it.
QdbHandle HostConnection = 0;

// The last error text of each thread, as the Windows API keeps each thread's last error. Held
// through a key, not a thread-local string: a thread-local object with a destructor would keep
// the library loaded until every thread that ever failed has ended.
class ThreadErrorText {
 public:
  ThreadErrorText() : made_(pthread_key_create(&key_, [](void* text) { delete static_cast<std::string*>(text); }) == 0) {}
  ~ThreadErrorText() {
    if (!made_) return;
    delete static_cast<std::string*>(pthread_getspecific(key_));
    pthread_key_delete(key_);
  }
  ThreadErrorText(const ThreadErrorText&) = delete;
  ThreadErrorText& operator=(const ThreadErrorText&) = delete;
  void Set(std::string text) {
    if (!made_) return;
    auto* own = static_cast<std::string*>(pthread_getspecific(key_));
    if (!own) {
      own = new std::string;
      if (pthread_setspecific(key_, own) != 0) {
        delete own;
        return;
      }
    }
    *own = std::move(text);
  }
  std::string Get() const {
    const auto* own = made_ ? static_cast<const std::string*>(pthread_getspecific(key_)) : nullptr;
    return own ? *own : std::string();
  }

 private:
  pthread_key_t key_{};
  bool made_;
};
ThreadErrorText LastErrorText;

int Told(int code, std::string text) {
  LastErrorText.Set(std::move(text));
  return code;
}

// What a forked child is told: its parent's module is not its own; where another thread of the
// parent was inside a library whose locks stay held in the child, that the module cannot start
// here at all, and what the host does instead.
int ToldChild() {
  const std::string held = LibrariesHeldAtFork();
  if (held.empty()) return Told(kChild, kChildText);
  return Told(kHeldAtFork,
              "A folyamat exec nélküli fork-kal indult, miközben a szülő egy másik szála ebben járt: " + held +
                  ". Zárai itt sosem szabadulnak fel, így a modul ebben a folyamatban nem indítható. A gyermeket "
                  "akkor indítsa, amikor a szülőben más szál nem jár a modulban, vagy indítson benne új programot (exec).");
}

// The thread inside the module (the address of its mark), null while none is. One call at a
// time: a call of any thread while another runs is a re-entry.
thread_local char threadMark;
std::atomic<const char*> inside{nullptr};

// EcInit has taken the module in this process: what it made (also after an EcDestroy: the
// application's and the libraries' state) is this process's own.
std::atomic<bool> everStarted{false};
// This process is a child the host forked (without exec) from a process that had started the
// module: the module's objects are its parent's, possibly half-way through the work of a
// thread that is not in the child. Set by the fork's child handler alone; no lock is taken for
// a fork, so a fork from a signal handler never waits on the module.
std::atomic<bool> inherited{false};
// This process is a forked child: its heap is its parent's as the fork found it, never walked
// or trimmed here (HeapCompact).
std::atomic<bool> forked{false};
void AfterForkInChild() {
  forked.store(true, std::memory_order_relaxed);
  if (everStarted.load(std::memory_order_relaxed) || ecMain || inside.load(std::memory_order_relaxed))
    inherited.store(true, std::memory_order_relaxed);
  inside.store(nullptr, std::memory_order_relaxed);
}
[[maybe_unused]] const bool forkHandled = pthread_atfork(nullptr, nullptr, AfterForkInChild) == 0;

// Takes the module for the calling thread, or tells why not: the code and text of a child or
// of a re-entry. EcInit takes it in a child too (evenInChild): a child lets its parent's module
// go only under its own taking.
class ModuleTaken {
 public:
  explicit ModuleTaken(bool evenInChild = false) {
    if (!evenInChild && inherited.load(std::memory_order_relaxed)) {
      refusal_ = ToldChild();
      return;
    }
    const char* none = nullptr;
    if (!inside.compare_exchange_strong(none, &threadMark, std::memory_order_acquire))
      refusal_ = Told(kBusy, kBusyText);
    else
      ModuleCallTaken();
  }
  ~ModuleTaken() {
    if (refusal_ != 0) return;
    ModuleCallLetGo();
    inside.store(nullptr, std::memory_order_release);
  }
  ModuleTaken(const ModuleTaken&) = delete;
  ModuleTaken& operator=(const ModuleTaken&) = delete;
  // 0 when taken, else the code to answer.
  int Refusal() const { return refusal_; }

 private:
  int refusal_ = 0;
};

// The station's folder, where the module reads its settings (the current folder), is one its
// paths carry, or the start is refused at once, naming the limit and the folder.
void RefuseTooLongStationFolder() {
  std::error_code failed;
  const std::string folder = std::filesystem::current_path(failed).string();
  if (failed || folder.size() <= ec::kLongestStationFolder) return;
  throw QorExceptBase(("Az állomás könyvtárának útvonala " + std::to_string(folder.size()) +
                       " bájt, legfeljebb " + std::to_string(ec::kLongestStationFolder) +
                       " bájt lehet; rövidebb útvonalú könyvtárba kell helyezni: " + folder)
                          .c_str());
}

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
    return Told(e.GetCode(), e.what());
  } catch (const std::exception& e) {
    return Told(1, e.what());
  } catch (const Exception& e) {
    return Told(1, e.Message());
  } catch (...) {
    ec::PassThreadEnd();
    return Told(1, "Ismeretlen hiba történt!");
  }
}

// The work of a working entry point, on the module taken.
template <class Work>
int RunWork(Work&& work) {
  // Each piece of work of the call reads in one snapshot of the databases, renewed whenever
  // the call waits for the clerk: the clerk's next action sees every commit made before it.
  // A failure outside a transaction lasts as long as its piece of work too.
  DbHandler::EndPieceOfWork();
  DbReadSnapshot snapshot(HostConnection);
  const TUserWaitHook renew([&snapshot] {
    snapshot.Renew();
    DbHandler::EndPieceOfWork();
  });
  const int result = Guarded(std::forward<Work>(work));
  ec::LogServerNotes();
  // What the work told inside a transaction and no later wait has shown.
  const int told = Guarded([] {
    if (dmShared) dmShared->ShowToldLater();
  });
  return result != 0 ? result : told;
}

// On the module taken, as it goes out of scope: what a window's selections held goes back to
// the system as the window closes. Never in a forked child, whose heap is its parent's as the
// fork found it.
struct HeapGivenBack {
  HeapGivenBack() = default;
  HeapGivenBack(const HeapGivenBack&) = delete;
  HeapGivenBack& operator=(const HeapGivenBack&) = delete;
  ~HeapGivenBack() {
    if (!forked.load(std::memory_order_relaxed)) HeapCompact(GetProcessHeap(), 0);
  }
};

// A working entry point: refused while another call runs, and in a forked child.
template <class Work>
int Working(Work&& work) {
  const ModuleTaken taken;
  if (taken.Refusal() != 0) return taken.Refusal();
  return RunWork(std::forward<Work>(work));
}

// Setting a callback: from inside a call of the same thread (the host's callback) as between
// calls; refused while another thread's call runs, and in a forked child.
template <class Work>
int Setting(Work&& work) {
  if (inside.load(std::memory_order_acquire) == &threadMark && !inherited.load(std::memory_order_relaxed))
    return Guarded(std::forward<Work>(work));
  const ModuleTaken taken;
  if (taken.Refusal() != 0) return taken.Refusal();
  return Guarded(std::forward<Work>(work));
}

// Deletes the module and frees what its start made.
void DestroyMain() {
  delete ecMain;
  ecMain = nullptr;
  EcMain::ReleaseApplication(ec::GetModuleRegistry());
}

// In a forked child, on the module taken: lets go of the parent's module without running or
// freeing any of it (its objects may be half-way through another thread's call, and hold the
// parent's connection). The next EcInit on a connection the child opened starts the module
// afresh.
void AbandonParentsModule() {
  ecMain = nullptr;
  EcMain::ForgetApplication(ec::GetModuleRegistry());
  Application->AbandonParentsWork();
}

// On the module taken: the module goes, the parent's in a child let go.
void LetModuleGo() {
  if (inherited.load(std::memory_order_relaxed))
    AbandonParentsModule();
  else if (ecMain)
    DestroyMain();
}

// A host that unloads the library without EcDestroy: the module goes at the unload, unless a
// call still runs in it. Registered with the library (as the compiler registers its statics'
// destructors) by the first EcInit, after everything the library made as it loaded, so it runs
// before their destructors; without a first-use guard, which a child forked beside that first
// EcInit would wait on for ever.
void DestroyAtUnload(void*) {
  const char* none = nullptr;
  if (inside.compare_exchange_strong(none, &threadMark)) LetModuleGo();
}
std::atomic<bool> destroyAtUnloadRegistered{false};

}  // namespace

// Every entry point holds off the calling thread's cancellation for the call: a host thread
// cancelled meanwhile (its save callback included) ends at its own next cancellation point
// after the call, never half-way through a save, a transaction or a file.
extern "C" {

int ECDLL_CALL EcInit(void* hostDb, HWND hostApp) {
  const CancelHeldOff heldOff;
  if (!destroyAtUnloadRegistered.exchange(true)) __cxa_atexit(DestroyAtUnload, nullptr, &__dso_handle);
  const auto connection = reinterpret_cast<QdbHandle>(hostDb);
  const ModuleTaken taken(true);
  if (taken.Refusal() != 0) return taken.Refusal();
  // A child starts afresh once the host gives it a connection that answers (a server it opened).
  if (inherited.load(std::memory_order_relaxed)) {
    // Told at once: the start would wait for ever on the library's lock.
    if (!LibrariesHeldAtFork().empty() || !ConnectionAnswers(connection)) return ToldChild();
    AbandonParentsModule();
    inherited.store(false, std::memory_order_relaxed);
  }
  everStarted.store(true, std::memory_order_relaxed);
  HostConnection = connection;
  return RunWork([&] {
    RefuseTooLongStationFolder();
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

// Waits while another thread's call runs; refused (10002) from inside a call of its own thread.
void ECDLL_CALL EcDestroy() {
  const CancelHeldOff heldOff;
  for (;;) {
    const char* none = nullptr;
    if (inside.compare_exchange_strong(none, &threadMark, std::memory_order_acquire)) break;
    if (none == &threadMark) {
      Told(kBusy, kBusyText);
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ModuleCallTaken();
  LetModuleGo();
  ModuleCallLetGo();
  inside.store(nullptr, std::memory_order_release);
}

int ECDLL_CALL EcGetData(int type, char** out, int* outLen, const char* in, int inLen) {
  const CancelHeldOff heldOff;
  return Working([&] { Main().GetData(static_cast<unsigned char>(type), out, outLen, in, inLen); });
}

int ECDLL_CALL EcCallWin(int code, void* data, int len) {
  const CancelHeldOff heldOff;
  return Working([&] {
    const HeapGivenBack givenBack;
    Main().CallWin(static_cast<signed char>(code), data, len);
  });
}

int ECDLL_CALL EcSetData(int type, void* data, int len) {
  const CancelHeldOff heldOff;
  return Working([&] { Main().SetData(static_cast<unsigned char>(type), data, len); });
}

char* ECDLL_CALL EcGetErrText(char** out) {
  const CancelHeldOff heldOff;
  const std::string text = LastErrorText.Get();
  char* copy = ec::AllocHostBuffer(text.size() + 1);
  std::memcpy(copy, text.c_str(), text.size() + 1);
  if (out) *out = copy;
  return copy;
}

void ECDLL_CALL EcFreePtr(void* p) {
  const CancelHeldOff heldOff;
  ec::FreeHostBuffer(p);
}

// The callbacks: set from inside a call of the same thread (a callback of the host's) as
// between calls; another thread's call meanwhile refuses them.
int ECDLL_CALL EcSetSavePtr(void* ctx, SaveCallback fn) {
  const CancelHeldOff heldOff;
  return Setting([&] { Main().SetSavePtr(ctx, fn); });
}

int ECDLL_CALL EcSetRightPtr(void* ctx, RightCallback fn) {
  const CancelHeldOff heldOff;
  return Setting([&] { Main().SetRightPtr(ctx, fn); });
}

}  // extern "C"
