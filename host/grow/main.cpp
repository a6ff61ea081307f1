// ec-grow-station: grows a station of years of work from one played day (GrownStation.h).
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>

#include "host/grow/GrownStation.h"

int main(int argc, char** argv) {
  host::GrowOptions options;
  std::string folder;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if ((a == "--days" || a == "--per-day" || a == "--settled-after" || a == "--scenario") && i + 1 < argc) {
      const char* v = argv[++i];
      if (a == "--days") options.days = std::atoi(v);
      else if (a == "--per-day") options.perDay = std::atoi(v);
      else if (a == "--settled-after") options.settledAfter = std::atoi(v);
      else options.scenario = v;
    } else if (a[0] != '-' && folder.empty()) {
      folder = a;
    } else {
      folder.clear();
      break;
    }
  }
  if (folder.empty()) {
    std::cerr << "usage: ec-grow-station [--days N] [--per-day N] [--settled-after N] [--scenario FILE] FOLDER\n";
    return 2;
  }
  try {
    const host::GrowResult r = host::GrowStation(folder, options);
    std::cout << "grown station " << folder << ": " << r.certificates << " certificates, " << r.rows
              << " rows cloned in " << r.seconds << " s\n";
    return 0;
  } catch (const std::exception& e) {
    std::cerr << "ec-grow-station: " << e.what() << "\n";
    return 1;
  }
}
