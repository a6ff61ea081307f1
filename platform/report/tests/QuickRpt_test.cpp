/*
 * Builds reports in code, calls Prepare and checks the pages it leaves in QRPrinter: which bands
 * print, in what order and height, how they break over pages, and what text, font and place the
 * items get. Records come from memory tables, a client data set or the OnNeedData event, and the
 * handlers run during Prepare, so a test sets them up first. Page positions are millimetres from
 * the paper's edge while item bounds are relative to the band, so expected values add the 10 mm
 * margin. SetHeight, SetLeft and Width work in pixels, 96 to the inch at the default zoom.
 */
#include "platform/report/QuickRpt.h"

#include <gtest/gtest.h>

#include "platform/report/QRFonts.h"
#include "platform/report/QRLayoutCheck.h"
#include "testsupport/RuntimeZone.h"

#include <ctime>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <type_traits>
#include <vector>

namespace {

using Names = std::vector<std::string>;

// A report with a 10 mm page header and footer and a 20 mm detail band over `rows`
// records: the body of an A4 page (277 mm inside the margins) holds 12 details.
struct Fixture {
  // The band members below are created by calls on rep, so it must stay the first member.
  TQuickRep rep{nullptr};
  TQRMemoryData data{{"GROUP", "NAME"}};
  TQRBand* header = rep.AddBand("PH", rbPageHeader);
  TQRBand* footer = rep.AddBand("PF", rbPageFooter);
  TQRBand* detail = rep.AddBand("D", rbDetail);

  // The list of groups is either empty or holds at least one entry per row, as it is indexed by
  // the row number. Names count from 1, so the 13th record is "row13".
  explicit Fixture(int rows, const std::vector<std::string>& groups = {}) {
    header->Size.Height = 10;
    footer->Size.Height = 10;
    detail->Size.Height = 20;
    for (int i = 0; i < rows; ++i)
      data.Append({groups.empty() ? "" : groups[static_cast<size_t>(i)], "row" + std::to_string(i + 1)});
    rep.SetDataSet(&data);
    auto* name = detail->Add<TQRDBText>("DName");
    name->SetDataSet(&data);
    name->DataField = "NAME";
  }

  // Pages count from 1, and asking for one that does not exist throws EQuickRepError.
  const TQRPage& Page(int n) { return rep.QRPrinter->Page(n); }

  // A child band of the detail band with a child of its own.
  std::pair<TQRChildBand*, TQRChildBand*> ChildChain(const char* child, double h1, const char* grandChild, double h2) {
    // The second band hangs from the first and not from the detail, because a band takes one child
    // band and throws on a second.
    auto* c = detail->AddChildBand(child);
    auto* g = c->AddChildBand(grandChild);
    c->Size.Height = h1;
    g->Size.Height = h2;
    return {c, g};
  }

  // The band names of every page, pages separated by "|".
  Names Layout() {
    Names all;
    for (const auto& p : rep.QRPrinter->Pages) {
      if (!all.empty()) all.push_back("|");
      for (const auto& b : p.Bands) all.push_back(b.Name);
    }
    return all;
  }
};

// Counts entries in the page's band list. A band given height 0 is listed too, so the result is
// not the number of visible bands.
int Count(const TQRPage& page, const std::string& band) {
  int n = 0;
  for (const auto& b : page.Bands) n += b.Name == band;
  return n;
}

}  // namespace

TEST(QuickRep, DetailsBreakIntoPagesBetweenHeaderAndFooter) {
  Fixture f(30);
  f.rep.Prepare();
  ASSERT_EQ(f.rep.QRPrinter->PageCount(), 3);
  // The body is 297 - 20 for the margins - 20 for header and footer = 257 mm. That holds 12
  // details of 20 mm (240 mm), and 30 records split into 12, 12 and 6.
  const int perPage[] = {12, 12, 6};
  for (int p = 1; p <= 3; ++p) {
    const TQRPage& page = f.Page(p);
    EXPECT_EQ(Count(page, "D"), perPage[p - 1]) << p;
    EXPECT_EQ(page.Bands.front().Name, "PH") << p;
    ASSERT_NE(page.FindBand("PF"), nullptr);
    // The footer stands at 277 mm on the last page too, although its six details end far above.
    EXPECT_DOUBLE_EQ(page.FindBand("PF")->Top, 297 - 10 - 10) << p;
    EXPECT_DOUBLE_EQ(page.Bands[1].Top, 20) << p;  // first detail right under the header
  }
  // The detail text carries its record, page 2 starting with record 13.
  ASSERT_NE(f.Page(2).FindText("DName"), nullptr);
  EXPECT_EQ(f.Page(2).FindText("DName")->Text, "row13");
}

TEST(QuickRep, PageHeaderOnFirstPageOnlyWhenAsked) {
  for (bool first : {true, false}) {
    // With the header page 1 takes 12 of the 14 details. Without it the body grows to 267 mm and
    // takes 13 (260 mm). Either way something is left for page 2.
    Fixture f(14);
    f.rep.Options.FirstPageHeader = first;
    f.rep.Prepare();
    ASSERT_EQ(f.rep.QRPrinter->PageCount(), 2);
    EXPECT_EQ(Count(f.Page(1), "PH"), first ? 1 : 0);
    EXPECT_EQ(Count(f.Page(1), "D"), first ? 12 : 13);  // the page without header holds one more
    EXPECT_EQ(Count(f.Page(2), "PH"), 1);
  }
}

TEST(QuickRep, LastPageFooterOption) {
  // One record more than a page holds, so page 2 is the last page and carries a single detail.
  Fixture f(13);
  f.rep.Options.LastPageFooter = false;
  f.rep.Prepare();
  EXPECT_EQ(Count(f.Page(1), "PF"), 1);
  EXPECT_EQ(Count(f.Page(2), "PF"), 0);
}

