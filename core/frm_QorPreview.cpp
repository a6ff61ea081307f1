/*
 * Prepares a report, shows its pages in a modal window and prints them on request. Preview lends
 * the report to the form for one call: Report is set on entry and cleared on each way out, and the
 * handlers work on it in between. The print dialog only changes CurrentResult, PrintRange and
 * Options; printing copies CurrentResult into the report's settings, and leaving puts SavedResult
 * back. The pages belong to the report's engine printer, which this form frees.
 */
#include "core/frm_QorPreview.h"

#include <initializer_list>
#include <memory>

#include "core/FormBuild.h"
#include "foundation/QorExcept.h"
#include "platform/report/Printers.h"
#include "platform/report/QRData.h"
#include "platform/vcl/SysUtils.h"

TfrmQorPreview* frmQorPreview = nullptr;

namespace {

constexpr int kButtonWidth = 111;
constexpr int kButtonHeight = 38;
constexpr int kSeparatorWidth = 8;
constexpr int kZoomMax = 400;
constexpr int kZoomMin = 25;

// The stand-in's dialogs name their printer: the printer object's current one goes in, and a
// confirmed choice comes back into the printer object, as the system's dialogs do.
bool RunPrinterDialog(TCommonDialog& dialog, AnsiString& printerName) {
  // printerName has to be the dialog's own field, since the dialog shows it and leaves the choice
  // in it. A name that is no longer found leaves the current printer selected, and the call still
  // counts as confirmed.
  printerName = PrinterNameOfIndex(-1);
  if (!dialog.Execute()) return false;
  const int chosen = PrinterIndexOfName(printerName);
  if (chosen >= 0) Printer().SetPrinterIndex(chosen);
  return true;
}

}  // namespace

