/*
 * Lays out small one-band reports and checks what the layout checker says of them: texts that
 * leave their box, cover another text or leave the printable area, data texts that were cut, and
 * the lines written to the log named by EC_LAYOUT_LOG. Sheet and DataTextPages build a report,
 * call Prepare and pass the finished pages of its QRPrinter on, so the checker works on measured
 * page items and not on the labels. The log tests set the variable just around the LogLayout
 * calls, because the environment is shared by the whole process.
 */
#include "platform/report/QRLayoutCheck.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "platform/report/QRFonts.h"
#include "platform/report/QuickRpt.h"
#include "testsupport/StandingEntries.h"
#include "testsupport/TempDir.h"

namespace {

TFont Font(const char* name, int size, unsigned style = 0) {
  TFont f;
  f.Name = name;
  f.SetSize(size);
  f.Style = style;
  return f;
}

// One title band of 40 mm on an A4 page with 10 mm margins.
struct Sheet {
  TQuickRep rep{nullptr};
  // This initializer calls rep, so rep must stay declared above it.
  TQRBand* band = rep.AddBand("Title", rbTitle);
  Sheet() { band->Size.Height = 40; }

  // Lengths are millimetres within the band, and each box is 5 mm high. On the page the 10 mm
  // margin is added, so a left of 185 lands at 195.
  TQRLabel* Label(const char* name, const char* caption, double left, double top, double width, const TFont& font,
                  bool autoSize, TAlignment alignment = taLeftJustify) {
    auto* l = band->Add<TQRLabel>(name);
    l->Font = font;
    l->AutoSize = autoSize;
    l->Alignment = alignment;
    l->SetBounds(left, top, width, 5);
    l->Caption = caption;
    return l;
  }
  // The labels must be in place before this call, since Prepare turns them into the items that are
  // checked.
  std::vector<std::string> Faults() {
    rep.Prepare();
    return qr::LayoutFaults(rep.QRPrinter->Pages);
  }
};

// The cases below count on this text being wider than 78 mm in 12 point bold Arial and fitting
// into 110 mm, so a change of wording or font shifts several of them at once.
const char* const kRating = "- a gépkocsi környezetvédelmi tulajdonsága:*";

TEST(QRLayoutCheck, FindsTextsOutsideTheirBoxesOverOtherTextsAndOffThePrintableArea) {
  struct Case {
    const char* what;
    std::function<void(Sheet&)> build;
    const char* fault;  // what the one fault says; null: none
  };
  // The case lambdas capture these fonts by reference, so they must outlive the loop that runs the
  // cases.
  const TFont bold12 = Font("Arial", 12, fsBold), plain12 = Font("Arial", 12);
  const Case cases[] = {
      {"a label wider than its fixed box",
       [&](Sheet& s) { s.Label("Rating", kRating, 0, 5, 78, bold12, false); }, "outside its box"},
      {"the same label with a box that holds it",
       [&](Sheet& s) { s.Label("Rating", kRating, 0, 5, 120, bold12, false); }, nullptr},
      {"a centred text wider than its box reaches past both edges",
       [&](Sheet& s) { s.Label("Head", "Technológiai adatok", 50, 5, 10, plain12, false, taCenter); },
       "outside its box"},
      {"a label sized to its text runs on over free paper",
       [&](Sheet& s) { s.Label("Rating", kRating, 0, 5, 78, bold12, true); }, nullptr},
      {"a label sized to its text runs on over the next text",
       [&](Sheet& s) {
         // With AutoSize on, 78 mm is no limit for the text: it runs into the label starting at
         // 78, and the one fault is the overlap, not the box.
         s.Label("Rating", kRating, 0, 5, 78, bold12, true);
         s.Label("Colour", "Zöld", 78, 5, 34, plain12, false);
       },
       "drawn over each other"},
      {"texts side by side", [&](Sheet& s) {
         // The first box ends at 110 mm, just where the second begins, so texts that keep to their
         // boxes cannot meet.
         s.Label("Rating", kRating, 0, 5, 110, bold12, false);
         s.Label("Colour", "Zöld", 110, 5, 34, plain12, false);
       },
       nullptr},
      {"a descender reaching into the line under it",
       [&](Sheet& s) {
         // Both texts are centred over the same 190 mm, and the second starts 4.5 mm down, while
         // 16 points are already 5.64 mm.
         s.Label("Title", "Számviteli bizonylat", 0, 0, 190, Font("Arial", 16, fsBold), false, taCenter);
         s.Label("Legal", "Az 1992. évi LXXIV. tv. 4/A § (2) bekezdése alapján", 0, 4.5, 190, Font("Arial", 8),
                 false, taCenter);
       },
       "drawn over each other"},
      {"an underline reaching into the text under it",
       [&](Sheet& s) {
         // The letters ABC have no descenders, so the underline alone can reach the second text.
         // The next case repeats the same places without it and expects no fault.
         s.Label("Title", "ABC", 0, 0, 100, Font("Times New Roman", 14, fsUnderline), false);
         s.Label("Under", "ABC", 0, 4.07, 100, Font("Arial", 8), false);
       },
       "drawn over each other"},
      {"the same texts without the underline",
       [&](Sheet& s) {
         s.Label("Title", "ABC", 0, 0, 100, Font("Times New Roman", 14), false);
         s.Label("Under", "ABC", 0, 4.07, 100, Font("Arial", 8), false);
       },
       nullptr},
      {"a text past the right margin",
       [&](Sheet& s) { s.Label("Total", "Összesen", 185, 5, 20, plain12, true); }, "leaves the printable area"},
      {"an opaque label laid over a placeholder",
       [&](Sheet& s) {
         s.Label("Row", "ł (lambda-légviszony)", 1, 5, 80, Font("Arial", 10), false);
         TQRLabel* lambda = s.Label("Lambda", "l", 1, 5, 2.5, Font("Symbol", 10), false);
         // An opaque label paints its background first and so hides what lies under it, which the
         // checker accepts. The next case leaves this line out and gets the overlap fault.
         lambda->Transparent = false;
       },
       nullptr},
      {"the same label without its background",
       [&](Sheet& s) {
         s.Label("Row", "ł (lambda-légviszony)", 1, 5, 80, Font("Arial", 10), false);
         s.Label("Lambda", "l", 1, 5, 2.5, Font("Symbol", 10), false);
       },
       "drawn over each other"},
      {"word-wrapped lines within their box",
       [&](Sheet& s) {
         auto* memo = s.band->Add<TQRMemo>("Memo");
         memo->SetBounds(0, 5, 40, 5);
         // The text is too long for one 40 mm line and becomes several items stacked under one
         // another, which must not count as an overlap.
         memo->Lines.Add("Gépkocsik környezetvédelmi felülvizsgálatáról és ellenőrzéséről");
       },
       nullptr},
  };
  for (const Case& c : cases) {
    Sheet s;
    c.build(s);
    const std::vector<std::string> faults = s.Faults();
    if (!c.fault) {
      EXPECT_TRUE(faults.empty()) << c.what << ": " << (faults.empty() ? "" : faults[0]);
      continue;
    }
    // ASSERT leaves the test here when the list is empty, before faults[0] is read. A second fault
    // fails the case as well.
    ASSERT_EQ(faults.size(), 1u) << c.what;
    EXPECT_NE(faults[0].find(c.fault), std::string::npos) << c.what << ": " << faults[0];
  }
}

TEST(QRLayoutCheck, TheInkOfATextLiesOnItsBaselineWithinItsAdvance) {
  TQRPageItem t;
  t.Text = "Hg";
  t.Left = 20;
  t.Top = 30;
  t.Font.Size = 12;
  const qr::TQRInkBox ink = qr::InkBox(t);
  // An item's Top is the top of its line, so the baseline lies one ascent below it.
  const double baseline = 30 + qr::FontMetrics(t.Font).Ascent;
  // The ink is strictly narrower than the advance, because both letters have a little space at
  // their sides.
  EXPECT_GT(ink.Left, 20);
  EXPECT_LT(ink.Right, 20 + qr::TextWidth(t.Font, t.Text));
  EXPECT_LT(ink.Top, baseline);
  EXPECT_GT(ink.Bottom, baseline);  // the descender of "g"
  // Spaces have an advance but no ink, so the box must come out empty.
  t.Text = "   ";
  EXPECT_TRUE(qr::InkBox(t).Empty());
}

}  // namespace