TEST(QuickRep, GroupFooterPrintsUnderItsGroupAndSeesItsLastRecord) {
  Fixture f(5, {"A", "A", "B", "B", "C"});
  auto* group = f.rep.AddGroup("G");
  // A new value of the expression ends the group: row3 changes it from A to B, so the footer for A
  // prints before row3's header.
  group->Expression = "GROUP";
  auto* gfooter = f.rep.AddBand("GF", rbGroupFooter);
  group->FooterBand = gfooter;
  auto* caption = gfooter->Add<TQRDBText>("GFGroup");
  caption->SetDataSet(&f.data);
  caption->DataField = "GROUP";
  Names seenByFooter, seenByHeader;
  // The handlers note the record the data set stands on while their band prints. The change of
  // group shows only at row3, yet the footer must still see row2.
  gfooter->BeforePrint = [&](TQRCustomBand*, bool&) { seenByFooter.push_back(f.data.FieldByName("NAME")); };
  group->BeforePrint = [&](TQRCustomBand*, bool&) { seenByHeader.push_back(f.data.FieldByName("NAME")); };
  // Disabled bands do not appear in the layout, which leaves just group bands and details to
  // compare.
  f.header->Enabled = false;
  f.footer->Enabled = false;
  f.rep.Prepare();
  EXPECT_EQ(f.Layout(), (Names{"G", "D", "D", "GF", "G", "D", "D", "GF", "G", "D", "GF"}));
  EXPECT_EQ(seenByHeader, (Names{"row1", "row3", "row5"}));
  EXPECT_EQ(seenByFooter, (Names{"row2", "row4", "row5"}));
  Names captions;
  for (const auto& i : f.Page(1).Items)
    if (i.Name == "GFGroup") captions.push_back(i.Text);
  EXPECT_EQ(captions, (Names{"A", "B", "C"}));
}

TEST(QuickRep, NestedGroupsCloseInnerFirst) {
  TQuickRep rep{nullptr};
  TQRMemoryData data({"A", "B"});
  // The third record changes A but keeps B at "y". The inner group must still close and open
  // again, because its outer group does.
  for (auto [a, b] : {std::pair{"1", "x"}, {"1", "y"}, {"2", "y"}}) data.Append({a, b});
  rep.SetDataSet(&data);
  auto* outer = rep.AddGroup("GA");
  outer->Expression = "A";
  outer->FooterBand = rep.AddBand("FA", rbGroupFooter);
  auto* inner = rep.AddGroup("GB");
  inner->Expression = "B";
  inner->FooterBand = rep.AddBand("FB", rbGroupFooter);
  rep.AddBand("D", rbDetail);
  rep.Prepare();
  EXPECT_EQ(rep.QRPrinter->Page(1).BandNames(),
            (Names{"GA", "GB", "D", "FB", "GB", "D", "FB", "FA", "GA", "GB", "D", "FB", "FA"}));
}

TEST(QuickRep, ChildBandsFollowTheirParentUnlessItIsHidden) {
  Fixture f(2);
  f.ChildChain("DC1", 5, "DC2", 7);
  // The detail band already has DC1 as its child, so a second one is refused.
  EXPECT_THROW(f.detail->AddChildBand("again"), EQuickRepError);
  // Setting print to false drops the detail and its whole chain of children, so row2 leaves
  // nothing in the layout.
  f.detail->BeforePrint = [&](TQRCustomBand*, bool& print) { print = f.data.FieldByName("NAME") != "row2"; };
  f.rep.Prepare();
  EXPECT_EQ(f.Layout(), (Names{"PH", "D", "DC1", "DC2", "PF"}));
  const TQRPage& page = f.Page(1);
  // The detail takes 20 to 40 mm, DC1 follows at 40, and its 5 mm put DC2 at 45.
  EXPECT_DOUBLE_EQ(page.FindBand("DC1")->Top, 40);
  EXPECT_DOUBLE_EQ(page.FindBand("DC2")->Top, 45);
}

TEST(QuickRep, BandHiddenInBeforePrintOrByHeightZero) {
  Fixture f(3);
  auto [variantA, variantB] = f.ChildChain("A", 5, "B", 5);
  // The detail takes no room of its own, but its BeforePrint still runs for each record and its
  // children still follow.
  f.detail->Size.Height = 0;
  // The group-variant pattern: a handler hides one child by its height.
  f.detail->BeforePrint = [&](TQRCustomBand*, bool&) {
    bool second = f.data.FieldByName("NAME") == "row2";
    // Both heights are set for each record, because a height stays on the band until it is
    // changed: row3 has to undo what row2 set.
    variantA->SetHeight(second ? 0 : 19);
    variantB->SetHeight(second ? 19 : 0);
  };
  f.rep.Prepare();
  const TQRPage& page = f.Page(1);
  std::vector<double> heights;
  for (const auto& b : page.Bands)
    if (b.Name == "A" || b.Name == "B") heights.push_back(b.Height);
  // SetHeight counts pixels, and 19 of them at 96 to the inch are 5.03 mm.
  const double h = 19 * 25.4 / 96;
  // Three records with two variants each make six entries, since a band of height 0 stays in the
  // page's list.
  EXPECT_EQ(heights.size(), 6u);
  // Record 1 has A in full and B at 0, so the sum is one height. Entries 2 and 3 belong to record
  // 2, where A is 0 and B is full.
  EXPECT_NEAR(heights[0] + heights[1], h, 1e-9);
  EXPECT_DOUBLE_EQ(heights[2], 0);
  EXPECT_NEAR(heights[3], h, 1e-9);
  EXPECT_NEAR(page.FindBand("PF")->Top, 277, 1e-9);
  EXPECT_NEAR(page.Bands.back().Top, 277, 1e-9);
}

