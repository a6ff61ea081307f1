// A station for the VOD library's tests: the databases on the embedded server in a fresh
// folder (seeded or empty), the settings file with the exchange folders "in" and "out", the
// folder as the working folder, and the library initialised on one connection.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "edi/Edi2Rdm.h"
#include "edi/EdiFolders.h"
#include "edi/tests/EdiTestMessages.h"
#include "foundation/IniHandler.h"
#include "platform/qordb/QorDbHost.h"
#include "platform/win/WinTime.h"
#include "schema/SeedLoader.h"
#include "testsupport/RuntimeZone.h"
#include "testsupport/TempDir.h"

namespace editest {

class EdiStation : public ::testing::Test {
 protected:
  void Open(bool seeded) {
    ASSERT_EQ(qordb::OpenServer(dir.Linux("db")), 0);
    std::string why;
    if (!seeded) dir.Write("noseed/.keep", "");
    ASSERT_EQ(schema::CreateAndSeed(seeded ? std::string(EC_SEED_DIR) : dir.Linux("noseed"), &why), 0) << why;
    handle = qordb::Connect();
    ASSERT_GT(handle, 0);
    qordb::SetClock(1767614400);  // 2026-01-05 13:00 local time
    // The module's clock runs past the settle time: the inbox's files have stood still (a test
    // of a writer at work sets it back).
    WinSetClockOffset(vodfolders::kSettleSeconds + 1);
    WriteSettings({{"EdiPath", ""}, {"EcIn", "in"}, {"EcOut", "out"}});
    std::filesystem::current_path(dir.Linux());
    ASSERT_EQ(EdiInit(handle), 0);
    ClearReport();
  }
  void SetUp() override { Open(true); }
  void TearDown() override {
    qordb::ClearFaults();
    qordb::UseSystemClock();
    WinSetClockOffset(0);
    qordb::CloseServer();
  }
  // Section "Vod" of the coded settings file.
  void WriteSettings(const std::vector<std::pair<std::string, std::string>>& keys) {
    std::unique_ptr<IniHandlerEx> ini(IniHandlerEx::Create(dir.Linux("EcKulso.ini"), IniOptions{ihAllowMissing}, nullptr));
    for (const auto& [key, value] : keys) ini->Write("Vod", key, value);
    ini->Save();
  }
  std::string ErrText() {
    char text[kEdiTextSize];
    EdiErrText(text, sizeof text);
    return text;
  }
  std::vector<std::string> Report() {
    std::vector<std::string> lines;
    char line[kEdiTextSize];
    for (int32_t i = 0; i < GetReportLineCount(); ++i) {
      GetReportLine(line, sizeof line, i);
      lines.push_back(line);
    }
    return lines;
  }
  std::vector<std::string> Files(const std::string& folder) const { return dir.FileNames(folder); }
  // Every row of a record type.
  template <class T>
  std::vector<T> Rows(int db, int recType) {
    int len = sizeof(T);
    void* list = nullptr;
    std::vector<T> rows;
    if (QdbGetAllRec(handle, db, recType, &len, &list) == 0 && list) {
      const T* p = static_cast<const T*>(list);
      rows.assign(p, p + len / static_cast<int>(sizeof(T)));
    }
    QdbFreePtr(list);
    return rows;
  }
  static std::string Block(const std::vector<std::string>& entries) {
    std::string block;
    for (const std::string& e : entries) block += e + std::string(1, '\0');
    return block;
  }
  int32_t Send(const char* kind, const std::vector<std::string>& entries) {
    const std::string block = Block(entries);
    return EdiKuldes(kind, block.empty() ? nullptr : block.data(), static_cast<int32_t>(block.size()));
  }

  ectest::RuntimeZone runtimeZone{ectest::kNewYorkRuntimeZone};  // the station's times must not follow it
  TempDir dir;
  int handle = 0;
};

}  // namespace editest
