// ecdll-host: the host stand-in. Loads libEcDll.so, opens the station's databases on a data
// folder (creating and seeding them on first use) and plays a scenario through the module's
// nine entry points. Exit status 0 when every expectation of the scenario held.
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <locale>
#include <optional>
#include <stdexcept>
#include <unistd.h>
#include <vector>

#include "base/ClassicText.h"
#include "host/EcModule.h"
#include "host/Installation.h"
#include "host/Scenario.h"
#include "host/Station.h"
#include "platform/win/CodePage.h"

namespace {

const char kUsage[] = "usage: ecdll-host [--module FILE] [--seed FOLDER] [--locale NAME] DATA_FOLDER SCENARIO\n";
const char kHelp[] =
    "Plays the station's administration program: loads the module, opens the station's databases in\n"
    "DATA_FOLDER and plays SCENARIO (host/README.md) through the module's nine entry points, printing\n"
    "every step, result, message box and window.\n"
    "\n"
    "  DATA_FOLDER     the station; where none of its files is yet, its six databases are created and\n"
    "                  seeded, with the host's customers and settings (a station that cannot be\n"
    "                  created leaves nothing behind); a folder holding only part of a station is refused\n"
    "  SCENARIO        the scenario file; a step that cannot be done stops it at its line\n"
    "  --module FILE   the module library to load (default: the one this build made; installed,\n"
    "                  lib/ecdll/libEcDll.so of the installation)\n"
    "  --seed FOLDER   the seed data of a new station (default: schema/seed of the source tree;\n"
    "                  installed, share/ecdll/seed of the installation)\n"
    "  --locale NAME   the process runs in that locale before the module is loaded (the C locale and\n"
    "                  the global C++ locale), as a host that sets its own does; \"\" takes the\n"
    "                  environment's; a locale not installed is a wrong command line\n"
    "  --help          this text\n"
    "\n"
    "Paths are taken from the folder the host was started in. Installed, the host takes its module\n"
    "and files from its installation only. The scenario is read and the module loaded before the\n"
    "station is made or opened. Exit status 0 when every step was done and every expectation held;\n"
    "1 otherwise, the reason on standard error (the failing line; each expectation that did not\n"
    "hold, with the code and text expected and those the call returned; a line of the scenario\n"
    "that cannot be read or a module that cannot be loaded, nothing made then; the installation's\n"
    "missing folder); 2 for a wrong command line, a scenario file that cannot be read among them\n"
    "(with the system's reason).\n";

// Ctrl-C: the play ends as the signal ends a process (status 130 to the shell), told first.
void Interrupted(int number) {
  static const char kSaid[] = "ecdll-host: interrupted (Ctrl-C): the play ended before the scenario's end\n";
  [[maybe_unused]] const ssize_t written = write(STDERR_FILENO, kSaid, sizeof kSaid - 1);
  std::signal(number, SIG_DFL);
  std::raise(number);
}

int Usage(const std::string& why) {
  std::cerr << "ecdll-host: " << why << "\n" << kUsage << "(--help tells more)\n";
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  // The transcript leaves line by line to a file or a pipe too, as to a terminal: a play that a
  // signal ends (Ctrl-C, kill) leaves it whole up to its last line, no buffer lost.
  std::setvbuf(stdout, nullptr, _IOLBF, BUFSIZ);
  // Left ignored where the shell started the host so (in the background).
  if (struct sigaction before {}; sigaction(SIGINT, nullptr, &before) == 0 && before.sa_handler != SIG_IGN)
    std::signal(SIGINT, Interrupted);
  std::string moduleFile = host::DefaultModuleFile();
  std::string seedFolder = host::DefaultSeedFolder();
  std::vector<std::string> args;
  const char* localeName = nullptr;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--help" || a == "-h") {
      std::cout << kUsage << "\n" << kHelp;
      return 0;
    }
    if (a == "--locale") {
      if (i + 1 >= argc) return Usage(a + " takes a value");
      localeName = argv[++i];
    } else if (a == "--module" || a == "--seed") {
      if (i + 1 >= argc) return Usage(a + " takes a value");
      (a == "--module" ? moduleFile : seedFolder) = std::filesystem::absolute(argv[++i]).string();
    } else if (a[0] == '-') {
      return Usage("unknown option " + a);
    } else {
      args.push_back(a);
    }
  }
  if (args.size() != 2) return Usage("a data folder and a scenario are needed");
  if (const std::string problem = host::InstallationProblem(); !problem.empty()) {
    std::cerr << "ecdll-host: " << problem << "\n";
    return 1;
  }
  if (localeName) {
    try {
      // Sets the C locale as well (setlocale with LC_ALL).
      std::locale::global(std::locale(localeName));
    } catch (const std::runtime_error&) {
      return Usage(std::string("the locale \"") + localeName + "\" is not installed");
    }
  }
  // What the play needs is read and loaded before anything is made: a scenario that cannot be
  // read is a wrong command line, a line of it that cannot be read or a module that cannot be
  // loaded stops the host with status 1, no station made.
  const std::string scenarioFile = std::filesystem::absolute(args[1]).string();
  std::string scenarioText;
  try {
    scenarioText = host::Scenario::ReadFile(scenarioFile);
  } catch (const host::ScenarioError& e) {
    return Usage(e.what());
  }
  try {
    host::Scenario::Check(scenarioText, scenarioFile);
  } catch (const host::ScenarioError& e) {
    std::cerr << "ecdll-host: " << e.what() << "\n";
    return 1;
  }
  try {
    // Declared before the module and made after it: the module is loaded before anything is
    // made, and unloaded (after EcDestroy) before the station closes.
    std::optional<host::Station> station;
    host::EcModule module(moduleFile);
    station.emplace(args[0], seedFolder);
    std::cout << "station " << station->Folder() << (station->Created() ? " (new: databases created and seeded)" : "")
              << "\n";
    if (!station->Notice().empty()) std::cout << "station note: " << station->Notice() << "\n";
    for (const std::string& line : classic::Lines(station->OpenNotice()))
      if (!line.empty()) std::cout << "opening note: " << line << "\n";
    host::Scenario scenario(module, station->ConnectionHandle(), std::cout);
    const bool ok = scenario.Play(scenarioText, scenarioFile) && scenario.Finish();
    std::cout << (ok ? "scenario done" : "scenario FAILED") << "\n";
    std::cout.flush();
    for (const std::string& failure : scenario.Failures()) std::cerr << "ecdll-host: " << failure << "\n";
    std::cout << "print folder " << station->PrintFolder() << "\n";
    for (const std::string& file : station->PrintedFiles()) std::cout << "  " << file << "\n";
    return ok ? 0 : 1;
  } catch (const std::exception& e) {
    std::cout.flush();
    std::cerr << "ecdll-host: " << Cp1250ToUtf8(e.what()) << "\n";
    return 1;
  }
}
