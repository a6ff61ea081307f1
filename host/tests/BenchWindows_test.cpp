// The window script the benchmark plays (host/bench), played once here, untimed, on a small
// grown station copied as the benchmark copies it: a change that breaks the script, or a copy
// whose messages the receive does not take, fails here rather than first in a benchmark run.
// And the benchmark itself, once in its quick mode: every measurement it makes, its results
// checked against the baseline's.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/wait.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "host/EcModule.h"
#include "host/Scenario.h"
#include "host/Station.h"
#include "host/bench/WindowScript.h"
#include "host/grow/GrownStation.h"
#include "testsupport/TempDir.h"

namespace {

TEST(BenchWindows, TheBenchmarksScriptPlaysWholeOnACopyOfASmallGrownStation) {
  TempDir dir;
  host::GrowOptions options;
  options.days = 40;  // the last whole month has days to report
  options.perDay = 1;
  host::GrowStation(dir.Linux("grown"), options);
  bench::CopyStation(dir.Linux("grown"), dir.Linux("play"));
  std::ostringstream out;
  bool played = false;
  {
    host::Station station(dir.Linux("play"));
    host::EcModule module(host::DefaultModuleFile());
    host::Scenario scenario(module, station.ConnectionHandle(), out);
    played = scenario.Play(bench::WindowScript(), "the benchmark's window script") && scenario.Finish();
  }
  const std::string text = out.str();
  EXPECT_TRUE(played) << text.substr(text.size() > 4000 ? text.size() - 4000 : 0);
  // The script as the benchmark plays it: each period report played in the demo, then over the
  // last whole month and over the year.
  for (const std::string code : {"16", "17", "19", "21"}) {
    const std::string window = "> window " + code + "\n";
    int times = 0;
    for (size_t at = text.find(window); at != std::string::npos; at = text.find(window, at + 1)) ++times;
    EXPECT_EQ(3, times) << window;
  }
}

// A script file that cannot be read is an error, never an empty script.
TEST(BenchWindows, AScriptThatCannotBeReadIsAnError) {
  TempDir dir;
  EXPECT_THROW(bench::ReadText(dir.Linux("missing.txt")), std::runtime_error);
  EXPECT_THROW(bench::ReadText(dir.Linux("")), std::runtime_error);
  dir.Write("empty.txt", "");
  EXPECT_EQ("", bench::ReadText(dir.Linux("empty.txt")));
}

// The copy keeps each file's last-write time and its contents, in every folder; a link in the
// station is refused before anything is copied.
TEST(BenchWindows, AStationCopyKeepsItsFilesTimesAndRefusesALink) {
  TempDir dir;
  dir.Place("station/floppy/a.dat", "message");
  dir.Write("station/ECKNAPLO.db", "log");
  const auto written = std::filesystem::last_write_time(dir.Linux("station/floppy/a.dat"));
  bench::CopyStation(dir.Linux("station"), dir.Linux("copy"));
  EXPECT_EQ(written, std::filesystem::last_write_time(dir.Linux("copy/floppy/a.dat")));
  EXPECT_EQ("message", dir.Read("copy/floppy/a.dat"));
  EXPECT_EQ("log", dir.Read("copy/ECKNAPLO.db"));

  std::filesystem::create_symlink(dir.Linux("elsewhere"), dir.Linux("station/floppy/b.dat"));
  EXPECT_THROW(bench::CopyStation(dir.Linux("station"), dir.Linux("second")), std::runtime_error);
  EXPECT_FALSE(dir.Exists("second"));
}

// What the benchmark prints, on both of its outputs, run with the environment given; its exit
// status into *status.
std::string RunBenchmark(const TempDir& dir, const std::string& environment, int* status) {
  const std::string command = "env -u EC_BENCH_ONLY -u EC_BENCH_GROWN " + environment + " TMPDIR='" + dir.Linux("") +
                              "' '" EC_BENCH_FILE "' '" EC_BENCH_EMPTY_FILE "' 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return "no pipe";
  std::string out;
  char buf[4096];
  for (size_t got; (got = std::fread(buf, 1, sizeof buf, pipe)) > 0;) out.append(buf, got);
  const int ended = pclose(pipe);
  *status = WIFEXITED(ended) ? WEXITSTATUS(ended) : -1;
  return out;
}

// EC_BENCH_ONLY names kinds separated by commas, each measured once, with the legend of those
// alone; a kind the benchmark does not know (a misspelt one among known ones too) is refused
// before anything runs, with the kinds. The save's baseline is plain SQLite: the file layer its
// handle reports is SQLite's default, in WAL with synchronous FULL.
TEST(BenchWindows, TheBenchmarkMeasuresTheKindsNamedAndRefusesAnUnknownOne) {
  TempDir dir;
  const std::string kinds = "lookups, findrec, save, concurrent, init, grown, workstations, script";
  const std::string plainSqlite = std::string("baseline save: file layer ") + sqlite3_vfs_find(nullptr)->zName +
                                  " (SQLite's default: " + sqlite3_vfs_find(nullptr)->zName +
                                  "), journal wal, synchronous 2";
  struct Case {
    const char* only;
    int status;
    std::vector<std::string> printed, absent;
  };
  const Case cases[] = {
      {"lookups,grwn", 2, {"no kind \"grwn\"", kinds}, {"ratio"}},
      {"Save", 2, {"no kind \"Save\"", kinds}, {"ratio"}},
      {"save,,findrec", 2, {"no kind \"\"", kinds}, {"ratio"}},
      {"script,save", 2, {"name it alone"}, {"ratio"}},
      {"findrec, save",
       0,
       {"ratio findrec-api-1k", "ratio save", plainSqlite, "NAME without a prefix"},
       {"ratio scan-step", "ratio init", "ratio grown", "qdb-hooked", "grown-NAME", "concurrent-saves-N",
        "workstations-5-NAME", "stopped-NAME"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.only);
    int status = -1;
    const std::string out = RunBenchmark(dir, std::string("EC_BENCH_QUICK=1 EC_BENCH_ONLY='") + c.only + "'", &status);
    EXPECT_EQ(c.status, status) << out;
    for (const std::string& text : c.printed) EXPECT_NE(std::string::npos, out.find(text)) << text << " in\n" << out;
    for (const std::string& text : c.absent) EXPECT_EQ(std::string::npos, out.find(text)) << text << " in\n" << out;
  }
  EXPECT_TRUE(std::filesystem::is_empty(dir.Linux("")));  // each run removed its temporary folder
}

#ifndef __SANITIZE_ADDRESS__  // under the sanitizers its stations and plays take minutes
// The benchmark in its quick mode (every measurement once, on small stations) ends well, with
// every figure scripts/bench prints there, each a finite number: a measurement that breaks, or
// measures a call that returns something other than the baseline's, fails here.
TEST(BenchWindows, TheBenchmarkRunsWholeInItsQuickMode) {
  TempDir dir;
  int status = -1;
  const std::string out = RunBenchmark(dir, "EC_BENCH_QUICK=1", &status);
  const std::string tail = out.substr(out.size() > 3000 ? out.size() - 3000 : 0);
  ASSERT_EQ(0, status) << tail;
  // Each "ratio NAME X" and "value NAME X ..." line by name: its first figure.
  std::map<std::string, std::string> figures;
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);) {
    std::istringstream words(line);
    std::string kind, name, figure;
    if (!(words >> kind >> name) || (kind != "ratio" && kind != "value")) continue;
    words >> figure;
    figures[kind + " " + name] = figure;
  }
  for (const auto& [name, figure] : figures) {
    char* end = nullptr;
    const double number = std::strtod(figure.c_str(), &end);
    EXPECT_TRUE(!figure.empty() && *end == '\0' && std::isfinite(number)) << name << " " << figure;
  }
  const char* const printed[] = {
      "ratio findrec-api-1k", "ratio findrec-wrapper-1k", "ratio findrec-cursor-1k", "ratio scan-step-1k",
      "ratio store-select-1k", "ratio findrec-api-2k", "ratio findrec-wrapper-2k", "ratio findrec-cursor-2k",
      "ratio scan-step-2k", "ratio store-select-2k", "ratio save", "ratio concurrent-saves-2-p90",
      "ratio concurrent-saves-2-slowest", "ratio concurrent-saves-3-p90", "ratio concurrent-saves-3-slowest",
      "ratio init", "ratio grown-init", "ratio grown-demo-init", "ratio grown-demo-window-6",
      "ratio grown-over-recent-demo-window-6", "ratio grown-report-month-window-17-over-year", "ratio grown-demo-day",
      "ratio grown-demo-day-without-period-reports", "value findrec-cursor-1k-us", "value guard-calls-per-lookup-1k",
      "value guard-calls-per-scan-step-2k", "value store-select-memory-2k", "value store-select-growth",
      "value save-us", "value concurrent-saves-3-ms", "value init-cpu-ms", "value grown-demo-window-6-ms",
      "value grown-demo-day-ms", "value fresh-started-mb", "value grown-closed-heap-mb",
      // five workstations on the grown station
      "ratio workstations-5-wal-over-bound", "ratio workstations-5-read-p99", "ratio workstations-5-read-slowest",
      "ratio workstations-5-wal-over-fresh", "ratio workstations-5-save-p99-over-fresh",
      "ratio workstations-5-save-slowest-over-fresh", "ratio workstations-5-fold-wait-over-fresh",
      "value workstations-5-wal-mb", "value workstations-5-read-ms", "value workstations-5-save-ms",
      "value workstations-5-fold-ms",
      // a workstation stopped behind its shut gate, a read stopped half-way
      "ratio stopped-gate-wait-over-bound", "ratio stopped-read-wait-over-bound", "value stopped-wait-ms"};
  for (const char* name : printed) EXPECT_TRUE(figures.count(name)) << name << " missing:\n" << tail;
  // The whole run's legend: every part, each by a name it explains.
  for (const char* part : {"NAME without a prefix", "grown-NAME", "concurrent-saves-N", "workstations-5-NAME",
                           "stopped-NAME"})
    EXPECT_NE(std::string::npos, out.find(part)) << part;
  // Nobody else writes the lookups' stations: the guard against a commit seen part-way makes no
  // system call once their files were read.
  for (const auto& [name, figure] : figures)
    if (name.rfind("value guard-calls-per-", 0) == 0) {
      EXPECT_EQ(0.0, std::strtod(figure.c_str(), nullptr)) << name;
    }
  // The host's reads on the grown station.
  for (const char* name : {"ratio getdata-0-certifiers-grown-over-recent", "ratio getdata-2-grown-over-recent",
                           "ratio getdata-15-grown-over-recent", "ratio getdata-14-grown-over-recent-per-id",
                           "ratio getdata-14-over-plain-sqlite", "value getdata-14-ms",
                           "value getdata-14-peak-over-result-mb"})
    EXPECT_TRUE(figures.count(name)) << name << " missing:\n" << tail;
}
#endif

}  // namespace