namespace {

// A data text of a 60 mm box holding the value.
std::vector<TQRPage> DataTextPages(TQuickRep& rep, TQRMemoryData& data, const char* value) {
  // The text keeps working from the caller's data set during Prepare, so data must live until
  // then; the pages are returned as a copy.
  TQRBand* band = rep.AddBand("Title", rbTitle);
  band->Size.Height = 20;
  data.Append({value});
  auto* t = band->Add<TQRDBText>("Name");
  t->SetDataSet(&data);
  t->DataField = "NAME";
  t->AutoSize = false;
  // With the 10 mm margin the box runs from 10 to 70 mm on the page, the two numbers the
  // description of a cut text gives.
  t->SetBounds(0, 5, 60, 5);
  rep.Prepare();
  return rep.QRPrinter->Pages;
}

}  // namespace

// A data text cut to its box lies inside it: no layout fault, but a cut text, which the
// log names too.
TEST(QRLayoutCheck, ACutDataTextIsNoFaultButIsNamedAndLogged) {
  const char* const longName = "Környezetvédelmi Felülvizsgáló és Gépjárműszerviz Korlátolt Felelősségű Társaság";
  for (const char* value : {"Nagy Péter", longName}) {
    SCOPED_TRACE(value);
    TQuickRep rep{nullptr};
    TQRMemoryData data{{"NAME"}};
    const std::vector<TQRPage> pages = DataTextPages(rep, data, value);
    EXPECT_TRUE(qr::LayoutFaults(pages).empty());
    const std::vector<std::string> cut = qr::CutTexts(pages);
    // This compares pointers, which works because the loop's list holds the pointer longName
    // itself.
    if (value != longName) {
      EXPECT_TRUE(cut.empty());
      continue;
    }
    ASSERT_EQ(cut.size(), 1u);
    // The description is UTF-8.
    EXPECT_EQ(cut[0].rfind(reinterpret_cast<const char*>(u8"page 1 Name \"Környezetvédelmi"), 0), 0u) << cut[0];
    EXPECT_NE(cut[0].find("is cut to fit its box from 10.00 to 70.00 mm"), std::string::npos) << cut[0];

    const std::string log = testing::TempDir() + "/layout_cut.log";
    // The log is appended to, so a file left from an earlier run would put its old lines in front
    // of those read below.
    std::remove(log.c_str());
    setenv("EC_LAYOUT_LOG", log.c_str(), 1);
    qr::LogLayout("x.pdf", pages);
    unsetenv("EC_LAYOUT_LOG");
    std::ifstream in(log);
    std::string printed, line;
    std::getline(in, printed);
    std::getline(in, line);
    EXPECT_EQ(printed, "printed x.pdf");
    EXPECT_EQ(line, "cut " + cut[0]);
  }
}

