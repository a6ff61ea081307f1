/*
 * Checks the plain functions that tell sheets, stickers and stores apart by fixed id and turn a
 * stock item into a descriptor row and back. The first four tests need no database and feed
 * hand-made values, the edge ones included. The last runs on a seeded database and compares its
 * code rows with the same functions and constants. A change of an id therefore has to be made in
 * the seed and in the functions together.
 */
#include "stock/RaktarRecords.h"

#include <gtest/gtest.h>

#include <cstring>

#include "core/tests/CoreTestDb.h"
#include "dbclient/dbHandler.h"
#include "foundation/QorExcept.h"
#include "schema/ecknaplo.h"
#include "testsupport/TestText.h"

namespace {

using ectest::Id;

TEST(RaktarRecords, ClassifiesArticlesAndStoresByTheirFixedIds) {
  struct Case {
    std::string id;
    bool sheet, sticker, store;
  };
  // Articles and stores are numbered separately, so Id(1) is both a sheet and a store. An id
  // counts only as the whole padded string: "1" alone, or Id(1) with its first character changed,
  // matches nothing.
  const Case cases[] = {
      {Id(1), true, false, true},   {Id(2), true, false, true},   {Id(3), false, true, true},
      {Id(4), false, true, true},   {Id(5), false, false, true},  {Id(9), false, false, true},
      {Id(0), false, false, false}, {Id(10), false, false, false}, {"1", false, false, false},
      {"", false, false, false},    {"0000000000000000000000x", false, false, false},
      {"1" + Id(1).substr(1), false, false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(raktar::IsSheetArticle(c.id), c.sheet) << c.id;
    EXPECT_EQ(raktar::IsStickerArticle(c.id), c.sticker) << c.id;
    EXPECT_EQ(raktar::IsKnownStore(c.id), c.store) << c.id;
  }
}

TEST(RaktarRecords, MapsColoursAndSheetNumbersToArticles) {
  EXPECT_EQ(raktar::StickerArticleOfColour(Id(1)), Id(3));
  EXPECT_EQ(raktar::StickerArticleOfColour(Id(2)), Id(4));
  // A colour without a sticker article gives an empty id, not an error.
  EXPECT_EQ(raktar::StickerArticleOfColour(Id(3)), "");
  EXPECT_EQ(raktar::SheetArticleOfNumber("B1234567"), Id(1));
  EXPECT_EQ(raktar::SheetArticleOfNumber("D1234567"), Id(2));
  // An empty number lands on the same article as a D number, so the result does not tell a caller
  // that the number was missing.
  EXPECT_EQ(raktar::SheetArticleOfNumber(""), Id(2));
}

TEST(RaktarRecords, ItemFromDescriptorTruncatesTheQuantityAndKeepsNoId) {
  // The quantity is cut towards zero, so -1.7 gives -1 and not -2. 1e12 does not fit an int and
  // stops at the largest one, where a bare cast would be undefined.
  for (const auto& [quantity, expected] : {std::pair{2.9, 2}, {-0.5, 0}, {-1.7, -1}, {1e12, 2147483647}}) {
    Keszlet_Leiro row{};
    std::strcpy(row.KEL_ID, Id(77).c_str());
    std::strcpy(row.CIK_ID, Id(1).c_str());
    std::strcpy(row.RAK_ID, Id(4).c_str());
    std::strcpy(row.KEL_EGYAZON, "B0000123");
    row.KEL_MENNYI = quantity;
    const StoreItem item = raktar::ItemFromDescriptor(row, Id(55));
    EXPECT_EQ(item.MENNYISEG, expected) << quantity;
    EXPECT_EQ(item.CIK_ID, Id(1));
    EXPECT_EQ(item.RAK_ID, Id(4));
    EXPECT_EQ(item.EGYEDIAZON, "B0000123");
    EXPECT_EQ(item.TAN_ID, Id(55));
    // The row carries Id(77), yet the item comes back without a descriptor id.
    EXPECT_EQ(item.KEL_ID, "");
    EXPECT_EQ(item.AR, 0);
  }
}

TEST(RaktarRecords, DescriptorFromItemRefusesWhatDoesNotFitAndCutsNothing) {
  // The serial fills its field to the last character, which must still be accepted.
  StoreItem item{Id(3), Id(4), std::string(raktar::kSerialWidth, '7'), 5, Id(9), Id(8), 12.5};
  const Keszlet_Leiro row = raktar::DescriptorFromItem(item);
  EXPECT_EQ(std::string(row.KEL_EGYAZON), item.EGYEDIAZON);
  EXPECT_EQ(std::string(row.CIK_ID), Id(3));
  EXPECT_EQ(std::string(row.RAK_ID), Id(4));
  // The item's own descriptor id, Id(8), is not copied into the row.
  EXPECT_EQ(row.KEL_ID[0], '\0');
  EXPECT_EQ(row.KEL_MENNYI, 5);
  item.EGYEDIAZON += "7";
  EXPECT_THROW(raktar::DescriptorFromItem(item), QorExceptBase);
  // A serial that fits again leaves the overlong article id as the sole cause of the second throw.
  item.EGYEDIAZON = "0";
  item.CIK_ID += "1";
  EXPECT_THROW(raktar::DescriptorFromItem(item), QorExceptBase);
}

// The fixed rows of the seeded stock and log databases agree with the ids the ledger knows.
class RaktarSeed : public coretest::SeededDb {};

TEST_F(RaktarSeed, SeededCodeRowsAgreeWithTheFixedIds) {
  DbHandler& db = *shared->Db;
  std::vector<Raktar> stores;
  ASSERT_EQ(db.GetAllRec(ECKRAKT::kDbNumber, stores, ECKRAKT::REC_RAKTAR), 0);
  ASSERT_EQ(stores.size(), 9u);
  for (const Raktar& r : stores) EXPECT_TRUE(raktar::IsKnownStore(r.RAK_ID)) << r.RAK_ID;

  std::vector<Cikk> articles;
  ASSERT_EQ(db.GetAllRec(ECKRAKT::kDbNumber, articles, ECKRAKT::REC_CIKK), 0);
  ASSERT_EQ(articles.size(), 4u);
  // Inequality of the two answers means exactly one is true: an article that is both kinds, or
  // neither, fails.
  for (const Cikk& c : articles)
    EXPECT_NE(raktar::IsSheetArticle(c.CIK_ID), raktar::IsStickerArticle(c.CIK_ID)) << c.CIK_ID;

  std::vector<ecknaplo::Plakett_szin> colours;
  ASSERT_EQ(db.GetAllRec(ecknaplo::kDbNumber, colours, ecknaplo::REC_Plakett_szin), 0);
  // Without this an empty table would let the loop below pass unchecked.
  ASSERT_FALSE(colours.empty());
  for (const auto& c : colours) EXPECT_EQ(raktar::StickerArticleOfColour(c.PLASZ_ID), c.CIKK_ID) << c.PLASZ_ID;

  Mozg_Tip issue{};
  std::strcpy(issue.MTI_ID, raktar::kIssueType);
  ASSERT_EQ(db.FindRec(ECKRAKT::kDbNumber, issue, ECKRAKT::REC_MOZG_TIP, ECKRAKT::KEY_MOZG_TIP_MTI_ID), 0);
  // MTI_BEVET tells the two document types apart: zero for the issue, nonzero for the receipt.
  EXPECT_EQ(issue.MTI_BEVET, '\0');
  Mozg_Tip receipt{};
  std::strcpy(receipt.MTI_ID, raktar::kReceiptType);
  ASSERT_EQ(db.FindRec(ECKRAKT::kDbNumber, receipt, ECKRAKT::REC_MOZG_TIP, ECKRAKT::KEY_MOZG_TIP_MTI_ID), 0);
  EXPECT_NE(receipt.MTI_BEVET, '\0');
}

}  // namespace
