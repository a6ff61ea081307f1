// The report engine's preview control: shows one page of a prepared report (an
// engine printer it does not own) at a zoom, and tells when pages are available.
#pragma once

#include "platform/report/QuickRpt.h"
#include "platform/vcl/Controls.h"

#include <functional>

class TQRPreview : public TCustomControl {
 public:
  explicit TQRPreview(TComponent* AOwner);

  // Percent of the page's natural size; any positive value is taken as asked.
  int Zoom() const { return zoom_; }
  void SetZoom(int zoom);

  // The page shown, counted from 1; setting keeps it within 1 .. the page count.
  int PageNumber() const { return pageNumber_; }
  void SetPageNumber(int page);

  // Attaching fires OnPageAvailable for every page, in order; null detaches.
  TQRPrinter* QRPrinter() const { return printer_; }
  void SetQRPrinter(TQRPrinter* printer);

  // The page shown, or null without pages.
  const TQRPage* CurrentPage() const;

  std::function<void(TObject* Sender, int PageNum)> OnPageAvailable;

  // "page n of m, zoom z%" and the texts of the page shown.
  AnsiString SnapshotValue() const override;
  std::vector<AnsiString> SnapshotLines() const override;

 private:
  int PageCount() const { return printer_ ? printer_->PageCount() : 0; }
  TQRPrinter* printer_ = nullptr;
  int zoom_ = 100;
  int pageNumber_ = 1;
};
