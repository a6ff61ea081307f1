/*
 * Tests how the exchange settings travel from an INI file to two receivers: an exchange object
 * made of two recording lambdas, and an instrument library whose calls are journaled. The fixture
 * builds the folder, the shared data and both receivers; a test writes its keys with Settings,
 * runs Load, then compares the text of the refusal and the merged list from Calls. The order init,
 * connect, instrument entry 18 matters, because a refusal has to keep the later steps from
 * running. Separate tests cover the parsing of flags and ports and the library wrapper on its own.
 */
#include "core/ExchangeSettings.h"

#include <gtest/gtest.h>

#include <climits>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/InstrumentLibrary.h"
#include "core/SharedDataModule.h"
#include "core/tests/InstrumentTestLib.h"
#include "foundation/IniHandler.h"
#include "platform/vcl/Driver.h"

namespace {

using ec::XmlSettings;

// The comparison is exact, with no trimming and no reading as a number: "01" and " 1" both give
// false although atoi would make 1 of them.
TEST(XmlValues, OnlyTheOneCharacterOneSetsAFlag) {
  const struct {
    const char* text;
    bool flag;
  } cases[] = {{"1", true}, {"01", false}, {" 1", false}, {"1 ", false}, {"11", false}, {"true", false}, {"", false}};
  for (const auto& c : cases) EXPECT_EQ(c.flag, ec::XmlFlag(c.text)) << '"' << c.text << '"';
}

// Leading white space and a sign are accepted, then digits count up to the first other character:
// "80x" gives 80 and "x80" gives 0. Values beyond 32 bits stop at the limit instead of wrapping,
// and "-12" stays negative, so no port range is applied here.
TEST(XmlValues, ThePortIsReadLikeAtoi) {
  const struct {
    const char* text;
    int32_t port;
  } cases[] = {{"8080", 8080}, {"80x", 80},           {"-12", -12}, {"  +7", 7},
               {"", 0},        {"abc", 0},            {"x80", 0},   {"99999999999", INT_MAX},
               {"-99999999999", INT_MIN}, {"\t443 ", 443}};
  for (const auto& c : cases) EXPECT_EQ(c.port, ec::XmlPort(c.text)) << '"' << c.text << '"';
}

// A settings file in a fresh current folder, dmShared on it, the instrument stand-in, and an
// exchange object that records what it was given.
class ExchangeSettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    previous_ = std::filesystem::current_path();
    std::filesystem::current_path(dir_.Linux());
    dmShared = &shared_;
    // The lambdas read the answer members at the time of the call, so a test can change
    // initAnswer_ or connectError_ after SetUp has run.
    exchange_.init = [this](std::string& error) {
      calls_.push_back("init");
      error = initError_;
      return initAnswer_;
    };
    exchange_.connect = [this](const XmlSettings& s, std::string& error) {
      calls_.push_back("connect");
      given_ = s;
      error = connectError_;
      return connectAnswer_;
    };
  }
  void TearDown() override {
    // Both steps come before the members are destroyed: dmShared must not outlive shared_, and the
    // process has to leave the temporary folder before dir_ goes.
    dmShared = nullptr;
    std::filesystem::current_path(previous_);
  }

  // Writes the settings file: "Vod" and, with xml, section "XML" with those keys.
  void Settings(const std::vector<std::pair<const char*, const char*>>& xml, bool withSection = true) {
    std::unique_ptr<IniHandlerEx> ini(
        IniHandlerEx::Create(dir_.Linux("EcKulso.ini"), IniOptions{ihAllowMissing, ihIgnoreCase}, nullptr));
    ini->Write("Vod", "EMail", "");
    // The section comes into being only through its keys, so an empty list leaves the file without
    // "XML" even when withSection is true.
    if (withSection)
      for (const auto& [key, value] : xml) ini->Write("XML", key, value);
    ini->Save();
    // A failed ASSERT leaves only this helper; the test body that called it would still go on.
    ASSERT_TRUE(shared_.OpenIni());
  }
  // LoadExchangeSettings; the text, file, function and line of its refusal, or "".
  std::string Load(int* line = nullptr) {
    try {
      ec::LoadExchangeSettings(exchange_, library_);
    } catch (const QorExceptBase& e) {
      // These checks hold for each refusal in the tests, whichever step raised it: the code is -1
      // and the position names the same file and function. Only the line tells the places apart.
      EXPECT_EQ(-1, e.GetCode());
      EXPECT_EQ("dm_EcMain", e.GetPos().file);
      EXPECT_EQ("EcMain::XmlInit", e.GetPos().function);
      if (line) *line = e.GetPos().line;
      return e.what();
    }
    return "";
  }
  std::vector<std::string> Calls() {
    std::vector<std::string> calls = calls_;
    // Entry 18 is the one that takes the settings; other journal lines are dropped. Its lines are
    // put after the recorded calls, so the list proves that it was called, not when it was called
    // relative to connect.
    for (const std::string& line : instrument_.Journal())
      if (line.rfind("18 ", 0) == 0) calls.push_back(line);
    return calls;
  }

  TempDir dir_;
  std::filesystem::path previous_;
  // Members are destroyed in reverse order, so scope_ ends before the driver_ it was built on, and
  // library_ before instrument_.
  TScriptedDriver driver_;
  TUserDriverScope scope_{driver_};
  TdmShared shared_{nullptr};
  coretest::InstrumentStandIn instrument_{INSTRUMENT_FILE};
  ec::InstrumentLibrary library_{INSTRUMENT_FILE};
  ec::XmlExchangeReceiver exchange_;
  std::vector<std::string> calls_;
  XmlSettings given_;
  bool initAnswer_ = true;
  bool connectAnswer_ = true;
  std::string initError_;
  std::string connectError_;
};