TfrmQorPreview::TfrmQorPreview(TComponent* AOwner) : TForm(AOwner) {
  SetName("frmQorPreview");
  SetCaption("Nyomtatási kép");
  BorderIcons = biSystemMenu | biMaximize;  // opens maximised: the stand-in keeps no window state
  ClientWidth = 800;
  ClientHeight = 600;
  ShowHint = true;
  OnKeyPress = [this](TObject* s, char& key) { FormKeyPress(s, key); };
  OnShow = [this](TObject* s) { FormShow(s); };

  ImageList = new TImageList(this);
  ImageList->SetName("ImageList");
  ImageList->SetCount(9);  // one picture per action but aPageSetup

  ActionList = new TActionList(this);
  ActionList->SetName("ActionList");
  ActionList->Images = ImageList;
  using Handler = void (TfrmQorPreview::*)(TObject*);
  const auto action = [this](const char* name, const char* caption, const char* hint, int image, Handler execute,
                             Handler update) {
    auto* a = new TAction(this);
    a->SetName(name);
    a->SetActionList(ActionList);
    a->SetCaption(caption);
    // The part before the bar is the short pop-up hint, the part after it the long one; both get
    // the same text.
    a->SetHint(AnsiString(hint) + "|" + hint);
    a->SetImageIndex(image);
    a->OnExecute = [this, execute](TObject* s) { (this->*execute)(s); };
    // Without an update handler an action's enabled state is left alone; of the paging and zoom
    // actions, aFirst and aLast are such.
    if (update) a->OnUpdate = [this, update](TObject* s) { (this->*update)(s); };
    return a;
  };
  using F = TfrmQorPreview;
  aZoomIn = action("aZoomIn", "Nagyítás", "Nagyítás", 0, &F::aZoomInExecute, &F::aZoomInUpdate);
  aZoomOut = action("aZoomOut", "Kicsinyítés", "Kicsinyítés", 1, &F::aZoomOutExecute, &F::aZoomOutUpdate);
  aExit = action("aExit", "Bezár", "Bezár (Esc)", 2, &F::aExitExecute, nullptr);
  aPrint = action("aPrint", "Nyomtat", "Nyomtat", 3, &F::aPrintExecute, nullptr);  // shortcut Ctrl+P
  aFirst = action("aFirst", "Első", "Első oldal", 4, &F::aFirstExecute, nullptr);
  aPrev = action("aPrev", "Előző", "Előző oldal", 5, &F::aPrevExecute, &F::aPrevUpdate);
  aNext = action("aNext", "Következő", "Következő oldal", 6, &F::aNextExecute, &F::aNextUpdate);
  aLast = action("aLast", "Utolsó", "Utolsó oldal", 7, &F::aLastExecute, nullptr);
  aPrintSetup = action("aPrintSetup", "Nyomtatóbeállítás", "Nyomtatóbeállítás", 8, &F::aPrintSetupExecute, nullptr);
  aPageSetup = action("aPageSetup", "Oldalbeállítások", "Oldalbeállítások", -1, &F::aPageSetupExecute, nullptr);

  ToolBar = Place<TToolBar>(this, this, "ToolBar", 0, 0, 800, 2 * kButtonHeight);
  ToolBar->Align = alTop;
  ToolBar->Images = ImageList;
  ToolBar->ShowCaptions = true;
  ToolBar->Flat = true;
  // Shared by both rows through the reference, so the separators become ToolButton1 and
  // ToolButton2: component names must be unique within their owner.
  int separators = 0;
  // A row of buttons bound to the actions; null stands for a separator.
  const auto row = [this, &separators](int top, std::initializer_list<std::pair<const char*, TAction*>> buttons) {
    int left = 0;
    for (const auto& [name, act] : buttons) {
      if (!act) {
        auto* sep = Place<TToolButton>(this, ToolBar, ("ToolButton" + std::to_string(++separators)).c_str(), left,
                                       top, kSeparatorWidth, kButtonHeight);
        sep->Style = tbsSeparator;
        left += kSeparatorWidth;
        continue;
      }
      auto* b = Place<TToolButton>(this, ToolBar, name, left, top, kButtonWidth, kButtonHeight);
      b->SetAction(act);
      left += kButtonWidth;
    }
  };
  row(0, {{"tbExit", aExit}, {"", nullptr}, {"tbFirst", aFirst}, {"tbPrev", aPrev}, {"tbNext", aNext},
          {"tbLast", aLast}});
  row(kButtonHeight, {{"tbPrint", aPrint}, {"tbPrintSetup", aPrintSetup}, {"tbPageSetup", aPageSetup},
                      {"", nullptr}, {"tbZoomIn", aZoomIn}, {"tbZoomOut", aZoomOut}});
  // Finds the buttons that row has just made, so each name here must match the one in the rows
  // above; the cast does not check the type.
  const auto button = [this](const char* name) { return static_cast<TToolButton*>(FindComponent(name)); };
  tbExit = button("tbExit");
  tbFirst = button("tbFirst");
  tbPrev = button("tbPrev");
  tbNext = button("tbNext");
  tbLast = button("tbLast");
  tbPrint = button("tbPrint");
  tbPrintSetup = button("tbPrintSetup");
  tbPageSetup = button("tbPageSetup");
  tbZoomIn = button("tbZoomIn");
  tbZoomOut = button("tbZoomOut");

  QRPreview = Place<TQRPreview>(this, this, "QRPreview", 0, 2 * kButtonHeight, 800, 504);
  QRPreview->Align = alClient;
  QRPreview->SetPageNumber(1);
  QRPreview->SetZoom(100);
  QRPreview->OnPageAvailable = [this](TObject* s, int n) { QRPreviewPageAvailable(s, n); };

  StatusBar = Place<TStatusBar>(this, this, "StatusBar", 0, 580, 800, 20);
  StatusBar->Align = alBottom;
  // The order fixes the indexes: panel 0 takes the current page, panel 1 the number of pages.
  StatusBar->Panels.Add()->Width = 200;
  StatusBar->Panels.Add()->Width = 100;

  PrintDialog = new TPrintDialog(this);
  PrintDialog->SetName("PrintDialog");
  PrinterSetupDialog = new TPrinterSetupDialog(this);
  PrinterSetupDialog->SetName("PrinterSetupDialog");

  DialogOptionsToQorPrintOptions(PrintDialog->Options, Options);
  // Added after the dialog's options have been converted, so a fresh form closes after a print,
  // takes the copies from the report and hides the page setup.
  Options.insert({qpoCloseAfterPrint, qpoCopiesFromReport, qpoHidePageSetup});
  DefaultTitle = "Nyomtatás";
  PrintRange = PrintDialog->PrintRange;
}

