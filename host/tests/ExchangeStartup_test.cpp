// The exchange settings and the instrument library end to end: what the module asks of the
// instrument stand-in (its journal), and how a refusal reaches the host.
#include <dlfcn.h>
#include <zlib.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/tests/InstrumentTestLib.h"
#include "host/tests/HostFixture.h"
#include "host/tests/KeptStation.h"
#include "platform/vcl/Driver.h"
#include "testsupport/LoopbackServer.h"

namespace {

// What the start-up asks of the instrument library before the calls that follow: the
// instrument-measured certificate window's library start inside its panel, its texts, its
// setting and its save and print callbacks.
std::vector<std::string> AfterStartup(std::vector<std::string> then) {
  std::vector<std::string> entries = {"1", "28", "28", "28", "28", "23", "29", "14"};
  entries.insert(entries.end(), then.begin(), then.end());
  return entries;
}

// The instrument stand-in the module finds beside it, loaded first by the test.
std::string InstrumentBesideModule() {
  return (std::filesystem::path(host::DefaultModuleFile()).parent_path() / "libduvuderedizo.so").string();
}

class ExchangeStartup : public hosttest::HostTest {
 protected:
  // A copy of the module of its own (a process keeps a loaded module's exchange object),
  // with the VOD library and with the exchange library beside it or without.
  void FreshModule(bool withExchange = true) {
    module_.reset();
    const std::filesystem::path folder = dir_.Linux("module" + std::to_string(++copies_));
    std::filesystem::create_directories(folder);
    const std::filesystem::path built = std::filesystem::path(host::DefaultModuleFile()).parent_path();
    std::filesystem::copy_file(built / "libEcDll.so", folder / "libEcDll.so");
    for (const char* file : {"libedi2rdm.so", "libedi_folders.so"})  // the VOD library, what it links
      std::filesystem::copy_file(built / file, folder / file);
    if (withExchange) std::filesystem::copy_file(built / "libxml_exchange.so", folder / "libxml_exchange.so");
    module_ = std::make_unique<host::EcModule>((folder / "libEcDll.so").string());
  }
  // The journal's ordinals, in call order.
  std::vector<std::string> Entries() const {
    std::vector<std::string> entries;
    for (const std::string& line : instrument_.Journal()) entries.push_back(line.substr(0, line.find(' ')));
    return entries;
  }