// Two row layouts on one record: BeforePrint gives the unused one height 0, and nothing
// of it (texts, rules, frames) reaches the page.
TEST(QuickRep, BandOfHeightZeroDrawsNothing) {
  Fixture f(2);
  auto [first, second] = f.ChildChain("A", 8, "B", 8);
  for (TQRChildBand* band : {first, second}) {
    const std::string n = band->Name();
    auto* text = band->Add<TQRLabel>(n + "Text");
    text->SetBounds(0, 0, 100, 5);  // millimetres
    text->Caption = "variant " + n;
    // Each rule becomes a page item under the label's own name, so one drawn label counts as three
    // items: the text and two lines.
    text->Frame.DrawTop = text->Frame.DrawBottom = true;
    band->Add<TQRShape>(n + "Rule")->SetBounds(0, 6, 190, 1);
    // The band's frame sides become items too, named after the band.
    band->Frame.DrawLeft = band->Frame.DrawRight = true;
  }
  f.detail->BeforePrint = [&](TQRCustomBand*, bool&) {
    const bool row2 = f.data.FieldByName("NAME") == "row2";
    // 30 pixels are 7.94 mm, enough for the rule, whose box ends at 7 mm.
    first->SetHeight(row2 ? 0 : 30);
    second->SetHeight(row2 ? 30 : 0);
  };
  f.rep.Prepare();
  // Per item name, the tops of what was drawn.
  std::map<std::string, std::vector<double>> drawn;
  for (const auto& i : f.Page(1).Items) drawn[i.Name].push_back(i.Top);
  // Row 1's child starts at margin 10 + header 10 + detail 20 = 40 mm. Row 2's starts after that
  // child's 7.94 mm and another detail, at 67.94 mm.
  const double rowA = 10 + 10 + 20, rowB = rowA + 30 * 25.4 / 96 + 20;  // below each detail band
  EXPECT_EQ(drawn["AText"].size(), 3u);  // the text and its two rules, row 1 only
  EXPECT_EQ(drawn["BText"].size(), 3u);  // row 2 only
  ASSERT_EQ(drawn["ARule"].size(), 1u);
  ASSERT_EQ(drawn["BRule"].size(), 1u);
  EXPECT_NEAR(drawn["ARule"][0], rowA + 6, 1e-9);
  EXPECT_NEAR(drawn["BRule"][0], rowB + 6, 1e-9);
  EXPECT_EQ(drawn["A"].size(), 2u);  // the band frame's two sides, once
  EXPECT_EQ(drawn["B"].size(), 2u);
  // rowB - 20 is where row 1's child ends and row 2's detail begins.
  for (double top : drawn["AText"]) EXPECT_LT(top, rowB - 20);  // on row 1's band
  for (double top : drawn["BText"]) EXPECT_GE(top, rowB - 1e-9);
}

TEST(QuickRep, PrintIfEmpty) {
  for (bool printIfEmpty : {true, false}) {
    // There are no records at all: with PrintIfEmpty the title and summary still print around no
    // detail, and without it not even an empty page is made.
    Fixture f(0);
    f.rep.AddBand("T", rbTitle)->Size.Height = 30;
    f.rep.AddBand("S", rbSummary)->Size.Height = 10;
    f.rep.PrintIfEmpty = printIfEmpty;
    f.rep.Prepare();
    if (printIfEmpty) {
      EXPECT_EQ(f.Layout(), (Names{"PH", "T", "S", "PF"}));
    } else {
      EXPECT_EQ(f.rep.QRPrinter->PageCount(), 0);
    }
  }
}

TEST(QuickRep, TitleColumnHeaderAndSummaryOrder) {
  Fixture f(13);
  // The bands are added in an order unlike the printed one, to show that the band type and not the
  // order of creation decides the place.
  f.rep.AddBand("S", rbSummary)->Size.Height = 10;
  f.rep.AddBand("CH", rbColumnHeader)->Size.Height = 5;
  f.rep.AddBand("T", rbTitle)->Size.Height = 5;
  f.rep.Prepare();
  Names layout = f.Layout();
  Names expected{"PH", "T", "CH"};
  // Title and column header take 10 of the 257 mm, and the remaining 247 still hold 12 details.
  // The 13th goes to page 2 under a repeated column header, with the summary after it.
  for (int i = 0; i < 12; ++i) expected.push_back("D");
  for (const char* n : {"PF", "|", "PH", "CH", "D", "S", "PF"}) expected.push_back(n);
  EXPECT_EQ(layout, expected);
}

TEST(QuickRep, SubDetailWithHeaderAndFooterPerMasterRecord) {
  TQuickRep rep{nullptr};
  TQRMemoryData master({"M"}), lines({"L"});
  master.Append({"m1"});
  master.Append({"m2"});
  lines.Append({"l1"});
  lines.Append({"l2"});
  rep.SetDataSet(&master);
  rep.AddBand("D", rbDetail);
  auto* sub = rep.AddSubDetail("SD");
  // The sub-detail runs through its own data set once per master record. The lines are not tied to
  // a master, so m1 and m2 both print l1 and l2.
  sub->SetDataSet(&lines);
  sub->HeaderBand = rep.AddBand("SH", rbGroupHeader);
  sub->FooterBand = rep.AddBand("SF", rbGroupFooter);
  auto* text = sub->Add<TQRExpr>("SDText");
  // A field, a literal and a function are joined here: the record l1 gives "l1/L1".
  text->Expression = "L + '/' + UPPER(L)";
  rep.Prepare();
  const TQRPage& page = rep.QRPrinter->Page(1);
  EXPECT_EQ(page.BandNames(), (Names{"D", "SH", "SD", "SD", "SF", "D", "SH", "SD", "SD", "SF"}));
  EXPECT_EQ(page.FindText("SDText")->Text, "l1/L1");

  // With no lines left, PrintIfEmpty of the sub-detail decides whether its header and footer
  // print. The same report is prepared again each time, so the changed settings take effect
  // without building it anew.
  lines.Clear();
  sub->PrintIfEmpty = false;
  rep.Prepare();
  EXPECT_EQ(rep.QRPrinter->Page(1).BandNames(), (Names{"D", "D"}));
  sub->PrintIfEmpty = true;
  rep.Prepare();
  EXPECT_EQ(rep.QRPrinter->Page(1).BandNames(), (Names{"D", "SH", "SF", "D", "SH", "SF"}));
}

