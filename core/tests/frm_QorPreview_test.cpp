/*
 * Tests a print preview window that lays out a report, shows its pages, prints them and tells the
 * caller what was printed. A scripted driver plays the user: Play queues the actions for the next
 * preview and ChooseInDialog the answers for the next print dialog, so both come before the call
 * that opens the window. The printers write into a temporary folder, and the jobs are read back
 * through Printer().Jobs(). Several tests look at what remains after closing: the result record,
 * the report's own printer settings and the released engine printer.
 */
#include "core/frm_QorPreview.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "platform/report/Printers.h"
#include "platform/vcl/Driver.h"
#include "platform/vcl/User.h"
#include "testsupport/TempDir.h"

namespace {

constexpr int kPages = 3;

class PreviewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Printer().Configure({{"Iroda", dir.Linux("iroda")}, {"Pénztár", dir.Linux("penztar")}});
    Printer().ClearJobs();
    Printer().Orientation = poPortrait;
    // kPages pages, each one detail band filling the page.
    auto* detail = report.AddBand("Detail", rbDetail);
    detail->Size.Height = 277;
    detail->Add<TQRSysData>("PageNo")->Data = qrsPageNumber;
    // BeforePrint refills the counter at the start of each layout, so a report laid out twice has
    // its pages both times. OnNeedData then answers true for 3, 2 and 1 and false at 0, which
    // makes three detail bands.
    report.BeforePrint = [this](TQuickRep*, bool&) {
      left = kPages;
      ++layouts;
    };
    report.OnNeedData = [this](TQuickRep*, bool& more) { more = left-- > 0; };
  }

  // The next modal preview is played by step.
  void Play(std::function<void(TfrmQorPreview&)> step) {
    // The script is captured by value because it runs later, when the preview opens and Play has
    // long returned.
    driver.Modal("TfrmQorPreview", [step](TCustomForm& f) { step(static_cast<TfrmQorPreview&>(f)); });
  }
  // The next print dialog: range, pages and copies chosen, printer picked when named, confirmed.
  void ChooseInDialog(TPrintRange range, int from, int to, int copies, const char* printer = nullptr) {
    driver.Dialog([=](TCommonDialog& d) {
      auto& p = dynamic_cast<TPrintDialog&>(d);
      p.PrintRange = range;
      p.FromPage = from;
      p.ToPage = to;
      p.Copies = copies;
      if (printer) p.PrinterName = printer;
      // Returning true confirms the dialog; a script that returns false cancels it.
      return true;
    });
  }
  static void Print(TfrmQorPreview& f) { TUser::Click(f.tbPrint); }
  static void Esc(TfrmQorPreview& f) { TUser::Type(&f, "\x1b"); }
  static AnsiString Status(TfrmQorPreview& f, int panel) { return f.StatusBar->Panels[panel]->Text; }
  std::vector<TDriverRecord> Boxes() const { return driver.Boxes(); }

  TempDir dir;
  TScriptedDriver driver;
  // Declared after driver, so it is destroyed first and the driver outlives the scope that refers
  // to it.
  TUserDriverScope scope{driver};
  int left = 0;
  int layouts = 0;  // times the report was laid out
  TQuickRep report{nullptr};
  TfrmQorPreview form{nullptr};
};

TEST_F(PreviewTest, StartsWithItsDefaults) {
  EXPECT_EQ(form.Caption(), "Nyomtatási kép");
  EXPECT_EQ(form.Options, (QorPrintOptions{qpoCloseAfterPrint, qpoCopiesFromReport, qpoHidePageSetup}));
  EXPECT_EQ(form.DefaultTitle, "Nyomtatás");
  EXPECT_EQ(form.PrintRange, prAllPages);
  EXPECT_EQ(form.aExit->Hint(), "Bezár (Esc)|Bezár (Esc)");
  EXPECT_EQ(form.aNext->Hint(), "Következő oldal|Következő oldal");
  EXPECT_EQ(form.tbPrintSetup->Caption(), "Nyomtatóbeállítás");
}

