/*
 * Exercises the exchange object from construction through Init and Connect to destruction, along
 * with its log writer and error texts. The plain tests need no database; the fixture tests run on
 * seeded databases with a scripted driver that records message boxes. Init has to come before
 * Connect, because it clears the inactive flag, loads the library and resolves the entries that
 * Connect calls. Most Connect tests bind a fake library whose url argument picks the outcome, and
 * then read back the arguments it received. A session of 0 means none is open, and Connect calls
 * the library again until one is.
 */
#include "exchange/QorMuszMap2Xml.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "core/tests/CoreTestDb.h"
#include "platform/vcl/Driver.h"
#include "testsupport/StandingEntries.h"
#include "testsupport/TempDir.h"

namespace {

using FakeLastInitFn = const char* (*)();

TEST(QorMuszMap2XmlObject, StartsInactiveWithZeroRecordsAndBuiltTables) {
  auto x = std::make_unique<QorMuszMap2Xml>();
  EXPECT_EQ(1, x->inactive);
  EXPECT_EQ(0, x->session);
  EXPECT_EQ(nullptr, x->libraryModule);
  EXPECT_EQ(nullptr, x->pfInitLibrary);
  EXPECT_EQ(nullptr, x->pfRegisztracio);
  for (char c : x->exchangeRecord) ASSERT_EQ(0, c);
  for (char c : x->registrationRecord) ASSERT_EQ(0, c);
  EXPECT_EQ(x->exchangeRecord, x->exchangeFields[0]);
  EXPECT_EQ(x->exchangeRecord + 7026, x->exchangeFields[351]);
  // Strictly rising addresses mean no two fields share a start. The loop asserts, so it stops at
  // the first pair out of order instead of reporting every later one.
  for (int k = 1; k < xmlrec::kFieldCount; ++k) ASSERT_LT(x->exchangeFields[k - 1], x->exchangeFields[k]) << k;
  const XmlRegistrationParams& p = x->registrationParams;
  // Start offsets inside one flat record: the slots are 19, 5, 19, 19, 5, 19, 19 and 19 bytes
  // wide, so the eighth ends at 105 + 19 = 124, where the login name begins. With its capacity of
  // 261, the password follows at 124 + 261 = 385.
  const int inputs[] = {0, 19, 24, 43, 62, 67, 86, 105};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(x->registrationRecord + inputs[i], p.inputs[i]) << i;
  EXPECT_EQ(x->registrationRecord + 124, p.loginName);
  EXPECT_EQ(x->registrationRecord + 385, p.password);
  EXPECT_EQ(261, p.loginNameCapacity);
  EXPECT_EQ(261, p.passwordCapacity);
  EXPECT_FALSE(x->logNeeded);
  EXPECT_EQ(0, x->proxyPort);
  EXPECT_TRUE(x->url.empty() && x->baseXmlPath.empty() && x->loginName.empty());
}

// A fresh object counts as inactive until Init runs. Connect then reports success early, leaving
// the caller's error text and every setting untouched, so no library is needed.
TEST(QorMuszMap2XmlObject, WhileInactiveConnectSucceedsAndStoresNothing) {
  QorMuszMap2Xml x;
  std::string error = "régi";
  EXPECT_TRUE(x.Connect("http://host", nullptr, nullptr, true, "log", true, "", "", 80, "", "", "D:\\xml", error));
  EXPECT_EQ("régi", error);
  EXPECT_TRUE(x.url.empty());
  EXPECT_EQ(0, x.proxyPort);
  EXPECT_EQ(nullptr, x.libraryModule);
}

// The transmission log where something else stands at its name: the line is dropped, never
// written through a link or a second name, never waiting on a pipe; a log of its own grows.
TEST(QorMuszMap2XmlObject, TheTransmissionLogNeverWritesThroughWhatStandsAtItsName) {
  // AppendToLog uses a bare file name, so the log lands in the current folder. That folder belongs
  // to the whole process, hence it is saved here and put back after each switch.
  const std::filesystem::path old = std::filesystem::current_path();
  for (const auto& c : standing::kCases) {
    SCOPED_TRACE(c.name);
    TempDir dir, outside;
    outside.Write("csali.txt", "csali");
    const std::string decoy = outside.Linux("csali.txt");
    ASSERT_TRUE(standing::Place(c.kind, dir.Linux("fvhguixml.log"), decoy));
    std::filesystem::current_path(dir.Linux());
    // Opening a pipe for writing can block until a reader appears, so the call runs under a helper
    // that reports whether it ended in time.
    EXPECT_TRUE(standing::EndsInTime([] { QorMuszMap2Xml::AppendToLog("sor\r\n"); }, {dir.Linux("fvhguixml.log")}));
    std::filesystem::current_path(old);
    EXPECT_TRUE(standing::StillStands(c.kind, dir.Linux("fvhguixml.log")));
    EXPECT_EQ(outside.Read("csali.txt"), "csali");
    // The log writer must not create a new file beside the decoy either.
    EXPECT_FALSE(std::filesystem::exists(standing::Nowhere(decoy)));
  }
  TempDir dir;
  std::filesystem::current_path(dir.Linux());
  // Two calls show that the second appends rather than truncates, and that the line ends are
  // written as given.
  QorMuszMap2Xml::AppendToLog("egy\r\n");
  QorMuszMap2Xml::AppendToLog("ketto\r\n");
  std::filesystem::current_path(old);
  EXPECT_EQ(dir.Read("fvhguixml.log"), "egy\r\nketto\r\n");
}

// The lookup compares the whole code. 0x20000006, 0x200001F4 and 0x20000206 lie just outside the
// two known runs, and 0xA0000001 differs from a known code by one high bit; all get the undefined
// text.
TEST(QorMuszMap2XmlObject, LibraryErrorTextsByExactCode) {
  const struct {
    DWORD code;
    const char* text;
  } cases[] = {
      {0x20000001, " Általános hiba"},
      {0x20000002, " AdatKüldés hiba"},
      {0x20000003, " Sikertelen bejelntkezés a szerveren"},
      {0x20000004, " XML séma ellenőrzés hiba"},
      {0x20000005, " Sikertelen csatlakozás a megadott"},
      {0x200001F5, " Adatfeldolgozási hiba a szerveren"},
      {0x200001F6, " Érvénytelen SESSION ID"},
      {0x200001F7, " Érvénytelen felhasználó név"},
      {0x200001F8, " Érvénytelen XML"},
      {0x200001F9, " Érvénytelen XML formátum"},
      {0x200001FA, " Sikertelen regisztráció"},
      {0x200001FB, " Hibás verziószám"},
      {0x200001FC, " Érvénytelen ablakleíró"},
      {0x200001FD, " Érvénytelen URL"},
      {0x200001FE, " Érvénytelen Logfájl név"},
      {0x200001FF, " Betárcsázás hiba"},
      {0x20000200, " Nem található egy DLL"},
      {0x20000201, " Nem található egy DLL belépési pontja"},
      {0x20000202, " Érvénytelen a lokálisan elmentendő fájl neve"},
      {0x20000203, " Érvénytelen mérés azonosító"},
      {0x20000204, " InitLibrary függvény nem került meghívásra"},
      {0x20000205, " A regisztrációs paraméterknél túl kevés helyet foglaltak le"},
      {0, " Nem definiált hiba!"},
      {0x20000000, " Nem definiált hiba!"},
      {0x20000006, " Nem definiált hiba!"},
      {0x200001F4, " Nem definiált hiba!"},
      {0x20000206, " Nem definiált hiba!"},
      {0x20000300, " Nem definiált hiba!"},
      {0x80000000, " Nem definiált hiba!"},
      {0xA0000001, " Nem definiált hiba!"},
  };
  for (const auto& c : cases) {
    // The old content shows that the text is replaced, not appended to.
    std::string out = "előző szöveg";
    QorMuszMap2Xml::LibraryErrorText(out, c.code);
    EXPECT_EQ(c.text, out) << std::hex << c.code;
  }
  // Both runs are whole: every code in them has a text of its own, one blank first.
  for (DWORD low = 1; low <= 0x205; low = low == 5 ? 0x1F5 : low + 1) {
    std::string out;
    // The low part runs 1 to 5, then jumps to 0x1F5 and goes on to 0x205, which makes 5 + 17 = 22
    // codes. For example, 0x1F5 becomes 0x200001F5.
    QorMuszMap2Xml::LibraryErrorText(out, 0x20000000 | low);
    EXPECT_NE(" Nem definiált hiba!", out) << std::hex << low;
    EXPECT_EQ(' ', out[0]);
    EXPECT_NE(' ', out[1]);
    EXPECT_NE('\n', out.back());
  }
}

// The seeded databases with dmShared on them; a box driver.
class QorMuszMap2XmlTest : public coretest::SeededShared {
 protected:
  // An object bound to the library file, Init already accepted or refused.
  std::unique_ptr<QorMuszMap2Xml> Bound(const char* file, bool accepted = true) {
    // With accepted false the object is still usable for Connect: Init refuses the fake for its
    // missing PostUzenet, but by then the library is loaded and InitLibrary resolved.
    auto x = std::make_unique<QorMuszMap2Xml>(file);
    std::string error;
    EXPECT_EQ(accepted, x->Init(error)) << error;
    return x;
  }
  // Works only on an object bound to the fake, since the entry is looked up in the object's own
  // module. The returned text is copied into a string, so a later InitLibrary cannot change it.
  static std::string LastInit(const QorMuszMap2Xml& x) {
    return reinterpret_cast<FakeLastInitFn>(GetProcAddress(x.libraryModule, "FakeLastInit"))();
  }
  // Connect as the start-up does, with url and base folder; the rest empty.
  static bool Connect(QorMuszMap2Xml& x, const char* url, std::string& error, const char* base = "") {
    return x.Connect(url, nullptr, nullptr, false, "", false, "", "", 0, "", "", base, error);
  }