TEST(QuickRep, ReportWithoutDataSetRunsItsSubDetailOnceAndForcedPagesSplitCopies) {
  TQuickRep rep{nullptr};
  TQRMemoryData copies({"COPY"});
  for (const char* c : {"1", "2", "3"}) copies.Append({c});
  auto* sub = rep.AddSubDetail("qrstClient");
  sub->SetDataSet(&copies);
  // Three copies take 254.1 mm and fit into the 277 mm of one page, so a break between them can
  // come from ForceNewPage alone.
  sub->Size.Height = 84.7;
  rep.Prepare();
  EXPECT_EQ(rep.QRPrinter->PageCount(), 1);
  EXPECT_EQ(rep.QRPrinter->Page(1).BandNames().size(), 3u);
  sub->ForceNewPage = true;
  rep.Prepare();
  // The first copy leaves no empty page in front of it: three copies make three pages, not four.
  ASSERT_EQ(rep.QRPrinter->PageCount(), 3);
  for (int p = 1; p <= 3; ++p) EXPECT_EQ(rep.QRPrinter->Page(p).BandNames(), Names{"qrstClient"});
}

TEST(QuickRep, OnNeedDataDrivesDetailsWithoutDataSet) {
  TQuickRep rep{nullptr};
  rep.AddBand("D", rbDetail);
  int left = 3;
  // The event is asked before each detail: three answers of true print three bands, and the first
  // false ends the report.
  rep.OnNeedData = [&](TQuickRep*, bool& more) { more = left-- > 0; };
  rep.Prepare();
  EXPECT_EQ(rep.QRPrinter->Page(1).BandNames(), (Names{"D", "D", "D"}));
}

TEST(QuickRep, LinkedBandMovesToTheNextPageWithItsPartner) {
  Fixture f(12);
  auto* group = f.rep.AddGroup("G");
  group->Size.Height = 10;
  group->Expression = "NAME";  // a group per record
  // After eight pairs 17 mm are left, enough for a 10 mm group band alone. It is the link that
  // sends it on with its detail.
  group->LinkBand = f.detail;
  f.rep.Prepare();
  // 8 pairs of 30 mm fill 240 of the 257 mm body; the 9th pair goes on together.
  ASSERT_EQ(f.rep.QRPrinter->PageCount(), 2);
  EXPECT_EQ(Count(f.Page(1), "G"), 8);
  EXPECT_EQ(f.Page(2).Bands[1].Name, "G");
}

TEST(QuickRep, ReprintedGroupHeaderOnEveryPage) {
  Fixture f(13);
  auto* group = f.rep.AddGroup("G");
  // The group has no expression, so no change of value starts it again; the header on page 2 comes
  // from this flag.
  group->ReprintOnNewPage = true;
  // A header of 1 mm leaves 256 mm, still room for 12 details, so record 13 opens page 2.
  group->Size.Height = 1;
  f.rep.Prepare();
  EXPECT_EQ(f.Page(2).BandNames()[1], "G");
}

TEST(QuickRep, EventsAndSystemData) {
  Fixture f(13);
  f.rep.Clock = [] {
    std::tm t{};
    // tm_year counts from 1900 and tm_mon from 0, so 107 and 0 mean January 2007.
    t.tm_year = 107, t.tm_mon = 0, t.tm_mday = 31, t.tm_hour = 9, t.tm_min = 5, t.tm_sec = 7;
    return t;
  };
  f.rep.ReportTitle = "Napló összesítő";
  auto* page = f.header->Add<TQRSysData>("Page");
  page->Data = qrsPageNumber;
  // For system data the text is a prefix: the page number is put after it, giving "Oldal: 2".
  page->Text = "Oldal: ";
  auto* title = f.header->Add<TQRSysData>("Title");
  title->Data = qrsReportTitle;
  auto* stamp = f.header->Add<TQRSysData>("Stamp");
  stamp->Data = qrsDateTime;
  auto* running = f.header->Add<TQRLabel>("Running");
  running->Caption = "fut";
  Names pages;
  // The event comes before the page's header is drawn, so a label switched here changes on that
  // very page: absent on page 1, present on page 2.
  f.rep.OnStartPage = [&](TQuickRep* r) {
    running->Enabled = r->PageNumber() > 1;
    pages.push_back(std::to_string(r->PageNumber()));
  };
  bool print = false;
  // Leaving p false calls off the whole run. No page is made and OnStartPage is not called, which
  // is why the list holds just the "1" and "2" of the second run.
  f.rep.BeforePrint = [&](TQuickRep*, bool& p) { p = print; };
  f.rep.Prepare();
  EXPECT_EQ(f.rep.QRPrinter->PageCount(), 0);
  print = true;
  f.rep.Prepare();
  EXPECT_EQ(pages, (Names{"1", "2"}));
  EXPECT_EQ(f.Page(2).FindText("Page")->Text, "Oldal: 2");
  EXPECT_EQ(f.Page(1).FindText("Title")->Text, "Napló összesítő");
  EXPECT_EQ(f.Page(1).FindText("Stamp")->Text, "2007.01.31. 09:05:07");
  EXPECT_EQ(f.Page(1).FindText("Running"), nullptr);
  EXPECT_NE(f.Page(2).FindText("Running"), nullptr);
}

// Without a clock of its own a report prints the present time by the platform's zone (here
// one of +05:30 without daylight time), whatever the process's C runtime zone.
TEST(QuickRep, ThePrintedTimeFollowsThePlatformsZone) {
  ectest::PlatformIndiaZone india;
  auto text = [](std::time_t t) { return ectest::PlatformIndiaZone::Text(t, "%Y.%m.%d. %H:%M:%S"); };
  for (const char* zone : ectest::kRuntimeZones) {
    ectest::RuntimeZone runtime(zone);
    Fixture f(1);
    auto* stamp = f.header->Add<TQRSysData>("Stamp");
    stamp->Data = qrsDateTime;
    // The second may turn while the report is prepared, so the time is taken on both sides and
    // either text is accepted.
    const std::time_t before = std::time(nullptr);
    f.rep.Prepare();
    const std::time_t after = std::time(nullptr);
    const std::string printed = f.Page(1).FindText("Stamp")->Text;
    EXPECT_TRUE(printed == text(before) || printed == text(after)) << ectest::ZoneName(zone) << ": " << printed;
  }
}