TEST_F(PreviewTest, PagesThroughTheReportAndShowsWhereItIs) {
  Play([](TfrmQorPreview& f) {
    EXPECT_EQ(Status(f, 0), "Aktuális oldal: 1");
    EXPECT_EQ(Status(f, 1), "Oldalak száma: 3");
    EXPECT_FALSE(f.tbPageSetup->Visible());
    // The zero wait lets the actions bring their Enabled state up to date before it is checked.
    TUser::Wait(0);
    EXPECT_FALSE(f.aPrev->Enabled());
    EXPECT_TRUE(f.aNext->Enabled());
    TUser::Click(f.tbLast);
    TUser::Wait(0);
    EXPECT_EQ(f.QRPreview->PageNumber(), 3);
    EXPECT_EQ(Status(f, 0), "Aktuális oldal: 3");
    EXPECT_FALSE(f.aNext->Enabled());
    EXPECT_THROW(TUser::Click(f.tbNext), EUserAction);
    TUser::Click(f.tbPrev);
    EXPECT_EQ(Status(f, 0), "Aktuális oldal: 2");
    TUser::Click(f.tbFirst);
    EXPECT_EQ(f.QRPreview->PageNumber(), 1);
    EXPECT_EQ(f.QRPreview->CurrentPage()->Texts(), std::vector<std::string>{"1"});
    Esc(f);
  });
  EXPECT_FALSE(form.Preview(&report));
  EXPECT_EQ(driver.PendingModals(), 0u);
  EXPECT_EQ(report.QRPrinter, nullptr);  // the engine printer is freed
  EXPECT_TRUE(Printer().Jobs().empty());
}

TEST_F(PreviewTest, ZoomsInAndOutWithinItsLimits) {
  struct Case {
    TToolButton* TfrmQorPreview::*button;
    TAction* TfrmQorPreview::*action;
    std::vector<int> steps;
  };
  // Each click multiplies or divides the zoom by 1.5 and drops the fraction: 225 gives 337, not
  // 337.5, and 100 gives 66. After the last value of each row the action has reached its limit and
  // is disabled.
  for (const Case& c : {Case{&TfrmQorPreview::tbZoomIn, &TfrmQorPreview::aZoomIn, {150, 225, 337, 505}},
                        Case{&TfrmQorPreview::tbZoomOut, &TfrmQorPreview::aZoomOut, {66, 44, 29, 19}}}) {
    Play([&c](TfrmQorPreview& f) {
      f.QRPreview->SetZoom(100);
      for (int zoom : c.steps) {
        TUser::Wait(0);
        TUser::Click(f.*c.button);
        EXPECT_EQ(f.QRPreview->Zoom(), zoom);
      }
      TUser::Wait(0);
      EXPECT_FALSE((f.*c.action)->Enabled());
    });
    form.Preview(&report);
  }
}

TEST_F(PreviewTest, PrintingWithTheDefaultsPrintsEveryPageAndClosesWithOk) {
  Play(Print);
  EXPECT_TRUE(form.Preview(&report));
  const _QorPrintResult& r = form.CurrentResult;
  EXPECT_TRUE(r.Printed);
  EXPECT_EQ(r.FromPage, 1);
  EXPECT_EQ(r.ToPage, 3);
  EXPECT_EQ(r.PageCount, 3);
  EXPECT_EQ(r.Copies, 1);
  EXPECT_EQ(r.PrinterName, "Iroda");
  ASSERT_EQ(Printer().Jobs().size(), 1u);
  const TPrintJob& job = Printer().Jobs()[0];
  EXPECT_EQ(job.PrinterName, "Iroda");
  EXPECT_EQ(job.Title, "Nyomtatás");  // the default title, kept by the report
  EXPECT_EQ(job.Sheets, 3);
  EXPECT_EQ(report.ReportTitle, "Nyomtatás");
  EXPECT_EQ(report.QRPrinter, nullptr);
  EXPECT_EQ(layouts, 1) << "the pages shown are printed, not laid out again";
}

