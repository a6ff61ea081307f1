// A station in the longest folder the station's programs carry (with a folder name of the
// longest a name may be among its folders) plays the demo day whole; the module's start in a
// folder one byte longer is refused at once, naming the limit and the folder.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>

#include "base/StationFolderLimit.h"
#include "host/EcModule.h"
#include "host/Scenario.h"
#include "host/Station.h"
#include "host/tests/HostFixture.h"
#include "testsupport/LongPath.h"
#include "testsupport/TempDir.h"

namespace {

TEST(StationPath, TheDemoDayPlaysWholeInTheLongestFolder) {
  const TempDir dir;
  const std::string base = std::filesystem::canonical(dir.Linux()).string();
  const std::string folder = ectest::PathOfLength(base, ec::kLongestStationFolder, 'p');
  ASSERT_EQ(folder.size(), ec::kLongestStationFolder);
  host::Station station(folder);
  host::EcModule module(host::DefaultModuleFile());
  std::ostringstream out;
  host::Scenario scenario(module, station.ConnectionHandle(), out);
  ASSERT_TRUE(scenario.PlayFile(host::SourceFolder() + "/host/scenarios/demo.txt") && scenario.Finish()) << out.str();
  // The receive took every message from the medium and told of nothing left there.
  EXPECT_EQ(out.str().find("box \"Vod"), std::string::npos) << out.str();
  size_t messages = 0;
  for (const auto& entry : std::filesystem::directory_iterator(host::StationSeedFolder() + "/floppy")) {
    ++messages;
    EXPECT_FALSE(std::filesystem::exists(folder + "/floppy/" + entry.path().filename().string())) << entry.path();
  }
  EXPECT_GT(messages, 0u);
  // Every print of the day stands in the print folder, the receive's among them.
  const std::vector<std::string> printed = station.PrintedFiles();
  EXPECT_GE(printed.size(), 22u);
  EXPECT_NE(std::find(printed.begin(), printed.end(), reinterpret_cast<const char*>(u8"Üzenetek beolvasása.pdf")),
            printed.end());
}

TEST(StationPath, TheModulesStartInAFolderOneByteLongerIsRefusedNamingTheLimitAndTheNextStartWorks) {
  const TempDir dir;
  host::Station station(dir.Linux("station"));
  host::EcModule module(host::DefaultModuleFile());
  const std::string base = std::filesystem::canonical(dir.Linux()).string();
  const std::string longer = ectest::PathOfLength(base, ec::kLongestStationFolder + 1, 'p');
  std::filesystem::create_directories(longer);
  std::filesystem::current_path(longer);
  EXPECT_EQ(module.Init(station.ConnectionHandle(), hosttest::HostWindow()), -1);
  const std::string text = module.ErrText();
  EXPECT_NE(text.find(std::to_string(longer.size()) + " bájt, legfeljebb " + std::to_string(ec::kLongestStationFolder)),
            std::string::npos)
      << text;
  EXPECT_NE(text.find(longer), std::string::npos) << text;
  EXPECT_TRUE(std::filesystem::is_empty(longer));
  std::filesystem::current_path(station.Folder());
  EXPECT_EQ(module.Init(station.ConnectionHandle(), hosttest::HostWindow()), 0) << module.ErrText();
  module.Destroy();
}

}  // namespace
