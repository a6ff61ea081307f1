// The VOD exchange on the seeded station: the shared data module on its settings file (the
// exchange folders "in" and "out", the disk channel on the folder "floppy"), the VOD library
// built beside the tests, the message handler, the manager and the report form, a PDF printer
// and a scripted user.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/tests/CoreTestDb.h"
#include "edi/EdiFolders.h"
#include "edi/tests/EdiTestMessages.h"
#include "platform/report/Printers.h"
#include "platform/vcl/Driver.h"
#include "platform/vcl/User.h"
#include "platform/win/WinLibrary.h"
#include "platform/win/WinPath.h"
#include "platform/win/WinTime.h"
#include "vod/EdiMngr.h"
#include "vod/frm_ReportPrint.h"
#include "vod/u_MsgHnd.h"

namespace vodtest {

// A folder on another file system than the station, removed with the test; empty when there is
// none.
struct OtherFileSystem {
  explicit OtherFileSystem(const std::string& station) {
    struct stat here {}, there {};
    if (stat(station.c_str(), &here) != 0) return;
    for (const char* candidate : {"/dev/shm", "/var/tmp"}) {
      if (stat(candidate, &there) != 0 || there.st_dev == here.st_dev) continue;
      std::string made = std::string(candidate) + "/ecdll-disk-XXXXXX";
      if (mkdtemp(made.data())) {
        folder = made;
        return;
      }
    }
  }
  ~OtherFileSystem() {
    std::error_code ignored;
    if (!folder.empty()) std::filesystem::remove_all(folder, ignored);
  }
  std::string folder;
};


// An entry put where the module is to write: what it is, and how it is made at a Linux path.
struct Obstacle {
  const char* what;
  std::function<void(const std::string&)> plant;
};

// A link to a decoy file outside the station, a link to the station's database, a pipe.
inline std::vector<Obstacle> Obstacles(const std::string& decoy, const std::string& database) {
  return {
      {"a link outside", [decoy](const std::string& at) { ASSERT_EQ(symlink(decoy.c_str(), at.c_str()), 0); }},
      {"a link to the database", [database](const std::string& at) { ASSERT_EQ(symlink(database.c_str(), at.c_str()), 0); }},
      {"a pipe", [](const std::string& at) { ASSERT_EQ(mkfifo(at.c_str(), 0600), 0); }},
  };
}

class VodTest : public coretest::SeededShared {
 protected:
  void SetUp() override {
    SeededShared::SetUp();
    qordb::SetClock(1767614400);  // 2026-01-05 13:00 local time
    // The module's clock runs past the settle time: the disk's and the inbox's files have stood
    // still (a test of a writer at work sets it back).
    WinSetClockOffset(vodfolders::kSettleSeconds + 1);
    WriteSettings({{"EdiPath", ""}, {"EcIn", "in"}, {"EcOut", "out"}, {"FloppyIn", "floppy"}, {"FloppyOut", "floppy"},
                   {"EMailIn", "mail"}, {"EMailOut", "mail"}, {"BtnFloppy", "enable"}, {"BtnEMail", "selectable"},
                   {"EMail", "kozlekedes@example.hu"}});
    Write("MESSAGES", "EMail", "allomas@example.hu");
    for (const char* folder : {"in", "out", "floppy", "mail"}) std::filesystem::create_directories(dir.Linux(folder));
    std::filesystem::current_path(dir.Linux());
    ASSERT_TRUE(shared->OpenIni());
    library_ = LoadLibraryA(EDI_FILE);  // found by its name from now on
    ASSERT_NE(library_, nullptr);
    Printer().Configure({{"PDF", dir.Linux("print")}});
    Printer().ClearJobs();
    messageHandler = new MessageHandler();
    messageHandler->SetKey("Vod", "EMail", "", true);
    ediManager = new EdiManager(true);
    frmReportPrint = new TfrmReportPrint(nullptr);
    EdiDll().ClearReport();
  }
  void TearDown() override {
    delete frmReportPrint;
    delete ediManager;
    ediManager = nullptr;
    delete messageHandler;
    messageHandler = nullptr;
    SetEdiDll(nullptr);
    if (library_) FreeLibrary(library_);
    WinSetMediaFolders({});  // the removable media a test's settings named
    WinSetClockOffset(0);
    SeededShared::TearDown();
  }

  void Write(const std::string& section, const std::string& key, const std::string& value) {
    std::unique_ptr<IniHandlerEx> ini(IniHandlerEx::Create(dir.Linux("EcKulso.ini"), IniOptions{ihAllowMissing}, nullptr));
    ini->Write(section, key, value);
    ini->Save();
  }
  void WriteSettings(const std::vector<std::pair<std::string, std::string>>& keys) {
    for (const auto& [key, value] : keys) Write("Vod", key, value);
  }
  void DeleteSetting(const std::string& key) {
    std::unique_ptr<IniHandlerEx> ini(IniHandlerEx::Create(dir.Linux("EcKulso.ini"), IniOptions{ihAllowMissing}, nullptr));
    ini->DeleteKey("Vod", key);
    ini->Save();
  }
  // The plain names of a folder's files.
  std::vector<std::string> Files(const std::string& folder) const { return dir.FileNames(folder); }
  // The message boxes shown, as "caption: text".
  std::vector<std::string> Boxes() const {
    std::vector<std::string> boxes;
    for (const TDriverRecord& r : driver.Boxes()) boxes.push_back(r.caption + ": " + r.text);
    return boxes;
  }
  // The user takes the disk channel of the medium dialog.
  void ChooseDisk() {
    driver.Modal("TfrmAskEdi", [](TCustomForm& form) { TUser::Click(static_cast<TControl*>(form.FindComponent("btnFloppy"))); });
  }
  void ChooseMail() {
    driver.Modal("TfrmAskEdi", [](TCustomForm& form) { TUser::Click(static_cast<TControl*>(form.FindComponent("btnMail"))); });
  }
  // The preview of the processing report is printed.
  void PrintPreview() {
    driver.Modal("TfrmQorPreview", [](TCustomForm& form) { TUser::Click(static_cast<TControl*>(form.FindComponent("tbPrint"))); });
  }

  TScriptedDriver driver;
  TUserDriverScope scope{driver};

 private:
  HMODULE library_ = nullptr;
};

}  // namespace vodtest