  // Declared before the scope that refers to it, so it is constructed first and destroyed last.
  TScriptedDriver driver_;
  TUserDriverScope scope_{driver_};
};

TEST_F(QorMuszMap2XmlTest, InitBindsTheLibraryAndStopsAtTheFirstMissingStep) {
  const struct {
    const char* file;
    const char* error;
    bool loaded;
    int resolved;  // entries resolved, in order
  } cases[] = {
      {"/nonexistent/libxml_exchange.so", "Az XML_Exchange.dll nem tölthető be!", false, 0},
      {XMLX_FAKE_NOINIT_FILE, "Az XML_Exchange.dll-ben nem található InitLibrary funkció!", true, 0},
      {XMLX_FAKE_FILE, "Az XML_Exchange.dll-ben nem található PostUzenet funkció!", true, 2},
      {XML_EXCHANGE_FILE, "", true, 4},
  };
  // The entries are resolved in a fixed order, and the first missing one ends Init. The fake
  // without InitLibrary still exports DestroyLibrary, yet nothing is resolved; the full fake gets
  // two entries before PostUzenet fails.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    QorMuszMap2Xml x(c.file);
    std::string error;
    EXPECT_EQ(c.resolved == 4, x.Init(error));
    EXPECT_EQ(c.error, error);
    // The flag is cleared even when loading fails, so a later Connect no longer takes the silent
    // success path.
    EXPECT_EQ(0, x.inactive);
    EXPECT_EQ(c.loaded, x.libraryModule != nullptr);
    const bool resolved[] = {x.pfInitLibrary != nullptr, x.pfDestroyLibrary != nullptr, x.pfPostUzenet != nullptr,
                             x.pfRegisztracio != nullptr};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(i < c.resolved, resolved[i]) << i;
    // Without a module Connect refuses before storing any setting.
    if (!x.libraryModule) {
      error = "régi";
      EXPECT_FALSE(Connect(x, "http://host", error));
      EXPECT_EQ("Az XMLExchange.dll modul nincs inicializálva!", error);
      EXPECT_TRUE(x.url.empty());
    }
  }
  EXPECT_TRUE(driver_.Boxes().empty());
}

