/*
 * Keeps the page number valid for the attached printer: SetQRPrinter stores the new printer first,
 * because the clamp in SetPageNumber reads the page count through it.
 */
#include "platform/report/QRPreview.h"

#include <algorithm>

TQRPreview::TQRPreview(TComponent* AOwner) : TCustomControl(AOwner) {}

void TQRPreview::SetZoom(int zoom) {
  if (zoom > 0) zoom_ = zoom;
}

void TQRPreview::SetPageNumber(int page) { pageNumber_ = std::clamp(page, 1, std::max(PageCount(), 1)); }

void TQRPreview::SetQRPrinter(TQRPrinter* printer) {
  printer_ = printer;
  // With 3 pages a former page 5 becomes 3; without pages it becomes 1.
  SetPageNumber(pageNumber_);
  for (int n = 1; n <= PageCount(); ++n)
    if (OnPageAvailable) OnPageAvailable(this, n);
}

const TQRPage* TQRPreview::CurrentPage() const {
  return PageCount() ? &printer_->Page(pageNumber_) : nullptr;
}

AnsiString TQRPreview::SnapshotValue() const {
  return "page " + std::to_string(PageCount() ? pageNumber_ : 0) + " of " + std::to_string(PageCount()) + ", zoom " +
         std::to_string(zoom_) + "%";
}

std::vector<AnsiString> TQRPreview::SnapshotLines() const {
  const TQRPage* page = CurrentPage();
  return page ? page->Texts() : std::vector<AnsiString>();
}