bool TfrmQorPreview::Preview(TCustomQuickRep* report) {
  // Reset before any check, so a missing report or printer cannot leave the result of an earlier
  // preview behind.
  CurrentResult = _QorPrintResult();
  if (!report) throw QorExceptBaseArg(8, QOR_POS("TfrmQorPreview::Preview"), StrVector("Report"));
  Printer().Refresh();
  if (Printer().Printers().empty()) {
    MessageBoxA(Application->Handle(), "Nincs kiválasztható nyomtató!", "Figyelmeztetés", MB_OK | MB_ICONINFORMATION);
    return false;
  }
  Report = report;
  try {
    report->Prepare();
  } catch (...) {
    Report = nullptr;
    throw;
  }
  Application->ProcessMessages();
  if (report->ReportTitle.empty()) report->ReportTitle = DefaultTitle;
  QRPreview->SetQRPrinter(report->QRPrinter);
  // Read only after Prepare, because the page count comes from the engine printer. SavedResult
  // then stays untouched until the release; CurrentResult is the working copy that the dialog
  // changes.
  ReadPrintResult(SavedResult);
  ReadPrintResult(CurrentResult);

  // The report leaves with its own settings and without the engine printer, also when an
  // exception passes.
  const auto release = [this] {
    // Report is cleared last: both calls before it reach the settings and the engine printer
    // through it.
    WritePrintResult(SavedResult);
    FreeEnginePrinter();
    Report = nullptr;
  };
  int result = mrNone;
  try {
    result = ShowModal();
  } catch (...) {
    release();
    throw;
  }
  // Leaving with Esc after a print that kept the window open returns false but keeps
  // CurrentResult, since Printed is set. Only a visit without a print is reset.
  if (result != mrOk && !CurrentResult.Printed) CurrentResult = _QorPrintResult();
  release();
  return result == mrOk;
}

bool TfrmQorPreview::ShowReport(TCustomQuickRep* report, _QorPrintResult* result, const QorPrintOptions& add,
                                const QorPrintOptions& remove) {
  std::unique_ptr<TfrmQorPreview> temporary;
  TfrmQorPreview* form = frmQorPreview;
  if (!form) {
    temporary = std::make_unique<TfrmQorPreview>(nullptr);
    form = temporary.get();
  }
  form->Options.insert(add.begin(), add.end());
  // Removal comes second, so an option present in both sets ends up off.
  for (QorPrintOption option : remove) form->Options.erase(option);
  const bool ok = form->Preview(report);
  if (result) *result = form->CurrentResult;
  return ok;
}

void TfrmQorPreview::ReadPrintResult(_QorPrintResult& result) {
  const TQRPrinterSettings& settings = Report->PrinterSettings;
  result.FromPage = settings.FirstPage;
  result.ToPage = settings.LastPage;
  result.Copies = settings.Copies;
  // Without an engine printer there are no pages to count, hence 0.
  result.PageCount = Report->QRPrinter ? Report->QRPrinter->PageCount() : 0;
  result.PrinterName = PrinterNameOfIndex(settings.PrinterIndex);
}

void TfrmQorPreview::WritePrintResult(const _QorPrintResult& result) {
  TQRPrinterSettings& settings = Report->PrinterSettings;
  settings.FirstPage = result.FromPage;
  settings.LastPage = result.ToPage;
  settings.Copies = result.Copies;
  // The result carries the printer by name, so its index is looked up anew at each write. Collate,
  // PrintToFile and PageCount are not written to the report.
  settings.PrinterIndex = PrinterIndexOfName(result.PrinterName);
}

