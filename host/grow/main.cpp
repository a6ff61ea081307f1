// ec-grow-station: grows a station of years of work from one played day (GrownStation.h).
#include <charconv>
#include <filesystem>
#include <iostream>
#include <string>

#include "host/Installation.h"
#include "host/grow/GrownStation.h"

namespace {

const char kUsage[] =
    "usage: ec-grow-station [--days N] [--per-day N] [--settled-after N] [--scenario FILE] FOLDER\n";
const char kHelp[] =
    "Grows a station of years of work in FOLDER, which must hold no database yet (it is made when\n"
    "missing): one day is played through the host (the demo, or FILE) against a fresh station, and\n"
    "the rows it added are cloned day by day back from yesterday, with dates shifted and ids, plates,\n"
    "chassis numbers and sheet, log and invoice numbers varied. A grown day is the played day again:\n"
    "the same certificates, invoices and totals, stock movements, faulty stock and settled logs, so\n"
    "one day's reports read as the played day's but for numbers and dates. Stock without serial\n"
    "numbers (stickers) that the cloned days received is used up but the newest day's, as a station\n"
    "orders what its days use: it holds a few lots of each article. The station's own today stays as\n"
    "a fresh station's, so the day can be played on it.\n"
    "\n"
    "  --days N           days of history before today (default 1825, five years)\n"
    "  --per-day N        copies of the played day per calendar day, 1 or more (default 9)\n"
    "  --settled-after N  clones this many days old or older have their logs settled and their\n"
    "                     stock used up (default 30)\n"
    "  --scenario FILE    the day played (default host/scenarios/demo.txt; installed,\n"
    "                     share/ecdll/scenarios/demo.txt); every step of it must be done, or\n"
    "                     nothing is grown\n"
    "  --help             this text\n"
    "\n"
    "Paths are taken from the folder the tool was started in. Exit status 0 when the station was\n"
    "grown, 1 when it was not (the reason on standard error), 2 for a wrong command line.\n";

// Hands back the exit status for a wrong command line, so main can end with "return Usage(...)"
// wherever it finds a mistake. The text goes to standard error, unlike that of --help.
int Usage(const std::string& why) {
  std::cerr << "ec-grow-station: " << why << "\n" << kUsage << "(--help tells more)\n";
  return 2;
}

// A whole decimal number of at least least, or nothing.
bool ReadCount(const std::string& text, int least, int& value) {
  // from_chars skips no leading spaces and takes no plus sign, and it stops at the first character
  // that is no digit: "12x" puts 12 in value but leaves end at the x, so the answer is false. A
  // number too large for int comes back as an error. Since value may already be overwritten when
  // the answer is false, the caller must not go on with it.
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return !text.empty() && error == std::errc() && end == text.data() + text.size() && value >= least;
}

}  // namespace

int main(int argc, char** argv) {
  host::GrowOptions options;
  std::string folder;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    // Acts as soon as it is reached: a mistake earlier on the line ends with status 2 first, one
    // after it is never looked at.
    if (a == "--help" || a == "-h") {
      std::cout << kUsage << "\n" << kHelp;
      return 0;
    }
    if (a == "--days" || a == "--per-day" || a == "--settled-after" || a == "--scenario") {
      if (i + 1 >= argc) return Usage(a + " takes a value");
      // The next argument is the value whatever it looks like: "--days --help" fails as a number
      // and prints no help.
      const std::string v = argv[++i];
      if (a == "--scenario") {
        options.scenario = std::filesystem::absolute(v).string();
        continue;
      }
      // A reference into options, so an option not given keeps its default and one given twice
      // keeps the last value.
      int& target = a == "--days" ? options.days : a == "--per-day" ? options.perDay : options.settledAfter;
      if (!ReadCount(v, a == "--per-day" ? 1 : 0, target))
        return Usage(a + " takes a whole number" + (a == "--per-day" ? " of 1 or more" : " of 0 or more") + ", not " + v);
    } else if (a[0] == '-') {
      // A folder whose name starts with a dash has to be written with a path before it, as
      // ./-name.
      return Usage("unknown option " + a);
    } else if (folder.empty()) {
      folder = std::filesystem::absolute(a).string();
    } else {
      return Usage("one folder only");
    }
  }
  // Asked only after the loop, so options may stand before or after the folder.
  if (folder.empty()) return Usage("no folder given");
  // Comes after the command line is read, so --help and status 2 don't depend on the installation.
  if (const std::string problem = host::InstallationProblem(); !problem.empty()) {
    std::cerr << "ec-grow-station: " << problem << "\n";
    return 1;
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
