/*
 * Checks the envelope writer and the settings key registry through the global `messageHandler`,
 * with the fixture supplying the folders and the settings. The envelope tests write into the
 * "mail" folder and compare names and content there. The registry test changes the settings
 * between calls to show that values are not remembered, so its steps depend on their order.
 */
#include "vod/u_MsgHnd.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <regex>

#include "vod/tests/VodFixture.h"

namespace {

using vodtest::VodTest;

// A golden file that can't be opened reads as an empty string, so it shows up as a failed
// comparison. Binary mode keeps line ends exactly as stored. Without EC_SOURCE_DIR the path starts
// at the working directory.
std::string Golden(const std::string& name) {
  const char* root = std::getenv("EC_SOURCE_DIR");
  std::ifstream in(std::string(root ? root : ".") + "/vod/tests/golden/" + name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class MessageHandlerTest : public VodTest {};

TEST_F(MessageHandlerTest, TheEnvelopeIsTheDataPacketOfOneRow) {
  AnsiString name = "MSG001.dat";
  EXPECT_TRUE(messageHandler->WriteEnvelope("ECB EC adatok", "Elszámolás", "kozlekedes@example.hu", name, dir.Win("mail"), ""));
  // The name is passed by reference, but only an empty one is filled in. The ".env" extension goes
  // on the written path, not on the caller's variable.
  EXPECT_EQ(name, "MSG001.dat");
  ASSERT_EQ(Files("mail"), std::vector<std::string>{"MSG001.env"});
  // Today's date is the one value that changes from run to run.
  const std::string today = FormatDateTime("yyyymmdd", Date());
  std::string packet = dir.Read("mail/MSG001.env");
  const size_t at = packet.find("DATE_OF_SEND=\"" + today + "\"");
  ASSERT_NE(at, std::string::npos) << packet;
  // DATE_OF_SEND=" is 14 characters (12 for the name, then = and the quote), so at + 14 is the
  // first of the 8 date digits.
  packet.replace(at + 14, 8, "YYYYMMDD");
  EXPECT_EQ(packet, Golden("envelope.xml"));
  // Written again, the file is replaced.
  EXPECT_TRUE(messageHandler->WriteEnvelope("ECB EC adatok", "Más tárgy", "x@example.hu", name, dir.Win("mail"), ""));
  EXPECT_NE(dir.Read("mail/MSG001.env").find("Más tárgy"), std::string::npos);
  EXPECT_EQ(Files("mail").size(), 1u);
}

TEST_F(MessageHandlerTest, AnEmptyNameGetsATimeStampName) {
  AnsiString name;
  messageHandler->WriteEnvelope("ECB EC adatok", "Elszámolás", "a@b.hu", name, dir.Win("mail"), "");
  // The last group takes one to three digits because milliseconds are not padded: 7 ms ends in
  // "_7.env".
  EXPECT_TRUE(std::regex_match(name, std::regex(R"(\d{8}_\d{6}_\d{1,3}\.env)"))) << name;
  EXPECT_EQ(Files("mail"), std::vector<std::string>{name});
}

TEST_F(MessageHandlerTest, WithoutSenderNothingIsWritten) {
  // Empty and blank senders must fail alike, since the check trims the value first.
  for (const char* sender : {"", "   "}) {
    Write("MESSAGES", "EMail", sender);
    AnsiString name = "a.dat";
    try {
      messageHandler->WriteEnvelope("ECB EC adatok", "Elszámolás", "a@b.hu", name, dir.Win("mail"), "");
      ADD_FAILURE();
    } catch (const QorExceptBase& e) {
      EXPECT_STREQ(e.what(), "Az email cim nincs beállítva az ini fájlban!");
    }
    EXPECT_TRUE(Files("mail").empty());
  }
}

TEST_F(MessageHandlerTest, RegisteredKeysAreReadFromTheFileWhenAsked) {
  // "EMail" stands for section "Vod", key "EMail" (registered by the fixture as start-up does).
  EXPECT_EQ(messageHandler->GetKey("EMail", true), "kozlekedes@example.hu");
  // Only the settings change here, not the registration, so the new address proves that GetKey
  // reads again on each call.
  WriteSettings({{"EMail", "uj@example.hu"}});
  EXPECT_EQ(messageHandler->GetKey("EMail", true), "uj@example.hu");
  WriteSettings({{"EMail", ""}});
  EXPECT_EQ(messageHandler->GetKey("EMail", true), "");  // empty but present
  DeleteSetting("EMail");
  EXPECT_EQ(messageHandler->GetKey("EMail", false), "");  // absent from the file
  EXPECT_THROW(messageHandler->GetKey("EMail", true), QorExceptBase);
  try {
    messageHandler->GetKey("email", true);  // names keep their case
    ADD_FAILURE();
  } catch (const QorExceptBase& e) {
    EXPECT_STREQ(e.what(), "A email kulcs nem található!");
  }
  // The name is taken, so the pair ("Masik", "X") is dropped without an exception.
  EXPECT_FALSE(messageHandler->SetKey("Masik", "X", "EMail", false));
  WriteSettings({{"EMail", "marad@example.hu"}});
  EXPECT_EQ(messageHandler->GetKey("EMail", true), "marad@example.hu");  // the first pair kept
  try {
    // An empty name falls back to the ident "EMail", which collides even though the section
    // differs: uniqueness is by name alone.
    messageHandler->SetKey("Masik", "EMail", "", true);
    ADD_FAILURE();
  } catch (const QorExceptBase& e) {
    EXPECT_STREQ(e.what(), "A EMail kulcs már létezik!");
  }
  // "lemez" exists only in the registry; the lookup goes to section "Vod", key "BtnFloppy".
  EXPECT_TRUE(messageHandler->SetKey("Vod", "BtnFloppy", "lemez", true));
  EXPECT_EQ(messageHandler->GetKey("lemez", true), "enable");
}

}  // namespace