TEST(QuickRep, TextAlignmentInMillimetres) {
  TQuickRep rep{nullptr};
  auto* band = rep.AddBand("T", rbTitle);
  band->Size.Height = 20;
  // 190 mm at 96 pixels to the inch are 718.1, given as the whole number 718.
  EXPECT_EQ(band->Width(), 718);
  auto* right = band->Add<TQRLabel>("Right");
  right->Caption = "12";
  right->Alignment = taRightJustify;
  // The box ends at 170 + 9.4 = 179.4 mm in the band, and the right-justified text must end there
  // whatever its own width is.
  right->SetBounds(170, 2, 9.4, 5);
  auto* centred = band->Add<TQRLabel>("Centred");
  centred->Caption = "KÉSZLETKIMUTATÁS";
  centred->Alignment = taCenter;
  // The text is centred on the band and not on a box of its own: 10 + 190 / 2 = 105 mm on the
  // page.
  centred->AlignToBand = true;
  auto* hidden = band->Add<TQRLabel>("Hidden");
  hidden->Caption = "x";
  hidden->Enabled = false;
  auto* line = band->Add<TQRShape>("Rule");
  line->Shape = qrsVertLine;
  // A vertical line is drawn down the middle of its box, so half of the 6.6 mm width is added to
  // its left.
  line->SetBounds(16, 0, 6.6, 20);
  rep.Prepare();
  const TQRPage& page = rep.QRPrinter->Page(1);
  const TQRPageItem* r = page.FindText("Right");
  EXPECT_NEAR(r->Left + r->Width, 10 + 179.4, 1e-9);
  EXPECT_NEAR(r->Top, 12, 1e-9);
  const TQRPageItem* c = page.FindText("Centred");
  EXPECT_NEAR(c->Left + c->Width / 2, 105, 1e-9);
  EXPECT_GT(c->Width, 20);
  EXPECT_EQ(page.FindText("Hidden"), nullptr);
  for (const auto& i : page.Items) {
    if (i.Name == "Rule") {
      EXPECT_NEAR(i.Left, 10 + 16 + 3.3, 1e-9);
    }
  }
}

TEST(QuickRep, LayoutUnitsFollowTheZoom) {
  TQuickRep rep{nullptr};
  rep.Zoom = 300;
  auto* band = rep.AddBand("B", rbDetail);
  // At 300 percent an inch has 288 pixels, so 190 mm are 2154.3, given as 2154.
  EXPECT_EQ(band->Width(), 2154);
  auto* label = band->Add<TQRLabel>("L");
  // The division is a whole-number one: 430 + 4 = 434 pixels, which are stored as 38.28 mm and
  // must read back as 434.
  label->SetLeft(2154 / 5 + 4);
  EXPECT_NEAR(label->Size.Left, (2154 / 5 + 4) * 25.4 / 288, 1e-9);
  EXPECT_EQ(label->Left(), 2154 / 5 + 4);
}

TEST(QuickRep, MemoWrapsAndStretchesItsBand) {
  TQuickRep rep{nullptr};
  auto* band = rep.AddBand("T", rbTitle);
  band->Size.Height = 10;
  auto* memo = band->Add<TQRMemo>("Memo");
  memo->SetBounds(0, 0, 40, 10);
  // The line break ends the first line, and the second is too long for 40 mm, so at least three
  // items are expected.
  memo->Lines.SetText("első sor\r\nmásodik sor, amely elég hosszú ahhoz, hogy megtörjön");
  // A second title band shows where the first one ends: it must start below the stretched height
  // and not below the 10 mm set.
  rep.AddBand("After", rbTitle)->Size.Height = 5;
  rep.Prepare();
  const TQRPage& page = rep.QRPrinter->Page(1);
  Names lines;
  for (const auto& i : page.Items)
    if (i.Name == "Memo") {
      lines.push_back(i.Text);
      EXPECT_LE(i.Width, 40);
    }
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines[0], "első sor");
  EXPECT_EQ(lines[1].substr(0, 8), "második ");
  EXPECT_GT(page.FindBand("T")->Height, 10);
  EXPECT_DOUBLE_EQ(page.FindBand("After")->Top, 10 + page.FindBand("T")->Height);
}

TEST(QuickRep, RichTextFlowsStyledRuns) {
  TQuickRep rep{nullptr};
  auto* band = rep.AddBand("T", rbTitle);
  auto* rich = band->Add<TQRRichText>("Rich");
  rich->SetBounds(0, 0, 60, 20);
  TFont plain = rep.Font, bold = rep.Font;
  bold.Style = fsBold;
  // The runs are joined as they stand, so the spaces between words must be part of the runs.
  rich->Append("a gépkocsi ", plain);
  rich->Append("ŐRSÉG", bold);
  rich->Append(" gyártmányú, sok szóból álló mondat folytatása", plain);
  rep.Prepare();
  std::vector<const TQRPageItem*> items;
  for (const auto& i : rep.QRPrinter->Page(1).Items)
    if (i.Name == "Rich") items.push_back(&i);
  // Three runs that make four or more items mean that a run was split by wrapping. Index 3 and
  // items.back() rely on this.
  ASSERT_GE(items.size(), 4u);
  EXPECT_EQ(items[0]->Text, "a gépkocsi ");
  EXPECT_EQ(items[1]->Text, "ŐRSÉG");
  EXPECT_TRUE(items[1]->Font.Bold);
  // The bold run begins where the width of the first one ends, its trailing space included.
  EXPECT_NEAR(items[1]->Left, items[0]->Left + items[0]->Width, 1e-9);
  EXPECT_GT(items.back()->Top, items[0]->Top);  // wrapped onto a further line
}