TEST_F(QorMuszMap2XmlTest, ADatabaseFailureIsShownAndPassedOnWithItsCode) {
  shared = std::make_unique<TdmShared>(nullptr);  // no database opened
  // The assignment above destroyed the previous object, so the global pointer has to be set to the
  // new one before Init uses it.
  dmShared = shared.get();
  QorMuszMap2Xml x(XML_EXCHANGE_FILE);
  std::string error = "változatlan";
  try {
    x.Init(error);
    ADD_FAILURE() << "accepted";
  } catch (const QorExceptBase& e) {
    EXPECT_EQ(2000, e.GetCode());
    EXPECT_NE(std::string::npos, std::string(e.what()).find("Táblatér nem elérhető!")) << e.what();
  }
  EXPECT_EQ("változatlan", error);
  // The flag is already cleared while the library is not yet loaded, which places the database
  // step between the two.
  EXPECT_EQ(0, x.inactive);
  EXPECT_EQ(nullptr, x.libraryModule);
  // Asserted, because the next line indexes the first box.
  ASSERT_EQ(1u, driver_.Boxes().size());
  const auto box = driver_.Boxes()[0];
  EXPECT_EQ("Hiba történt!", box.caption);
  EXPECT_EQ(static_cast<unsigned>(MB_TOPMOST), box.flags);
  EXPECT_NE(std::string::npos,
            box.text.find("\n-------------------------------------------------\nKiegészítő információk:\n"
                          "Hibakód:\t2000\nModul:\t"))
      << box.text;
}

