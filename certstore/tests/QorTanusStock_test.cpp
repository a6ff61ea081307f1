// The stock issue: two movement documents per call, one line of each per item, the stocks of
// both stores, the target's new descriptor and the drawing on the source's descriptors.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "GridFixture.h"
#include "ModelFixture.h"
#include "certstore/QorMuszMap.h"

namespace {

using gridfixture::Id;

class OldGiveOutTest : public modelfixture::SeededModel {
 protected:
  // Article @9 in store @4: 10 in stock, under number "0" in descriptors of 0, 2, 3 and 4 (the
  // drawing takes them in that order), and one of 7 under another number.
  void SetUp() override {
    SeededModel::SetUp();
    Seed("database ECKRAKT\n"
         "table KESZLET KESZ_ID CIK_ID RAK_ID KESZ_MENNYISEG KESZ_ATLAGAR\n"
         "@900 | @9 | @4 | 10 | 0\n"
         "table KESZLET_LEIRO KEL_ID CIK_ID RAK_ID KEL_EGYAZON KEL_MENNYI\n"
         "@900 | @9 | @4 | 0 | 0\n"
         "@901 | @9 | @4 | 0 | 2\n"
         "@902 | @9 | @4 | 0 | 3\n"
         "@903 | @9 | @4 | 0 | 4\n"
         "@904 | @9 | @4 | X1 | 7\n");
  }
  struct Document {
    std::string id, type;
    int number;
  };
  // The movement documents, in the order written.
  std::vector<Document> Documents() {
    std::vector<Document> out;
    RdmTable rows(Db("ECKRAKT"), "MOZGAS");
    rows.Select("", 5);
    while (rows.Fetch())
      out.push_back({static_cast<std::string>(rows["MOZ_ID"]), static_cast<std::string>(rows["MTI_ID"]),
                     static_cast<int>(rows["MOZ_BIZONYLAT"])});
    return out;
  }
  int NextNumber(int type) {
    RdmTable row(Db("ECKRAKT"), "MOZG_TIP");
    row["MTI_ID"] = Id(type);
    EXPECT_TRUE(row.Find("MTI_ID"));
    return static_cast<int>(row["MTI_NEXTBIZ"]);
  }
  struct Line {
    std::string id, document, article, store;
    double quantity, price;
  };
  std::vector<Line> Lines() {
    std::vector<Line> out;
    RdmTable rows(Db("ECKRAKT"), "MOZGAS_TETEL");
    rows.Select("", 5);
    while (rows.Fetch())
      out.push_back({static_cast<std::string>(rows["MZT_ID"]), static_cast<std::string>(rows["MOZ_ID"]),
                     static_cast<std::string>(rows["CIK_ID"]), static_cast<std::string>(rows["RAK_ID"]),
                     static_cast<double>(rows["MZT_MENNYI"]), static_cast<double>(rows["MZT_AR"])});
    return out;
  }
  // The links of a movement line: descriptor -> quantity.
  std::map<std::string, double> Links(const std::string& line) {
    std::map<std::string, double> out;
    RdmTable rows(Db("ECKRAKT"), "MOZGTET_KESZLEI");
    rows.Select("", 5);
    while (rows.Fetch())
      if (static_cast<std::string>(rows["MZT_ID"]) == line)
        out[static_cast<std::string>(rows["KEL_ID"])] = static_cast<double>(rows["MTKL_MENNYI"]);
    return out;
  }
  double Held(const std::string& descriptor) {
    RdmTable row(Db("ECKRAKT"), "KESZLET_LEIRO");
    row["KEL_ID"] = descriptor;
    EXPECT_TRUE(row.Find("KEL_ID")) << descriptor;
    return static_cast<double>(row["KEL_MENNYI"]);
  }
  double Stock(int article, int store) {
    RdmTable stock(Db("ECKRAKT"), "KESZLET");
    stock["CIK_ID"] = Id(article);
    stock["RAK_ID"] = Id(store);
    return stock.Find("CIK_RAK") ? static_cast<double>(stock["KESZ_MENNYISEG"]) : -1;
  }
};

// An empty list still writes both documents, numbered from their types' counters.
TEST_F(OldGiveOutTest, AnEmptyListWritesBothDocumentsAndAdvancesBothCounters) {
  const int outgoing = NextNumber(2), incoming = NextNumber(1);
  const size_t documents = Documents().size(), lines = Lines().size();
  std::map<std::string, TextMap> items;
  EXPECT_EQ(map.OldGiveOut(Id(5), &items, &error), 0) << error;
  EXPECT_EQ(NextNumber(2), outgoing + 1);
  EXPECT_EQ(NextNumber(1), incoming + 1);
  const std::vector<Document> written = Documents();
  ASSERT_EQ(written.size(), documents + 2);
  EXPECT_EQ(written[documents].type, Id(2));
  EXPECT_EQ(written[documents].number, outgoing);
  EXPECT_EQ(written[documents + 1].type, Id(1));
  EXPECT_EQ(written[documents + 1].number, incoming);
  EXPECT_EQ(Lines().size(), lines);
}

// Five of the article from store 4 to store 5: one line in each document, the stocks moved, a
// descriptor of 5 in store 5 linked to the incoming line, and the source descriptors drawn
// in order (the empty one skipped, 2 and 3 emptied, 4 untouched) with their negative links.
TEST_F(OldGiveOutTest, AnItemIsBookedInBothDocumentsAndDrawnAcrossItsDescriptors) {
  const size_t documents = Documents().size(), lines = Lines().size();
  std::map<std::string, TextMap> items;
  items["a"] = {{"CIK_ID", Id(9)}, {"MENNYISEG", "5"}, {"AR", "120"}};
  ASSERT_EQ(map.OldGiveOut(Id(5), &items, &error), 0) << error;
  const TextMap& item = items["a"];
  EXPECT_EQ(item.at("EGYEDIAZON"), "0");
  const std::string created = item.at("KEL_ID");
  ASSERT_FALSE(created.empty());

  const std::vector<Document> written = Documents();
  ASSERT_EQ(written.size(), documents + 2);
  const std::vector<Line> all = Lines();
  ASSERT_EQ(all.size(), lines + 2);
  const Line& out = all[lines];
  const Line& in = all[lines + 1];
  EXPECT_EQ(out.document, written[documents].id);
  EXPECT_EQ(out.store, Id(4));
  EXPECT_EQ(in.document, written[documents + 1].id);
  EXPECT_EQ(in.store, Id(5));
  for (const Line* l : {&out, &in}) {
    EXPECT_EQ(l->article, Id(9));
    EXPECT_EQ(l->quantity, 5);
    EXPECT_EQ(l->price, 120);
  }

  EXPECT_EQ(Stock(9, 4), 5);
  EXPECT_EQ(Stock(9, 5), 5);  // a new row of the target store
  EXPECT_EQ(Held(created), 5);
  EXPECT_EQ(Links(in.id), (std::map<std::string, double>{{created, 5}}));
  EXPECT_EQ(Links(out.id), (std::map<std::string, double>{{Id(901), -2}, {Id(902), -3}}));
  EXPECT_EQ(Held(Id(900)), 0);
  EXPECT_EQ(Held(Id(901)), 0);
  EXPECT_EQ(Held(Id(902)), 0);
  EXPECT_EQ(Held(Id(903)), 4);
  EXPECT_EQ(Held(Id(904)), 7);  // another number
}

// A descriptor holding more than is left keeps the rest; an item named by its number draws only
// on that number's descriptors.
TEST_F(OldGiveOutTest, ThePieceNumberChoosesTheDescriptorsAndAPartDrawKeepsTheRest) {
  std::map<std::string, TextMap> items;
  items["a"] = {{"CIK_ID", Id(9)}, {"MENNYISEG", "4"}, {"EGYEDIAZON", "X1"}};
  ASSERT_EQ(map.OldGiveOut(Id(5), &items, &error), 0) << error;
  EXPECT_EQ(Held(Id(904)), 3);
  EXPECT_EQ(Held(Id(901)), 2);
  EXPECT_EQ(Stock(9, 4), 6);
}

// Short stock on the second item: the error text, and nothing of the call stays.
TEST_F(OldGiveOutTest, ShortStockOnALaterItemLeavesNothing) {
  const size_t documents = Documents().size(), lines = Lines().size();
  const int outgoing = NextNumber(2);
  std::map<std::string, TextMap> items;
  items["a"] = {{"CIK_ID", Id(9)}, {"MENNYISEG", "6"}};
  items["b"] = {{"CIK_ID", Id(9)}, {"MENNYISEG", "5"}};  // 4 left after the first
  EXPECT_EQ(map.OldGiveOut(Id(5), &items, &error), 10002);
  EXPECT_EQ(error, "Nincs készleten.");
  EXPECT_EQ(Documents().size(), documents);
  EXPECT_EQ(Lines().size(), lines);
  EXPECT_EQ(NextNumber(2), outgoing);
  EXPECT_EQ(Stock(9, 4), 10);
  EXPECT_EQ(Stock(9, 5), -1);
  EXPECT_EQ(Held(Id(901)), 2);
}

}  // namespace
