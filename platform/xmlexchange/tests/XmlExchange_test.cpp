#include "platform/xmlexchange/XmlExchange.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "platform/win/WinLibrary.h"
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
                       "http://host:123456", "http://ho st", "http://host:80x", "https://host", "host"};
  for (const char* url : bad) {
    SetLastError(0);
    EXPECT_EQ(Open(url), -1) << url;
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(XMLX_INVALID_URL)) << url;
  }
  SetLastError(0);
  EXPECT_EQ(Open(nullptr), -1);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(XMLX_INVALID_URL));
  for (const char* url : {"http://host", "HTTP://Host.example:65535/a/b", "http://h-1_x:1/"})
    EXPECT_GT(Open(url), 0) << url;
}

TEST_F(XmlExchange, AWantedLogMustBeWritable) {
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

TEST_F(XmlExchange, PostingAndRegistrationRefuseAsNotBuiltYet) {
  const int32_t session = Open("http://host");
  ASSERT_GT(session, 0);
  auto post = reinterpret_cast<XmlPostUzenetFn>(GetProcAddress(module_, "PostUzenet"));
  auto registration = reinterpret_cast<XmlRegisztracioFn>(GetProcAddress(module_, "Regisztracio"));
  ASSERT_NE(post, nullptr);
  ASSERT_NE(registration, nullptr);
  char field[] = "ABC123";
  char* fields[] = {field};
  SetLastError(0);
  EXPECT_EQ(post(session, fields, 1, "C:\\EMISSZIO\\x.xml"), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(XMLX_NOT_BUILT_YET));
  XmlRegistrationParams params{};
  SetLastError(0);
  EXPECT_EQ(registration(session, &params), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(XMLX_NOT_BUILT_YET));
}

}  // namespace