TEST_F(PreviewTest, APrintFolderThatCannotBeWrittenIsToldInHungarianAndThePreviewStays) {
  { std::FILE* file = std::fopen(dir.Linux("iroda").c_str(), "w"); std::fclose(file); }  // a file, not a folder
  report.ReportTitle = "Számviteli bizonylat";
  Play([](TfrmQorPreview& f) {
    Print(f);
    // A failed print leaves the window open although closing after printing is on by default, so
    // the script has to leave with Esc.
    EXPECT_EQ(f.ModalResult(), mrNone);
    Esc(f);
  });
  EXPECT_FALSE(form.Preview(&report));
  EXPECT_FALSE(form.CurrentResult.Printed);
  EXPECT_TRUE(Printer().Jobs().empty());
  ASSERT_EQ(Boxes().size(), 1u);
  EXPECT_EQ(Boxes()[0].caption, "Nyomtatási hiba");
  EXPECT_EQ(Boxes()[0].text, "A nyomtatás nem sikerült: a(z) \"Számviteli bizonylat.pdf\" fájl nem írható ide: " +
                                 dir.Linux("iroda") + ": Not a directory");
}

TEST_F(PreviewTest, ClosingWithoutPrintingResetsTheResult) {
  // The report asks for two copies, so the zero expected below shows that the result is cleared
  // and not filled from the report.
  report.PrinterSettings.Copies = 2;
  Play(Esc);
  EXPECT_FALSE(form.Preview(&report));
  const _QorPrintResult& r = form.CurrentResult;
  EXPECT_FALSE(r.Printed);
  EXPECT_EQ(r.FromPage + r.ToPage + r.PageCount + r.Copies, 0);
  EXPECT_EQ(r.PrinterName, "");
}

TEST_F(PreviewTest, WithoutCloseAfterPrintTheWindowStaysAndTheResultKeepsThePrint) {
  Play([](TfrmQorPreview& f) {
    Print(f);
    EXPECT_EQ(f.ModalResult(), mrNone);
    Esc(f);
  });
  _QorPrintResult r;
  // The third argument adds options and the fourth removes them. The return value tells how the
  // window was closed, here with Esc, while r keeps the print made before that.
  EXPECT_FALSE(TfrmQorPreview::ShowReport(&report, &r, {}, {qpoCloseAfterPrint}));
  EXPECT_TRUE(r.Printed);
  EXPECT_EQ(r.ToPage, 3);
  EXPECT_EQ(Printer().Jobs().size(), 1u);
}

TEST_F(PreviewTest, CopiesComeFromTheReportOrFromTheDialog) {
  report.PrinterSettings.Copies = 2;
  for (const bool fromReport : {true, false}) {
    Printer().ClearJobs();
    ChooseInDialog(prAllPages, 1, 3, 5);
    Play([](TfrmQorPreview& f) {
      TUser::Click(f.tbPrintSetup);
      Print(f);
    });
    _QorPrintResult r;
    const QorPrintOptions none;
    // Taking the copies from the report is a default option, so only the second round has to
    // remove it to let the dialog's 5 win over the report's 2.
    EXPECT_TRUE(TfrmQorPreview::ShowReport(&report, &r, none, fromReport ? none : QorPrintOptions{qpoCopiesFromReport}));
    const int copies = fromReport ? 2 : 5;
    EXPECT_EQ(r.Copies, copies);
    ASSERT_EQ(Printer().Jobs().size(), 1u);
    EXPECT_EQ(Printer().Jobs()[0].Copies, copies);
    // Every copy takes the three pages again: 6 sheets for two copies, 15 for five.
    EXPECT_EQ(Printer().Jobs()[0].Sheets, 3 * copies);
    EXPECT_EQ(report.PrinterSettings.Copies, 2);
  }
}