TEST_F(QorMuszMap2XmlTest, ASecondInitKeepsTheLoadedLibrary) {
  auto x = Bound(XML_EXCHANGE_FILE);
  const HMODULE module = x->libraryModule;
  // Serves as a marker: a second Init that resolved entries again would fill it.
  x->pfPostUzenet = nullptr;  // not resolved again
  std::string error;
  EXPECT_TRUE(x->Init(error));
  EXPECT_EQ(module, x->libraryModule);
  EXPECT_EQ(nullptr, x->pfPostUzenet);
}

TEST_F(QorMuszMap2XmlTest, ConnectKeepsTheSessionOrTheLibrarysReason) {
  auto x = Bound(XMLX_FAKE_FILE, false);  // lacks PostUzenet: InitLibrary is there
  std::string error = "régi szöveg";
  // The fake parses the hexadecimal code, sets it as last error and returns -1. Connect turns the
  // code into its text and keeps the session at 0, not -1.
  EXPECT_FALSE(Connect(*x, "fail:0x20000005", error));
  EXPECT_EQ(" Sikertelen csatlakozás a megadott", error);
  EXPECT_EQ(0, x->session);

  // The exception leaves the library's entry and is caught in Connect, which answers with its own
  // text.
  EXPECT_FALSE(Connect(*x, "throw", error));
  EXPECT_EQ("Az XML_Exchange.dll kezeletlen kivételt okozott!", error);
  EXPECT_EQ("throw", x->url);  // the settings stay
  EXPECT_EQ(0, x->session);

  // A result of 0 counts as success but opens no session, so the next Connect calls the library
  // again.
  EXPECT_TRUE(Connect(*x, "zero", error));
  EXPECT_EQ(0, x->session);
  EXPECT_TRUE(x->Connect("zero", nullptr, nullptr, false, "again", false, "", "", 0, "", "", "", error));
  EXPECT_NE(std::string::npos, LastInit(*x).find("\"again\"")) << "called again while no session";

  EXPECT_TRUE(Connect(*x, "ok", error));
  EXPECT_EQ(7, x->session);
  // With session 7 open, Connect succeeds without storing anything: the url and the default folder
  // from the call before remain.
  EXPECT_TRUE(Connect(*x, "other", error, "E:\\"));
  EXPECT_EQ("ok", x->url);
  EXPECT_EQ("C:\\EMISSZIO\\", x->baseXmlPath);
}

