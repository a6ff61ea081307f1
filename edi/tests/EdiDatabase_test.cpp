#include "edi/EdiDatabase.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>

#include "edi/tests/EdiStation.h"

namespace {

class EdiDatabaseTest : public editest::EdiStation {};

// A received file is known by its name and bytes alone: a stored message of the name sent
// out, of a name that begins or continues the one asked, or of other bytes does not count,
// whatever was stored before and after it.
TEST_F(EdiDatabaseTest, AReceivedMessageIsKnownByItsExactNameAndBytes) {
  const struct {
    const char* name;
    char direction;
    const char* bytes;
  } stored[] = {{"k.da", 'I', "abc"}, {"k.dat", 'O', "abc"}, {"k.dat", 'I', "abd"}, {"k.dat0", 'I', "abc"},
                {"k.dat", 'I', "abc"}, {"k.dat\xff", 'I', "abc"}, {"l.dat", 'I', "xyz"}};
  int32_t number = 100;
  for (const auto& s : stored) edi::StoreMessage(handle, ++number, s.name, 'K', s.direction, 1767614400, s.bytes);
  const struct {
    std::string name, bytes;
    bool known;
  } cases[] = {
      {"k.dat", "abc", true},       {"k.dat", "abd", true},  {"k.dat", "ab", false},
      {"k.da", "abc", true},        {"k.d", "abc", false},   {"k.dat0", "abc", true},
      {"l.dat", "abc", false},      {"m.dat", "abc", false}, {"k.dat\xff", "abc", true},
      {std::string(300, 'k'), "abc", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(edi::IsStoredReceived(handle, c.name, c.bytes), c.known) << c.name << " " << c.bytes;

  // Only a message sent out under the name: not received.
  edi::StoreMessage(handle, ++number, "o.dat", 'K', 'O', 1767614400, "abc");
  EXPECT_FALSE(edi::IsStoredReceived(handle, "o.dat", "abc"));
}

// A failing read of the stored messages is an error, not an unknown message nor a station
// without a reply.
TEST_F(EdiDatabaseTest, AFailingReadOfTheStoreIsAnError) {
  edi::StoreMessage(handle, 1, "k.dat", 'K', 'I', 1767614400, "abc");
  edi::StoreMessage(handle, 2, "t.dat", 'T', 'I', 1767614400, editest::SetupReply("TK-0042"));
  EXPECT_EQ(edi::LastInstallerCode(handle), "TK-0042");
  qordb::SetFault("FindList", 10019, 1);
  EXPECT_THROW(edi::IsStoredReceived(handle, "k.dat", "abc"), edi::EdiError);
  qordb::SetFault("FindList", 10019, 1);
  EXPECT_THROW(edi::LastInstallerCode(handle), edi::EdiError);
}

// A station whose log database was made before the file name's key is still answered, from
// every stored message.
TEST_F(EdiDatabaseTest, ADatabaseMadeBeforeTheFileNamesKeyIsReadWhole) {
  edi::StoreMessage(handle, 1, "k.dat", 'K', 'I', 1767614400, "abc");
  edi::StoreMessage(handle, 2, "l.dat", 'K', 'I', 1767614400, "xyz");
  qordb::CloseServer();
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(dir.Linux("db/ECKNAPLO.db").c_str(), &db), SQLITE_OK);
  const char* drop = "UPDATE _qdb_schema SET text = replace(text, 'key MS_FileName_KULCS MS_FileName ours', '')";
  EXPECT_EQ(sqlite3_exec(db, drop, nullptr, nullptr, nullptr), SQLITE_OK);
  EXPECT_EQ(sqlite3_changes(db), 1);
  sqlite3_close(db);
  ASSERT_EQ(qordb::OpenServer(dir.Linux("db")), 0);
  handle = qordb::Connect();
  const struct {
    const char* name;
    const char* bytes;
    bool known;
  } cases[] = {{"k.dat", "abc", true}, {"l.dat", "xyz", true}, {"k.dat", "xyz", false}, {"m.dat", "abc", false}};
  for (const auto& c : cases) EXPECT_EQ(edi::IsStoredReceived(handle, c.name, c.bytes), c.known) << c.name;
}

}  // namespace
