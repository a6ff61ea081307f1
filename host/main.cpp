// ecdll-host: the host stand-in. Loads libEcDll.so, opens the station's databases on a data
// folder (creating and seeding them on first use) and plays a scenario through the module's
// nine entry points. Exit status 0 when every expectation of the scenario held.
#include <cstring>
#include <filesystem>
#include <vector>
#include <iostream>

#include "host/EcModule.h"
#include "host/Scenario.h"
#include "host/Station.h"
#include "platform/win/CodePage.h"

namespace {

int Usage() {
  std::cerr << "usage: ecdll-host [--module FILE] [--seed FOLDER] DATA_FOLDER SCENARIO\n";
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::string moduleFile = host::DefaultModuleFile();
  std::string seedFolder = host::DefaultSeedFolder();
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--module") && i + 1 < argc)
      moduleFile = argv[++i];
    else if (!std::strcmp(argv[i], "--seed") && i + 1 < argc)
      seedFolder = argv[++i];
    else if (argv[i][0] == '-')
      return Usage();
    else
      args.push_back(argv[i]);
  }
  if (args.size() != 2) return Usage();
  try {
    const std::string scenarioFile = std::filesystem::absolute(args[1]).string();
    host::Station station(args[0], seedFolder);
    std::cout << "station " << station.Folder() << (station.Created() ? " (new: databases created and seeded)" : "")
              << "\n";
    host::EcModule module(moduleFile);
    host::Scenario scenario(module, station.ConnectionHandle(), std::cout);
    const bool ok = scenario.PlayFile(scenarioFile);
    std::cout << (ok ? "scenario done" : "scenario FAILED") << "\n";
    std::cout << "print folder " << station.PrintFolder() << "\n";
    for (const std::string& file : station.PrintedFiles()) std::cout << "  " << file << "\n";
    return ok ? 0 : 1;
  } catch (const std::exception& e) {
    std::cout.flush();
    std::cerr << "ecdll-host: " << Cp1250ToUtf8(e.what()) << "\n";
    return 1;
  }
}
