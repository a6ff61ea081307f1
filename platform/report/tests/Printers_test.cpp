#include "platform/report/Printers.h"

#include "platform/report/QRData.h"
#include "testsupport/TempDir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

namespace fs = std::filesystem;

namespace {

struct PrinterFixture : testing::Test {
  TempDir dir;
  fs::path root = dir.Linux();
  TPrinter printer;
  std::vector<TQRPage> pages;

  void SetUp() override {
    printer.Configure({{"Iroda", (root / "iroda").string()}, {"Pénztár", (root / "penztar").string()}});
    for (int n = 1; n <= 3; ++n) {
      TQRPage p;
      p.Number = n;
      TQRPageItem t;
      t.Text = "oldal " + std::to_string(n);
      p.Items.push_back(t);
      pages.push_back(p);
    }
  }

  static int PdfPages(const std::string& path) {
    FILE* pipe = popen(("pdfinfo '" + path + "' | grep '^Pages:'").c_str(), "r");
    int n = -1;
    if (pipe) {
      if (fscanf(pipe, "Pages: %d", &n) != 1) n = -1;
      pclose(pipe);
    }
    return n;
  }
};

}  // namespace

TEST_F(PrinterFixture, PrinterIndexFollowsTheList) {
  EXPECT_EQ(printer.Printers(), (std::vector<std::string>{"Iroda", "Pénztár"}));
  EXPECT_EQ(printer.PrinterIndex(), 0);  // the default printer
  printer.SetPrinterIndex(1);
  EXPECT_EQ(printer.PrinterIndex(), 1);
  printer.SetPrinterIndex(5);  // not listed: ignored
  EXPECT_EQ(printer.PrinterIndex(), 1);
  printer.Configure({{"Új", "x"}, {"Pénztár", "y"}});
  printer.SetPrinterIndex(1);
  printer.Refresh();
  EXPECT_EQ(printer.PrinterIndex(), 1);
  printer.SetPrinterIndex(-1);
  EXPECT_EQ(printer.PrinterIndex(), 0);
  printer.Configure({});
  EXPECT_EQ(printer.PrinterIndex(), -1);
  EXPECT_THROW(printer.PrintPages(pages, -1, 1, 3, 1, true, "x"), EQuickRepError);
}

TEST_F(PrinterFixture, PrintsTheRangeAndCopiesIntoThePrintersFolder) {
  const struct {
    int from, to, copies;
    bool collate;
    int sheets, first, last;
  } cases[] = {
      {0, 0, 1, true, 3, 1, 3},   // 0: all pages
      {2, 3, 2, true, 4, 2, 3},   // collated copies of a range
      {2, 9, 2, false, 4, 2, 3},  // the range is clamped to the pages there are
      {1, 1, 0, true, 1, 1, 1},   // at least one copy
  };
  for (const auto& c : cases) {
    TPrintJob job = printer.PrintPages(pages, 1, c.from, c.to, c.copies, c.collate, "Napló/összesítő");
    EXPECT_EQ(job.PrinterName, "Pénztár");
    EXPECT_EQ(job.FromPage, c.first);
    EXPECT_EQ(job.ToPage, c.last);
    EXPECT_EQ(job.Sheets, c.sheets);
    EXPECT_EQ(fs::path(job.FileName).parent_path(), root / "penztar");
    EXPECT_EQ(PdfPages(job.FileName), c.sheets) << job.FileName;
  }
  ASSERT_EQ(printer.Jobs().size(), 4u);
  // Titles make file names; a second job of one title does not overwrite the first.
  EXPECT_EQ(fs::path(printer.Jobs()[0].FileName).filename().string(), "Napl\xC3\xB3_\xC3\xB6sszes\xC3\xADt\xC5\x91.pdf");
  EXPECT_EQ(fs::path(printer.Jobs()[1].FileName).filename().string(),
            "Napl\xC3\xB3_\xC3\xB6sszes\xC3\xADt\xC5\x91 (2).pdf");
  for (const auto& e : fs::directory_iterator(root / "penztar")) EXPECT_EQ(e.path().extension(), ".pdf");
}

TEST_F(PrinterFixture, EmptyRangePrintsNothing) {
  TPrintJob job = printer.PrintPages(pages, 0, 3, 2, 1, true, "x");
  EXPECT_EQ(job.Sheets, 0);
  EXPECT_TRUE(job.FileName.empty());
  EXPECT_FALSE(fs::exists(root / "iroda"));
  EXPECT_TRUE(printer.Jobs().empty());
}

TEST_F(PrinterFixture, PrintToAGivenFile) {
  std::string file = (root / "kimenet.pdf").string();
  fs::create_directories(root);
  TPrintJob job = printer.PrintPages(pages, 0, 1, 2, 1, true, "", file);
  EXPECT_EQ(job.FileName, file);
  EXPECT_EQ(PdfPages(file), 2);
  EXPECT_FALSE(fs::exists(root / "iroda"));
}

TEST_F(PrinterFixture, AFailedWriteLeavesNoFile) {
  fs::create_directories(root / "iroda" / "x.pdf.part");  // the temporary name is taken by a folder
  EXPECT_THROW(printer.PrintPages(pages, 0, 1, 3, 1, true, "x"), EQuickRepError);
  EXPECT_FALSE(fs::exists(root / "iroda" / "x.pdf"));
  EXPECT_TRUE(printer.Jobs().empty());
}
