#include "platform/report/QRPdf.h"

#include "platform/report/QRData.h"
#include "platform/report/QRFonts.h"
#include "platform/win/CodePage.h"

#include <cairo-pdf.h>
#include <cairo.h>

#include <algorithm>
#include <cmath>

namespace qr {

namespace {

constexpr double kPointsPerMm = 72.0 / 25.4;

void SetColor(cairo_t* cr, uint32_t color) {
  cairo_set_source_rgb(cr, (color & 0xFF) / 255.0, ((color >> 8) & 0xFF) / 255.0,
                       ((color >> 16) & 0xFF) / 255.0);
}

void ShapePath(cairo_t* cr, const TQRPageItem& i) {
  switch (i.Kind) {
    case TQRItemKind::Rectangle:
      cairo_rectangle(cr, i.Left, i.Top, i.Width, i.Height);
      break;
    case TQRItemKind::Ellipse:
      if (i.Width <= 0 || i.Height <= 0) return;
      cairo_save(cr);
      cairo_translate(cr, i.Left + i.Width / 2, i.Top + i.Height / 2);
      cairo_scale(cr, i.Width / 2, i.Height / 2);
      cairo_arc(cr, 0, 0, 1, 0, 2 * M_PI);
      cairo_restore(cr);
      break;
    case TQRItemKind::RoundRect: {
      double r = std::min(i.Width, i.Height) / 4;
      double x = i.Left, y = i.Top, w = i.Width, h = i.Height;
      cairo_new_sub_path(cr);
      cairo_arc(cr, x + w - r, y + r, r, -M_PI / 2, 0);
      cairo_arc(cr, x + w - r, y + h - r, r, 0, M_PI / 2);
      cairo_arc(cr, x + r, y + h - r, r, M_PI / 2, M_PI);
      cairo_arc(cr, x + r, y + r, r, M_PI, 3 * M_PI / 2);
      cairo_close_path(cr);
      break;
    }
    default:
      break;
  }
}

void DrawItem(cairo_t* cr, const TQRPageItem& i) {
  switch (i.Kind) {
    case TQRItemKind::Text: {
      if (i.Text.empty()) return;
      SelectFont(cr, i.Font);
      SetColor(cr, i.Font.Color);
      double baseline = i.Top + FontMetrics(i.Font).Ascent;
      cairo_move_to(cr, i.Left, baseline);
      cairo_show_text(cr, DrawnText(i.Font, i.Text).c_str());
      if (i.Font.Underline) {
        cairo_set_line_width(cr, i.Font.Size * 0.05 / kPointsPerMm);
        cairo_move_to(cr, i.Left, baseline + 0.3);
        cairo_line_to(cr, i.Left + i.Width, baseline + 0.3);
        cairo_stroke(cr);
      }
      return;
    }
    case TQRItemKind::Line:
      if (i.PenWidth <= 0) return;
      SetColor(cr, i.PenColor);
      cairo_set_line_width(cr, i.PenWidth);
      cairo_move_to(cr, i.Left, i.Top);
      cairo_line_to(cr, i.Left + i.Width, i.Top + i.Height);
      cairo_stroke(cr);
      return;
    default:
      if (i.Filled) {
        ShapePath(cr, i);
        SetColor(cr, i.BrushColor);
        cairo_fill(cr);
      }
      if (i.PenWidth > 0) {
        ShapePath(cr, i);
        SetColor(cr, i.PenColor);
        cairo_set_line_width(cr, i.PenWidth);
        cairo_stroke(cr);
      }
      return;
  }
}

}  // namespace

void RenderPdf(const std::vector<const TQRPage*>& pages, const std::string& path, const std::string& title) {
  double w = pages.empty() ? 210 : pages.front()->Width;
  double h = pages.empty() ? 297 : pages.front()->Height;
  cairo_surface_t* surface = cairo_pdf_surface_create(path.c_str(), w * kPointsPerMm, h * kPointsPerMm);
  cairo_pdf_surface_set_metadata(surface, CAIRO_PDF_METADATA_TITLE, Cp1250ToUtf8(title).c_str());
  cairo_t* cr = cairo_create(surface);
  for (const TQRPage* page : pages) {
    cairo_pdf_surface_set_size(surface, page->Width * kPointsPerMm, page->Height * kPointsPerMm);
    cairo_save(cr);
    cairo_scale(cr, kPointsPerMm, kPointsPerMm);
    for (const auto& item : page->Items) DrawItem(cr, item);
    cairo_restore(cr);
    cairo_show_page(cr);
  }
  cairo_destroy(cr);
  cairo_surface_finish(surface);
  cairo_status_t status = cairo_surface_status(surface);
  cairo_surface_destroy(surface);
  if (status != CAIRO_STATUS_SUCCESS)
    throw EQuickRepError(std::string("PDF not written: ") + cairo_status_to_string(status));
}

}  // namespace qr