TEST_F(ExchangeSettingsTest, BothReceiversGetTheTenKeys) {
  // Two values are odd on purpose: "01" must arrive as a false flag and "3128x" as port 3128,
  // which shows that the parsing rules apply on this path too.
  Settings({{"URL", "http://127.0.0.1:8080/ec"},
            {"LOGFILE_NEED", "1"},
            {"LOG_PATH", "C:\\xml.log"},
            {"LAN_CONNECTION", "01"},
            {"RAS_CONNECTION_NAME", "Behívás"},
            {"PROXY_ADDR", "proxy.hu"},
            {"PROXY_PORT", "3128x"},
            {"PROXY_USER", "felhasználó"},
            {"PROXY_PSW", "jelszó"},
            {"BASE_XML_PATH", "D:\\xml"}});
  EXPECT_EQ("", Load());
  EXPECT_EQ("http://127.0.0.1:8080/ec", given_.url);
  EXPECT_TRUE(given_.logNeeded);
  EXPECT_EQ("C:\\xml.log", given_.logPath);
  EXPECT_FALSE(given_.lanConnection);
  EXPECT_EQ("Behívás", given_.rasConnectionName);
  EXPECT_EQ("proxy.hu", given_.proxyAddr);
  EXPECT_EQ(3128, given_.proxyPort);
  EXPECT_EQ("felhasználó", given_.proxyUser);
  EXPECT_EQ("jelszó", given_.proxyPassword);
  EXPECT_EQ("D:\\xml", given_.baseXmlPath);  // as read: the exchange object adds its backslash
  EXPECT_EQ((std::vector<std::string>{"init", "connect",
                                      "18 \"http://127.0.0.1:8080/ec\" 1 \"C:\\xml.log\" 0 \"Behívás\" \"proxy.hu\" "
                                      "3128 \"felhasználó\" \"jelszó\" \"D:\\xml\" -> 0"}),
            Calls());
  EXPECT_TRUE(driver_.Boxes().empty());
}

TEST_F(ExchangeSettingsTest, AMissingSectionIsShownTenTimesAndReadAsEmpty) {
  Settings({}, false);
  EXPECT_EQ("", Load());
  // One box per key read: the missing section is reported again for each of the ten, yet loading
  // goes on with empty texts, false flags and port 0.
  ASSERT_EQ(10u, driver_.Boxes().size());
  for (const auto& box : driver_.Boxes()) {
    EXPECT_EQ("Inicializációs hiba", box.caption);
    EXPECT_EQ("A XML szekció nem található!", box.text);
  }
  EXPECT_EQ((std::vector<std::string>{"init", "connect", "18 \"\" 0 \"\" 0 \"\" \"\" 0 \"\" \"\" \"\" -> 0"}), Calls());
  EXPECT_EQ(0, given_.proxyPort);
  EXPECT_FALSE(given_.logNeeded);
}