  coretest::InstrumentStandIn instrument_{InstrumentBesideModule()};
  int copies_ = 0;
};

TEST_F(ExchangeStartup, TheFirstStartHandsTheSettingsOnAndShutDownStopsOnce) {
  Setting("PROXY_PORT", "8080x");
  Setting("BASE_XML_PATH", "D:\\xml");
  FreshModule();
  ASSERT_EQ(0, Init()) << Module().ErrText();
  const std::vector<std::string> journal = instrument_.Journal();
  ASSERT_EQ(10u, journal.size());
  EXPECT_NE(std::string::npos, journal[8].find(" -1 -> 0")) << journal[8];
  EXPECT_EQ("18 \"\" 0 \"\" 1 \"\" \"\" 8080 \"\" \"\" \"D:\\xml\" -> 0", journal[9]);

  ASSERT_EQ(0, Init()) << Module().ErrText();  // a second start reads nothing, asks nothing
  EXPECT_EQ(AfterStartup({"1", "18"}), Entries());

  Module().Destroy();
  EXPECT_EQ(AfterStartup({"1", "18", "5", "8"}), Entries());
  module_.reset();
  EXPECT_EQ(AfterStartup({"1", "18", "5", "8"}), Entries());
}

TEST_F(ExchangeStartup, RefusalsEndTheStartWithTheirTexts) {
  const struct {
    const char* url;
    const char* script;
    const char* text;
    std::vector<std::string> entries;
  } cases[] = {
      {"ftp://host", "", "XML beállítási hiba -  Érvénytelen URL", AfterStartup({"1"})},
      {"http://127.0.0.1:8080/ec", "answer 18 2\nerror A műszer nem fogadta el\n",
       "XML beállítási hiba - A műszer nem fogadta el", AfterStartup({"1", "18", "19"})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    FreshModule();
    instrument_.Play(c.script);
    Setting("URL", c.url);
    EXPECT_EQ(-1, Init());
    EXPECT_EQ(c.text, Module().ErrText());
    EXPECT_EQ(-1, Init());  // not tried again
    EXPECT_EQ(c.text, Module().ErrText());
    EXPECT_EQ(c.entries, Entries());
  }
}

TEST_F(ExchangeStartup, AMissingExchangeLibraryIsNamedAndNotTriedAgain) {
  // An earlier module of this process may hold the library loaded (ctest runs each case alone).
  if (void* loaded = dlopen("libxml_exchange.so", RTLD_NOW | RTLD_NOLOAD)) {
    dlclose(loaded);
    GTEST_SKIP() << "the exchange library is loaded in this process already";
  }
  FreshModule(false);
  EXPECT_EQ(-1, Init());
  EXPECT_EQ("Az XML_Exchange.dll nem tölthető be!", Module().ErrText());
  EXPECT_EQ(-1, Init());
  EXPECT_EQ(AfterStartup({"1"}), Entries());
}

TEST_F(ExchangeStartup, TheStartLoadsNeitherTheHttpNorTheDrawingLibrary) {
  // They are opened at the first post and the first report drawn (ctest runs each case alone).
  const char* const sonames[] = {"libcurl.so.4", "libcairo.so.2"};
  for (const char* soname : sonames) {
    if (void* loaded = dlopen(soname, RTLD_NOW | RTLD_NOLOAD)) {
      dlclose(loaded);
      GTEST_SKIP() << soname << " is loaded in this process already";
    }
  }
  FreshModule();
  ASSERT_EQ(0, Init()) << Module().ErrText();
  for (const char* soname : sonames) EXPECT_EQ(nullptr, dlopen(soname, RTLD_NOW | RTLD_NOLOAD)) << soname;
}

}  // namespace

TEST_F(ExchangeStartup, TheInstrumentWindowsHandTheirTextAndCode23NeedsALambda) {
  FreshModule();
  ASSERT_EQ(0, Init()) << Module().ErrText();
  instrument_.Play("");
  EXPECT_EQ(0, Module().CallWin(22, nullptr, 0)) << Module().ErrText();
  EXPECT_EQ((std::vector<std::string>{"1", "28", "10"}), Entries());

  instrument_.Play("answer 11 1\n");  // the measurement has no lambda calculation
  EXPECT_EQ(-1, Module().CallWin(23, nullptr, 0));
  EXPECT_EQ("A méréshez nem tartozik lambda számítás!", Module().ErrText());
  EXPECT_EQ((std::vector<std::string>{"1", "28", "11"}), Entries());
}

namespace {

// The station of schema/testdata/before-outbox unpacked into folder and opened.
std::unique_ptr<host::Station> OpenBeforeOutbox(const std::filesystem::path& folder) {
  hosttest::UnpackStation(host::SourceFolder() + "/schema/testdata/before-outbox", folder);
  return std::make_unique<host::Station>(folder.string());
}

}  // namespace

// A station the build before the outbox's row made (schema/testdata/before-outbox): two
// certificates archived and committed while the authority could not be reached, their rows
// left at XBH_SENT_DTM 0. Opened by today's build with the authority up, its start sends each
// once; the next start sends nothing.
TEST_F(ExchangeStartup, AStationMadeBeforeTheOutboxSendsWhatItOwesOnce) {
  station_.reset();
  station_ = OpenBeforeOutbox(dir_.Linux("before-outbox"));
  using Header = ECKMUSZER::XML_BLOB_HEADER;
  const auto headers = [&] { return AllRows<Header>(ECKMUSZER::kDbNumber, ECKMUSZER::REC_XML_BLOB_HEADER); };
  size_t owed = 0;
  // The bits of a row's ids: 1 S, 2 N, 4 G.
  const auto ids = [](const Header& h) {
    return (h.XBH_MERES_AZONOSITO_S != 0 ? 1 : 0) | (h.XBH_MERES_AZONOSITO_N != 0 ? 2 : 0) |
           (h.XBH_MERES_AZONOSITO_G != 0 ? 4 : 0);
  };
  for (const Header& h : headers()) {
    EXPECT_EQ(h.XBH_SENT_DTM, 0.0);
    // Columns the file did not have read as none of its ids taken.
    EXPECT_EQ(h.XBH_SENT_SETS, 0);
    EXPECT_EQ(h.XBH_REFUSED_SETS, 0);
    for (int32_t id : {h.XBH_MERES_AZONOSITO_S, h.XBH_MERES_AZONOSITO_N, h.XBH_MERES_AZONOSITO_G}) owed += id != 0;
  }
  ASSERT_EQ(headers().size(), 2u);
  ASSERT_GT(owed, 0u);
  testsupport::LoopbackServer server;
  Setting("URL", server.Url().c_str());
  TScriptedDriver driver;
  TUserDriverScope scope{driver};

  FreshModule();
  ASSERT_EQ(0, Init()) << Module().ErrText();
  EXPECT_EQ(server.Received().size(), owed);
  for (const Header& h : headers()) {
    EXPECT_NE(h.XBH_SENT_DTM, 0.0) << h.XBH_ID;
    EXPECT_EQ(h.XBH_SEND_STATE, 0) << h.XBH_ID;
    EXPECT_EQ(h.XBH_SENT_SETS, ids(h)) << h.XBH_ID;
  }
  EXPECT_TRUE(driver.Boxes().empty());

  FreshModule();
  ASSERT_EQ(0, Init()) << Module().ErrText();
  EXPECT_EQ(server.Received().size(), owed);
}

namespace {

using Header = ECKMUSZER::XML_BLOB_HEADER;

// The stored bytes of a header row's data map.
std::string StoredBlob(QdbHandle db, const Header& h) {
  int length = 0;
  void* block = nullptr;
  EXPECT_EQ(QdbFindData(db, &length, &block, 1 << 24, h.XBH_BLOB_ADDR, ECKMUSZER::kDbNumber, 0), 0);
  std::string bytes(static_cast<const char*>(block), length);
  QdbFreePtr(block);
  return bytes;
}

// The header row's data map replaced by a new blob of bytes, as a build stored it.
void StoreBlob(QdbHandle db, Header h, const std::string& bytes) {
  void* data = const_cast<char*>(bytes.data());
  int number = 0;
  ASSERT_EQ(QdbWriteData(db, static_cast<int>(bytes.size()), &data, &number, ECKMUSZER::kDbNumber, 2), 0);
  h.XBH_BLOB_ADDR = number;
  h.XBH_BLOB_SIZE = static_cast<int32_t>(bytes.size());
  void* row = &h;
  ASSERT_EQ(QdbDefineKey(db, ECKMUSZER::kDbNumber, ECKMUSZER::REC_XML_BLOB_HEADER, ECKMUSZER::KEY_XML_BLOB_HEADER_XBH_ID),
            0);
  ASSERT_EQ(QdbModRec(db, ECKMUSZER::kDbNumber, ECKMUSZER::REC_XML_BLOB_HEADER, sizeof h, &row), 0);
}

// The stored map's text with the vehicle's model given as the build before the text rule
// stored it: "Golf", a line break, "Variant", packed.
std::string WithModelOnTwoLines(const std::string& blob) {
  qo_z_stub zip;
  unsigned length = 0;
  zip.uncompress(&length, reinterpret_cast<const unsigned char*>(blob.data()), static_cast<int>(blob.size()));
  std::unique_ptr<unsigned char[]> unpacked(zip.buffer);
  std::string text(reinterpret_cast<const char*>(unpacked.get()), length);
  const std::string empty = "\r\n..>TIPUS = \r\n";
  const size_t at = text.find(empty);
  EXPECT_NE(at, std::string::npos);
  if (at != std::string::npos) text.replace(at, empty.size(), "\r\n..>TIPUS = Golf\r\nVariant\r\n");
  zip.compress(&length, reinterpret_cast<const unsigned char*>(text.data()), static_cast<unsigned>(text.size()), 9);
  unpacked.reset(zip.buffer);
  return std::string(reinterpret_cast<const char*>(unpacked.get()), length);
}

}  // namespace

// The station of the build before the outbox, its two owed certificates stored with the
// vehicle's model on two lines, as the build before the text rule stored a model the host
// handed over so: the start sends every owed id with the values as stored, the model's line
// break a blank for each byte, as it is stored today. A certificate whose stored bytes cannot
// be read is told with the reason, and the other one is still sent.
TEST_F(ExchangeStartup, AnEarlierBuildsMapWithAModelOnTwoLinesIsSentWhole) {
  struct Case {
    const char* what;
    int unreadable;  // the index of the row whose stored bytes are no packed text; -1 none
  } cases[] = {{"both readable", -1}, {"the first unreadable", 0}, {"the second unreadable", 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    module_.reset();
    station_.reset();
    station_ = OpenBeforeOutbox(dir_.Linux(std::string("before-outbox-") + std::to_string(c.unreadable + 1)));
    const auto headers = [&] { return AllRows<Header>(ECKMUSZER::kDbNumber, ECKMUSZER::REC_XML_BLOB_HEADER); };
    std::vector<Header> rows = headers();
    ASSERT_EQ(rows.size(), 2u);
    std::sort(rows.begin(), rows.end(), [](const Header& a, const Header& b) { return a.XBH_ID < b.XBH_ID; });
    size_t owed = 0;
    for (size_t i = 0; i < rows.size(); ++i) {
      const bool unreadable = static_cast<int>(i) == c.unreadable;
      StoreBlob(Db(), rows[i], unreadable ? std::string("no packed text") : WithModelOnTwoLines(StoredBlob(Db(), rows[i])));
      if (!unreadable)
        for (int32_t id : {rows[i].XBH_MERES_AZONOSITO_S, rows[i].XBH_MERES_AZONOSITO_N, rows[i].XBH_MERES_AZONOSITO_G})
          owed += id != 0;
    }
    ASSERT_GT(owed, 0u);
    testsupport::LoopbackServer server;
    Setting("URL", server.Url().c_str());
    TScriptedDriver driver;
    TUserDriverScope scope{driver};

    FreshModule();
    ASSERT_EQ(0, Init()) << Module().ErrText();
    const auto posted = server.Received();
    EXPECT_EQ(posted.size(), owed);
    for (const auto& post : posted) {
      EXPECT_NE(post.body.find(">Golf  Variant</m>"), std::string::npos) << post.body;
      EXPECT_NE(post.body.find(">PE1231</m>"), std::string::npos) << post.body;  // a value stored after it
    }
    for (const Header& h : headers()) {
      const bool unreadable = c.unreadable >= 0 && h.XBH_ID == rows[c.unreadable].XBH_ID;
      EXPECT_EQ(h.XBH_SENT_DTM == 0.0, unreadable) << h.XBH_ID;
    }
    if (c.unreadable < 0) {
      EXPECT_TRUE(driver.Boxes().empty());
    } else {
      ASSERT_EQ(driver.Boxes().size(), 1u);
      const std::string text = driver.Boxes()[0].text;
      EXPECT_EQ(text.rfind("Korábban mentett tanúsítvány nem került elküldésre a hatósághoz:\r\n", 0), 0u) << text;
      EXPECT_NE(text.find("): A tanúsítvány tárolt adatai nem olvashatóak: Ismeretlen hiba!\n (Sérült az állomány, "
                          "nem bontható ki)"),
                std::string::npos)
          << text;
    }
  }
}
