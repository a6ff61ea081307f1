/*
 * Shows a prepared three-page report in a preview and checks page moves, zoom and snapshot texts
 * before a printer is set, while it is set and after it is taken away.
 */
#include "platform/report/QRPreview.h"

#include <gtest/gtest.h>

namespace {

// A prepared report of n pages, each holding the label "oldal".
struct Prepared {
  TQuickRep rep{nullptr};
  explicit Prepared(int pages) {
    auto* detail = rep.AddBand("D", rbDetail);
    // 277 mm is the A4 height less two 10 mm margins, so each detail fills a page.
    detail->Size.Height = 277;
    detail->Add<TQRLabel>("L")->Caption = "oldal";
    int left = pages;
    // The lambda counts down its own copy of left: for 3 pages it answers true three times, then
    // false.
    rep.OnNeedData = [left](TQuickRep*, bool& more) mutable { more = left-- > 0; };
    rep.Prepare();
  }
};

}  // namespace

TEST(QRPreview, PagesAndZoom) {
  Prepared p(3);
  TQRPreview preview(nullptr);
  std::vector<int> available;
  preview.OnPageAvailable = [&](TObject* sender, int n) {
    EXPECT_EQ(sender, &preview);
    available.push_back(n);
  };
  EXPECT_EQ(preview.CurrentPage(), nullptr);
  EXPECT_EQ(preview.SnapshotValue(), "page 0 of 0, zoom 100%");
  preview.SetQRPrinter(p.rep.QRPrinter);
  EXPECT_EQ(available, (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(preview.PageNumber(), 1);
  preview.SetPageNumber(3);
  EXPECT_EQ(preview.CurrentPage()->Number, 3);
  preview.SetPageNumber(4);  // kept within the pages
  EXPECT_EQ(preview.PageNumber(), 3);
  preview.SetPageNumber(0);
  EXPECT_EQ(preview.PageNumber(), 1);
  preview.SetZoom(505);
  preview.SetZoom(0);  // ignored
  EXPECT_EQ(preview.SnapshotValue(), "page 1 of 3, zoom 505%");
  EXPECT_EQ(preview.SnapshotLines(), std::vector<AnsiString>{"oldal"});
  preview.SetQRPrinter(nullptr);
  EXPECT_EQ(preview.CurrentPage(), nullptr);
}