TEST_F(QorMuszMap2XmlTest, TheBaseFolderEndsInOneBackslash) {
  const struct {
    const char* given;
    const char* stored;
  } cases[] = {{nullptr, "C:\\EMISSZIO\\"}, {"", "C:\\EMISSZIO\\"}, {"D:\\xml", "D:\\xml\\"},
               {"D:\\xml\\", "D:\\xml\\"},   {"D:/xml/", "D:/xml/\\"}};
  // The url "zero" leaves no session open, so each round stores its folder anew. Only a backslash
  // counts as an ending, which is why "D:/xml/" still gains one.
  auto x = Bound(XMLX_FAKE_FILE, false);
  for (const auto& c : cases) {
    std::string error;
    EXPECT_TRUE(x->Connect("zero", nullptr, nullptr, false, "", false, "", "", 0, "", "", c.given, error));
    EXPECT_EQ(c.stored, x->baseXmlPath) << (c.given ? c.given : "null");
  }
}

TEST_F(QorMuszMap2XmlTest, TextsReachTheLibraryAsGivenAndAreStoredNullAsEmpty) {
  auto x = Bound(XMLX_FAKE_FILE, false);
  std::string error;
  EXPECT_TRUE(x->Connect("zero", "jelszó", "név", true, nullptr, true, nullptr, "proxy", -5, nullptr, "psw", nullptr,
                         error));
  // Connect takes the password before the login name, while InitLibrary takes them the other way
  // round. Null texts reach the library as null and become empty only in the stored copies.
  EXPECT_EQ("\"zero\" \"név\" \"jelszó\" 1 null 1 null \"proxy\" -5 null \"psw\"", LastInit(*x));
  EXPECT_EQ("", x->logPath);
  EXPECT_EQ("", x->rasConnectionName);
  EXPECT_EQ("proxy", x->proxyAddr);
  EXPECT_EQ(-5, x->proxyPort);
  EXPECT_TRUE(x->logNeeded && x->lanConnection);
  EXPECT_TRUE(x->loginName.empty());  // the login is not stored

  // Reconnecting with the object's own texts keeps every one of them.
  x->Connect(x->url.c_str(), nullptr, nullptr, x->logNeeded, x->logPath.c_str(), x->lanConnection,
             x->rasConnectionName.c_str(), x->proxyAddr.c_str(), x->proxyPort, x->proxyUser.c_str(),
             x->proxyPassword.c_str(), x->baseXmlPath.c_str(), error);
  // The texts stored as empty now arrive as "" instead of null, and the folder that already ends
  // in a backslash gains no second one.
  EXPECT_EQ("\"zero\" null null 1 \"\" 1 \"\" \"proxy\" -5 \"\" \"psw\"", LastInit(*x));
  EXPECT_EQ("C:\\EMISSZIO\\", x->baseXmlPath);
  EXPECT_EQ("psw", x->proxyPassword);
}

