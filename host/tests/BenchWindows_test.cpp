// The window script the benchmark plays (host/bench), played once here, untimed, on a small
// grown station copied as the benchmark copies it: a change that breaks the script, or a copy
// whose messages the receive does not take, fails here rather than first in a benchmark run.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>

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

}  // namespace
