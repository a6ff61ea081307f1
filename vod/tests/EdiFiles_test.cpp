/*
 * Tests how EdiFiles lists the stored messages and writes them out as files. Store puts a message
 * into the database the way the tests need it, and each test then calls List or WriteToFile and
 * checks the result, the exception text or the folder's contents. The fixture supplies the
 * database, the settings and a temporary directory whose "floppy" folder is the usual target.
 */
#include "vod/EdiFiles.h"

#include <gtest/gtest.h>

#include <cstring>

#include "schema/ecknaplo.h"
#include "vod/tests/VodFixture.h"

namespace {

using vodtest::VodTest;

class EdiFilesTest : public VodTest {
 protected:
  void SetUp() override {
    // The base set-up comes first because files.Open needs the shared module's ini handler and
    // database descriptions.
    VodTest::SetUp();
    files.Open(shared->GetIniHandler(), shared->GetDbDescMap());
  }
  // A stored message as the VOD library writes it.
  void Store(int32_t id, int32_t num, const std::string& name, const std::string& bytes, char type = 'E',
             char process = 'A', char direction = 'O') {
    ecknaplo::MessageStore row{};
    row.MS_ID = id;
    std::snprintf(row.MS_FileName, sizeof row.MS_FileName, "%s", name.c_str());
    row.MS_MsgType = type;
    row.MS_Process = process;
    row.MS_Direction = direction;
    row.MS_Num = num;
    // The digits read as 2026-01-05 12:00:00. The listing test expects 13:00 for this value, so
    // the listing's time is one hour ahead of the stored one.
    row.MS_Create = 20260105120000.0;
    int len = static_cast<int>(bytes.size());
    void* data = const_cast<char*>(bytes.data());
    if (len) {
      // The bytes are written before the row because the row must hold their address. An empty
      // message has no data record, and its address stays zero. A failed assertion ends only
      // Store, not the test that called it.
      ASSERT_EQ(QdbWriteData(handle, len, &data, &row.MS_Addr, ecknaplo::kDbNumber, 2), 0);
    }
    row.MS_Size = len;
    Insert(ecknaplo::kDbNumber, ecknaplo::REC_MessageStore, row);
  }
  EdiFiles files;
};

TEST_F(EdiFilesTest, TheRowsOfTheCodesComeByMessageNumberAfterWhatTheListHeld) {
  // The numbers 7, 3, 5 go in out of order, so sorting by id would show. The fourth row has
  // direction 'I' and must not appear for 'O'.
  Store(1, 7, "h.dat", "7");
  Store(2, 3, "a.dat", "3");
  Store(3, 5, "c.dat", "5");
  Store(4, 4, "be.dat", "4", 'K', 'A', 'I');
  // One default element stands in the list beforehand, recognised below by its id of -1; with the
  // three matching rows that makes 4.
  std::vector<MsgStoreType> out(1);
  ASSERT_TRUE(files.List('A', 'O', &out));
  ASSERT_EQ(out.size(), 4u);
  EXPECT_EQ(out[0].Id, -1);
  EXPECT_EQ(out[1].Num, 3);
  EXPECT_EQ(out[2].Num, 5);
  EXPECT_EQ(out[3].Num, 7);
  EXPECT_EQ(out[3].FileName, "h.dat");
  EXPECT_EQ(out[3].MsgType, 'E');
  EXPECT_EQ(out[3].Create.Format("%Y.%m.%d. %H:%M", true), "2026.01.05. 13:00");
  std::vector<MsgStoreType> none;
  EXPECT_FALSE(files.List('X', 'O', &none));
  EXPECT_TRUE(none.empty());
}

TEST_F(EdiFilesTest, ARowWithoutItsCodesFailsTheListing) {
  Store(1, 1, "a.dat", "1");
  Store(2, 2, "b.dat", "2", 'E', 'A', 'O');
  // The zero type is the missing code. As number 3 it comes last, so the two good rows are already
  // in the list when the exception is thrown.
  Store(3, 3, "c.dat", "3", 0, 'A', 'O');
  std::vector<MsgStoreType> out;
  try {
    files.List('A', 'O', &out);
    ADD_FAILURE();
  } catch (const QorExceptBase& e) {
    EXPECT_EQ(e.GetCode(), 17);
    EXPECT_NE(std::string(e.what()).find("MsgStore.MsgType"), std::string::npos) << e.what();
  }
  EXPECT_EQ(out.size(), 2u);  // the rows before it stay
}

TEST_F(EdiFilesTest, WriteToFileReplacesTheFileOfTheStoredName) {
  Store(9, 1, "QORECE_000001.dat", "VOD|QORECE|1|x\r\n");
  // An older read-only file of the same name is in the way and must be replaced all the same.
  dir.Place("floppy/QORECE_000001.dat", "régi");
  dir.MakeReadOnly("floppy/QORECE_000001.dat");
  EXPECT_TRUE(files.WriteToFile(9, dir.Win("floppy") + "\\"));
  EXPECT_EQ(dir.Read("floppy/QORECE_000001.dat"), "VOD|QORECE|1|x\r\n");
  // The folder is accepted with and without a closing backslash; both calls end at the same single
  // file.
  EXPECT_TRUE(files.WriteToFile(9, dir.Win("floppy")));
  EXPECT_EQ(Files("floppy"), std::vector<std::string>{"QORECE_000001.dat"});
  EXPECT_FALSE(files.WriteToFile(10, dir.Win("floppy")));  // no such message
}

TEST_F(EdiFilesTest, AnEmptyStoredFileWritesNothing) {
  Store(1, 1, "ures.dat", "");
  dir.Place("floppy/ures.dat", "régi");
  // An empty message is answered with false, and the older file of that name keeps its contents.
  EXPECT_FALSE(files.WriteToFile(1, dir.Win("floppy")));
  EXPECT_EQ(dir.Read("floppy/ures.dat"), "régi");
}

TEST_F(EdiFilesTest, AStoredNameIsNeverUsedAsAPath) {
  // Covers a parent step, a drive, a subfolder with either separator and a bare "..".
  const char* names[] = {"..\\kint.dat", "C:\\kint.dat", "al\\kint.dat", "al/kint.dat", "..", ""};
  int32_t id = 0;
  for (const char* name : names) {
    ++id;
    Store(id, id, name, "x");
    EXPECT_THROW(files.WriteToFile(id, dir.Win("floppy")), QorExceptBase) << name;
  }
  EXPECT_TRUE(Files("floppy").empty());
  // "..\kint.dat" joined to the floppy folder would land in the root, so the root is checked too:
  // it may hold only the settings file.
  EXPECT_TRUE(Files("").size() == 1u && Files("")[0] == "EcKulso.ini");
}

TEST_F(EdiFilesTest, AFolderThatCannotTakeTheFileIsNamed) {
  Store(1, 1, "a.dat", "x");
  try {
    // The folder "nincs" was never created, so the file cannot be made; the text must give the
    // full path, followed by the system's own reason.
    files.WriteToFile(1, dir.Win("nincs"));
    ADD_FAILURE();
  } catch (const QorExceptBase& e) {
    EXPECT_EQ(std::string(e.what()), "Fájl létrehozása sikertelen : " + dir.Win("nincs") +
                                         "\\a.dat\r\nA rendszer nem találja a megadott elérési utat.");
  }
}

}  // namespace
