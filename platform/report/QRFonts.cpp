#include "platform/report/QRFonts.h"

#include "platform/report/CairoLibrary.h"
#include "platform/win/CodePage.h"
#include "platform/vcl/SysUtils.h"

namespace qr {

namespace {

constexpr double kMmPerPoint = 25.4 / 72.0;
// Fonts are measured at this many units per point and scaled down, so no hinting
// or rounding of a small size changes the result.
constexpr double kMeasureScale = 100.0;

bool SameName(const std::string& a, const char* b) { return AnsiSameText(a, b); }

// One measuring context per thread.
cairo_t* MeasureContext() {
  struct Holder {
    cairo_surface_t* surface = Cairo().image_surface_create(CAIRO_FORMAT_A8, 1, 1);
    cairo_t* cr = Cairo().create(surface);
    ~Holder() {
      Cairo().destroy(cr);
      Cairo().surface_destroy(surface);
    }
  };
  thread_local Holder holder;
  return holder.cr;
}

void SelectFace(cairo_t* cr, const TQRFont& font, double size) {
  Cairo().select_font_face(cr, FontFamily(font.Name).c_str(),
                         font.Italic ? CAIRO_FONT_SLANT_ITALIC : CAIRO_FONT_SLANT_NORMAL,
                         font.Bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
  Cairo().set_font_size(cr, size);
  cairo_font_options_t* options = Cairo().font_options_create();
  Cairo().font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
  Cairo().font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
  Cairo().set_font_options(cr, options);
  Cairo().font_options_destroy(options);
}

}  // namespace

std::string FontFamily(const std::string& name) {
  if (SameName(name, "Courier New") || SameName(name, "Courier")) return "Liberation Mono";
  if (SameName(name, "Times New Roman") || SameName(name, "Symbol")) return "Liberation Serif";
  return "Liberation Sans";
}

std::string DrawnText(const TQRFont& font, const std::string& text) {
  if (!SameName(font.Name, "Symbol")) return Cp1250ToUtf8(text);
  // Symbol places the Greek alphabet on the Latin letters (UTF-8 bytes, a..z and A..Z).
  static const char* const kLower[26] = {"\xCE\xB1", "\xCE\xB2", "\xCF\x87", "\xCE\xB4", "\xCE\xB5", "\xCF\x86", "\xCE\xB3", "\xCE\xB7", "\xCE\xB9", "\xCF\x95", "\xCE\xBA", "\xCE\xBB", "\xCE\xBC",
                                         "\xCE\xBD", "\xCE\xBF", "\xCF\x80", "\xCE\xB8", "\xCF\x81", "\xCF\x83", "\xCF\x84", "\xCF\x85", "\xCF\x96", "\xCF\x89", "\xCE\xBE", "\xCF\x88", "\xCE\xB6"};
  static const char* const kUpper[26] = {"\xCE\x91", "\xCE\x92", "\xCE\xA7", "\xCE\x94", "\xCE\x95", "\xCE\xA6", "\xCE\x93", "\xCE\x97", "\xCE\x99", "\xCF\x91", "\xCE\x9A", "\xCE\x9B", "\xCE\x9C",
                                         "\xCE\x9D", "\xCE\x9F", "\xCE\xA0", "\xCE\x98", "\xCE\xA1", "\xCE\xA3", "\xCE\xA4", "\xCE\xA5", "\xCF\x82", "\xCE\xA9", "\xCE\x9E", "\xCE\xA8", "\xCE\x96"};
  std::string out;
  for (char c : text) {
    if (c >= 'a' && c <= 'z') out += kLower[c - 'a'];
    else if (c >= 'A' && c <= 'Z') out += kUpper[c - 'A'];
    else out += Cp1250ToUtf8(std::string(1, c));
  }
  return out;
}

TQRFontMetrics FontMetrics(const TQRFont& font) {
  cairo_t* cr = MeasureContext();
  SelectFace(cr, font, font.Size * kMeasureScale);
  cairo_font_extents_t e;
  Cairo().font_extents(cr, &e);
  const double k = kMmPerPoint / kMeasureScale;
  return {e.ascent * k, e.descent * k, e.height * k};
}

double TextWidth(const TQRFont& font, const std::string& text) {
  if (text.empty()) return 0;
  cairo_t* cr = MeasureContext();
  SelectFace(cr, font, font.Size * kMeasureScale);
  cairo_text_extents_t e;
  Cairo().text_extents(cr, DrawnText(font, text).c_str(), &e);
  return e.x_advance * kMmPerPoint / kMeasureScale;
}

TQRInkExtents InkExtents(const TQRFont& font, const std::string& text) {
  if (text.empty()) return {};
  cairo_t* cr = MeasureContext();
  SelectFace(cr, font, font.Size * kMeasureScale);
  cairo_text_extents_t e;
  Cairo().text_extents(cr, DrawnText(font, text).c_str(), &e);
  if (e.width <= 0 || e.height <= 0) return {};
  const double k = kMmPerPoint / kMeasureScale;
  return {e.x_bearing * k, e.y_bearing * k, (e.x_bearing + e.width) * k, (e.y_bearing + e.height) * k};
}

TQRUnderline Underline(const TQRFont& font) { return {0.3, font.Size * 0.05 * kMmPerPoint}; }

void SelectFont(cairo_t* cr, const TQRFont& font) { SelectFace(cr, font, font.Size * kMmPerPoint); }

}  // namespace qr