// The layout log is appended only to a plain file: what else stands at its name is neither written
// through nor waited on, and the print's check goes on.
TEST(QRLayoutCheck, TheLogIsNeverWrittenThroughWhatStandsAtItsName) {
  TQRPage page;
  for (const auto& c : standing::kCases) {
    SCOPED_TRACE(c.name);
    TempDir dir, outside;
    // This decoy lies in another folder; its content is compared afterwards to show that nothing
    // was written to it by way of the log's name.
    outside.Write("csali.txt", "csali");
    const std::string log = dir.Linux("layout.log");
    ASSERT_TRUE(standing::Place(c.kind, log, outside.Linux("csali.txt")));
    setenv("EC_LAYOUT_LOG", log.c_str(), 1);
    // Opening a pipe that nobody reads can block, so the call is made through EndsInTime and is
    // expected to come back.
    EXPECT_TRUE(standing::EndsInTime([&] { qr::LogLayout("x.pdf", {page}); }, {log}));
    unsetenv("EC_LAYOUT_LOG");
    EXPECT_TRUE(standing::StillStands(c.kind, log));
    EXPECT_EQ(outside.Read("csali.txt"), "csali");
    EXPECT_FALSE(std::filesystem::exists(standing::Nowhere(outside.Linux("csali.txt"))));
  }
  // With nothing in the way the log is created by the first call, and the second adds its line
  // after it instead of replacing it.
  TempDir dir;
  setenv("EC_LAYOUT_LOG", dir.Linux("layout.log").c_str(), 1);
  qr::LogLayout("x.pdf", {page});
  qr::LogLayout("y.pdf", {page});
  unsetenv("EC_LAYOUT_LOG");
  EXPECT_EQ(dir.Read("layout.log"), "printed x.pdf\nprinted y.pdf\n");
}
