/*
 * Builds the text of the scenario a benchmark plays and makes synced copies of a station folder.
 * WindowScript reads the demo and, when reports are wanted, the report template, which it fills
 * twice with dates reckoned from the local clock. CopyStation checks the whole source tree before
 * it creates the target, then hands the finished copy to SyncStation. Failures surface as
 * exceptions.
 */
#include "host/bench/WindowScript.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <utility>
#include <vector>

#include "host/Station.h"

namespace bench {

namespace {

namespace fs = std::filesystem;

// from must not be empty, or the loop would never end. The search resumes after the inserted text,
// so a to that contains from is not replaced again.
std::string Replace(std::string text, const std::string& from, const std::string& to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

}  // namespace

std::string ReadText(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(in)), {});
  if (!in.is_open() || in.bad()) throw std::runtime_error(file + " cannot be read");
  return text;
}

std::string WindowScript(bool reports) {
  std::string demo = ReadText(host::SourceFolder() + "/host/scenarios/demo.txt");
  demo = Replace(demo, "\ndestroy\n", "\n");
  if (!reports) return "say #phase demo\n" + demo + "destroy\n";
  const std::string reportScript = ReadText(host::SourceFolder() + "/host/bench/reports.txt");
  const std::time_t now = std::time(nullptr);
  std::tm t{};
  localtime_r(&now, &t);
  int y = t.tm_year + 1900, m = t.tm_mon;  // the last whole month: m of y (1-12)
  // tm_mon counts from 0, so read as 1-12 it names the month before: 2 in March is February.
  // January's 0 becomes December of the previous year.
  if (m == 0) {
    m = 12;
    --y;
  }
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const int last = kDays[m - 1] + (m == 2 && y % 4 == 0 && (y % 100 != 0 || y % 400 == 0) ? 1 : 0);
  char monthFrom[40], to[40], yearFrom[40];
  std::snprintf(monthFrom, sizeof monthFrom, "%04d.%02d.01", y, m);
  std::snprintf(to, sizeof to, "%04d.%02d.%02d", y, m, last);
  // The month after m, a year earlier: for March 2025 the year runs from 2024.04.01 to 2025.03.31,
  // for December 2024 from 2024.01.01.
  std::snprintf(yearFrom, sizeof yearFrom, "%04d.%02d.01", m == 12 ? y : y - 1, m == 12 ? 1 : m + 1);
  std::string script = "say #phase demo\n" + demo;
  for (const auto& [period, from] : {std::pair<std::string, std::string>{"month", monthFrom}, {"year", yearFrom}})
    script += "say #phase report-" + period + "\n" + Replace(Replace(reportScript, "{FROM}", from), "{TO}", to);
  return script + "say #phase demo\ndestroy\n";
}

void CopyStation(const std::string& from, const std::string& to) {
  std::vector<fs::directory_entry> entries;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(from)) {
    const fs::file_status status = entry.symlink_status();
    if (!fs::is_regular_file(status) && !fs::is_directory(status))
      throw std::runtime_error("the station " + from + " holds " + entry.path().string() +
                               ", neither a plain file nor a folder: it is not copied");
    entries.push_back(entry);
  }
  if (!fs::create_directory(to)) throw std::runtime_error(to + " stands already: the copy of a station is made new");
  for (const fs::directory_entry& entry : entries) {
    // The walk lists a folder before its contents, so the target's parent already stands here.
    const fs::path target = fs::path(to) / fs::relative(entry.path(), from);
    if (entry.is_directory()) {
      fs::create_directory(target);
      continue;
    }
    fs::copy_file(entry.path(), target);
    fs::last_write_time(target, fs::last_write_time(entry.path()));
  }
  SyncStation(to);
}

void SyncStation(const std::string& folder) {
  std::vector<std::string> names{folder};
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder)) {
    const fs::file_status status = entry.symlink_status();
    if (fs::is_regular_file(status) || fs::is_directory(status)) names.push_back(entry.path().string());
  }
  for (const std::string& name : names) {
    // Read-only access suffices for fsync and is the only way to open a folder. O_NOFOLLOW fails
    // on a link put in the name's place since the walk.
    const int fd = open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    const bool synced = fd >= 0 && fsync(fd) == 0;
    if (fd >= 0) close(fd);
    if (!synced) throw std::runtime_error("the station's file " + name + " could not be written to the disk");
  }
}

}  // namespace bench
