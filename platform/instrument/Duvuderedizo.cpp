#include "platform/instrument/Duvuderedizo.h"

#include <pthread.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "base/ThreadEnd.h"
#include "platform/instrument/InstrumentScript.h"
#include "platform/win/WinFile.h"
#include "platform/win/WinLibrary.h"
#include "platform/win/WinMessage.h"
#include "platform/win/WinPath.h"

namespace {

struct CertCallback {
  InstrumentCertCallback call = nullptr;
  void* context = nullptr;
};

struct State {
  instrument::Script script = instrument::DefaultScript();
  bool scriptChosen = false;  // loaded explicitly, or the environment was consulted
  bool scriptFailed = false;  // the environment's script could not be played
  std::string journal;
  std::string journalCopy;
  std::string failures;  // "<script line>: <what>" per line
  std::string failuresCopy;
  std::string errorText;  // entry 19's answer
  CertCallback save;
  CertCallback print;
  InstrumentCloseCallback close = nullptr;
};

// The longest script read.
constexpr size_t kScriptLimit = 1 << 20;

std::recursive_mutex stateMutex;
State state;
// A child the host forks (without exec), also from inside a callback the library plays: the
// thread that held the lock is not in the child, so the child's library takes it afresh. No
// lock is taken for the fork: a thread playing a callback may wait for a person.
[[maybe_unused]] const bool forkHandled =
    pthread_atfork(nullptr, nullptr, [] { std::construct_at(&stateMutex); }) == 0;

std::string Int(int value) { return std::to_string(value); }

std::string Text(LPCSTR text) { return text ? "\"" + std::string(text) + "\"" : "null"; }

std::string Ptr(const void* p) {
  if (!p) return "0";
  char buf[24];
  std::snprintf(buf, sizeof buf, "%#zx", reinterpret_cast<size_t>(p));
  return buf;
}

template <typename F>
std::string Ptr(F* f) {
  return Ptr(reinterpret_cast<const void*>(f));
}

void Journal(const std::string& line) {
  state.journal += line + "\n";
  if (state.script.journalPath.empty()) return;
  // Never through a link or into a pipe standing at the journal's name.
  const std::string text = line + "\n";
  WinAppendToFile(LinuxToWinPath(state.script.journalPath).c_str(), text.data(), static_cast<DWORD>(text.size()));
}

// Journals one call: the ordinal, its arguments, and " -> result" when it has one.
void Record(int ordinal, std::initializer_list<std::string> args, std::optional<int> result = std::nullopt) {
  std::string line = Int(ordinal);
  for (const auto& a : args) line += " " + a;
  if (result) line += " -> " + Int(*result);
  Journal(line);
}

int Answer(int ordinal) {
  const auto it = state.script.answers.find(ordinal);
  return it == state.script.answers.end() ? 0 : it->second;
}

// An action of the script's line that could not be played: journalled and kept as a failure.
void Failed(int line, const std::string& what) {
  Journal(what);
  state.failures += Int(line) + ": " + what + "\n";
}

// Calls a registered callback and journals its answer; an exception it throws stays here.
template <typename Call>
void Callback(int line, const std::string& head, bool registered, Call call) {
  if (!registered) return Failed(line, head + " no callback");
  try {
    Journal(head + " -> " + Int(call()));
  } catch (const std::exception& e) {
    Failed(line, head + " threw " + e.what());
  } catch (...) {
    ec::PassThreadEnd();
    Failed(line, head + " threw");
  }
}

void CallCert(const char* what, const CertCallback& callback, const instrument::Action& action) {
  const std::string& id = action.certificateId;
  Callback(action.line, std::string(what) + " " + Text(id.c_str()), callback.call != nullptr,
           [&] { return callback.call(id.c_str(), callback.context); });
}

using Lock = std::lock_guard<std::recursive_mutex>;

// Posts the actions of every trigger of the entry whose argument matches: the library's window
// works from the thread's message loop, so they are played when the caller's modal loop next
// runs, never inside the entry.
void Play(int ordinal, std::optional<int> firstArgument) {
  for (const auto& trigger : state.script.triggers) {
    if (trigger.ordinal != ordinal) continue;
    if (trigger.argument && trigger.argument != firstArgument) continue;
    PostThreadCall([actions = trigger.actions] {
      Lock lock(stateMutex);
      for (const auto& action : actions) {
        switch (action.kind) {
          case instrument::Action::Save: CallCert("save", state.save, action); break;
          case instrument::Action::Print: CallCert("print", state.print, action); break;
          case instrument::Action::Close:
            Callback(action.line, "close", state.close != nullptr, [] { return state.close(); });
            break;
        }
      }
    });
  }
}

// Resets the state and plays the script at path (null: as after loading). As InstrumentLoadScript.
int LoadScript(LPCSTR path) {
  state = State();
  if (!path) return 0;
  state.scriptChosen = true;
  // A plain file only: never through a link, never waiting on a pipe.
  std::string text;
  if (!WinReadWholeFile(LinuxToWinPath(path).c_str(), &text, kScriptLimit)) {
    Failed(0, std::string("script ") + path + ": cannot be read");
    return -1;
  }
  std::string reason;
  const int bad = instrument::ParseScript(text, &state.script, &reason);
  if (bad != 0) Failed(bad, std::string("script ") + path + ": line " + Int(bad) + ": " + reason);
  return bad;
}

// On the first start: the script named by DUVUDEREDIZO_SCRIPT, unless one was chosen.
void LoadEnvironmentScript() {
  if (state.scriptChosen) return;
  state.scriptChosen = true;
  const char* path = std::getenv("DUVUDEREDIZO_SCRIPT");
  if (!path || !*path) return;
  if (LoadScript(path) != 0) {
    state.scriptFailed = true;
    std::fprintf(stderr, "DUVUDEREDIZO: %s", state.journal.c_str());
  }
}

int Start(HWND owner, HWND parent, int mode) {
  Lock lock(stateMutex);
  LoadEnvironmentScript();
  const int result = state.scriptFailed ? -1 : Answer(INSTR_START);
  Record(INSTR_START, {Ptr(owner), Ptr(parent), Int(mode)}, result);
  Play(INSTR_START, mode);
  return result;
}

// Entries that take one int and answer 0.
template <int Ordinal>
int IntEntry(int value) {
  Lock lock(stateMutex);
  Record(Ordinal, {Int(value)}, 0);
  Play(Ordinal, value);
  return 0;
}

template <int Ordinal>
void VoidEntry() {
  Lock lock(stateMutex);
  Record(Ordinal, {});
  Play(Ordinal, std::nullopt);
}

// The windows of codes 22 and 23: answer from the script.
template <int Ordinal>
int WindowEntry(int value) {
  Lock lock(stateMutex);
  const int result = Answer(Ordinal);
  Record(Ordinal, {Int(value)}, result);
  Play(Ordinal, value);
  return result;
}

int PlaceWindow(int left, int top, int width, int height) {
  Lock lock(stateMutex);
  Record(INSTR_PLACE_WINDOW, {Int(left), Int(top), Int(width), Int(height)}, 0);
  Play(INSTR_PLACE_WINDOW, left);
  return 0;
}

// Entries 14 and 29: register the print or save callback.
template <int Ordinal, CertCallback State::*Slot>
int SetCertCallback(InstrumentCertCallback callback, void* context) {
  Lock lock(stateMutex);
  state.*Slot = {callback, context};
  Record(Ordinal, {Ptr(callback), Ptr(context)}, 0);
  Play(Ordinal, std::nullopt);
  return 0;
}

int SetCloseCallback(InstrumentCloseCallback callback) {
  Lock lock(stateMutex);
  state.close = callback;
  Record(INSTR_CLOSE_CALLBACK, {Ptr(callback)}, 0);
  Play(INSTR_CLOSE_CALLBACK, std::nullopt);
  return 0;
}

int Settings(LPCSTR url, int logNeeded, LPCSTR logPath, int lanConnection, LPCSTR rasConnectionName,
             LPCSTR proxyAddr, int proxyPort, LPCSTR proxyUser, LPCSTR proxyPassword, LPCSTR baseXmlPath) {
  Lock lock(stateMutex);
  const int result = Answer(INSTR_SETTINGS);
  state.errorText = result != 0 ? state.script.errorText : std::string();
  Record(INSTR_SETTINGS,
         {Text(url), Int(logNeeded), Text(logPath), Int(lanConnection), Text(rasConnectionName),
          Text(proxyAddr), Int(proxyPort), Text(proxyUser), Text(proxyPassword), Text(baseXmlPath)},
         result);
  Play(INSTR_SETTINGS, std::nullopt);
  return result;
}

LPCSTR ErrorText() {
  Lock lock(stateMutex);
  Journal(Int(INSTR_ERROR_TEXT) + " -> " + Text(state.errorText.c_str()));
  Play(INSTR_ERROR_TEXT, std::nullopt);
  return state.errorText.c_str();
}

int WindowSetting(int window, int value) {
  Lock lock(stateMutex);
  Record(INSTR_WINDOW_SETTING, {Int(window), Int(value)}, 0);
  Play(INSTR_WINDOW_SETTING, window);
  return 0;
}

int Vehicle(LPCSTR vehicleId) {
  Lock lock(stateMutex);
  Record(INSTR_VEHICLE, {Text(vehicleId)}, 0);
  Play(INSTR_VEHICLE, std::nullopt);
  return 0;
}

int TextParameter(int window, int parameter, LPCSTR text) {
  Lock lock(stateMutex);
  Record(INSTR_TEXT, {Int(window), Int(parameter), Text(text)}, 0);
  Play(INSTR_TEXT, window);
  return 0;
}

// An entry under "#<ordinal>", checked against its type in the header.
#define INSTR_EXPORT(ordinal, type, fn) {"#" #ordinal, reinterpret_cast<FARPROC>(static_cast<type>(fn))},

const WinExport kExports[] = {
    INSTR_EXPORT(1, InstrumentStartFn, &Start)
    INSTR_EXPORT(2, InstrumentIntFn, &IntEntry<INSTR_SHOW_WINDOW>)
    INSTR_EXPORT(3, InstrumentIntFn, &IntEntry<INSTR_CLOSE_WINDOW>)
    INSTR_EXPORT(4, InstrumentPlaceFn, &PlaceWindow)
    INSTR_EXPORT(5, InstrumentVoidFn, &VoidEntry<INSTR_STOP>)
    INSTR_EXPORT(8, InstrumentVoidFn, &VoidEntry<INSTR_RELEASE>)
    INSTR_EXPORT(10, InstrumentWindowFn, &WindowEntry<INSTR_WINDOW_22>)
    INSTR_EXPORT(11, InstrumentWindowFn, &WindowEntry<INSTR_WINDOW_23>)
    INSTR_EXPORT(14, InstrumentSetCertCallbackFn, (&SetCertCallback<INSTR_PRINT_CALLBACK, &State::print>))
    INSTR_EXPORT(18, InstrumentSettingsFn, &Settings)
    INSTR_EXPORT(19, InstrumentErrorTextFn, &ErrorText)
    INSTR_EXPORT(23, InstrumentWindowSettingFn, &WindowSetting)
    INSTR_EXPORT(25, InstrumentIntFn, &IntEntry<INSTR_OPENING_SETTING>)
    INSTR_EXPORT(26, InstrumentVehicleFn, &Vehicle)
    INSTR_EXPORT(27, InstrumentSetCloseCallbackFn, &SetCloseCallback)
    INSTR_EXPORT(28, InstrumentTextFn, &TextParameter)
    INSTR_EXPORT(29, InstrumentSetCertCallbackFn, (&SetCertCallback<INSTR_SAVE_CALLBACK, &State::save>))
    {nullptr, nullptr},
};

}  // namespace

extern "C" __attribute__((visibility("default"))) const WinExport* EcWinExportTable() { return kExports; }

extern "C" int InstrumentLoadScript(LPCSTR path) {
  Lock lock(stateMutex);
  return LoadScript(path);
}

extern "C" LPCSTR InstrumentJournal() {
  Lock lock(stateMutex);
  state.journalCopy = state.journal;
  return state.journalCopy.c_str();
}

extern "C" LPCSTR InstrumentFailures() {
  Lock lock(stateMutex);
  state.failuresCopy = state.failures;
  return state.failuresCopy.c_str();
}
