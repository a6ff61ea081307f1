// Archived certificates sent by the exchange object to a loopback server through the real
// exchange library: the record as it arrives, its local copy and log, refusals, resending,
// and the instrument's web login.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "certstore/QorMuszMap.h"
#include "core/tests/CoreTestDb.h"
#include "exchange/QorMuszMap2Xml.h"
#include "platform/qordb/QorDbCli.h"
#include "platform/vcl/Driver.h"
#include "platform/win/WinTime.h"
#include "schema/ECKMUSZER.h"
#include "testsupport/LoopbackServer.h"
#include "testsupport/TempDir.h"

namespace {

std::string Key(int n) { return schema::RecordKey(n); }

// The field texts of a posted document, unescaped, by their number.
std::map<int, std::string> Fields(const std::string& body) {
  std::map<int, std::string> out;
  size_t pos = 0;
  while ((pos = body.find("<m n=\"", pos)) != std::string::npos) {
    const int n = std::atoi(body.c_str() + pos + 6);
    const size_t start = body.find('>', pos) + 1;
    const size_t end = body.find("</m>", start);
    std::string text;
    for (size_t i = start; i < end; ++i) {
      if (body[i] != '&') {
        text += body[i];
        continue;
      }
      static const std::pair<const char*, char> entities[] = {{"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}};
      for (const auto& [entity, c] : entities) {
        if (body.compare(i, std::strlen(entity), entity) != 0) continue;
        text += c;
        i += std::strlen(entity) - 1;
        break;
      }
    }
    out[n] = text;
    pos = end;
  }
  return out;
}

class ExchangeSendTest : public coretest::SeededShared {
 protected:
  void SetUp() override {
    SeededShared::SetUp();
    ASSERT_EQ(getcwd(savedDir_, sizeof savedDir_), savedDir_);
    ASSERT_EQ(chdir(folder_.Linux("").c_str()), 0);  // the transmission log lies here
    // The module's object finds the built library by its name once it is loaded.
    static const HMODULE library = LoadLibraryA(XML_EXCHANGE_FILE);
    ASSERT_NE(library, nullptr);
    std::string error;
    ASSERT_TRUE(muszMap2Xml.Init(error)) << error;
    muszMap2Xml.session = 0;
    muszMap2Xml.loginSerial.clear();
    ASSERT_TRUE(Connect(server_.Url())) << error;
    setTimeout_ = reinterpret_cast<void (*)(int32_t)>(GetProcAddress(muszMap2Xml.libraryModule, "XmlSetTimeout"));
    ASSERT_NE(setTimeout_, nullptr);
    ASSERT_EQ(map_.Open(handle), 0);
  }
  void TearDown() override {
    setTimeout_(0);
    muszMap2Xml.clock = [] { return std::chrono::steady_clock::now(); };
    QorTanusBase::SetArchiveExchange({});
    muszMap2Xml.session = 0;
    ASSERT_EQ(chdir(savedDir_), 0);
    SeededShared::TearDown();
  }
  bool Connect(const std::string& url, const char* login = nullptr, const char* password = nullptr) {
    std::string error;
    muszMap2Xml.session = 0;
    return muszMap2Xml.Connect(url.c_str(), password, login, false, "", false, "", "", 0, "", "",
                               folder_.Win("xml").c_str(), error);
  }
  // The diesel sticker certificate of seeded certificate row @1001 archived on path 1.
  int Archive(std::string* error, int32_t* headerId, const char* plate = "ABC123") {
    std::string why;
    EXPECT_EQ(map_.LoadModel(Key(9), &why), 0) << why;
    // Each certificate's own measurement id, as the instrument gives them.
    EXPECT_TRUE(map_.SetDataByName("BELSO_MERESAZON_SZUBJ", std::to_string(17 + plates_.size()), &why)) << why;
    EXPECT_TRUE(map_.SetDataByName("RENDSZAM", plate, &why)) << why;
    plates_.push_back(plate);
    std::map<std::string, std::string> params = {
        {"CSAK_MERES", "3"}, {"TAN_ID", Key(1001)}, {"IGAZOLOLAPSZAM", std::string("IG-") + plate}};
    return map_.MoveToBlob(params, headerId, error);
  }
  std::map<std::string, std::string> Header(int32_t id) {
    RdmTable header(Db("ECKMUSZER"), "XML_BLOB_HEADER");
    header["XBH_ID"] = static_cast<long>(id);
    EXPECT_TRUE(header.Find("XBH_ID"));
    std::map<std::string, std::string> out;
    for (const char* c : {"XBH_MERES_AZONOSITO_S", "XBH_MERES_AZONOSITO_N", "XBH_MERES_AZONOSITO_G", "XBH_SENT_DTM",
                          "XBH_SEND_STATE", "XBH_SEND_NOTE", "XBH_SENT_SETS", "XBH_REFUSED_SETS"})
      out[c] = static_cast<std::string>(header[c]);
    return out;
  }
  DbDescription& Db(const char* name) {
    descriptions_[name] = (*dmShared->GetDbDescMap())[name];
    return descriptions_[name];
  }
  std::string Read(const std::string& linuxPath) {
    std::ifstream in(linuxPath, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  TempDir folder_;
  char savedDir_[4096] = {};
  // A reply held until the server stops, and the timeout of a post that is to give up on it;
  // a post that is to be answered has the default timeout.
  static constexpr int kHeld = 600000;
  static constexpr int kGiveUp = 300;
  testsupport::LoopbackServer server_;
  void (*setTimeout_)(int32_t) = nullptr;
  QorMuszMap map_;
  std::map<std::string, DbDescription> descriptions_;
  std::vector<std::string> plates_;  // of the certificates archived, as the posts carry them
  TScriptedDriver driver_;
  TUserDriverScope scope_{driver_};
};

TEST_F(ExchangeSendTest, AnArchivedCertificateArrivesWhole) {
  std::string error;
  int32_t headerId = 0;
  ASSERT_EQ(Archive(&error, &headerId), 0) << error;
  EXPECT_EQ(error, "");
  // One post per id of the row, the last one's record as the exchange filled it from the map.
  const auto header = Header(headerId);
  std::vector<std::string> ids;
  for (const char* c : {"XBH_MERES_AZONOSITO_S", "XBH_MERES_AZONOSITO_N", "XBH_MERES_AZONOSITO_G"})
    if (header.at(c) != "0") ids.push_back(header.at(c));
  const auto received = server_.Received();
  ASSERT_EQ(received.size(), ids.size());
  ASSERT_FALSE(ids.empty());
  const auto fields = Fields(received.back().body);
  ASSERT_EQ(fields.size(), 352u);
  for (int k = 1; k <= 352; ++k) EXPECT_EQ(fields.at(k), muszMap2Xml.exchangeFields[k - 1]) << k;
  // A value of the archived map, and the administrative instrument the send gave it.
  EXPECT_NE(received.back().body.find(">ABC123<"), std::string::npos);
  EXPECT_NE(received.back().body.find(">1111111<"), std::string::npos);
  EXPECT_NE(header.at("XBH_SENT_DTM"), "0");

  // The local copies: base folder, year folder, MMDDHHMM_<id>.xml; and the log's headers.
  std::map<std::string, std::string> copies;
  for (const auto& year : std::filesystem::directory_iterator(folder_.Linux("xml"))) {
    EXPECT_EQ(year.path().filename().string().size(), 4u);
    for (const auto& file : std::filesystem::directory_iterator(year.path()))
      copies[file.path().filename().string()] = Read(file.path().string());
  }
  ASSERT_EQ(copies.size(), ids.size());
  const std::string log = Read(folder_.Linux("fvhguixml.log"));
  for (size_t i = 0; i < ids.size(); ++i) {
    char suffix[32];
    std::snprintf(suffix, sizeof suffix, "_%010d.xml", std::atoi(ids[i].c_str()));
    auto copy = std::find_if(copies.begin(), copies.end(), [&](const auto& c) { return c.first.substr(8) == suffix; });
    ASSERT_NE(copy, copies.end()) << suffix;
    EXPECT_EQ(copy->first.size(), std::string("01021345_0000000017.xml").size());
    EXPECT_EQ(copy->second, received[i].body);
    EXPECT_NE(log.find("\r\n\r\n" + copy->first + ": tanúsítvány\r\n---------------------------------\r\n"),
              std::string::npos);
  }
  EXPECT_TRUE(driver_.Boxes().empty());
}

// Released as the module shuts down, the exchange holds nothing of dmShared's registry, which
// goes next, and is inactive; the next start's Init binds it again and a save is sent.
TEST_F(ExchangeSendTest, ReleasedItHoldsNoDatabaseUntilTheNextInit) {
  muszMap2Xml.Release();
  const DbDescription none;
  for (const DbDescription* db : {&muszMap2Xml.muszerDb, &muszMap2Xml.naploDb})
    EXPECT_EQ(&db->GetDictionary(), &none.GetDictionary());
  EXPECT_EQ(muszMap2Xml.blobHeaderTable.GetDesc(), nullptr);
  EXPECT_EQ(muszMap2Xml.muszerTable.GetDesc(), nullptr);
  EXPECT_TRUE(muszMap2Xml.inactive);

  std::string error;
  ASSERT_TRUE(muszMap2Xml.Init(error)) << error;
  int32_t headerId = 0;
  ASSERT_EQ(Archive(&error, &headerId), 0) << error;
  EXPECT_EQ(error, "");
  EXPECT_FALSE(server_.Received().empty());
  EXPECT_NE(Header(headerId).at("XBH_SENT_DTM"), "0");
}

TEST_F(ExchangeSendTest, FailedSendsKeepTheCertificateUnsentUntilResent) {
  int downPort = 0;
  {
    testsupport::LoopbackServer gone;
    downPort = gone.Port();
  }
  const std::string lead = "A tanúsítvány mentése megtörtént, de a hatósághoz nem került elküldésre:\r\n";
  struct Case {
    const char* what;
    std::string url;
    testsupport::LoopbackServer::Reply reply;
    std::string error;
    std::string told;  // what the box begins with
    bool marked;       // the row left the outbox (refused)
  } cases[] = {
      {"refused", server_.Url(), {500, "XMLX_200001F8", 0}, "",
       "A hatóság nem fogadta el, ezért nem kerül újra elküldésre:\r\nIG-ABC123 (", true},
      {"down", "http://127.0.0.1:" + std::to_string(downPort), {}, "Az adatok átadása nem sikerült!\n Sikertelen csatlakozás a megadott", lead, false},
      {"slow", server_.Url(), {200, "OK", kHeld}, "Az adatok átadása nem sikerült!\n AdatKüldés hiba", lead, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    setTimeout_(c.reply.delayMs > 0 ? kGiveUp : 0);
    ASSERT_TRUE(Connect(c.url));
    server_.Script({c.reply});
    driver_.ClearRecords();
    std::string error;
    int32_t headerId = 0;
    EXPECT_EQ(Archive(&error, &headerId), 0);
    EXPECT_EQ(error, "");  // archived and committed; the send came after
    EXPECT_EQ(Header(headerId).at("XBH_SENT_DTM") != "0", c.marked);
    ASSERT_EQ(driver_.Boxes().size(), 1u);  // told once, promising nothing
    EXPECT_EQ(driver_.Boxes()[0].text.substr(0, c.told.size() + c.error.size()), c.told + c.error);
    if (c.marked) {
      EXPECT_TRUE(driver_.Boxes()[0].text.ends_with("): Érvénytelen XML")) << driver_.Boxes()[0].text;
    }
    EXPECT_EQ(driver_.Boxes()[0].text.find("újraküld"), std::string::npos);

    // Sent again, id by id, when the server answers: the row's last id marks it sent.
    setTimeout_(0);
    ASSERT_TRUE(Connect(server_.Url()));
    const auto header = Header(headerId);
    for (const char* column : {"XBH_MERES_AZONOSITO_S", "XBH_MERES_AZONOSITO_N", "XBH_MERES_AZONOSITO_G"}) {
      const int32_t id = std::atoi(header.at(column).c_str());
      if (id == 0) continue;
      std::string fileName;
      ASSERT_TRUE(muszMap2Xml.SendStoredMeasurement(id, fileName, error, 1)) << error;
      char suffix[32];
      std::snprintf(suffix, sizeof suffix, "_%010d.xml", id);
      EXPECT_EQ(fileName.substr(8), suffix);
    }
    EXPECT_NE(Header(headerId).at("XBH_SENT_DTM"), "0");
  }
}

// The local copy's folder cannot be made (a link leading out of the station, a file or a pipe at
// its name): the certificate is told unsent with the exchange's text for an exception in the
// post, what stands there goes into the transmission log, nothing is made or written through
// it, nothing is posted; the certificate stays unsent.
TEST_F(ExchangeSendTest, ACopysFolderThatCannotBeMadeFailsTheSendAsTheLibrarysException) {
  TempDir outside;
  const std::pair<const char*, std::function<void(const std::string&)>> obstacles[] = {
      {"a link", [&](const std::string& at) { ASSERT_EQ(symlink(outside.Linux().c_str(), at.c_str()), 0); }},
      {"a file", [](const std::string& at) { std::ofstream(at) << "valami"; }},
      {"a pipe", [](const std::string& at) { ASSERT_EQ(mkfifo(at.c_str(), 0600), 0); }},
  };
  for (const auto& [what, plant] : obstacles) {
    SCOPED_TRACE(what);
    plant(folder_.Linux("xml"));
    driver_.ClearRecords();
    std::string error;
    int32_t headerId = 0;
    EXPECT_EQ(Archive(&error, &headerId), 0);
    EXPECT_EQ(error, "");
    EXPECT_EQ(Header(headerId).at("XBH_SENT_DTM"), "0");
    EXPECT_TRUE(server_.Received().empty());
    EXPECT_TRUE(std::filesystem::is_empty(outside.Linux()));
    ASSERT_EQ(driver_.Boxes().size(), 1u);
    EXPECT_EQ(driver_.Boxes()[0].text,
              "A tanúsítvány mentése megtörtént, de a hatósághoz nem került elküldésre:\r\n"
              "Az XML_Exchange.dll kezeletlen kivételt okozott!");
    const std::string log = Read(folder_.Linux("fvhguixml.log"));
    EXPECT_TRUE(log.ends_with("A " + folder_.Win("xml") + " nem könyvtár\r\n")) << log;
    std::filesystem::remove(folder_.Linux("xml"));
    std::filesystem::remove(folder_.Linux("fvhguixml.log"));
  }
}

// ---- the outbox: archived certificates not yet sent

class UnsentRoundTest : public ExchangeSendTest {
 protected:
  // Certificates archived and committed by a process that ended before its post: their rows
  // unsent, in this order.
  std::vector<int32_t> ArchiveUnsent(const std::vector<const char*>& plates) {
    QorTanusBase::SetArchiveExchange({});
    const size_t posted = server_.Received().size();
    std::vector<int32_t> rows;
    for (const char* plate : plates) {
      std::string error;
      int32_t headerId = 0;
      EXPECT_EQ(Archive(&error, &headerId, plate), 0) << error;
      EXPECT_GT(Ids(headerId), 0u);  // a row with something to send
      rows.push_back(headerId);
    }
    InstallArchiveExchange();
    EXPECT_EQ(server_.Received().size(), posted);
    return rows;
  }
  // The plates of the posts received from the index from on, in order.
  std::vector<std::string> PostedPlates(size_t from = 0) {
    std::vector<std::string> plates;
    const auto received = server_.Received();
    for (size_t i = from; i < received.size(); ++i) {
      std::string plate = "?";
      for (const std::string& p : plates_)
        if (received[i].body.find(">" + p + "<") != std::string::npos) plate = p;
      plates.push_back(plate);
    }
    return plates;
  }
  bool Sent(int32_t headerId) { return Header(headerId).at("XBH_SENT_DTM") != "0"; }
  // The number of ids (posts) of a row.
  size_t Ids(int32_t headerId) {
    size_t n = 0;
    for (const char* c : {"XBH_MERES_AZONOSITO_S", "XBH_MERES_AZONOSITO_N", "XBH_MERES_AZONOSITO_G"})
      n += Header(headerId).at(c) != "0";
    return n;
  }
  // The plates expected for rows sent whole in this order.
  std::vector<std::string> Whole(const std::vector<std::pair<int32_t, const char*>>& rows) {
    std::vector<std::string> plates;
    for (const auto& [row, plate] : rows) plates.insert(plates.end(), Ids(row), plate);
    return plates;
  }
  // Rewrites whole-number columns of a header row.
  void Rewrite(int32_t headerId, const std::vector<std::pair<const char*, long>>& values) {
    RdmTable header(Db("ECKMUSZER"), "XML_BLOB_HEADER");
    header["XBH_ID"] = static_cast<long>(headerId);
    ASSERT_TRUE(header.Find("XBH_ID"));
    for (const auto& [column, value] : values) header[column] = value;
    header.SetIndex("XBH_ID");
    ASSERT_TRUE(header.Update(1));
  }
  // The text a box gives for the rows a round did not send.
  static std::string Earlier(const std::string& error) {
    return "Korábban mentett tanúsítvány nem került elküldésre a hatósághoz:\r\n" + error;
  }
  // A refused certificate's line: its sheet, when it was archived (yyyymmddhhmmss, universal)
  // in the platform's zone, and the library's text.
  std::string Line(int32_t headerId, const std::string& plate, const std::string& text) {
    RdmTable header(Db("ECKMUSZER"), "XML_BLOB_HEADER");
    header["XBH_ID"] = static_cast<long>(headerId);
    EXPECT_TRUE(header.Find("XBH_ID"));
    long long datum = static_cast<long long>(static_cast<double>(header["XBH_DATUM"]));
    std::tm t{};
    for (int* part : {&t.tm_sec, &t.tm_min, &t.tm_hour, &t.tm_mday}) {
      *part = static_cast<int>(datum % 100);
      datum /= 100;
    }
    t.tm_mon = static_cast<int>(datum % 100) - 1;
    t.tm_year = static_cast<int>(datum / 100) - 1900;
    SYSTEMTIME local{};
    EXPECT_TRUE(WinUnixToLocalTime(timegm(&t), &local));
    char when[64];
    std::snprintf(when, sizeof when, "%04d.%02d.%02d. %02d:%02d:%02d", local.wYear, local.wMonth, local.wDay,
                  local.wHour, local.wMinute, local.wSecond);
    // The first set the row holds is the one posted and refused first.
    std::string measurement;
    for (const char* set : {"XBH_MERES_AZONOSITO_S", "XBH_MERES_AZONOSITO_N", "XBH_MERES_AZONOSITO_G"})
      if (measurement.empty() && static_cast<long>(header[set]) != 0) measurement = std::to_string(static_cast<long>(header[set]));
    // The certificate's own plate follows the sheet (the archived certificate row here has none).
    const std::string stored = header["TAN_RENDSZAM"];
    return "IG-" + plate + (stored.empty() ? "" : " " + stored) + " (" + when + ", mérés " + measurement + "): " + text;
  }
  // The round's clock moved on by offset from the real one.
  void ClockAhead(std::chrono::steady_clock::duration offset) {
    muszMap2Xml.clock = [offset] { return std::chrono::steady_clock::now() + offset; };
  }
  static constexpr const char* kLost = "Az adatok átadása nem sikerült!\n AdatKüldés hiba";
  static constexpr const char* kResting =
      "A tanúsítvány mentése megtörtént, de a hatósághoz nem került elküldésre:\r\nA hatóság kiszolgálója az előző "
      "küldéskor nem volt elérhető, a tanúsítvány egy későbbi mentéskor vagy a program indításakor kerül "
      "elküldésre.\r\n";
};

TEST_F(UnsentRoundTest, TheRowsNamedGoFirstThenTheOthersOldestFirstEachOnce) {
  const std::vector<int32_t> rows = ArchiveUnsent({"AAA111", "BBB222", "CCC333"});
  const QorMuszMap2Xml::Round round = muszMap2Xml.SendUnsent({rows[2]});
  EXPECT_EQ(round.ownError, "");
  EXPECT_EQ(round.earlierError, "");
  EXPECT_EQ(PostedPlates(), Whole({{rows[2], "CCC333"}, {rows[0], "AAA111"}, {rows[1], "BBB222"}}));
  for (int32_t row : rows) EXPECT_TRUE(Sent(row)) << row;
  // Sent rows are not sent again, named or not.
  const size_t posted = server_.Received().size();
  muszMap2Xml.SendUnsent({});
  muszMap2Xml.SendUnsent({rows[0]});
  EXPECT_EQ(server_.Received().size(), posted);
  EXPECT_TRUE(driver_.Boxes().empty());
}

// Two failed posts in a row end a round; the saves of the next five minutes start none and
// say so; the start's round runs regardless, and once it is answered the saves send again.
TEST_F(UnsentRoundTest, AnUnreachableServerCostsTwoAttemptsThenTheSavesRestAndSaySo) {
  const std::vector<int32_t> earlier = ArchiveUnsent({"AAA111", "BBB222", "CCC333"});
  setTimeout_(kGiveUp);
  server_.SetDefault({200, "OK", kHeld});  // it answers after the post gave up

  // The round after a save that archived nothing: two attempts, and the earlier rows told of.
  QorTanusBase::HandOverArchived();
  EXPECT_EQ(PostedPlates(), (std::vector<std::string>{"AAA111", "BBB222"}));
  ASSERT_EQ(driver_.Boxes().size(), 1u);
  EXPECT_EQ(driver_.Boxes()[0].text, Earlier(kLost));

  // A save within five minutes posts nothing and says why.
  driver_.ClearRecords();
  std::string error;
  int32_t resting = 0;
  ASSERT_EQ(Archive(&error, &resting, "DDD444"), 0) << error;
  EXPECT_EQ(server_.Received().size(), 2u);
  ASSERT_EQ(driver_.Boxes().size(), 1u);
  EXPECT_EQ(driver_.Boxes()[0].text, kResting + std::string(kLost));

  // Five minutes later a save tries again: its own certificate first, then the oldest.
  ClockAhead(QorMuszMap2Xml::kRest + std::chrono::seconds(1));
  driver_.ClearRecords();
  int32_t own = 0;
  ASSERT_EQ(Archive(&error, &own, "EEE555"), 0) << error;
  EXPECT_EQ(PostedPlates(2), (std::vector<std::string>{"EEE555", "AAA111"}));
  ASSERT_EQ(driver_.Boxes().size(), 1u);
  EXPECT_EQ(driver_.Boxes()[0].text, "A tanúsítvány mentése megtörtént, de a hatósághoz nem került elküldésre:\r\n" +
                                         std::string(kLost));

  // The start's round runs in the rest; once the server answers: every row, oldest first.
  for (int32_t row : earlier) EXPECT_FALSE(Sent(row));
  EXPECT_FALSE(Sent(resting));
  EXPECT_FALSE(Sent(own));
  setTimeout_(0);
  server_.SetDefault({200, "OK", 0});
  driver_.ClearRecords();
  SendUnsentArchive();
  EXPECT_EQ(PostedPlates(4), Whole({{earlier[0], "AAA111"}, {earlier[1], "BBB222"}, {earlier[2], "CCC333"},
                                    {resting, "DDD444"}, {own, "EEE555"}}));
  for (int32_t row : earlier) EXPECT_TRUE(Sent(row));
  EXPECT_TRUE(Sent(resting));
  EXPECT_TRUE(Sent(own));
  EXPECT_TRUE(driver_.Boxes().empty());

  // Its answered round ended the rest: the next save sends its own at once.
  const size_t posted = server_.Received().size();
  ASSERT_EQ(Archive(&error, &own, "FFF666"), 0) << error;
  EXPECT_EQ(PostedPlates(posted), Whole({{own, "FFF666"}}));
  EXPECT_TRUE(driver_.Boxes().empty());
}

// One row per kind of answer to a certificate's post: only a code of the exchange about the
// document refuses it, whatever the status; every other answer, or none, leaves it owed. Then
// a healthy start sends every owed one, each once, and none of the others.
TEST_F(UnsentRoundTest, OnlyTheAuthoritysWordAboutTheDocumentRefusesIt) {
  enum Outcome { kAccepted, kRefused, kOwed };
  const std::string refusal = "Az adatok átadása nem sikerült!\n Érvénytelen XML";
  struct Case {
    const char* what;
    testsupport::LoopbackServer::Reply reply;
    Outcome outcome;
    std::string text;  // the refusal's note, or the failure's text
  } cases[] = {
      {"200", {200, "OK", 0}, kAccepted, ""},
      {"200 with a refusal code", {200, "XMLX_200001F8", 0}, kRefused, refusal},
      {"400 with a refusal code", {400, "XMLX_200001F8", 0}, kRefused, refusal},
      {"400 with a schema code", {400, "XMLX_20000004", 0}, kRefused,
       "Az adatok átadása nem sikerült!\n XML séma ellenőrzés hiba"},
      {"bare 400", {400, "", 0}, kOwed, kLost},
      {"413", {413, "Request Entity Too Large", 0}, kOwed, kLost},
      {"500", {500, "", 0}, kOwed, kLost},
      {"500 with the server's error code", {500, "XMLX_200001F5", 0}, kOwed,
       "Az adatok átadása nem sikerült!\n Adatfeldolgozási hiba a szerveren"},
      {"timeout", {200, "OK", kHeld}, kOwed, kLost},
      {"connection closed", {200, "OK", 0, 0, true}, kOwed, kLost},
  };
  server_.SetDefault({503, "", 0});  // the rows owed from the cases before fail again
  std::vector<std::pair<int32_t, const char*>> owed;
  const char* plates[] = {"AAA100", "AAA101", "AAA102", "AAA103", "AAA104",
                          "AAA105", "AAA106", "AAA107", "AAA108", "AAA109"};
  size_t next = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const char* plate = plates[next++];
    const int32_t row = ArchiveUnsent({plate})[0];
    Rewrite(row, {{"XBH_MERES_AZONOSITO_S", 0}, {"XBH_MERES_AZONOSITO_G", 0}});  // one post, the N id
    ASSERT_EQ(Ids(row), 1u);
    const size_t before = server_.Received().size();
    setTimeout_(c.reply.delayMs > 0 ? kGiveUp : 0);
    server_.Script({c.reply});
    const QorMuszMap2Xml::Round round = muszMap2Xml.SendUnsent({row});
    ASSERT_GE(PostedPlates(before).size(), 1u);
    EXPECT_EQ(PostedPlates(before)[0], plate);
    const auto header = Header(row);
    EXPECT_EQ(header.at("XBH_SENT_DTM") != "0", c.outcome != kOwed);
    EXPECT_EQ(header.at("XBH_SENT_SETS"), c.outcome == kAccepted ? "2" : "0");
    EXPECT_EQ(header.at("XBH_REFUSED_SETS"), c.outcome == kRefused ? "2" : "0");
    EXPECT_EQ(header.at("XBH_SEND_NOTE"), c.outcome == kRefused ? c.text : "");
    if (c.outcome != kOwed) {
      EXPECT_EQ(header.at("XBH_SEND_STATE"), c.outcome == kRefused ? "1" : "0");
    }
    EXPECT_EQ(round.ownError, c.outcome == kOwed ? c.text : "");
    EXPECT_EQ(round.refused.size(), c.outcome == kRefused ? 1u : 0u);
    if (c.outcome == kOwed) owed.emplace_back(row, plate);
  }
  EXPECT_TRUE(driver_.Boxes().empty());

  setTimeout_(0);
  server_.SetDefault({200, "OK", 0});
  const size_t before = server_.Received().size();
  SendUnsentArchive();
  EXPECT_EQ(PostedPlates(before), Whole(owed));
  for (const auto& [row, plate] : owed) EXPECT_EQ(Header(row).at("XBH_SEND_STATE"), "0") << plate;
  EXPECT_TRUE(driver_.Boxes().empty());
  const size_t all = server_.Received().size();
  SendUnsentArchive();
  EXPECT_EQ(server_.Received().size(), all);
}

// What a station meets from the authority and the ways to it, under 200, 400 and 500: only the
// acceptance form marks the certificate delivered, only a code about the document refuses it
// (wherever the body's text begins it), everything else leaves it owed; each owed one is posted
// once by a later healthy round.
TEST_F(UnsentRoundTest, OnlyTheAuthoritysExplicitYesDelivers) {
  enum Outcome { kAccepted, kRefused, kOwed };
  struct Case {
    std::string body;
    Outcome under200;
    Outcome otherwise;
  } cases[] = {
      {"", kAccepted, kOwed},
      {" OK\r\n", kAccepted, kOwed},
      {"\r\nXMLX_200001F8", kRefused, kRefused},
      {"\xEF\xBB\xBFXMLX_200001F8", kRefused, kRefused},
      {"xmlx_200001f8", kRefused, kRefused},
      {"<valasz><hiba>XMLX_200001F8</hiba></valasz>", kRefused, kRefused},
      {"XMLX_20000001", kOwed, kOwed},
      {"XMLX_120000004", kOwed, kOwed},
      {"XMLX_20000004zzz", kOwed, kOwed},
      {"<html><body>Bejelentkezes</body></html>", kOwed, kOwed},
      {std::string(65 * 1024, ' ') + "XMLX_200001F8", kOwed, kOwed},
  };
  server_.SetDefault({503, "", 0});  // the rows owed from the cases before fail again
  std::vector<std::pair<int32_t, const char*>> owed;
  std::vector<std::string> plates;
  for (size_t i = 0; i < std::size(cases) * 3; ++i) plates.push_back("ANS" + std::to_string(100 + i));
  size_t next = 0;
  for (const Case& c : cases) {
    for (const int status : {200, 400, 500}) {
      SCOPED_TRACE(std::to_string(status) + " " + c.body.substr(0, 50));
      const Outcome outcome = status == 200 ? c.under200 : c.otherwise;
      const char* plate = plates[next++].c_str();
      const int32_t row = ArchiveUnsent({plate})[0];
      Rewrite(row, {{"XBH_MERES_AZONOSITO_S", 0}, {"XBH_MERES_AZONOSITO_G", 0}});  // one post, the N id
      const size_t before = server_.Received().size();
      server_.Script({{status, c.body, 0}});
      const QorMuszMap2Xml::Round round = muszMap2Xml.SendUnsent({row});
      ASSERT_GE(PostedPlates(before).size(), 1u);
      EXPECT_EQ(PostedPlates(before)[0], plate);
      const auto header = Header(row);
      EXPECT_EQ(header.at("XBH_SENT_DTM") != "0", outcome != kOwed);
      EXPECT_EQ(header.at("XBH_SENT_SETS"), outcome == kAccepted ? "2" : "0");
      EXPECT_EQ(header.at("XBH_REFUSED_SETS"), outcome == kRefused ? "2" : "0");
      EXPECT_EQ(round.refused.size(), outcome == kRefused ? 1u : 0u);
      EXPECT_EQ(round.ownError.empty(), outcome != kOwed);
      if (outcome == kOwed) owed.emplace_back(row, plate);
    }
  }
  ASSERT_FALSE(owed.empty());

  server_.SetDefault({200, "OK", 0});
  const size_t before = server_.Received().size();
  SendUnsentArchive();
  EXPECT_EQ(PostedPlates(before), Whole(owed));
  for (const auto& [row, plate] : owed) EXPECT_EQ(Header(row).at("XBH_SENT_SETS"), "2") << plate;
  const size_t all = server_.Received().size();
  SendUnsentArchive();
  EXPECT_EQ(server_.Received().size(), all);
}

// A failure about one certificate blocks none of the others: the round goes on when the next
// post is accepted and ends at two failed posts in a row; the failed one is sent once the
// server takes it, and each certificate goes once, oldest first.
TEST_F(UnsentRoundTest, AFailureAboutOneCertificateBlocksNoneOfTheOthers) {
  const std::vector<const char*> plates = {"AAA111", "BBB222", "CCC333", "DDD444", "EEE555"};
  const std::vector<int32_t> rows = ArchiveUnsent(plates);
  std::vector<std::string> failing = {"BBB222", "CCC333"};
  std::mutex mutex;
  server_.SetRule([&](const testsupport::LoopbackServer::Request& request)
                      -> std::optional<testsupport::LoopbackServer::Reply> {
    std::lock_guard lock(mutex);
    for (const std::string& plate : failing)
      if (request.body.find(">" + plate + "<") != std::string::npos)
        return testsupport::LoopbackServer::Reply{500, "XMLX_200001F5", 0};
    return std::nullopt;
  });
  const auto fail = [&](std::vector<std::string> plates) {
    std::lock_guard lock(mutex);
    failing = std::move(plates);
  };
  // Two in a row: the round ends before the fourth.
  SendUnsentArchive();
  EXPECT_EQ(PostedPlates(), (std::vector<std::string>{"AAA111", "AAA111", "BBB222", "CCC333"}));
  ASSERT_EQ(driver_.Boxes().size(), 1u);
  EXPECT_EQ(driver_.Boxes()[0].text, Earlier("Az adatok átadása nem sikerült!\n Adatfeldolgozási hiba a szerveren"));

  // The second only: the round passes it and sends the others.
  fail({"BBB222"});
  size_t from = server_.Received().size();
  SendUnsentArchive();
  std::vector<std::string> expected = {"BBB222"};
  for (const std::string& plate : Whole({{rows[2], "CCC333"}, {rows[3], "DDD444"}, {rows[4], "EEE555"}}))
    expected.push_back(plate);
  EXPECT_EQ(PostedPlates(from), expected);
  for (size_t i : {0, 2, 3, 4}) EXPECT_TRUE(Sent(rows[i])) << plates[i];
  EXPECT_FALSE(Sent(rows[1]));

  // Still failing: posted alone; then sent once the server takes it.
  from = server_.Received().size();
  SendUnsentArchive();
  EXPECT_EQ(PostedPlates(from), std::vector<std::string>{"BBB222"});
  fail({});
  from = server_.Received().size();
  SendUnsentArchive();
  EXPECT_EQ(PostedPlates(from), Whole({{rows[1], "BBB222"}}));
  EXPECT_TRUE(Sent(rows[1]));
  from = server_.Received().size();
  SendUnsentArchive();
  EXPECT_EQ(server_.Received().size(), from);
}

// A row of two ids (N and G): what the authority accepted of it is never posted again, when
// the other id fails, when the round's time runs out between them, or when the other is
// refused (which marks that id alone).
TEST_F(UnsentRoundTest, WhatTheAuthorityAcceptedOfARowIsNeverPostedAgain) {
  struct Case {
    const char* what;
    std::vector<testsupport::LoopbackServer::Reply> replies;  // of the first round
    bool timeRunsOut;  // after the first post
    const char* sentSets;
    const char* refusedSets;
    bool left;  // the row left the outbox after the first round
  } cases[] = {
      {"second fails", {{200, "OK", 0}, {500, "XMLX_200001F5", 0}}, false, "2", "0", false},
      {"time runs out", {{200, "OK", 0}}, true, "2", "0", false},
      {"second refused", {{200, "OK", 0}, {400, "XMLX_200001F8", 0}}, false, "2", "4", true},
      {"first refused", {{400, "XMLX_200001F8", 0}, {200, "OK", 0}}, false, "4", "2", true},
  };
  const char* plates[] = {"AAA111", "BBB222", "CCC333", "DDD444"};
  size_t next = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const char* plate = plates[next++];
    const int32_t row = ArchiveUnsent({plate})[0];
    ASSERT_EQ(Ids(row), 2u);
    const size_t from = server_.Received().size();
    server_.Script(c.replies);
    if (c.timeRunsOut) {
      muszMap2Xml.clock = [this, from] {
        const bool posted = server_.Received().size() > from;
        return std::chrono::steady_clock::now() + (posted ? QorMuszMap2Xml::kRoundBound : std::chrono::milliseconds(0));
      };
    }
    muszMap2Xml.SendUnsent({});
    muszMap2Xml.clock = [] { return std::chrono::steady_clock::now(); };
    EXPECT_EQ(PostedPlates(from).size(), c.timeRunsOut ? 1u : 2u);
    auto header = Header(row);
    EXPECT_EQ(header.at("XBH_SENT_SETS"), c.sentSets);
    EXPECT_EQ(header.at("XBH_REFUSED_SETS"), c.refusedSets);
    EXPECT_EQ(header.at("XBH_SENT_DTM") != "0", c.left);
    if (c.left) {
      EXPECT_EQ(header.at("XBH_SEND_STATE"), std::to_string(QorTanusBase::kRefused));
    }

    // The next rounds post what is owed of it, once: nothing the authority answered.
    const size_t second = server_.Received().size();
    muszMap2Xml.SendUnsent({});
    muszMap2Xml.SendUnsent({});
    EXPECT_EQ(PostedPlates(second).size(), c.left ? 0u : 1u);
    header = Header(row);
    EXPECT_NE(header.at("XBH_SENT_DTM"), "0");
    EXPECT_EQ(header.at("XBH_SENT_SETS"), c.left ? c.sentSets : "6");
    EXPECT_EQ(header.at("XBH_SEND_STATE"), c.left ? "1" : "0");
  }
}

// A server that accepts the connection and never answers: the first save's post ends by the
// round's limit (the library's own timeout is as long as the server's hold, so a post without
// the limit hangs the test), the next two post nothing (their certificates wait, and say so).
TEST_F(UnsentRoundTest, AServerThatNeverAnswersHoldsOneSaveFifteenSecondsAndTheNextNone) {
  server_.SetDefault({200, "OK", kHeld});
  setTimeout_(kHeld);
  std::vector<int32_t> rows(3);
  const char* plates[] = {"AAA111", "BBB222", "CCC333"};
  const std::string lead = "A tanúsítvány mentése megtörtént, de a hatósághoz nem került elküldésre:\r\n";
  for (size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE(plates[i]);
    driver_.ClearRecords();
    std::string error;
    ASSERT_EQ(Archive(&error, &rows[i], plates[i]), 0) << error;
    EXPECT_EQ(server_.Received().size(), 1u);  // the next saves post nothing
    ASSERT_EQ(driver_.Boxes().size(), 1u);
    EXPECT_EQ(driver_.Boxes()[0].text, (i == 0 ? lead : std::string(kResting)) + kLost);
  }
  for (int32_t row : rows) EXPECT_FALSE(Sent(row));
  // The start's round, the server healthy again, sends them.
  setTimeout_(0);
  server_.SetDefault({200, "OK", 0});
  driver_.ClearRecords();
  SendUnsentArchive();
  EXPECT_EQ(PostedPlates(1), Whole({{rows[0], "AAA111"}, {rows[1], "BBB222"}, {rows[2], "CCC333"}}));
  for (int32_t row : rows) EXPECT_TRUE(Sent(row));
}

// Many refused at once: the box names the first ten by sheet number and archiving time, then
// how many more; the exchange's log holds every one.
TEST_F(UnsentRoundTest, TheRefusalBoxNamesTenCertificatesAndTheLogAll) {
  std::vector<std::string> plates;
  for (int i = 0; i < 12; ++i) plates.push_back("RR" + std::to_string(1000 + i));
  std::vector<const char*> names;
  for (const std::string& plate : plates) names.push_back(plate.c_str());
  const std::vector<int32_t> rows = ArchiveUnsent(names);
  server_.SetDefault({400, "XMLX_200001F8", 0});
  SendUnsentArchive();
  std::string box = "A hatóság nem fogadta el, ezért nem kerül újra elküldésre:";
  std::string log;
  for (size_t i = 0; i < rows.size(); ++i) {
    const std::string line = Line(rows[i], plates[i], "Érvénytelen XML");
    if (i < 10) box += "\r\n" + line;
    log += "\r\n" + line;
  }
  box += "\r\n... és további 2 tanúsítvány (a teljes lista az fvhguixml.log naplóban).";
  ASSERT_EQ(driver_.Boxes().size(), 1u);
  EXPECT_EQ(driver_.Boxes()[0].text, box);
  EXPECT_NE(Read(folder_.Linux("fvhguixml.log")).find("\r\nA hatóság nem fogadta el:" + log + "\r\n"), std::string::npos);
  for (int32_t row : rows) EXPECT_EQ(Header(row).at("XBH_SEND_STATE"), std::to_string(QorTanusBase::kRefused));
}

// Two certificates of one sheet archived in one second are two lines the clerk tells apart:
// each names its own measurement id.
TEST_F(UnsentRoundTest, TheRefusalBoxTellsTwoCertificatesOfOneSheetAndSecondApart) {
  const std::vector<int32_t> rows = ArchiveUnsent({"SAME11", "SAME11"});
  {
    RdmTable header(Db("ECKMUSZER"), "XML_BLOB_HEADER");
    header["XBH_ID"] = static_cast<long>(rows[0]);
    ASSERT_TRUE(header.Find("XBH_ID"));
    const double second = static_cast<double>(header["XBH_DATUM"]);
    header["XBH_ID"] = static_cast<long>(rows[1]);
    ASSERT_TRUE(header.Find("XBH_ID"));
    header["XBH_DATUM"] = second;
    header.SetIndex("XBH_ID");
    ASSERT_TRUE(header.Update(1));
  }
  server_.SetDefault({400, "XMLX_200001F8", 0});
  const QorMuszMap2Xml::Round round = muszMap2Xml.SendUnsent({});
  EXPECT_EQ(round.refused, (std::vector<std::string>{Line(rows[0], "SAME11", "Érvénytelen XML"),
                                                     Line(rows[1], "SAME11", "Érvénytelen XML")}));
  ASSERT_EQ(round.refused.size(), 2u);
  EXPECT_NE(round.refused[0], round.refused[1]);
}

TEST_F(UnsentRoundTest, RowsThatStayUnsentNeitherStopTheRoundNorComeTwiceInIt) {
  const std::vector<int32_t> rows = ArchiveUnsent({"AAA111", "BBB222", "CCC333", "DDD444"});
  // The first row's stored data map is empty, the server refuses the second, the others go.
  long size = 0;
  {
    RdmTable header(Db("ECKMUSZER"), "XML_BLOB_HEADER");
    header["XBH_ID"] = static_cast<long>(rows[0]);
    ASSERT_TRUE(header.Find("XBH_ID"));
    size = header["XBH_BLOB_SIZE"];
  }
  Rewrite(rows[0], {{"XBH_BLOB_SIZE", 0}});
  server_.Script({{500, "XMLX_200001F8", 0}});
  const QorMuszMap2Xml::Round round = muszMap2Xml.SendUnsent({});
  EXPECT_EQ(round.earlierError, "A mérés kezdete nem állapítható meg!");
  EXPECT_EQ(round.refused, std::vector<std::string>{Line(rows[1], "BBB222", "Érvénytelen XML")});
  // The second's first id is refused, its second is a document of its own and goes.
  const std::vector<std::string> expected =
      Whole({{rows[1], "BBB222"}, {rows[2], "CCC333"}, {rows[3], "DDD444"}});
  EXPECT_EQ(PostedPlates(), expected);
  EXPECT_FALSE(Sent(rows[0]));
  EXPECT_EQ(Header(rows[1]).at("XBH_SEND_STATE"), std::to_string(QorTanusBase::kRefused));
  EXPECT_EQ(Header(rows[1]).at("XBH_REFUSED_SETS"), "2");
  EXPECT_EQ(Header(rows[1]).at("XBH_SENT_SETS"), "4");
  EXPECT_TRUE(Sent(rows[2]));
  EXPECT_TRUE(Sent(rows[3]));
  // Once its data map is whole again, the next round sends it.
  Rewrite(rows[0], {{"XBH_BLOB_SIZE", size}});
  muszMap2Xml.SendUnsent({});
  EXPECT_EQ(PostedPlates(expected.size()), Whole({{rows[0], "AAA111"}}));
  EXPECT_TRUE(Sent(rows[0]));
}

// A certificate whose stored bytes cannot be read is told by its sheet with the reason and
// stays owed; the round sends the others. Once its bytes are whole again it goes.
TEST_F(UnsentRoundTest, AStoredMapThatCannotBeReadIsToldWithItsReasonAndBlocksNoOther) {
  const std::string unreadable = "A tanúsítvány tárolt adatai nem olvashatóak: ";
  // Bytes that are no packed text, in a blob of the certificates' store.
  char garbage[] = "not a packed text";
  void* bytes = garbage;
  int garbageBlob = 0;
  ASSERT_EQ(QdbWriteData(handle, sizeof garbage, &bytes, &garbageBlob, ECKMUSZER::kDbNumber, 2), 0);
  using Columns = std::vector<std::pair<const char*, long>>;
  struct Case {
    const char* what;
    const char* plates[2];
    std::function<Columns(long size)> damage;
    const char* reason;
  } cases[] = {
      {"blob gone", {"GON111", "GON222"}, [](long) { return Columns{{"XBH_BLOB_ADDR", 999999}}; }, "Sikertelen keresés!"},
      {"blob cut short", {"CUT111", "CUT222"}, [](long size) { return Columns{{"XBH_BLOB_SIZE", size / 2}}; },
       "Hibás rekordméret!"},
      {"bytes not packed", {"BAD111", "BAD222"},
       [&](long) { return Columns{{"XBH_BLOB_ADDR", garbageBlob}, {"XBH_BLOB_SIZE", static_cast<long>(sizeof garbage)}}; },
       "Ismeretlen hiba!\n (Sérült az állomány, nem bontható ki)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    driver_.ClearRecords();
    const std::vector<int32_t> rows = ArchiveUnsent({c.plates[0], c.plates[1]});
    long address = 0, size = 0;
    {
      RdmTable header(Db("ECKMUSZER"), "XML_BLOB_HEADER");
      header["XBH_ID"] = static_cast<long>(rows[0]);
      ASSERT_TRUE(header.Find("XBH_ID"));
      address = header["XBH_BLOB_ADDR"];
      size = header["XBH_BLOB_SIZE"];
    }
    Rewrite(rows[0], c.damage(size));
    size_t from = server_.Received().size();
    SendUnsentArchive();
    EXPECT_EQ(PostedPlates(from), Whole({{rows[1], c.plates[1]}}));
    EXPECT_FALSE(Sent(rows[0]));
    EXPECT_TRUE(Sent(rows[1]));
    ASSERT_EQ(driver_.Boxes().size(), 1u);
    EXPECT_EQ(driver_.Boxes()[0].text, Earlier(Line(rows[0], c.plates[0], unreadable + c.reason)));

    Rewrite(rows[0], {{"XBH_BLOB_ADDR", address}, {"XBH_BLOB_SIZE", size}});
    from = server_.Received().size();
    SendUnsentArchive();
    EXPECT_EQ(PostedPlates(from), Whole({{rows[0], c.plates[0]}}));
    EXPECT_TRUE(Sent(rows[0]));
  }
}

// A certificate posted whose mark cannot be written stays unsent: the round stops there and
// the clerk is told once; its post at the next round is the same delivery again. Each id is
// marked right after its post, so the first post of a row is all that is repeated.
TEST_F(UnsentRoundTest, TheStartsRoundOnAFailingDiskStopsAtTheMarkAndTellsOnce) {
  const std::vector<int32_t> rows = ArchiveUnsent({"AAA111", "BBB222", "CCC333"});
  ASSERT_EQ(Ids(rows[0]), 2u);
  qordb::SetFault("ModRec", 10006, 1);
  SendUnsentArchive();
  qordb::ClearFaults();
  EXPECT_EQ(PostedPlates(), std::vector<std::string>{"AAA111"});
  for (int32_t row : rows) EXPECT_FALSE(Sent(row)) << row;
  ASSERT_EQ(driver_.Boxes().size(), 1u);
  EXPECT_EQ(driver_.Boxes()[0].text, Earlier("A küldés időpontja nem menthető: Fájl írási hiba!\n (XML_BLOB_HEADER)"));

  driver_.ClearRecords();
  SendUnsentArchive();
  EXPECT_EQ(PostedPlates(1), Whole({{rows[0], "AAA111"}, {rows[1], "BBB222"}, {rows[2], "CCC333"}}));
  for (int32_t row : rows) EXPECT_TRUE(Sent(row)) << row;
  EXPECT_TRUE(driver_.Boxes().empty());
}

// Posts that take 5 s each (on the round's clock): the start's round starts no post after 10 s
// and leaves the rest, untold, to the later rounds, which send each certificate once.
TEST_F(UnsentRoundTest, ARoundPostsForTenSecondsAndLeavesTheRestToTheNextRounds) {
  const std::vector<const char*> plates = {"AAA111", "BBB222", "CCC333", "DDD444", "EEE555",
                                           "FFF666", "GGG777", "HHH888", "III999", "JJJ000"};
  const std::vector<int32_t> rows = ArchiveUnsent(plates);
  const auto start = std::chrono::steady_clock::now();
  muszMap2Xml.clock = [this, start] { return start + server_.Received().size() * std::chrono::seconds(5); };
  SendUnsentArchive();
  muszMap2Xml.clock = [] { return std::chrono::steady_clock::now(); };
  EXPECT_EQ(server_.Received().size(), 2u);  // at 0 s and 5 s
  EXPECT_FALSE(Sent(rows.back()));
  EXPECT_TRUE(driver_.Boxes().empty());

  SendUnsentArchive();
  std::vector<std::pair<int32_t, const char*>> all;
  for (size_t i = 0; i < rows.size(); ++i) all.emplace_back(rows[i], plates[i]);
  EXPECT_EQ(PostedPlates(), Whole(all));  // oldest first, each once
  for (int32_t row : rows) EXPECT_TRUE(Sent(row)) << row;
}

// Archived while the exchange had no server address: counted as handed over, so an address
// set up later sends only what is archived from then on.
TEST_F(UnsentRoundTest, WhatWasArchivedWithoutAnAddressIsNeverSentTheNextSaveIs) {
  ASSERT_TRUE(Connect(""));
  std::string error;
  std::vector<int32_t> history(2);
  ASSERT_EQ(Archive(&error, &history[0], "AAA111"), 0) << error;
  ASSERT_EQ(Archive(&error, &history[1], "BBB222"), 0) << error;
  EXPECT_EQ(error, "");
  for (int32_t row : history) {
    EXPECT_NE(Header(row).at("XBH_SENT_DTM"), "0");
    EXPECT_EQ(Header(row).at("XBH_SEND_STATE"), std::to_string(QorTanusBase::kWithoutExchange));
  }
  EXPECT_TRUE(server_.Received().empty());
  EXPECT_TRUE(driver_.Boxes().empty());

  ASSERT_TRUE(Connect(server_.Url()));
  int32_t own = 0;
  ASSERT_EQ(Archive(&error, &own, "CCC333"), 0) << error;
  SendUnsentArchive();
  EXPECT_EQ(PostedPlates(), Whole({{own, "CCC333"}}));
  EXPECT_TRUE(Sent(own));
  EXPECT_TRUE(driver_.Boxes().empty());
}

// A row without a measurement id that an earlier build left unsent: the round marks it as
// having nothing to send, so no later round reads it again.
TEST_F(UnsentRoundTest, ARowWithNothingToSendLeavesTheOutboxWhenARoundMeetsIt) {
  const std::vector<int32_t> rows = ArchiveUnsent({"AAA111"});
  Rewrite(rows[0], {{"XBH_MERES_AZONOSITO_S", 0}, {"XBH_MERES_AZONOSITO_N", 0}, {"XBH_MERES_AZONOSITO_G", 0}});
  const QorMuszMap2Xml::Round round = muszMap2Xml.SendUnsent({});
  EXPECT_EQ(round.earlierError, "");
  EXPECT_TRUE(server_.Received().empty());
  EXPECT_NE(Header(rows[0]).at("XBH_SENT_DTM"), "0");
  EXPECT_EQ(Header(rows[0]).at("XBH_SEND_STATE"), std::to_string(QorTanusBase::kNothingToSend));
}

TEST_F(UnsentRoundTest, ARowAnotherWorkstationIsSendingIsPassedOver) {
  const std::vector<int32_t> rows = ArchiveUnsent({"AAA111"});
  const int other = qordb::Connect();
  ASSERT_GT(other, 0);
  ASSERT_EQ(QdbLockRecord(other, ECKMUSZER::kDbNumber, ECKMUSZER::REC_XML_BLOB_HEADER, rows[0]), 0);
  const QorMuszMap2Xml::Round round = muszMap2Xml.SendUnsent({rows[0]});
  EXPECT_EQ(round.ownError, "");
  EXPECT_EQ(round.earlierError, "");
  EXPECT_TRUE(server_.Received().empty());
  EXPECT_FALSE(Sent(rows[0]));
  // Let go without sending it (that workstation ended): the next round sends it.
  ASSERT_EQ(QdbUnlockRecord(other, ECKMUSZER::kDbNumber, ECKMUSZER::REC_XML_BLOB_HEADER, rows[0]), 0);
  muszMap2Xml.SendUnsent({});
  EXPECT_EQ(PostedPlates(), Whole({{rows[0], "AAA111"}}));
  EXPECT_TRUE(Sent(rows[0]));
  // The round's own lock was let go: the other workstation can take the row.
  EXPECT_EQ(QdbLockRecord(other, ECKMUSZER::kDbNumber, ECKMUSZER::REC_XML_BLOB_HEADER, rows[0]), 0);
  qordb::Disconnect(other);
}

TEST_F(ExchangeSendTest, UnknownMeasurementAndNoSession) {
  std::string error = "régi", fileName = "marad";
  EXPECT_FALSE(muszMap2Xml.SendStoredMeasurement(4242, fileName, error, 1));
  EXPECT_EQ(error, "A mérés adatai nem találhatóak!");
  EXPECT_EQ(fileName, "marad");

  std::string why;
  ASSERT_EQ(map_.LoadModel(Key(9), &why), 0) << why;
  muszMap2Xml.session = 0;
  EXPECT_FALSE(muszMap2Xml.Send(map_, 2, error, 1, 7, fileName));
  EXPECT_EQ(error, "A kapcsolat nincs inicializálva!");
  EXPECT_EQ(fileName.substr(8), "_0000000007.xml");
  EXPECT_TRUE(server_.Received().empty());
}

// ---- the instrument's web login (a send of another mode than 1)

class RegistrationTest : public ExchangeSendTest {
 protected:
  void SetLogin(const std::string& name, const std::string& password) {
    RdmTable instruments(Db("ECKNAPLO"), "MUSZER");
    instruments["MUS_ID"] = Key(101);
    ASSERT_TRUE(instruments.Find("MUS_ID"));
    instruments["mus_web_login_name"] = name;
    instruments["mus_web_login_psw"] = password;
    instruments.SetIndex("MUS_ID");
    ASSERT_TRUE(instruments.Update(1));
  }
  std::pair<std::string, std::string> StoredLogin() {
    RdmTable instruments(Db("ECKNAPLO"), "MUSZER");
    instruments["MUS_ID"] = Key(101);
    EXPECT_TRUE(instruments.Find("MUS_ID"));
    return {instruments["mus_web_login_name"], instruments["mus_web_login_psw"]};
  }
  void LoadWithInstrument() {
    std::string why;
    ASSERT_EQ(map_.LoadModel(Key(2), &why), 0) << why;
    ASSERT_TRUE(map_.SetDataByName("MUSZER_GYARISZAM", "AT600123", &why)) << why;
  }
};

TEST_F(RegistrationTest, RegisterAndStoreThenCacheHit) {
  LoadWithInstrument();
  server_.Script({{200, "web-AT600123\nsecret", 0}});
  std::string error;
  bool local = true;
  ASSERT_TRUE(muszMap2Xml.RegisterInstrument(2, error, map_, &local)) << error;
  EXPECT_EQ(StoredLogin(), (std::pair<std::string, std::string>{"web-AT600123", "secret"}));
  auto received = server_.Received();
  ASSERT_EQ(received.size(), 1u);
  EXPECT_EQ(received[0].path, "/regisztracio");
  EXPECT_NE(received[0].body.find("<m n=\"8\">AT600123</m>"), std::string::npos);

  // The same serial again: nothing asked.
  ASSERT_TRUE(muszMap2Xml.RegisterInstrument(2, error, map_));
  EXPECT_EQ(server_.Received().size(), 1u);
  EXPECT_TRUE(muszMap2Xml.RegisterInstrument(1, error, map_));
}

TEST_F(RegistrationTest, ReconnectsWithTheStoredLogin) {
  SetLogin("web-1", "pw-1");
  LoadWithInstrument();
  const int32_t before = muszMap2Xml.session;
  std::string error;
  ASSERT_TRUE(muszMap2Xml.RegisterInstrument(2, error, map_)) << error;
  EXPECT_NE(muszMap2Xml.session, before);
  EXPECT_TRUE(server_.Received().empty());
  // The next post carries the login.
  std::string fileName;
  QorMuszMap sticker;
  ASSERT_EQ(sticker.Open(handle), 0);
  ASSERT_EQ(sticker.LoadModel(Key(9), &error), 0) << error;
  ASSERT_TRUE(muszMap2Xml.Send(sticker, 2, error, 1, 5, fileName)) << error;
  ASSERT_EQ(server_.Received().size(), 1u);
  EXPECT_EQ(server_.Received()[0].authorization, "Basic d2ViLTE6cHctMQ==");  // web-1:pw-1
}

TEST_F(RegistrationTest, FailuresKeepTheirOwnText) {
  LoadWithInstrument();
  std::string error, fileName;
  // A serial the station does not have: our own text, not a stale library code.
  map_["ADATOK"]["ERTEKEK"]["MUSZER_GYARISZAM"] = "NINCS";
  map_["ADATOK"]["ERTEKEK"]["FELULVIZSG_KEZDET"] = "2026.06.15. 10:00:00";
  map_["ELLENORIZENDO"]["MEZOTIPUSOK"]["FELULVIZSG_KEZDET"] = "1";
  EXPECT_FALSE(muszMap2Xml.Send(map_, 1, error, 2, 5, fileName));
  EXPECT_EQ(error, "A műszer adatai nem találhatóak!");

  // The library refuses the registration.
  map_["ADATOK"]["ERTEKEK"]["MUSZER_GYARISZAM"] = "AT600123";
  server_.Script({{500, "XMLX_200001FA", 0}});
  EXPECT_FALSE(muszMap2Xml.Send(map_, 1, error, 2, 5, fileName));
  EXPECT_EQ(error, "A műszer nem regisztrálható a távoli kiszolgálón!\n Sikertelen regisztráció");
  EXPECT_EQ(StoredLogin(), (std::pair<std::string, std::string>{"", ""}));

  // A login issued but not stored is reported.
  server_.Script({{200, "web-2\npw-2", 0}});
  qordb::SetFault("ModRec", 10002, 1);  // the row is gone
  EXPECT_FALSE(muszMap2Xml.RegisterInstrument(2, error, map_));
  qordb::ClearFaults();
  EXPECT_EQ(error, "A műszer webes azonosítója nem menthető: web-2");
}

TEST_F(RegistrationTest, AStartWithoutItsTimeIsReported) {
  LoadWithInstrument();
  map_["ADATOK"]["ERTEKEK"]["FELULVIZSG_KEZDET"] = "2026.06.15.";
  map_["ELLENORIZENDO"]["MEZOTIPUSOK"]["FELULVIZSG_KEZDET"] = "1";
  std::string error, fileName = "marad";
  EXPECT_FALSE(muszMap2Xml.Send(map_, 1, error, 1, 5, fileName));
  EXPECT_EQ(error, "A mérés kezdete nem állapítható meg!");
  EXPECT_EQ(fileName, "marad");
  // A start whose parts would make an overlong name.
  map_["ADATOK"]["ERTEKEK"]["FELULVIZSG_KEZDET"] = "2026." + std::string(120, '1') + ".15. 10:00:00";
  EXPECT_FALSE(muszMap2Xml.Send(map_, 1, error, 1, 5, fileName));
  EXPECT_EQ(error, "A mérés kezdete nem állapítható meg!");
  EXPECT_EQ(fileName, "marad");
}

}  // namespace
