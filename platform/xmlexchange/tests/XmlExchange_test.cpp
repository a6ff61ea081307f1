#include "platform/xmlexchange/XmlExchange.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <ctime>
#include <fstream>
#include <set>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "platform/win/WinLibrary.h"
#include "testsupport/LoopbackServer.h"
#include "testsupport/RuntimeZone.h"
#include "testsupport/StandingEntries.h"
#include "testsupport/TempDir.h"

namespace {

class XmlExchange : public ::testing::Test {
 protected:
  void SetUp() override {
    module_ = LoadLibraryA("XML_Exchange.dll");
    ASSERT_NE(module_, nullptr);
    init_ = reinterpret_cast<XmlInitLibraryFn>(GetProcAddress(module_, "InitLibrary"));
    destroy_ = reinterpret_cast<XmlDestroyLibraryFn>(GetProcAddress(module_, "DestroyLibrary"));
    ASSERT_NE(init_, nullptr);
    ASSERT_NE(destroy_, nullptr);
  }
  void TearDown() override { FreeLibrary(module_); }

  // InitLibrary as the start-up calls it: no login, no proxy.
  int32_t Open(LPCSTR url, BYTE logNeeded = 0, LPCSTR logPath = "") {
    return init_(&window_, url, nullptr, nullptr, logNeeded, logPath, 1, "", "", 0, "", "");
  }

  TempDir folder_;
  HMODULE module_ = nullptr;
  XmlInitLibraryFn init_ = nullptr;
  XmlDestroyLibraryFn destroy_ = nullptr;
  int window_ = 0;
};

TEST_F(XmlExchange, SessionsAreNeverZeroOrMinusOneAndNeverRepeatWhileOpen) {
  std::set<int32_t> open;
  for (int i = 0; i < 5; ++i) {
    const int32_t session = Open(i % 2 ? "" : "http://127.0.0.1:8080/ec");
    EXPECT_NE(session, 0);
    EXPECT_NE(session, -1);
    EXPECT_TRUE(open.insert(session).second);
  }
  for (int32_t session : open) EXPECT_NE(destroy_(session), 0);
}

TEST_F(XmlExchange, BadUrlsAreRefusedWithTheirCode) {
  const char* bad[] = {"ftp://host", "http://", "http://:80", "http://host:0", "http://host:65536",
                       "http://host:123456", "http://ho st", "http://host:80x", "https://", "httpx://host", "host"};
  for (const char* url : bad) {
    SetLastError(0);
    EXPECT_EQ(Open(url), -1) << url;
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(XMLX_INVALID_URL)) << url;
  }
  SetLastError(0);
  EXPECT_EQ(Open(nullptr), -1);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(XMLX_INVALID_URL));
  for (const char* url :
       {"http://host", "HTTP://Host.example:65535/a/b", "http://h-1_x:1/", "https://host", "HTTPS://host:443/ec"})
    EXPECT_GT(Open(url), 0) << url;
}

// The log's lines are stamped by the platform's zone, whatever the process's C runtime zone.
TEST_F(XmlExchange, AWantedLogMustBeWritable) {
  ectest::RuntimeZone runtime(ectest::kNewYorkRuntimeZone);
  ectest::PlatformIndiaZone india;
  const std::time_t before = std::time(nullptr);
  struct Case {
    std::string path;
    bool refused;
  } cases[] = {
      {"", true},
      {folder_.Win("no-such-folder\\x.log"), true},
      {folder_.Win(""), true},  // the folder itself
      {folder_.Win("xml.log"), false},
  };
  for (const auto& c : cases) {
    SetLastError(0);
    const int32_t session = Open("http://host", 1, c.path.c_str());
    EXPECT_EQ(session == -1, c.refused) << c.path;
    EXPECT_EQ(GetLastError(), c.refused ? static_cast<DWORD>(XMLX_INVALID_LOG_FILE) : 0u) << c.path;
  }
  EXPECT_GT(Open("http://host", 0, folder_.Win("no-such-folder\\x.log").c_str()), 0) << "log not wanted";
  std::ifstream log(folder_.Linux("xml.log"));
  std::string line;
  ASSERT_TRUE(std::getline(log, line));
  EXPECT_NE(line.find(" opened http://host\r"), std::string::npos) << line;
  std::set<std::string> stamps;  // of every second the test took
  for (std::time_t t = before; t <= std::time(nullptr); ++t)
    stamps.insert(ectest::PlatformIndiaZone::Text(t, "%Y.%m.%d %H:%M:%S"));
  EXPECT_EQ(stamps.count(line.substr(0, 19)), 1u) << line;
}

