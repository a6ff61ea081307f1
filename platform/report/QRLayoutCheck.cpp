/*
 * Checks finished pages for texts that print badly. InkBox works out where the ink of a text falls
 * on the page, and LayoutFaults compares that with the text's own box, the page margins and the
 * ink of the other texts. CutTexts separately lists the texts flagged as cut. LogLayout runs both
 * over a printed job and appends the lines to the file named by EC_LAYOUT_LOG.
 */
#include "platform/report/QRLayoutCheck.h"

#include "base/ClassicText.h"
#include "base/ThreadEnd.h"
#include "platform/report/QRFonts.h"
#include "platform/win/CodePage.h"
#include "platform/win/WinFile.h"
#include "platform/win/WinPath.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace qr {

namespace {

// Differences below this (mm) are rounding, not a fault.
constexpr double kSlack = 0.01;

// Two decimals match kSlack: limits overstepped by more than 0.01 mm still show as different
// numbers.
std::string Mm(double v) { return classic::Fixed(v, 2); }

std::string Describe(const TQRPage& page, const TQRPageItem& item) {
  return "page " + std::to_string(page.Number) + " " + item.Name + " \"" + Cp1250ToUtf8(item.Text) + "\"";
}

// The overlap must exceed kSlack both ways: boxes spanning 10 to 20 and 19.995 to 30 overlap by
// 0.005 mm and do not cross.
bool Crosses(const TQRInkBox& a, const TQRInkBox& b) {
  return std::min(a.Right, b.Right) - std::max(a.Left, b.Left) > kSlack &&
         std::min(a.Bottom, b.Bottom) - std::max(a.Top, b.Top) > kSlack;
}

// Meaningful only for boxes that cross; for others the right edge could lie left of the left one.
TQRInkBox Crossing(const TQRInkBox& a, const TQRInkBox& b) {
  return {std::max(a.Left, b.Left), std::max(a.Top, b.Top), std::min(a.Right, b.Right), std::min(a.Bottom, b.Bottom)};
}

// Whether a filled shape drawn between items from and to (both excluded from, to
// included) covers the area.
bool CoveredBetween(const TQRPage& page, size_t from, size_t to, const TQRInkBox& area) {
  // Items later in the list count as drawn over earlier ones. A single shape has to cover the
  // whole area; two that cover half each do not count.
  for (size_t k = from + 1; k <= to && k < page.Items.size(); ++k) {
    const TQRPageItem& s = page.Items[k];
    if (s.Kind == TQRItemKind::Text || s.Kind == TQRItemKind::Line || !s.Filled) continue;
    if (s.Left <= area.Left + kSlack && s.Top <= area.Top + kSlack && s.Left + s.Width >= area.Right - kSlack &&
        s.Top + s.Height >= area.Bottom - kSlack)
      return true;
  }
  return false;
}

}  // namespace

// The result is in page millimetres: with Top 50, an ascent of 4 and ink from -3 to 1 around the
// baseline, the box runs from 51 to 55. Items without ink give an empty box, which LayoutFaults
// skips.
TQRInkBox InkBox(const TQRPageItem& text) {
  if (text.Kind != TQRItemKind::Text || text.Text.empty()) return {};
  const TQRInkExtents ink = InkExtents(text.Font, text.Text);
  if (ink.Right <= ink.Left) return {};
  const double baseline = text.Top + FontMetrics(text.Font).Ascent;
  TQRInkBox box{text.Left + ink.Left, baseline + ink.Top, text.Left + ink.Right, baseline + ink.Bottom};
  if (text.Font.Underline) {  // the line the renderer draws under the text's advance
    const TQRUnderline line = Underline(text.Font);
    // The underline spans the advance, which can be wider than the ink. At 10 points it reaches
    // 0.3 + 0.18 / 2, about 0.39 mm, below the baseline; deeper letters keep their own bottom.
    box.Left = std::min(box.Left, text.Left);
    box.Right = std::max(box.Right, text.Left + text.Width);
    box.Bottom = std::max(box.Bottom, baseline + line.Offset + line.Pen / 2);
  }
  return box;
}