void TfrmQorPreview::FreeEnginePrinter() {
  // The preview lets go first, so that it does not point at a deleted printer. Clearing the
  // report's pointer afterwards makes a second call harmless.
  QRPreview->SetQRPrinter(nullptr);
  if (!Report) return;
  delete Report->QRPrinter;
  Report->QRPrinter = nullptr;
}

void TfrmQorPreview::RebuildPreview() {
  // The old pages go before new ones are prepared. If Prepare throws, the preview stays detached
  // and PageCount gives 0.
  FreeEnginePrinter();
  Report->Prepare();
  QRPreview->SetQRPrinter(Report->QRPrinter);
  ShowCurrentPage();
}

int TfrmQorPreview::PageCount() const { return QRPreview->QRPrinter() ? QRPreview->QRPrinter()->PageCount() : 0; }

void TfrmQorPreview::ShowCurrentPage() {
  StatusBar->Panels[0]->Text = "Aktuális oldal: " + IntToStr(QRPreview->PageNumber());
}

void TfrmQorPreview::QRPreviewPageAvailable(TObject*, int PageNum) {
  StatusBar->Panels[1]->Text = "Oldalak száma: " + IntToStr(PageNum);
}

void TfrmQorPreview::FormKeyPress(TObject*, char& Key) {
  if (Key == 27) aExit->Execute();
}

void TfrmQorPreview::FormShow(TObject*) {
  // Decided at each showing, not in the constructor, because ShowReport may change Options between
  // two previews on the same form. Going to the first page also resets the page left by the last
  // preview and fills the status bar.
  aPageSetup->SetVisible(!Options.contains(qpoHidePageSetup));
  aFirst->Execute();
}

// Integer steps do not undo each other exactly: 225 grows to 337, which shrinks to 224. The limits
// are tested on the zoom before a step, in the update handlers.
void TfrmQorPreview::aZoomInExecute(TObject*) { QRPreview->SetZoom(QRPreview->Zoom() * 3 / 2); }
void TfrmQorPreview::aZoomInUpdate(TObject*) { aZoomIn->SetEnabled(QRPreview->Zoom() < kZoomMax); }
void TfrmQorPreview::aZoomOutExecute(TObject*) { QRPreview->SetZoom(QRPreview->Zoom() * 2 / 3); }
void TfrmQorPreview::aZoomOutUpdate(TObject*) { aZoomOut->SetEnabled(QRPreview->Zoom() > kZoomMin); }

void TfrmQorPreview::aExitExecute(TObject*) { SetModalResult(mrCancel); }

void TfrmQorPreview::aFirstExecute(TObject*) {
  QRPreview->SetPageNumber(1);
  ShowCurrentPage();
}
// No bound is checked here; the update handler disables the action on page 1, as aNextUpdate does
// on the last page.
void TfrmQorPreview::aPrevExecute(TObject*) {
  QRPreview->SetPageNumber(QRPreview->PageNumber() - 1);
  ShowCurrentPage();
}
void TfrmQorPreview::aPrevUpdate(TObject*) { aPrev->SetEnabled(QRPreview->PageNumber() > 1); }
void TfrmQorPreview::aNextExecute(TObject*) {
  QRPreview->SetPageNumber(QRPreview->PageNumber() + 1);
  ShowCurrentPage();
}
void TfrmQorPreview::aNextUpdate(TObject*) { aNext->SetEnabled(QRPreview->PageNumber() < PageCount()); }
void TfrmQorPreview::aLastExecute(TObject*) {
  QRPreview->SetPageNumber(PageCount());
  ShowCurrentPage();
}