TEST_F(ExchangeSettingsTest, EachRefusalStopsTheReceiversAfterIt) {
  Settings({{"URL", "u"}, {"LOGFILE_NEED", "0"}, {"LOG_PATH", ""}, {"LAN_CONNECTION", "1"},
            {"RAS_CONNECTION_NAME", ""}, {"PROXY_ADDR", ""}, {"PROXY_PORT", ""}, {"PROXY_USER", ""},
            {"PROXY_PSW", ""}, {"BASE_XML_PATH", ""}});
  // The journal line of entry 18 up to its answer; the third case appends the 3 that its script
  // makes the instrument return.
  const std::string accepted = "18 \"u\" 0 \"\" 1 \"\" \"\" 0 \"\" \"\" \"\" -> ";
  const struct {
    bool init, connect;
    const char* instrumentScript;
    std::string text;
    int line;
    std::vector<std::string> calls;
  } cases[] = {
      {false, true, "", "Az XML_Exchange.dll nem tölthető be!", 186, {"init"}},
      {true, false, "", "XML beállítási hiba -  Sikertelen csatlakozás a megadott", 183, {"init", "connect"}},
      {true, true, "answer 18 3\nerror A műszer elutasította\n", "XML beállítási hiba - A műszer elutasította", 195,
       {"init", "connect", accepted + "3"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // The fixture lives through all three cases, so the recorded calls have to be emptied by hand.
    calls_.clear();
    instrument_.Play(c.instrumentScript);
    initAnswer_ = c.init;
    connectAnswer_ = c.connect;
    initError_ = c.init ? "" : "Az XML_Exchange.dll nem tölthető be!";
    connectError_ = c.connect ? "" : " Sikertelen csatlakozás a megadott";
    int line = 0;
    // An init refusal passes its text on unchanged, while the other two get a prefix ending in a
    // blank. The connect text starts with a blank of its own, hence the two blanks expected there.
    EXPECT_EQ(c.text, Load(&line));
    EXPECT_EQ(c.line, line);
    EXPECT_EQ(c.calls, Calls());
  }
}

TEST_F(ExchangeSettingsTest, AnInitRefusalWithoutTextReachesTheHostAsUnknownError) {
  Settings({});
  initAnswer_ = false;
  EXPECT_EQ("Ismeretlen hiba!", Load());
}

TEST(InstrumentLibraryTest, AMissingLibraryRefusesItsEntriesButNotShutDown) {
  ec::InstrumentLibrary library("/nonexistent/DUVUDEREDIZO.DLL");
  // Stop and Release do nothing without a loaded library, so shutting down needs no check first;
  // Start has to throw.
  library.Stop();
  library.Release();
  EXPECT_FALSE(library.Loaded());
  try {
    library.Start(nullptr, nullptr, -1);
    ADD_FAILURE() << "started";
  } catch (const QorExceptBase& e) {
    EXPECT_STREQ("A DUVUDEREDIZO.DLL nem tölthető be!", e.what());
  }
}

TEST(InstrumentLibraryTest, EntriesPassTheirArgumentsAndAnswers) {
  coretest::InstrumentStandIn instrument(INSTRUMENT_FILE);
  // The script makes entry 11 answer 2, which must come back as the result of Window23.
  instrument.Play("answer 11 2\n");
  ec::InstrumentLibrary library(INSTRUMENT_FILE);
  library.Stop();  // not loaded yet: nothing
  char window;
  library.Start(&window, &window, -1);
  library.Text(4, 4, "0");
  library.Window22(0);
  EXPECT_EQ(2, library.Window23(0));
  library.CloseWindow(4);
  library.Stop();
  library.Release();
  const std::vector<std::string> journal = instrument.Journal();
  ASSERT_EQ(7u, journal.size());
  // The two addresses differ from run to run, so only the start and the end of this line are
  // compared.
  EXPECT_EQ(0u, journal[0].rfind("1 0x", 0)) << journal[0];
  EXPECT_NE(std::string::npos, journal[0].find(" -1 -> 0")) << journal[0];
  EXPECT_EQ((std::vector<std::string>{"28 4 4 \"0\" -> 0", "10 0 -> 0", "11 0 -> 2", "3 4 -> 0", "5", "8"}),
            std::vector<std::string>(journal.begin() + 1, journal.end()));
}

}  // namespace