TEST_F(PreviewTest, PrintsThePageRangeOfTheDialog) {
  struct Case {
    TPrintRange range;
    int from, to;  // printed; 0: nothing
  };
  // The dialog always carries pages 2 to 3, yet prAllPages prints 1 to 3: the page numbers count
  // only for prPageNums. A from of 0 marks the case that must end in an error box.
  for (const Case& c : {Case{prPageNums, 2, 3}, Case{prAllPages, 1, 3}, Case{prSelection, 0, 0}}) {
    Printer().ClearJobs();
    driver.ClearRecords();
    ChooseInDialog(c.range, 2, 3, 1);
    Play([](TfrmQorPreview& f) {
      TUser::Click(f.tbPrintSetup);
      // The dialog's limits come from the laid-out report, which has three pages.
      EXPECT_EQ(f.PrintDialog->MinPage, 1);
      EXPECT_EQ(f.PrintDialog->MaxPage, 3);
      Print(f);
    });
    const bool printed = form.Preview(&report);
    EXPECT_EQ(printed, c.from != 0);
    if (!printed) {
      ASSERT_EQ(Boxes().size(), 1u);
      EXPECT_EQ(Boxes()[0].caption, "Nyomtatási hiba");
      EXPECT_EQ(Boxes()[0].text, "A kiválasztott nyomtatási mód nem megfelelő!");
      EXPECT_EQ(Boxes()[0].flags, unsigned(MB_OK | MB_ICONERROR | MB_TOPMOST));
      EXPECT_TRUE(Printer().Jobs().empty());
      continue;
    }
    ASSERT_EQ(Printer().Jobs().size(), 1u);
    EXPECT_EQ(Printer().Jobs()[0].FromPage, c.from);
    EXPECT_EQ(Printer().Jobs()[0].ToPage, c.to);
    EXPECT_EQ(form.CurrentResult.FromPage, c.from);
    EXPECT_EQ(form.CurrentResult.ToPage, c.to);
  }
}

TEST_F(PreviewTest, TheReportLeavesWithThePrinterSettingsItCameWith) {
  Printer().SetPrinterIndex(1);  // "Pénztár" is current
  report.PrinterSettings.Copies = 2;
  report.Page.Orientation = poLandscape;
  // Two dialog answers are queued and used in order: the first picks "Iroda" and page 2, the
  // second only looks and cancels.
  ChooseInDialog(prPageNums, 2, 2, 1, "Iroda");
  driver.Dialog([](TCommonDialog& d) {
    EXPECT_EQ(dynamic_cast<TPrintDialog&>(d).PrinterName, "Iroda");  // the report's own printer
    return false;
  });
  Play([](TfrmQorPreview& f) {
    TUser::Click(f.tbLast);
    TUser::Click(f.tbPrintSetup);
    EXPECT_EQ(Printer().Orientation, poLandscape);  // the printer takes the report's orientation
    EXPECT_EQ(Status(f, 0), "Aktuális oldal: 1");   // rebuilt for the new printer, from page 1
    TUser::Click(f.tbPrintSetup);                   // cancelled: nothing changes
    Print(f);
  });
  EXPECT_TRUE(form.Preview(&report));
  ASSERT_EQ(Printer().Jobs().size(), 1u);
  EXPECT_EQ(Printer().Jobs()[0].PrinterName, "Iroda");
  EXPECT_EQ(Printer().Jobs()[0].FromPage, 2);
  EXPECT_EQ(form.CurrentResult.PrinterName, "Iroda");
  // The dialog said one copy, but by default the report's own number is used.
  EXPECT_EQ(form.CurrentResult.Copies, 2);
  const TQRPrinterSettings& s = report.PrinterSettings;
  EXPECT_EQ(s.FirstPage, 0);
  EXPECT_EQ(s.LastPage, 0);
  EXPECT_EQ(s.Copies, 2);
  EXPECT_EQ(s.PrinterIndex, 1);  // -1 comes back as the printer current at the start
}

TEST_F(PreviewTest, AnExceptionPassesWithTheReportRestored) {
  report.PrinterSettings.Copies = 2;
  form.Options.erase(qpoCloseAfterPrint);
  Play([](TfrmQorPreview& f) {
    // The copies to print are read from CurrentResult at the moment of printing, so a value
    // changed in the open window reaches the job, while the report gets its 2 back even though the
    // script throws.
    f.CurrentResult.Copies = 7;
    Print(f);
    throw EScriptError("stop");
  });
  EXPECT_THROW(form.Preview(&report), EScriptError);
  EXPECT_EQ(Printer().Jobs().at(0).Copies, 7);
  EXPECT_EQ(report.PrinterSettings.Copies, 2);
  EXPECT_EQ(report.QRPrinter, nullptr);
  EXPECT_EQ(form.QRPreview->QRPrinter(), nullptr);
  // Here the layout itself fails, so no preview script is queued, and the form must still let go
  // of the report.
  report.BeforePrint = [](TQuickRep*, bool&) { throw EQuickRepError("no data"); };
  EXPECT_THROW(form.Preview(&report), EQuickRepError);
  EXPECT_EQ(form.Report, nullptr);
}