TEST_F(QorMuszMap2XmlTest, ReconnectingWithTheObjectsOwnLongTextsHandsThemOverIntact) {
  auto x = Bound(XMLX_FAKE_FILE, false);
  std::string error;
  // Longer than a short string keeps in place: storing them frees the old buffers.
  const std::string url = "http://ellenorzo.example.hu/kornyezetvedelmi/adatfogadas";
  const std::string logPath = "D:\\naplok\\kornyezetvedelmi-kapcsolat.log";
  EXPECT_TRUE(x->Connect(url.c_str(), nullptr, nullptr, true, logPath.c_str(), true, "telefonos-kapcsolat-neve",
                         "proxy.allomas.example.hu", 3128, "proxy-felhasznalo-nev", "proxy-jelszo-hosszu",
                         "E:\\kornyezetvedelmi\\xml-allomanyok", error));
  // The first Connect opened session 7, which would make the second one return early.
  x->session = 0;  // no session: the reconnect calls the library again
  x->Connect(x->url.c_str(), nullptr, nullptr, x->logNeeded, x->logPath.c_str(), x->lanConnection,
             x->rasConnectionName.c_str(), x->proxyAddr.c_str(), x->proxyPort, x->proxyUser.c_str(),
             x->proxyPassword.c_str(), x->baseXmlPath.c_str(), error);
  // The pointers passed in point into the members being overwritten, so intact texts here mean
  // Connect does not read them after their buffers are gone.
  EXPECT_EQ("\"" + url + "\" null null 1 \"" + logPath +
                "\" 1 \"telefonos-kapcsolat-neve\" \"proxy.allomas.example.hu\" 3128 \"proxy-felhasznalo-nev\" "
                "\"proxy-jelszo-hosszu\"",
            LastInit(*x));
  EXPECT_EQ(url, x->url);
  EXPECT_EQ(logPath, x->logPath);
  EXPECT_EQ("E:\\kornyezetvedelmi\\xml-allomanyok\\", x->baseXmlPath);
  EXPECT_EQ("proxy-jelszo-hosszu", x->proxyPassword);
}

TEST_F(QorMuszMap2XmlTest, TheStartUpOpensASessionWithoutLogin) {
  auto x = Bound(XMLX_FAKE_FILE, false);
  const ec::XmlExchangeReceiver receiver = StartupExchangeReceiver(*x);
  ec::XmlSettings s;
  s.url = "ok";
  s.logNeeded = true;
  s.proxyPort = 8080;
  s.baseXmlPath = "D:\\xml";
  std::string error;
  EXPECT_TRUE(receiver.connect(s, error));
  // The start-up passes null for login name and password, whereas settings left unset arrive as
  // empty texts.
  EXPECT_EQ("\"ok\" null null 1 \"\" 0 \"\" \"\" 8080 \"\" \"\"", LastInit(*x));
  EXPECT_EQ("D:\\xml\\", x->baseXmlPath);
  EXPECT_EQ(7, x->session);
}

TEST_F(QorMuszMap2XmlTest, DestructionReleasesTheLibraryWithoutEndingTheSession) {
  // This extra load keeps the library and its counter in memory after the object has released its
  // own handle, so the count can still be read.
  const HMODULE fake = LoadLibraryA(XMLX_FAKE_FILE);
  ASSERT_NE(nullptr, fake);
  const auto destroyCalls = reinterpret_cast<int (*)()>(GetProcAddress(fake, "FakeDestroyCalls"));
  // The count is compared with its earlier value, since calls made before this test may already be
  // in it.
  const int before = destroyCalls();
  {
    auto x = Bound(XMLX_FAKE_FILE, false);
    std::string error;
    ASSERT_TRUE(Connect(*x, "ok", error));
    ASSERT_EQ(7, x->session);
  }
  EXPECT_EQ(before, destroyCalls());
  FreeLibrary(fake);
}

TEST_F(QorMuszMap2XmlTest, TheExchangeLibraryGivesSessionsAndRefusesBadAddresses) {
  auto x = Bound(XML_EXCHANGE_FILE);
  std::string error;
  EXPECT_FALSE(Connect(*x, "ftp://host", error));
  EXPECT_EQ(" Érvénytelen URL", error);
  EXPECT_EQ(0, x->session);
  EXPECT_TRUE(Connect(*x, "http://127.0.0.1:8080/ec", error));
  // Only the sign is checked, because the session number is the library's own choice.
  EXPECT_GT(x->session, 0);
}

}  // namespace
