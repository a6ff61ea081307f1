#include "host/Station.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "foundation/IniHandler.h"
#include "platform/qordb/QorDbHost.h"
#include "testsupport/TempDir.h"

namespace {

TEST(Station, FirstUseCreatesTheDatabasesAndACodedSettingsFile) {
  TempDir dir;
  const std::string ini = dir.Linux("station/EcKulso.ini");
  {
    host::Station station(dir.Linux("station"));
    EXPECT_TRUE(station.Created());
    EXPECT_TRUE(qordb::HasDatabase("SYSDB"));
    EXPECT_TRUE(qordb::HasDatabase("zovuzed"));
    EXPECT_EQ(std::filesystem::current_path(), std::filesystem::path(station.Folder()));
    EXPECT_EQ(std::string::npos, dir.Read("station/EcKulso.ini").find("XML"));  // coded on disk
    std::unique_ptr<IniHandlerEx> store(IniHandlerEx::Create(ini, IniHandlerEx::DefaultOptions(), nullptr));
    EXPECT_EQ("0", store->Read("XML", "PROXY_PORT", ""));
    store->Write("XML", "URL", "http://127.0.0.1:8080/");
  }
  host::Station again(dir.Linux("station"));
  EXPECT_FALSE(again.Created());
  std::unique_ptr<IniHandlerEx> store(IniHandlerEx::Create(ini, IniHandlerEx::DefaultOptions(), nullptr));
  EXPECT_EQ("http://127.0.0.1:8080/", store->Read("XML", "URL", ""));
}

TEST(Station, AFolderThatCannotBeUsedIsRefused) {
  TempDir dir;
  dir.Write("file", "not a folder");
  EXPECT_THROW(host::Station(dir.Linux("file")), std::runtime_error);
  EXPECT_FALSE(qordb::IsOpen());
}

}  // namespace