TEST(QuickRep, PrepareReplacesTheEnginePrinterAndPreviewDefersToItsEvent) {
  Fixture f(1);
  f.rep.Prepare();
  TQRPrinter* first = f.rep.QRPrinter;
  EXPECT_EQ(first->PageCount(), 1);
  int previews = 0;
  // With a handler set, Preview calls it with the report as sender and does not lay out again, so
  // QRPrinter stays the same object.
  f.rep.OnPreview = [&](TObject* sender) { previews += sender == &f.rep; };
  f.rep.Preview();
  EXPECT_EQ(previews, 1);
  EXPECT_EQ(f.rep.QRPrinter, first);
  EXPECT_THROW(first->Page(2), EQuickRepError);
}

TEST(QuickRep, UnknownFieldIsAClearError) {
  Fixture f(1);
  // The cast relies on Fixture having created DName as a TQRDBText. The wrong name is accepted
  // here, as fields are looked up while printing.
  static_cast<TQRDBText*>(f.detail->FindComponent("DName"))->DataField = "NOPE";
  try {
    f.rep.Prepare();
    FAIL();
  } catch (const EQuickRepError& e) {
    EXPECT_EQ(e.Message(), "Field 'NOPE' not found");
  }
}

TEST(QuickRep, PrintUsesThePrinterSettingsAndKeepsThePreparedPages) {
  std::string folder = testing::TempDir() + "/quickrep_print";
  Printer().Configure(TPrinter::PdfPrinterIn(folder));
  // Printer() is shared by the whole process, so the job list is emptied before the test, to count
  // one job, and again after it.
  Printer().ClearJobs();
  Fixture f(30);
  f.rep.ReportTitle = "Készletkimutatás";
  f.rep.Prepare();
  TQRPrinter* prepared = f.rep.QRPrinter;
  // Pages 2 to 3 in two copies make the 4 sheets checked below.
  f.rep.PrinterSettings.FirstPage = 2;
  f.rep.PrinterSettings.LastPage = 3;
  f.rep.PrinterSettings.Copies = 2;
  f.rep.Print();
  // Printing uses the pages that are already prepared; a new layout would have put another printer
  // object here.
  EXPECT_EQ(f.rep.QRPrinter, prepared);
  ASSERT_EQ(Printer().Jobs().size(), 1u);
  const TPrintJob& job = Printer().Jobs()[0];
  EXPECT_EQ(job.PrinterName, "PDF");
  EXPECT_EQ(job.Title, "Készletkimutatás");
  EXPECT_EQ(job.FromPage, 2);
  EXPECT_EQ(job.ToPage, 3);
  EXPECT_EQ(job.Sheets, 4);
  std::filesystem::remove_all(folder);
  Printer().ClearJobs();
}

TEST(QuickRep, StretchedMemoContinuesOnTheNextPage) {
  TQuickRep rep{nullptr};
  // Page 1 goes without the header, so its layout starts with the title, while later pages begin
  // below a header of 59 pixels (15.61 mm).
  rep.Options.FirstPageHeader = false;
  auto* header = rep.AddBand("PH", rbPageHeader);
  header->SetHeight(59);
  header->Add<TQRSysData>("PageNo")->Data = qrsPageNumber;
  auto* title = rep.AddBand("Title", rbTitle);
  title->SetHeight(59);
  auto* child = title->AddChildBand("QRChildBand1");
  child->SetHeight(40);
  rep.AddBand("PF", rbPageFooter)->SetHeight(40);
  auto* memo = child->Add<TQRMemo>("qrmText");
  memo->SetBounds(0, 0, 190, 10);
  memo->Frame.DrawLeft = true;
  std::string text;
  // The text ends with a line break, which must not add an empty 151st line.
  for (int i = 1; i <= 150; ++i) text += "sor " + std::to_string(i) + "\r\n";
  memo->Lines.SetText(text);
  rep.Prepare();
  ASSERT_EQ(rep.QRPrinter->PageCount(), 3);
  Names lines;
  for (const auto& page : rep.QRPrinter->Pages)
    for (const auto& i : page.Items) {
      // The left frame adds line items under the memo's name, so the kind has to be checked as
      // well.
      if (i.Name != "qrmText" || i.Kind != TQRItemKind::Text) continue;
      lines.push_back(i.Text);
      // The footer's 40 pixels are 10.58 mm, so the lines must end by 276.42 mm.
      EXPECT_LE(i.Top + i.Height, 297 - 10 - 40 * 25.4 / 96 + 1e-9);
    }
  ASSERT_EQ(lines.size(), 150u);
  for (int i = 0; i < 150; ++i) EXPECT_EQ(lines[static_cast<size_t>(i)], "sor " + std::to_string(i + 1));
  EXPECT_EQ(rep.QRPrinter->Page(1).BandNames(), (Names{"Title", "QRChildBand1", "PF"}));
  // The child band is listed again where its memo goes on, but its parent, the title, is not
  // repeated.
  EXPECT_EQ(rep.QRPrinter->Page(2).BandNames(), (Names{"PH", "QRChildBand1", "PF"}));
  EXPECT_EQ(rep.QRPrinter->Page(2).FindText("PageNo")->Text, "2");
  // The continuation starts right under the page header.
  const TQRPageItem* first = nullptr;
  for (const auto& i : rep.QRPrinter->Page(2).Items)
    if (i.Name == "qrmText" && i.Kind == TQRItemKind::Text && !first) first = &i;
  EXPECT_NEAR(first->Top, 10 + 59 * 25.4 / 96, 1e-9);
}