TEST_F(XmlExchange, DestroyEndsOnlyOpenSessions) {
  const int32_t session = Open("http://host");
  ASSERT_GT(session, 0);
  EXPECT_NE(destroy_(session), 0);
  for (int32_t handle : {session, 0, -1}) {
    SetLastError(0);
    EXPECT_EQ(destroy_(handle), 0) << handle;
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(XMLX_INVALID_SESSION)) << handle;
  }
}

// ---- posting and registration against a loopback server

class XmlPosting : public XmlExchange {
 protected:
  void SetUp() override {
    XmlExchange::SetUp();
    post_ = reinterpret_cast<XmlPostUzenetFn>(GetProcAddress(module_, "PostUzenet"));
    register_ = reinterpret_cast<XmlRegisztracioFn>(GetProcAddress(module_, "Regisztracio"));
    setTimeout_ = reinterpret_cast<void (*)(int32_t)>(GetProcAddress(module_, "XmlSetTimeout"));
    ASSERT_NE(post_, nullptr);
    ASSERT_NE(register_, nullptr);
    ASSERT_NE(setTimeout_, nullptr);
    for (int i = 0; i < 352; ++i) {
      texts_.push_back("f" + std::to_string(i + 1));
    }
    texts_[0] = "a<b&\"c\"";
    texts_[351] = "\xE1rv\xEDzt\xFBr\xF5";  // CP1250 accents
    for (std::string& text : texts_) fields_.push_back(text.data());
  }
  void TearDown() override {
    setTimeout_(0);
    XmlExchange::TearDown();
  }
  // Posts the record to a new session of the server's url; the local copy into the temp folder.
  BYTE Post(const std::string& url, int32_t* code, LPCSTR login = nullptr) {
    const int32_t session = init_(&window_, url.c_str(), login, login ? "titok" : nullptr, 1,
                                  folder_.Win("xml.log").c_str(), 1, "", "", 0, "", "");
    EXPECT_GT(session, 0);
    SetLastError(0);
    const BYTE ok = post_(session, fields_.data(), 1, folder_.Win("copy.xml").c_str());
    *code = static_cast<int32_t>(GetLastError());
    return ok;
  }
  std::string Read(const std::string& name) {
    std::ifstream in(folder_.Linux(name), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  testsupport::LoopbackServer server_;
  XmlPostUzenetFn post_ = nullptr;
  XmlRegisztracioFn register_ = nullptr;
  void (*setTimeout_)(int32_t) = nullptr;
  std::vector<std::string> texts_;
  std::vector<char*> fields_;
};

TEST_F(XmlPosting, ARecordArrivesWholeWithItsLocalCopy) {
  int32_t code = 0;
  ASSERT_NE(Post(server_.Url() + "/ec", &code, "gep01"), 0) << std::hex << code;
  const auto received = server_.Received();
  ASSERT_EQ(received.size(), 1u);
  EXPECT_EQ(received[0].path, "/ec/uzenet");
  EXPECT_EQ(received[0].contentType, "text/xml; charset=windows-1250");
  EXPECT_EQ(received[0].authorization, "Basic Z2VwMDE6dGl0b2s=");  // gep01:titok
  const std::string& body = received[0].body;
  EXPECT_EQ(body.find("<?xml version=\"1.0\" encoding=\"windows-1250\"?>\r\n<uzenet mod=\"1\">\r\n"), 0u);
  EXPECT_NE(body.find("<m n=\"1\">a&lt;b&amp;&quot;c&quot;</m>\r\n<m n=\"2\">f2</m>"), std::string::npos);
  EXPECT_NE(body.find("<m n=\"352\">\xE1rv\xEDzt\xFBr\xF5</m>\r\n</uzenet>\r\n"), std::string::npos);
  EXPECT_EQ(Read("copy.xml"), body);
  const std::string log = Read("xml.log");
  EXPECT_NE(log.find("uzenet " + folder_.Win("copy.xml") + " -> HTTP 200 accepted\r\n"), std::string::npos) << log;
}

// One row per rule of an answer: a code of the exchange in the body names the failure
// whatever the status; without one only 200 accepts, and the status says nothing of the document.
TEST_F(XmlPosting, AnswersGiveTheirCodes) {
  struct Case {
    testsupport::LoopbackServer::Reply reply;
    DWORD code;  // 0: accepted
  } cases[] = {
      {{200, "OK", 0}, 0},
      {{200, "", 0}, 0},
      {{200, "XMLX_200001F8", 0}, XMLX_INVALID_XML},
      {{500, "XMLX_200001F8 hibas xml", 0}, XMLX_INVALID_XML},
      {{400, "XMLX_200001F9", 0}, XMLX_INVALID_XML_FORMAT},
      {{400, "XMLX_20000004", 0}, XMLX_SCHEMA_CHECK_FAILED},
      {{422, "XMLX_20000203", 0}, XMLX_INVALID_MEASUREMENT_ID},
      {{500, "XMLX_200001F5", 0}, XMLX_SERVER_PROCESSING_ERROR},
      {{200, "XMLX_200001F5", 0}, XMLX_SERVER_PROCESSING_ERROR},
      {{500, "XMLX_200001F6", 0}, XMLX_INVALID_SESSION},
      {{403, "XMLX_200001FB", 0}, XMLX_WRONG_VERSION},
      {{500, "XMLX_20000001", 0}, XMLX_SEND_ERROR},  // not a code the server gives
      {{400, "XMLX_20000005", 0}, XMLX_SEND_ERROR},
      {{401, "", 0}, XMLX_LOGIN_FAILED},
      {{403, "", 0}, XMLX_LOGIN_FAILED},
      {{407, "", 0}, XMLX_LOGIN_FAILED},
      {{404, "", 0}, XMLX_INVALID_URL},
      {{405, "", 0}, XMLX_INVALID_URL},
      {{400, "", 0}, XMLX_SEND_ERROR},
      {{408, "", 0}, XMLX_SEND_ERROR},
      {{413, "Request Entity Too Large", 0}, XMLX_SEND_ERROR},
      {{422, "hibas adat", 0}, XMLX_SEND_ERROR},
      {{429, "", 0}, XMLX_SEND_ERROR},
      {{499, "", 0}, XMLX_SEND_ERROR},
      {{500, "", 0}, XMLX_SEND_ERROR},
      {{503, "busy", 0}, XMLX_SEND_ERROR},
      {{201, "", 0}, XMLX_SEND_ERROR},
      {{302, "", 0}, XMLX_SEND_ERROR},
  };
  for (const Case& c : cases) {
    server_.Script({c.reply});
    int32_t code = 0;
    EXPECT_EQ(Post(server_.Url(), &code) != 0, c.code == 0) << c.reply.status << " " << c.reply.body;
    EXPECT_EQ(static_cast<DWORD>(code), c.code) << c.reply.status << " " << c.reply.body;
  }
}

// The answer's body read strictly, row by row under 200, 400 and 500: accepted only for the
// acceptance form under 200, a document code wherever its text begins (after blanks, a
// byte-order mark, in an element, in any case), anything else the send error.
TEST_F(XmlPosting, AnswerBodiesAreReadStrictly) {
  constexpr DWORD kSend = XMLX_SEND_ERROR;
  const std::string pastTheBound = std::string(65 * 1024, ' ') + "XMLX_200001F8" + std::string(5 * 1024, ' ');
  struct Case {
    std::string body;
    DWORD under200;
    DWORD under400And500;
  } cases[] = {
      {"", 0, kSend},
      {"OK", 0, kSend},
      {" \r\n\tOK\r\n ", 0, kSend},
      {"\xEF\xBB\xBFOK", 0, kSend},
      {"ok", kSend, kSend},
      {"OK, fogadva", kSend, kSend},
      {"\r\nXMLX_200001F8", XMLX_INVALID_XML, XMLX_INVALID_XML},
      {"\xEF\xBB\xBFXMLX_200001F8", XMLX_INVALID_XML, XMLX_INVALID_XML},
      {"xmlx_200001f8", XMLX_INVALID_XML, XMLX_INVALID_XML},
      {"XMLX_200001F9: hibas formatum", XMLX_INVALID_XML_FORMAT, XMLX_INVALID_XML_FORMAT},
      {"<valasz><hiba>XMLX_200001F8</hiba></valasz>", XMLX_INVALID_XML, XMLX_INVALID_XML},
      {"<?xml version=\"1.0\"?>\r\n<!-- <x> -->\r\n<valasz>\r\n <hiba> XMLX_20000004 </hiba></valasz>",
       XMLX_SCHEMA_CHECK_FAILED, XMLX_SCHEMA_CHECK_FAILED},
      {" XMLX_20000203", XMLX_INVALID_MEASUREMENT_ID, XMLX_INVALID_MEASUREMENT_ID},
      {"XMLX_200001F5", XMLX_SERVER_PROCESSING_ERROR, XMLX_SERVER_PROCESSING_ERROR},
      {"<valasz>xmlx_200001fb</valasz>", XMLX_WRONG_VERSION, XMLX_WRONG_VERSION},
      {"XMLX_20000001", kSend, kSend},  // codes the server does not answer with
      {"XMLX_20000002", kSend, kSend},
      {"XMLX_20000205", kSend, kSend},
      {"XMLX_120000004", kSend, kSend},  // a longer run of digits is no code
      {"XMLX_200001F80", kSend, kSend},
      {"XMLX_ 20000004", kSend, kSend},
      {"XMLX_20000004zzz", kSend, kSend},
      {"XMLX_20000004_1", kSend, kSend},
      {"XMLX_2000004", kSend, kSend},
      {"Hiba: XMLX_200001F8", kSend, kSend},
      {"<html><head><title>Bejelentkezes</title></head><body>OK</body></html>", kSend, kSend},
      {"<valasz>OK</valasz>", kSend, kSend},
      {pastTheBound, kSend, kSend},
      {std::string(70 * 1024, ' '), kSend, kSend},
  };
  for (const Case& c : cases) {
    for (const int status : {200, 400, 500}) {
      server_.Script({{status, c.body, 0}});
      int32_t code = 0;
      const DWORD expected = status == 200 ? c.under200 : c.under400And500;
      const std::string shown = c.body.substr(0, 60);
      EXPECT_EQ(Post(server_.Url(), &code) != 0, expected == 0) << status << " " << shown;
      EXPECT_EQ(static_cast<DWORD>(code), expected) << status << " " << shown;
    }
  }
  // The log names what was not accepted with the answer's first bytes.
  const std::string log = Read("xml.log");
  EXPECT_NE(log.find(" -> HTTP 200 not accepted 20000002: \"<html><head><title>Bejelentkezes</title></head><body>OK</body></html>\"\r\n"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find(" -> HTTP 500 not accepted 200001F8: \"\\xEF\\xBB\\xBFXMLX_200001F8\""), std::string::npos) << log;
  EXPECT_NE(log.find(" -> HTTP 200 not accepted 20000002 cut: \"     "), std::string::npos) << log;
}

// The peak of the process's resident memory since the last reset, in kB.
long PeakKb(bool reset) {
  if (reset) {
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
  }
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
  return -1;
}

// A 100 MB answer: read up to the bound, the rest never held.
TEST_F(XmlPosting, AnAnswerIsReadAsFarAsItIsNeeded) {
  constexpr size_t kHuge = 100u << 20;
  struct Case {
    testsupport::LoopbackServer::Reply reply;
    DWORD code;
  } cases[] = {
      // Cut at the bound: no answer of the exchange's forms, whatever it begins with.
      {{200, "OK", 0, kHuge}, XMLX_SEND_ERROR},
      {{400, "XMLX_200001F8 ", 0, kHuge}, XMLX_SEND_ERROR},
  };
  for (const Case& c : cases) {
    server_.Script({c.reply});
    const long before = PeakKb(true);
    ASSERT_GT(before, 0);
    int32_t code = 0;
    EXPECT_EQ(Post(server_.Url(), &code) != 0, c.code == 0) << c.reply.status;
    EXPECT_EQ(static_cast<DWORD>(code), c.code) << c.reply.status;
    EXPECT_LT(PeakKb(false) - before, 8 * 1024) << c.reply.status;
  }
}

// The thread's deadline bounds a post that would outlast it, connect and answer alike, and is
// the thread's own: lifted, the timeout holds again. (The timeout is as long as the server's
// hold at first: a post the deadline did not end hangs the test.)
TEST_F(XmlPosting, APostEndsByTheThreadsDeadline) {
  const auto setDeadline = reinterpret_cast<XmlSetPostDeadlineFn>(GetProcAddress(module_, "XmlSetPostDeadline"));
  ASSERT_NE(setDeadline, nullptr);
  server_.SetDefault({200, "OK", 600000});  // accepts and never answers
  setTimeout_(600000);
  setDeadline(500);
  int32_t code = 0;
  EXPECT_EQ(Post(server_.Url(), &code), 0);
  EXPECT_EQ(static_cast<DWORD>(code), static_cast<DWORD>(XMLX_SEND_ERROR));

  // Another thread's post is not bound by it; the timeout bounds it.
  setTimeout_(1500);
  std::thread other([&] {
    int32_t otherCode = 0;
    const auto otherStart = std::chrono::steady_clock::now();
    EXPECT_EQ(Post(server_.Url(), &otherCode), 0);
    EXPECT_GE(std::chrono::steady_clock::now() - otherStart, std::chrono::milliseconds(1400));
  });
  other.join();
  setDeadline(0);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(Post(server_.Url(), &code), 0);
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1400));
}

TEST_F(XmlPosting, DownSlowAndLocalFailures) {
  int32_t code = 0;
  int port = 0;
  {
    testsupport::LoopbackServer gone;
    port = gone.Port();
  }
  EXPECT_EQ(Post("http://127.0.0.1:" + std::to_string(port), &code), 0);
  EXPECT_EQ(static_cast<DWORD>(code), static_cast<DWORD>(XMLX_CONNECT_FAILED));
  // https to a server that speaks no TLS: the handshake fails like a connection.
  code = 0;
  EXPECT_EQ(Post("https://127.0.0.1:" + std::to_string(server_.Port()), &code), 0);
  EXPECT_EQ(static_cast<DWORD>(code), static_cast<DWORD>(XMLX_CONNECT_FAILED));
  EXPECT_NE(Read("xml.log").find("no answer: "), std::string::npos);

  setTimeout_(200);
  server_.Script({{200, "OK", 600000}});  // never answers
  EXPECT_EQ(Post(server_.Url(), &code), 0);
  EXPECT_EQ(static_cast<DWORD>(code), static_cast<DWORD>(XMLX_SEND_ERROR));
  EXPECT_NE(Read("xml.log").find("no answer: "), std::string::npos);
  const size_t posted = server_.Received().size();

  // The local copy comes first: a folder that is not there stops the post.
  const int32_t session = Open(server_.Url().c_str());
  SetLastError(0);
  EXPECT_EQ(post_(session, fields_.data(), 1, folder_.Win("none\\x.xml").c_str()), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(XMLX_INVALID_LOCAL_FILE));
  fields_[7] = nullptr;
  SetLastError(0);
  EXPECT_EQ(post_(session, fields_.data(), 1, folder_.Win("y.xml").c_str()), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(XMLX_INVALID_XML));
  EXPECT_EQ(server_.Received().size(), posted);

  for (auto [handle, expected] : {std::pair{session + 1000, XMLX_INVALID_SESSION}, std::pair{Open(""), XMLX_INVALID_URL}}) {
    SetLastError(0);
    EXPECT_EQ(post_(handle, fields_.data(), 1, folder_.Win("z.xml").c_str()), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(expected));
  }
}

// A link, a pipe or a second name of another file where the local copy or the log goes: neither
// is written through or waited on; the post stops before it leaves, the copy's refusal naming the
// path in the log (a second name is only replaced by the copy).
TEST_F(XmlPosting, TheLocalCopyAndTheLogNeverWriteThroughWhatStandsAtTheirName) {
  for (const auto& c : standing::kCases) {
    SCOPED_TRACE(c.name);
    TempDir outside;
    outside.Write("csali.txt", "csali");
    const std::string decoy = outside.Linux("csali.txt");
    const std::string copy = std::string("copy-") + std::to_string(static_cast<int>(c.kind)) + ".xml";
    const std::string log = std::string("log-") + std::to_string(static_cast<int>(c.kind)) + ".log";
    ASSERT_TRUE(standing::Place(c.kind, folder_.Linux(copy), decoy));
    ASSERT_TRUE(standing::Place(c.kind, folder_.Linux(log), decoy));
    const size_t posted = server_.Received().size();
    BYTE sent = 1;
    DWORD sendCode = 0, openCode = 0;
    int32_t logged = 0;
    EXPECT_TRUE(standing::EndsInTime(
        [&] {
          const int32_t session = init_(&window_, server_.Url().c_str(), nullptr, nullptr, 1,
                                        folder_.Win("xml.log").c_str(), 1, "", "", 0, "", "");
          SetLastError(0);
          sent = post_(session, fields_.data(), 1, folder_.Win(copy).c_str());
          sendCode = GetLastError();
          logged = Open(server_.Url().c_str(), 1, folder_.Win(log).c_str());
          openCode = GetLastError();
        },
        {folder_.Linux(copy), folder_.Linux(log)}));
    if (c.kind == standing::Kind::SecondName) {
      // The copy is a file of its own that takes the name; the other file keeps its bytes.
      EXPECT_EQ(sent, 1);
      EXPECT_EQ(server_.Received().size(), posted + 1);
      EXPECT_EQ(Read(copy), server_.Received().back().body);
    } else {
      EXPECT_EQ(sent, 0);
      EXPECT_EQ(sendCode, static_cast<DWORD>(XMLX_INVALID_LOCAL_FILE));
      EXPECT_EQ(server_.Received().size(), posted);
      EXPECT_NE(Read("xml.log").find("local copy refused: " + folder_.Win(copy)), std::string::npos);
      EXPECT_TRUE(standing::StillStands(c.kind, folder_.Linux(copy)));
    }
    EXPECT_EQ(logged, -1);
    EXPECT_EQ(openCode, static_cast<DWORD>(XMLX_INVALID_LOG_FILE));
    EXPECT_EQ(outside.Read("csali.txt"), "csali");
    EXPECT_FALSE(std::filesystem::exists(standing::Nowhere(decoy)));
    EXPECT_TRUE(standing::StillStands(c.kind, folder_.Linux(log)));
  }
  // No temporary file is left beside them.
  size_t entries = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(folder_.Linux())) ++entries;
  EXPECT_EQ(entries, 2 * std::size(standing::kCases) + 1);
}