void TfrmQorPreview::aPrintExecute(TObject*) {
  if (!Report) return;
  // Prints without a dialog, with the range last chosen. All pages are counted afresh from the
  // engine printer; page numbers were stored by TakePrintDialog. Another range, such as a
  // selection, is refused before the report is touched.
  switch (PrintRange) {
    case prAllPages:
      CurrentResult.FromPage = 1;
      CurrentResult.ToPage = Report->QRPrinter ? Report->QRPrinter->PageCount() : 0;
      break;
    case prPageNums:
      break;
    default:
      MessageBoxA(Application->Handle(), "A kiválasztott nyomtatási mód nem megfelelő!", "Nyomtatási hiba",
                  MB_OK | MB_ICONERROR | MB_TOPMOST);
      return;
  }
  // PrintPrepared gets no arguments, so the choices have to be in the report's settings first.
  WritePrintResult(CurrentResult);
  try {
    Report->PrintPrepared();
  } catch (const EQuickRepError& e) {
    // The printer's own text names the file; the preview stays open for another try.
    MessageBoxA(Application->Handle(), e.Message().c_str(), "Nyomtatási hiba", MB_OK | MB_ICONERROR | MB_TOPMOST);
    return;
  }
  // Reached only when printing threw nothing. mrOk then ends ShowModal and makes Preview return
  // true; without the option the window stays open for further prints.
  CurrentResult.Printed = true;
  if (Options.contains(qpoCloseAfterPrint)) SetModalResult(mrOk);
}

void TfrmQorPreview::SetupPrintDialog() {
  const TQRPrinter& engine = *Report->QRPrinter;
  // The printer object must be set before the dialog runs, as RunPrinterDialog takes the name to
  // show from it. The caller has checked that the engine printer exists.
  Printer().SetPrinterIndex(engine.PrinterIndex);
  Printer().Orientation = engine.Orientation;
  PrintDialog->Options = QorPrintOptionsToDialogOptions(Options);
  PrintDialog->MinPage = 1;
  PrintDialog->MaxPage = engine.PageCount();
  PrintDialog->Copies = CurrentResult.Copies;
  // A page of 0 means none chosen yet and becomes the end of the range: with 5 pages, 0 and 0 open
  // as 1 to 5.
  PrintDialog->FromPage = CurrentResult.FromPage ? CurrentResult.FromPage : PrintDialog->MinPage;
  PrintDialog->ToPage = CurrentResult.ToPage ? CurrentResult.ToPage : PrintDialog->MaxPage;
  PrintDialog->PrintRange = PrintRange;
}

void TfrmQorPreview::TakePrintDialog() {
  // Compares the printer just confirmed with the report's, which still holds the old one because
  // nothing is written there before printing.
  const bool otherPrinter = Printer().PrinterIndex() != Report->PrinterSettings.PrinterIndex;
  DialogOptionsToQorPrintOptions(PrintDialog->Options, Options);
  // With this option the dialog's number is overruled: 3 copies chosen for a report set to 1 give
  // 1. It must happen before CurrentResult takes the number.
  if (Options.contains(qpoCopiesFromReport)) PrintDialog->Copies = Report->PrinterSettings.Copies;
  if (Options.contains(qpoOrientationFromPrinter))
    Report->QRPrinter->Orientation = Printer().Orientation;
  else
    Printer().Orientation = Report->QRPrinter->Orientation;
  CurrentResult.Copies = PrintDialog->Copies;
  CurrentResult.FromPage = PrintDialog->FromPage;
  CurrentResult.ToPage = PrintDialog->ToPage;
  CurrentResult.PrinterName = PrinterNameOfIndex(Printer().PrinterIndex());
  CurrentResult.PrintToFile = PrintDialog->PrintToFile;
  CurrentResult.Collate = PrintDialog->Collate;
  PrintRange = PrintDialog->PrintRange;
  // Comes last because it frees the engine printer whose orientation is used above.
  if (otherPrinter) RebuildPreview();
}

void TfrmQorPreview::aPrintSetupExecute(TObject*) {
  if (!Report || !Report->QRPrinter) return;
  SetupPrintDialog();
  // A cancelled dialog leaves CurrentResult, PrintRange and Options as they were.
  if (RunPrinterDialog(*PrintDialog, PrintDialog->PrinterName)) TakePrintDialog();
}

void TfrmQorPreview::aPageSetupExecute(TObject*) {
  // The choice goes to the printer object alone; CurrentResult and the report's settings do not
  // change here.
  RunPrinterDialog(*PrinterSetupDialog, PrinterSetupDialog->PrinterName);
}
