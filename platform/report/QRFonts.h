// Fonts of printed reports: the layouts' font names mapped to the metric-compatible
// Liberation fonts, text measuring and font selection on a cairo context.
#pragma once

#include "platform/report/QRPage.h"

#include <string>

typedef struct _cairo cairo_t;

namespace qr {

// "Arial" -> "Liberation Sans", "Courier New" -> "Liberation Mono",
// "Times New Roman" and "Symbol" -> "Liberation Serif"; any other name -> "Liberation Sans".
std::string FontFamily(const std::string& name);

// The UTF-8 text drawn for a CP1250 text: the Symbol font shows Latin letters as
// Greek ones ("l" -> lambda), as that font does.
std::string DrawnText(const TQRFont& font, const std::string& text);

struct TQRFontMetrics {
  double Ascent = 0;   // mm above the baseline
  double Descent = 0;  // mm below it
  double Height = 0;   // mm from one line to the next
};

TQRFontMetrics FontMetrics(const TQRFont& font);
// Advance width in mm of a CP1250 text.
double TextWidth(const TQRFont& font, const std::string& text);

// The ink of a CP1250 text drawn from the origin on its baseline: mm right of the origin
// (Left, Right) and below the baseline (Top is negative above it). All 0 for a text
// without ink.
struct TQRInkExtents {
  double Left = 0, Top = 0, Right = 0, Bottom = 0;
};
TQRInkExtents InkExtents(const TQRFont& font, const std::string& text);

// Both at once: the advance width (TextWidth) and the ink (InkExtents) of a CP1250 text.
struct TQRTextExtents {
  double Advance = 0;
  TQRInkExtents Ink;
};
TQRTextExtents TextExtents(const TQRFont& font, const std::string& text);

// The line under an underlined text: mm below the baseline and its width in mm.
struct TQRUnderline {
  double Offset = 0, Pen = 0;
};
TQRUnderline Underline(const TQRFont& font);

// Selects the font on a context whose user unit is the millimetre.
void SelectFont(cairo_t* cr, const TQRFont& font);

}  // namespace qr