TEST_F(XmlPosting, ProxySettingsArePassedThrough) {
  // The authority's host does not resolve: only the proxy (the loopback server) can carry it.
  const int32_t session = init_(&window_, "http://authority.invalid/ec", nullptr, nullptr, 0, "", 1, "",
                                "127.0.0.1", server_.Port(), "proxyuser", "pw");
  ASSERT_GT(session, 0);
  SetLastError(0);
  ASSERT_NE(post_(session, fields_.data(), 1, folder_.Win("p.xml").c_str()), 0) << std::hex << GetLastError();
  const auto received = server_.Received();
  ASSERT_EQ(received.size(), 1u);
  EXPECT_EQ(received[0].path, "http://authority.invalid/ec/uzenet");
  EXPECT_EQ(received[0].proxyAuthorization, "Basic cHJveHl1c2VyOnB3");  // proxyuser:pw
}

TEST_F(XmlPosting, RegistrationWritesTheIssuedLogin) {
  char inputs[8][19] = {"Minta Kft", "2040", "Budaors", "Fo utca", "12", "AVL", "1.0", "AT600123"};
  char login[261] = "old", password[261] = "old";
  XmlRegistrationParams params{};
  for (int i = 0; i < 8; ++i) params.inputs[i] = inputs[i];
  params.loginName = login;
  params.loginNameCapacity = sizeof login;
  params.password = password;
  params.passwordCapacity = sizeof password;
  const int32_t session = Open(server_.Url().c_str());
  server_.Script({{200, "web-AT600123\nsecret", 0},
                  {200, std::string(261, 'x') + "\npw", 0},
                  {500, "XMLX_200001FA", 0},
                  {200, "\r\nxmlx_200001fa", 0},
                  {200, std::string(65 * 1024, 'x'), 0}});
  ASSERT_NE(register_(session, &params), 0);
  EXPECT_STREQ(login, "web-AT600123");
  EXPECT_STREQ(password, "secret");
  const auto received = server_.Received();
  ASSERT_EQ(received.size(), 1u);
  EXPECT_EQ(received[0].path, "/regisztracio");
  EXPECT_NE(received[0].body.find("<regisztracio>\r\n<m n=\"1\">Minta Kft</m>"), std::string::npos);
  EXPECT_NE(received[0].body.find("<m n=\"8\">AT600123</m>\r\n</regisztracio>"), std::string::npos);

  // An answer that does not fit leaves the buffers as they were.
  SetLastError(0);
  EXPECT_EQ(register_(session, &params), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(XMLX_OUTPUT_TOO_SMALL));
  EXPECT_STREQ(login, "web-AT600123");
  SetLastError(0);
  EXPECT_EQ(register_(session, &params), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(XMLX_REGISTRATION_FAILED));
  // Under 200 the body is read strictly for a code all the same, and one cut at the bound is none
  // of the registration's answers.
  SetLastError(0);
  EXPECT_EQ(register_(session, &params), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(XMLX_REGISTRATION_FAILED));
  SetLastError(0);
  EXPECT_EQ(register_(session, &params), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(XMLX_SEND_ERROR));
  EXPECT_STREQ(login, "web-AT600123");
}

}  // namespace