std::vector<std::string> LayoutFaults(const TQRPage& page) {
  std::vector<std::string> faults;
  // Runs parallel to inks: texts[n] is the position in page.Items of the text whose ink is
  // inks[n].
  std::vector<size_t> texts;
  std::vector<TQRInkBox> inks;
  for (size_t i = 0; i < page.Items.size(); ++i) {
    const TQRPageItem& item = page.Items[i];
    const TQRInkBox ink = InkBox(item);
    if (ink.Empty()) continue;
    texts.push_back(i);
    inks.push_back(ink);
    if (item.BoxWidth > 0 &&
        (ink.Left < item.BoxLeft - kSlack || ink.Right > item.BoxLeft + item.BoxWidth + kSlack))
      faults.push_back(Describe(page, item) + " is drawn from " + Mm(ink.Left) + " to " + Mm(ink.Right) +
                       " mm, outside its box from " + Mm(item.BoxLeft) + " to " +
                       Mm(item.BoxLeft + item.BoxWidth) + " mm");
    if (ink.Left < page.LeftMargin - kSlack || ink.Top < page.TopMargin - kSlack ||
        ink.Right > page.Width - page.RightMargin + kSlack || ink.Bottom > page.Height - page.BottomMargin + kSlack)
      faults.push_back(Describe(page, item) + " leaves the printable area");
  }
  for (size_t a = 0; a < texts.size(); ++a)
    for (size_t b = a + 1; b < texts.size(); ++b) {
      // Crosses has to come first, since Crossing relies on it. A filled shape between the two
      // texts hides the earlier one there, so that pair is no fault.
      if (!Crosses(inks[a], inks[b]) || CoveredBetween(page, texts[a], texts[b], Crossing(inks[a], inks[b])))
        continue;
      faults.push_back(Describe(page, page.Items[texts[a]]) + " and " + Describe(page, page.Items[texts[b]]) +
                       " are drawn over each other");
    }
  return faults;
}

// Goes by the item's Cut flag without measuring, because a text shortened to fit its box no longer
// oversteps it.
std::vector<std::string> CutTexts(const TQRPage& page) {
  std::vector<std::string> cut;
  for (const TQRPageItem& item : page.Items)
    if (item.Kind == TQRItemKind::Text && item.Cut)
      cut.push_back(Describe(page, item) + " is cut to fit its box from " + Mm(item.BoxLeft) + " to " +
                    Mm(item.BoxLeft + item.BoxWidth) + " mm");
  return cut;
}

namespace {

// The lines of every page, in page order.
std::vector<std::string> OverPages(const std::vector<TQRPage>& pages,
                                   std::vector<std::string> (*of)(const TQRPage&)) {
  std::vector<std::string> lines;
  for (const TQRPage& page : pages) {
    std::vector<std::string> more = of(page);
    lines.insert(lines.end(), more.begin(), more.end());
  }
  return lines;
}

}  // namespace

// The parameter type of OverPages picks the single-page overload here, so this does not call
// itself.
std::vector<std::string> LayoutFaults(const std::vector<TQRPage>& pages) { return OverPages(pages, LayoutFaults); }

std::vector<std::string> CutTexts(const std::vector<TQRPage>& pages) { return OverPages(pages, CutTexts); }

void LogLayout(const std::string& printedFile, const std::vector<TQRPage>& pages) {
  const char* log = std::getenv("EC_LAYOUT_LOG");
  // Unset or empty means no log, and nothing is measured.
  if (!log || !*log) return;
  try {
    std::string lines = "printed " + printedFile + "\n";
    for (const std::string& fault : LayoutFaults(pages)) lines += "fault " + fault + "\n";
    for (const std::string& cut : CutTexts(pages)) lines += "cut " + cut + "\n";
    // Never through a link or into a pipe standing at the log's name.
    WinAppendToFile(LinuxToWinPath(log).c_str(), lines.data(), static_cast<DWORD>(lines.size()));
  } catch (...) {
    // Failures while checking or appending are caught here; PassThreadEnd has to be called inside
    // the handler, while the exception is still current.
    ec::PassThreadEnd();
  }
}

}  // namespace qr
