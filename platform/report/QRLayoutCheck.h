// Where the texts of laid-out pages land as drawn, in their fonts' real metrics: a text
// that leaves its box, covers another text or leaves the printable area reads wrong on
// paper although the page model holds the right words.
#pragma once

#include "platform/report/QRPage.h"

#include <string>
#include <vector>

namespace qr {

// The ink of a text item on its page, in mm.
struct TQRInkBox {
  double Left = 0, Top = 0, Right = 0, Bottom = 0;
  bool Empty() const { return Right <= Left || Bottom <= Top; }
};
TQRInkBox InkBox(const TQRPageItem& text);

// One line per fault of the page, naming the page, the items and their texts (UTF-8):
// - a text with a box (BoxWidth > 0) whose ink reaches past the box's left or right edge;
// - a text whose ink crosses the ink of another text, unless a filled shape drawn after
//   the earlier text covers the crossing (a label with an opaque background laid over
//   a placeholder);
// - a text whose ink lies outside the page's margins.
// Empty when the page reads right.
std::vector<std::string> LayoutFaults(const TQRPage& page);
// The faults of every page, in page order.
std::vector<std::string> LayoutFaults(const std::vector<TQRPage>& pages);

// One line per data text of the page that was cut to fit its box (TQRPageItem::Cut): on
// paper it lacks characters. A station's real data may be cut; tests count a cut as a
// fault, so that a box too small for its field's longest value shows up.
std::vector<std::string> CutTexts(const TQRPage& page);
// The cut texts of every page, in page order.
std::vector<std::string> CutTexts(const std::vector<TQRPage>& pages);

// When the environment names a log file in EC_LAYOUT_LOG, appends to it one line
// "printed FILE" for a printed job, one line "fault TEXT" for each fault of its pages and
// one line "cut TEXT" for each cut text, so that a run of the whole program can be checked;
// nothing otherwise. A log that cannot be written is left alone: the print stands. The lines
// are appended only to a plain file of that name (made when missing): never through a link,
// never waiting on a pipe (WinAppendToFile).
void LogLayout(const std::string& printedFile, const std::vector<TQRPage>& pages);

}  // namespace qr