TEST_F(PreviewTest, WithoutPrinterItWarnsAndLeavesNoStaleResult) {
  // A first successful print leaves Printed set in the form, so the second call has something
  // stale to clear, in the form and in r.
  Play(Print);
  ASSERT_TRUE(form.Preview(&report));
  ASSERT_TRUE(form.CurrentResult.Printed);
  Printer().Configure({});
  _QorPrintResult r;
  r.Printed = true;
  // ShowReport works on this form when the global pointer is set. The pointer is reset afterwards
  // because the form belongs to the fixture.
  frmQorPreview = &form;
  const bool ok = TfrmQorPreview::ShowReport(&report, &r, {}, {});
  frmQorPreview = nullptr;
  EXPECT_FALSE(ok);
  EXPECT_FALSE(r.Printed);
  EXPECT_EQ(r.PrinterName, "");
  EXPECT_FALSE(form.CurrentResult.Printed);
  EXPECT_EQ(report.QRPrinter, nullptr);  // not prepared
  ASSERT_EQ(Boxes().size(), 1u);
  EXPECT_EQ(Boxes()[0].caption, "Figyelmeztetés");
  EXPECT_EQ(Boxes()[0].text, "Nincs kiválasztható nyomtató!");
  EXPECT_EQ(Boxes()[0].flags, unsigned(MB_OK | MB_ICONINFORMATION));
  EXPECT_EQ(driver.PendingModals(), 0u);
}

TEST_F(PreviewTest, ShowReportChangesTheOptionsOfTheGlobalFormForGood) {
  frmQorPreview = &form;
  Play([](TfrmQorPreview& f) { EXPECT_TRUE(f.tbPageSetup->Visible()); });
  // qpoWarning is both added and removed, and its absence below shows that removal comes last.
  TfrmQorPreview::ShowReport(&report, nullptr, {qpoWarning, qpoSelection}, {qpoWarning, qpoHidePageSetup});
  frmQorPreview = nullptr;
  EXPECT_EQ(form.Options, (QorPrintOptions{qpoCloseAfterPrint, qpoCopiesFromReport, qpoSelection}));
}

TEST(QorPrintUtils, ConvertsOptionsAndPrinters) {
  QorPrintOptions options{qpoCloseAfterPrint, qpoHelp, qpoOrientationFromPrinter};
  // Only options with a dialog counterpart are rewritten: qpoHelp goes because its flag is
  // missing, while the close and orientation options stay.
  DialogOptionsToQorPrintOptions(poPageNums | poWarning, options);
  EXPECT_EQ(options, (QorPrintOptions{qpoCloseAfterPrint, qpoPageNums, qpoWarning, qpoOrientationFromPrinter}));
  const unsigned all = poPrintToFile | poPageNums | poSelection | poWarning | poHelp | poDisablePrintToFile;
  DialogOptionsToQorPrintOptions(all, options);
  EXPECT_EQ(QorPrintOptionsToDialogOptions(options), all);
  EXPECT_EQ(QorPrintOptionsToDialogOptions({qpoCloseAfterPrint, qpoCopiesFromReport, qpoHidePageSetup}), 0u);

  TempDir dir;
  Printer().Configure({{"Iroda", dir.Linux("a")}, {"Pénztár", dir.Linux("b")}});
  Printer().SetPrinterIndex(1);
  // Index -1 stands for the current printer, set to 1 just above.
  EXPECT_EQ(PrinterNameOfIndex(-1), "Pénztár");
  EXPECT_EQ(PrinterNameOfIndex(0), "Iroda");
  EXPECT_EQ(PrinterNameOfIndex(2), "");
  EXPECT_EQ(PrinterIndexOfName("Pénztár"), 1);
  EXPECT_EQ(PrinterIndexOfName(""), -1);
  EXPECT_EQ(PrinterIndexOfName("Raktár"), -1);
}

}  // namespace