TEST(QuickRep, ItemFrameDrawsAroundItsBox) {
  TQuickRep rep{nullptr};
  auto* band = rep.AddBand("T", rbTitle);
  auto* label = band->Add<TQRLabel>("Boxed");
  label->SetBounds(5, 2, 50, 8);
  label->Frame.DrawTop = label->Frame.DrawBottom = label->Frame.DrawLeft = label->Frame.DrawRight = true;
  rep.Prepare();
  int lines = 0;
  for (const auto& i : rep.QRPrinter->Page(1).Items)
    if (i.Name == "Boxed" && i.Kind == TQRItemKind::Line) {
      ++lines;
      // The box runs from 5 to 55 mm in the band and so from 15 to 65 mm on the page. The frame
      // lines must stay within it, one for each side.
      EXPECT_GE(i.Left, 15 - 1e-9);
      EXPECT_LE(i.Left + i.Width, 65 + 1e-9);
    }
  EXPECT_EQ(lines, 4);
}

TEST(QuickRep, ClientDataSetDrivesTheReportAndItsGroups) {
  TClientDataSet cds(nullptr);
  cds.FieldDefs().Add("GROUPNAME", ftString, 80);
  cds.FieldDefs().Add("CIK_NEV", ftString, 80);
  cds.CreateDataSet();
  for (auto [g, n] : {std::pair{"Készlet", "igazolólap"}, {"Készlet", "plakett"}, {"Felhasználva", "őrölt"}}) {
    // Append opens a new record, and it is stored by Post once its fields are filled.
    cds.Append();
    cds.FieldByName("GROUPNAME")->SetAsString(g);
    cds.FieldByName("CIK_NEV")->SetAsString(n);
    cds.Post();
  }
  TQuickRep rep(nullptr);
  rep.SetDataSet(&cds);
  auto* group = rep.AddGroup("QRGroup1");
  // The upper-cased value is what groups the records: both "Készlet" records share one header, so
  // accented letters must be converted as well.
  group->Expression = "UPPER(GROUPNAME)";
  group->Add<TQRExpr>("QRExpr1")->Expression = "UPPER(GROUPNAME)";
  group->FooterBand = rep.AddBand("F", rbGroupFooter);
  auto* last = group->FooterBand->Add<TQRDBText>("Last");
  last->SetDataSet(&cds);
  // The name is given in small letters on purpose of the check that field lookup ignores case.
  last->DataField = "cik_nev";
  auto* detail = rep.AddBand("qrbDetail", rbDetail);
  auto* name = detail->Add<TQRDBText>("qrdbCikknev");
  name->SetDataSet(&cds);
  name->DataField = "CIK_NEV";
  rep.Prepare();
  Names texts;
  for (const auto& i : rep.QRPrinter->Page(1).Items) texts.push_back(i.Name + "=" + i.Text);
  EXPECT_EQ(texts, (Names{"QRExpr1=KÉSZLET", "qrdbCikknev=igazolólap", "qrdbCikknev=plakett", "Last=plakett",
                          "QRExpr1=FELHASZNÁLVA", "qrdbCikknev=őrölt", "Last=őrölt"}));
}

TEST(QuickRep, ReportBandsAndItemsAreComponentsOfTheForm) {
  TComponent form(nullptr);
  // The form owns the report and deletes it with itself, so the test must not delete it.
  auto* rep = new TQuickRep(&form);
  rep->SetName("PrintViewD");
  auto* band = rep->AddBand("Title", rbTitle);
  band->Add<TQRDBText>("qrdbRendszam");
  band->AddChildBand("Child")->Add<TQRDBText>("qrdbAlvazszam");
  band->Add<TQRLabel>("qrlTitle");
  // Depth first through every component that owns others, as a form binds its data.
  std::vector<TQRDBText*> texts;
  // A std::function is needed because the lambda calls itself through the captured variable.
  std::function<void(TComponent*)> walk = [&](TComponent* c) {
    for (int i = 0; i < c->ComponentCount(); ++i) {
      if (auto* t = dynamic_cast<TQRDBText*>(c->Components(i))) texts.push_back(t);
      walk(c->Components(i));
    }
  };
  walk(&form);
  // The text in the child band must be found too, which works only if each band is owned by
  // something the walk reaches from the form.
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_EQ(texts[0]->Name(), "qrdbRendszam");
  EXPECT_EQ(rep->FindComponent("Title"), band);
  // Deleting an item takes it off its band's list. The data text remains, and the child band does
  // not count among the items.
  delete band->FindComponent("qrlTitle");
  EXPECT_EQ(band->Items().size(), 1u);
}


namespace {

// One data text of a 40 mm title band over a one-record source, laid out on page 1.
struct FitSheet {
  TQuickRep rep{nullptr};
  TQRMemoryData data{{"NAME"}};
  TQRBand* band = rep.AddBand("T", rbTitle);
  FitSheet() { band->Size.Height = 40; }

  // Meant for one call per sheet, since each call appends a record and adds an item named "Value".
  // For a label the value is set as its caption and the record goes unused.
  template <class T = TQRDBText>
  T* Text(const std::string& value, double width, double height = 5, TAlignment alignment = taLeftJustify) {
    data.Append({value});
    T* t = band->Add<T>("Value");
    // The branch not taken is not compiled for T, so a label needs no data set members.
    if constexpr (std::is_same_v<T, TQRDBText>) {
      t->SetDataSet(&data);
      t->DataField = "NAME";
    } else {
      t->Caption = value;
    }
    t->Font.SetSize(9);
    t->Font.Style = fsBold;
    t->Alignment = alignment;
    // The box must stay as wide as asked, or there would be nothing to shrink or cut for.
    t->AutoSize = false;
    t->SetBounds(20, 5, width, height);
    return t;
  }
  // Each call lays the report out again and returns copies of the text items, so set all
  // properties of the text before it.
  std::vector<TQRPageItem> Lines() {
    rep.Prepare();
    std::vector<TQRPageItem> lines;
    for (const TQRPageItem& i : rep.QRPrinter->Page(1).Items)
      if (i.Kind == TQRItemKind::Text) lines.push_back(i);
    return lines;
  }
};

const char* const kCompany =
    "Környezetvédelmi Felülvizsgáló és Gépjárműszerviz Korlátolt Felelősségű Társaság";  // 80 characters

}  // namespace

