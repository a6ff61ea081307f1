/*
 * Tests the sheet search dialog without a database: a fake source answers the searches from three
 * sheets held in memory. While the user types, the dialog asks the source for the sheets that
 * match the text, looks up the article and store name of each and fills its grid. Choosing a row
 * closes the dialog and copies the whole item to Result. The fixture shares one dialog, one source
 * and one scripted driver between the showings of a test, so state left over from an earlier
 * showing can be checked too.
 */
#include "process/frm_IglapSearch.h"

#include <gtest/gtest.h>

#include <map>

#include "platform/vcl/Driver.h"
#include "platform/vcl/User.h"
#include "process/tests/ProcessTestDb.h"

namespace {

// A sheet-marking module of three sheets: it records every pattern asked for.
class Sheets : public SheetSearchSource {
 public:
  // Matches by prefix: rfind with position 0 finds the pattern only at the start, so "B1" gives
  // B100 and B101 but not D200. An empty pattern is recorded but lists nothing and returns 0,
  // whatever status is set. Otherwise status is returned along with the matches, so a failing load
  // with no rows needs both status set and sheets emptied.
  int FilterSheets(std::vector<StoreItem>* out, StoreItem pattern) override {
    patterns.push_back(pattern.EGYEDIAZON);
    out->clear();
    if (pattern.EGYEDIAZON.empty()) return 0;
    for (const StoreItem& s : sheets)
      if (s.EGYEDIAZON.rfind(pattern.EGYEDIAZON, 0) == 0) out->push_back(s);
    return status;
  }
  AnsiString ArticleName(const std::string& id) const override { return Lookup(articles, id); }
  AnsiString StoreName(const std::string& id) const override { return Lookup(stores, id); }

  // An unknown id gives an empty name instead of an error, which is how a sheet of an unlisted
  // article gets a blank type.
  static AnsiString Lookup(const std::map<std::string, AnsiString>& m, const std::string& id) {
    const auto it = m.find(id);
    return it == m.end() ? AnsiString() : it->second;
  }
  static StoreItem Item(const char* serial, const char* article, const char* store) {
    StoreItem s;
    s.CIK_ID = article;
    s.RAK_ID = store;
    s.EGYEDIAZON = serial;
    s.MENNYISEG = 1;
    // TAN_ID is derived from the serial, B101 giving T-B101, so a test can tell that the whole
    // item came back and not just the number shown.
    s.TAN_ID = std::string("T-") + serial;
    return s;
  }

  // Article a9 of B101 is left out of the articles map on purpose of the blank type checked below.
  std::vector<StoreItem> sheets{Item("B100", "a1", "s4"), Item("B101", "a9", "s5"), Item("D200", "a2", "s4")};
  std::map<std::string, AnsiString> articles{{"a1", "Benzines"}, {"a2", "Dízel"}};
  std::map<std::string, AnsiString> stores{{"s4", "Kiadható"}, {"s5", "Felhasznált"}};
  std::vector<std::string> patterns;
  int status = 0;
};

class IglapSearchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dialog = new TfrmIglapSearch(nullptr);
    dialog->Source = &sheets;
  }
  // TearDown runs before the fixture's members are destroyed, so the driver and the source still
  // exist while the dialog is deleted.
  void TearDown() override { delete dialog; }
  // Shows the dialog; the user types the text, then does the rest.
  int Show(const char* text, std::function<void(TfrmIglapSearch&)> rest) {
    // The step is only queued here and runs inside ShowModal, so text and rest are captured by
    // value.
    driver.Modal("TfrmIglapSearch", [text, rest](TCustomForm& form) {
      auto& d = static_cast<TfrmIglapSearch&>(form);
      TUser::Type(d.eFilter, text);
      rest(d);
    });
    return dialog->ShowModal();
  }

  // The scope refers to the driver and is declared after it, so it is destroyed first.
  TScriptedDriver driver;
  TUserDriverScope scope{driver};
  Sheets sheets;
  TfrmIglapSearch* dialog = nullptr;
};

TEST_F(IglapSearchTest, TheFormAsBuilt) {
  EXPECT_EQ(dialog->Caption(), "Igazolólap keresés");
  EXPECT_EQ(dialog->lbFilterName->Caption(), "Igazolólap");
  // An empty list still has one blank data row under the headings, so the column has one entry.
  EXPECT_EQ(processtest::GridColumn(dialog->gList, 0).size(), 1u);
  EXPECT_EQ(dialog->gList->Cells(0, 0), "Igazolólap száma");
  EXPECT_EQ(dialog->gList->Cells(1, 0), "Típusa");
  EXPECT_EQ(dialog->gList->Cells(2, 0), "Állapota");
  EXPECT_EQ(dialog->bbtnOk->Caption(), "Rendben");
  EXPECT_EQ(dialog->bbtnCancel->Caption(), "Mégsem");
}

