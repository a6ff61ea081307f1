// A demo station in a fresh folder and the module loaded from it, as a host would have them.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "foundation/TextCoder.h"
#include "host/EcModule.h"
#include "host/Station.h"
#include "platform/qordb/QorDbCli.h"
#include "schema/zovuzed.h"
#include "testsupport/TempDir.h"

namespace hosttest {

// The host's application window.
inline HWND HostWindow() {
  static char window;
  return &window;
}

class HostTest : public ::testing::Test {
 protected:
  void SetUp() override { station_ = std::make_unique<host::Station>(dir_.Linux("station")); }
  void TearDown() override {
    module_.reset();
    station_.reset();
  }

  // The module; pristine: a copy of the library of its own, so that no state of an earlier
  // load in this process (the last error text) is seen.
  host::EcModule& Module(bool pristine = false) {
    if (!module_) {
      std::string file = host::DefaultModuleFile();
      if (pristine) {
        file = dir_.Linux("libEcDll.so");
        std::filesystem::copy_file(host::DefaultModuleFile(), file);
      }
      module_ = std::make_unique<host::EcModule>(file);
    }
    return *module_;
  }
  int Init(HWND window = HostWindow()) { return Module().Init(station_->ConnectionHandle(), window); }
  QdbHandle Db() const { return station_->Connection(); }

  // The version stamp row of the base database: its coded text, or none.
  std::optional<std::string> ReadStamp() {
    zovuzed::Information row{};
    std::snprintf(row.INF_ID, sizeof row.INF_ID, "%s", "00000000000000000000001");
    void* buffer = &row;
    EXPECT_EQ(0, QdbDefineKey(Db(), zovuzed::kDbNumber, zovuzed::REC_Information, zovuzed::KEY_Information_INF_ID));
    const int status = QdbFindRec(Db(), zovuzed::kDbNumber, zovuzed::REC_Information, sizeof row, &buffer);
    if (status == 10002) return std::nullopt;
    EXPECT_EQ(0, status);
    return std::string(row.INF_DATA);
  }
  void WriteStamp(const std::string& plain) {
    zovuzed::Information row{};
    std::snprintf(row.INF_ID, sizeof row.INF_ID, "%s", "00000000000000000000001");
    std::snprintf(row.INF_DATA, sizeof row.INF_DATA, "%s", Coded(plain).c_str());
    void* buffer = &row;
    ASSERT_EQ(0, QdbNewRec(Db(), zovuzed::kDbNumber, zovuzed::REC_Information, sizeof row, &buffer));
  }
  static std::string Coded(const std::string& plain) { return xTextCoder(DefaultKeyPhrase).Encode(plain); }

  TempDir dir_;
  std::unique_ptr<host::Station> station_;
  std::unique_ptr<host::EcModule> module_;
};

}  // namespace hosttest