// A data text too wide for its box is drawn smaller, half a point at a time down to two
// thirds of its size (6 points of 9), and past that cut after the last character that fits;
// what it prints stays inside its box. A caption keeps its size and runs out of its box.
TEST(QuickRep, ADataTextShrinksThenIsCutToStayInItsBox) {
  const std::string company = kCompany;
  // The width the text's ink takes in bold at a size.
  const auto inkWidth = [&](double size) {
    TQRFont f;
    f.Size = size;
    f.Bold = true;
    // The extra 0.05 mm makes the box just wider than the ink, so the text fits at the size asked
    // for but not half a point larger.
    return qr::InkExtents(f, company).Right + 0.05;
  };
  struct Case {
    const char* what;
    double width;
    TAlignment alignment;
    double size;  // points it is drawn in
    bool cut;
  };
  // The widths are measured and not written as numbers, so they follow the font's metrics. The
  // first cut case takes 10 mm off what 6 points need, which leaves no permitted size that fits.
  const Case cases[] = {
      {"fits at its own size", inkWidth(9), taLeftJustify, 9, false},
      {"fits half a point smaller", inkWidth(8.5), taLeftJustify, 8.5, false},
      {"fits three points smaller", inkWidth(6.5), taLeftJustify, 6.5, false},
      {"fits at the floor", inkWidth(6), taLeftJustify, 6, false},
      {"cut at the floor", inkWidth(6) - 10, taLeftJustify, 6, true},
      {"right-aligned, cut from its end", 60, taRightJustify, 6, true},
      {"centred, cut from its end", 60, taCenter, 6, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FitSheet s;
    s.Text(company, c.width, 5, c.alignment);
    const std::vector<TQRPageItem> lines = s.Lines();
    ASSERT_EQ(lines.size(), 1u);
    const TQRPageItem& t = lines[0];
    EXPECT_DOUBLE_EQ(t.Font.Size, c.size);
    EXPECT_TRUE(t.Font.Bold);
    EXPECT_EQ(t.Cut, c.cut);
    if (!c.cut) {
      EXPECT_EQ(t.Text, company);
    } else {
      EXPECT_LT(t.Text.size(), company.size());
      EXPECT_EQ(company.rfind(t.Text, 0), 0u);  // what is left is the text's start
      // Left-aligned, up to the next character with ink it would have run past the box.
      const size_t next = company.find_first_not_of(' ', t.Text.size());
      if (c.alignment == taLeftJustify) {
        EXPECT_GT(qr::InkExtents(t.Font, company.substr(0, next + 1)).Right, c.width);
      }
    }
    const qr::TQRInkBox ink = qr::InkBox(t);
    // The box starts at 20 mm in the band, 30 mm on the page. The checks allow 0.01 mm for
    // rounding.
    EXPECT_GE(ink.Left, 10 + 20 - 0.01);
    EXPECT_LE(ink.Right, 10 + 20 + c.width + 0.01);
  }
  // A caption is a fixed text: it keeps its size and is reported outside its box.
  FitSheet s;
  s.Text<TQRLabel>(company, 60);
  const std::vector<TQRPageItem> lines = s.Lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].Font.Size, 9);
  EXPECT_EQ(lines[0].Text, company);
  EXPECT_EQ(qr::LayoutFaults(s.rep.QRPrinter->Pages).size(), 1u);
  // Unless it prints a record's value and says so.
  FitSheet data;
  // FitToBox makes a label behave like a data text: in a box made for 6 points it shrinks to 6.
  data.Text<TQRLabel>(company, inkWidth(6))->FitToBox = true;
  EXPECT_EQ(data.Lines()[0].Font.Size, 6);
}

// A wrapped data text keeps to the lines its box's height holds: smaller until it fits, and
// at the floor the rest of the text joins the last line the box holds, which is cut.
TEST(QuickRep, AWrappedDataTextKeepsToTheLinesItsBoxHolds) {
  // The name stands here twice, so that the text needs several lines even in a wide box.
  const std::string text = std::string(kCompany) + " " + kCompany;
  struct Case {
    double width;
    double size;
    bool cut;
  };
  for (const Case& c : {Case{146, 9, false}, Case{100, 7, false}, Case{50, 6, true}}) {
    SCOPED_TRACE(c.width);
    FitSheet s;
    TQRDBText* t = s.Text(text, c.width, 9);
    t->WordWrap = true;
    const std::vector<TQRPageItem> lines = s.Lines();
    ASSERT_GE(lines.size(), 2u);
    EXPECT_DOUBLE_EQ(lines[0].Font.Size, c.size);
    // As many lines as 9 mm hold in that size, the last one ending inside them.
    const size_t room = static_cast<size_t>(9 / qr::FontMetrics(lines[0].Font).Height);
    EXPECT_LE(lines.size(), room);
    EXPECT_LE(lines.back().Top + lines.back().Height, 10 + 5 + 9 + 0.01);
    std::string joined;
    for (const TQRPageItem& line : lines) {
      // Lines are told apart by address, so the flag is expected on the last item alone, and there
      // only in the cut case.
      EXPECT_EQ(line.Cut, c.cut && &line == &lines.back());
      // Wrapping drops the space at a line's end, so one space between the lines restores the
      // original text.
      joined += (joined.empty() ? "" : " ") + line.Text;
    }
    if (c.cut) {
      EXPECT_EQ(lines.size(), room);
      // What was printed must be the start of the text with no word lost between lines; all that
      // is missing is missing at the end.
      EXPECT_EQ(text.rfind(joined, 0), 0u);
      EXPECT_LT(joined.size(), text.size());
    } else {
      EXPECT_EQ(joined, text);
    }
    EXPECT_TRUE(qr::LayoutFaults(s.rep.QRPrinter->Pages).empty());
  }
}
