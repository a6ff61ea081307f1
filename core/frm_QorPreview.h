// TfrmQorPreview: the module's print preview. Preview shows the prepared pages of a report
// modally; the user pages, zooms, chooses printer, copies and page range in the print dialog
// and prints. The options tune each call; CurrentResult holds what was printed, and the
// report leaves with the printer settings it came with.
#pragma once

#include "core/Qorprintutils.h"
#include "platform/report/QRPreview.h"
#include "platform/report/QuickRpt.h"
#include "platform/vcl/ActnList.h"
#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/Dialogs.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/ImgList.h"

class TfrmQorPreview : public TForm {
 public:
  // Options: the print dialog's options plus qpoCloseAfterPrint, qpoCopiesFromReport and
  // qpoHidePageSetup; both results reset; all pages.
  explicit TfrmQorPreview(TComponent* AOwner);

  // Previews the report modally. No printer installed: the box "Nincs kiválasztható
  // nyomtató!" and false, the report not prepared. True only when a print closed the
  // window (qpoCloseAfterPrint). CurrentResult: what was printed, else reset.
  bool Preview(TCustomQuickRep* report);
  // Previews on frmQorPreview (a temporary form when there is none) with its options plus
  // add minus remove; copies CurrentResult into result when given.
  static bool ShowReport(TCustomQuickRep* report, _QorPrintResult* result, const QorPrintOptions& add,
                         const QorPrintOptions& remove);

  TToolBar* ToolBar;
  TToolButton* tbExit;
  TToolButton* tbFirst;
  TToolButton* tbPrev;
  TToolButton* tbNext;
  TToolButton* tbLast;
  TToolButton* tbPrint;
  TToolButton* tbPrintSetup;
  TToolButton* tbPageSetup;
  TToolButton* tbZoomIn;
  TToolButton* tbZoomOut;
  TQRPreview* QRPreview;
  TStatusBar* StatusBar;
  TImageList* ImageList;
  TActionList* ActionList;
  TAction* aZoomIn;
  TAction* aZoomOut;
  TAction* aExit;
  TAction* aPrint;
  TAction* aFirst;
  TAction* aPrev;
  TAction* aNext;
  TAction* aLast;
  TAction* aPrintSetup;
  TAction* aPageSetup;
  TPrintDialog* PrintDialog;
  TPrinterSetupDialog* PrinterSetupDialog;

  void FormKeyPress(TObject* Sender, char& Key);
  void FormShow(TObject* Sender);
  void aZoomInExecute(TObject* Sender);
  void aZoomInUpdate(TObject* Sender);
  void aZoomOutExecute(TObject* Sender);
  void aZoomOutUpdate(TObject* Sender);
  void aExitExecute(TObject* Sender);
  void aPrintExecute(TObject* Sender);
  void aFirstExecute(TObject* Sender);
  void aPrevExecute(TObject* Sender);
  void aPrevUpdate(TObject* Sender);
  void aNextExecute(TObject* Sender);
  void aNextUpdate(TObject* Sender);
  void aLastExecute(TObject* Sender);
  void aPrintSetupExecute(TObject* Sender);
  void aPageSetupExecute(TObject* Sender);
  void QRPreviewPageAvailable(TObject* Sender, int PageNum);

  TCustomQuickRep* Report = nullptr;  // not owned
  QorPrintOptions Options;
  _QorPrintResult SavedResult;    // the report's printer settings before the preview
  _QorPrintResult CurrentResult;  // the settings to print with; after a print, what was printed
  AnsiString DefaultTitle;        // the print job's title for reports without one
  TPrintRange PrintRange;         // the range chosen in the last print dialog

 private:
  // The report's first and last page, copies, page count and printer name into result.
  void ReadPrintResult(_QorPrintResult& result);
  // The result's pages, copies and printer (by name) into the report's printer settings.
  void WritePrintResult(const _QorPrintResult& result);
  void SetupPrintDialog();
  void TakePrintDialog();
  void RebuildPreview();
  // Detaches the report's engine printer from the preview, frees it and clears the report's
  // reference.
  void FreeEnginePrinter();
  // "Aktuális oldal: n" into status panel 0.
  void ShowCurrentPage();
  int PageCount() const;
};

extern TfrmQorPreview* frmQorPreview;
