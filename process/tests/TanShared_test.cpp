/*
 * Checks which stock items the print helper finds for a certificate, against the demo data set up
 * by ProcessDb. Link and SetQuantity change the stock rows first; then GetSheetAndSticker is
 * called with a certificate id, and its result and both outputs are compared. The last test sets
 * its exception beside the plain status that GetStockItems returns for the same certificate.
 */
#include "process/TanShared.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "process/tests/ProcessTestDb.h"

namespace {

using namespace processtest;

// Certificate @1001 of the demo data is linked to sheet item @101 (B2600001, quantity 1).
class PrintHelper : public ProcessDb {
 protected:
  void SetUp() override {
    ProcessDb::SetUp();
    // The helper is built on the fixture's own handle, so the base SetUp has to come first.
    helper.reset(NewTanShared(reinterpret_cast<void*>(static_cast<intptr_t>(handle))));
  }
  void Link(int item, int certificate) {
    Tanus_Keszlei l{};
    SetHostText(l.KEL_ID, Id(item));
    SetHostText(l.TAN_ID, Id(certificate));
    Insert(ECKRAKT::kDbNumber, ECKRAKT::REC_TANUS_KESZLEI, l);
  }
  // The row is read before it is written because Replace stores the whole record: only the
  // quantity changes.
  void SetQuantity(int item, double quantity) {
    Keszlet_Leiro k{};
    SetHostText(k.KEL_ID, Id(item));
    ASSERT_EQ(shared->Db->FindRec(ECKRAKT::kDbNumber, k, ECKRAKT::REC_KESZLET_LEIRO, ECKRAKT::KEY_KESZLET_LEIRO_KEL_ID),
              0);
    k.KEL_MENNYI = quantity;
    Replace(ECKRAKT::kDbNumber, ECKRAKT::REC_KESZLET_LEIRO, ECKRAKT::KEY_KESZLET_LEIRO_KEL_ID, k);
  }
  std::unique_ptr<TanShared> helper;
};

TEST_F(PrintHelper, SheetAndStickerOfACertificate) {
  Link(111, 1001);  // a sticker batch of 50
  Keszlet_Leiro sheet{}, sticker{};
  EXPECT_TRUE(helper->GetSheetAndSticker(Id(1001), &sheet, &sticker));
  EXPECT_EQ(HostText(sheet.KEL_EGYAZON), "B2600001");
  EXPECT_EQ(HostText(sticker.KEL_ID), Id(111));
  EXPECT_TRUE(helper->GetSheetAndSticker(Id(1001), &sheet, nullptr));  // a null output counts as found
}

TEST_F(PrintHelper, ASheetOfQuantityZeroIsNotFoundAndCleared) {
  SetQuantity(101, 0);
  Keszlet_Leiro sheet{};
  // Filled with nonzero bytes so that the comparison below proves the output was cleared, not just
  // left alone.
  std::memset(&sheet, 'x', sizeof sheet);
  EXPECT_FALSE(helper->GetSheetAndSticker(Id(1001), &sheet, nullptr));
  const Keszlet_Leiro zero{};
  EXPECT_EQ(std::memcmp(&sheet, &zero, sizeof zero), 0);
}

TEST_F(PrintHelper, NoStockLinksLeaveTheOutputsAsPassed) {
  Keszlet_Leiro sheet{}, sticker{};
  SetHostText(sheet.KEL_ID, "caller");
  EXPECT_FALSE(helper->GetSheetAndSticker(Id(9999), &sheet, &sticker));
  EXPECT_EQ(HostText(sheet.KEL_ID), "caller");
  // With no outputs asked for nothing can be lacking, so even a certificate without links gives
  // true.
  EXPECT_TRUE(helper->GetSheetAndSticker(Id(9999), nullptr, nullptr));
}

TEST_F(PrintHelper, AMissingStockItemIsThrownAsItsStatus) {
  Link(999, 1002);  // item @999 does not exist
  Keszlet_Leiro sheet{};
  try {
    helper->GetSheetAndSticker(Id(1002), &sheet, nullptr);
    FAIL() << "no exception";
  } catch (const DbStatusError& e) {
    EXPECT_EQ(e.Status(), 10002);
  }
  std::vector<Keszlet_Leiro> items;
  auto* ex = static_cast<TanSharedEx*>(helper.get());
  EXPECT_EQ(ex->GetStockItems(Id(1002), items), 10002);
  EXPECT_EQ(items.size(), 1u);  // the walk stops at the missing one
}

}  // namespace