TEST_F(IglapSearchTest, TypingListsTheMatchesWithTheirNamesAndTheChosenRowComesBack) {
  std::vector<AnsiString> numbers, types, states;
  bool okEnabled = false;
  EXPECT_EQ(Show("B1", [&](TfrmIglapSearch& d) {
              numbers = processtest::GridColumn(d.gList, 0);
              types = processtest::GridColumn(d.gList, 1);
              states = processtest::GridColumn(d.gList, 2);
              okEnabled = d.bbtnOk->Enabled();
              // Row 0 is the heading row, so row 2 is the second match, B101.
              TUser::SelectCell(d.gList, 0, 2);
              TUser::Click(d.bbtnOk);
            }),
            mrOk);
  EXPECT_EQ(numbers, (std::vector<AnsiString>{"B100", "B101"}));
  EXPECT_EQ(types, (std::vector<AnsiString>{"Benzines", ""}));  // article a9 has no name
  EXPECT_EQ(states, (std::vector<AnsiString>{"Kiadható", "Felhasznált"}));
  EXPECT_TRUE(okEnabled);
  EXPECT_EQ(dialog->Result.EGYEDIAZON, "B101");
  EXPECT_EQ(dialog->Result.TAN_ID, "T-B101");  // the whole item
  // Each typed character starts a search of its own, so "B1" asks for "B" and then for "B1".
  EXPECT_EQ(sheets.patterns, (std::vector<std::string>{"B", "B1"}));
}

TEST_F(IglapSearchTest, ClearingTheFilterEmptiesTheListAndDisablesOk) {
  bool okEnabled = true;
  std::vector<AnsiString> numbers;
  EXPECT_EQ(Show("D", [&](TfrmIglapSearch& d) {
              TUser::Clear(d.eFilter);
              okEnabled = d.bbtnOk->Enabled();
              numbers = processtest::GridColumn(d.gList, 0);
              TUser::DblClick(d.gList);  // nothing to choose: stays open
              // The double click on the blank row did not close the dialog, so the step has to end
              // the showing itself; mrCancel shows that it was this call that did.
              d.SetModalResult(mrCancel);
            }),
            mrCancel);
  EXPECT_FALSE(okEnabled);
  EXPECT_EQ(numbers, std::vector<AnsiString>{""});
  EXPECT_TRUE(dialog->List.empty());
}

TEST_F(IglapSearchTest, ADoubleClickChoosesAndCancelEmptiesTheResult) {
  EXPECT_EQ(Show("D", [](TfrmIglapSearch& d) { TUser::DblClick(d.gList); }), mrOk);
  EXPECT_EQ(dialog->Result.EGYEDIAZON, "D200");
  // The second showing starts with an empty filter and list.
  AnsiString filter = "?";
  // Starting values that the dialog cannot produce here, so the checks fail if the step never
  // runs.
  size_t listed = 99;
  driver.Modal("TfrmIglapSearch", [&](TCustomForm& form) {
    auto& d = static_cast<TfrmIglapSearch&>(form);
    filter = d.eFilter->Text();
    listed = d.List.size();
    TUser::Click(d.bbtnCancel);
  });
  EXPECT_EQ(dialog->ShowModal(), mrCancel);
  EXPECT_EQ(filter, "");
  EXPECT_EQ(listed, 0u);
  // Cancelling empties the result of the first showing, so D200 cannot be taken for a choice made
  // now.
  EXPECT_EQ(dialog->Result.EGYEDIAZON, "");
  EXPECT_EQ(dialog->Result.MENNYISEG, 0);
  EXPECT_EQ(dialog->Result.TAN_ID, "");
}

TEST_F(IglapSearchTest, AFailedLoadListsNothing) {
  // The source now returns a status other than 0 and has no rows, so OK must stay disabled.
  sheets.status = 10010;
  sheets.sheets.clear();
  bool okEnabled = true;
  Show("B", [&](TfrmIglapSearch& d) {
    okEnabled = d.bbtnOk->Enabled();
    TUser::Click(d.bbtnCancel);
  });
  EXPECT_FALSE(okEnabled);
}

}  // namespace
