#include "platform/report/QRPdf.h"

#include "platform/report/QRData.h"
#include "platform/report/QRFonts.h"
#include "platform/report/CairoLibrary.h"
#include "platform/win/CodePage.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <cmath>

namespace qr {

namespace {

constexpr double kPointsPerMm = 72.0 / 25.4;

void SetColor(cairo_t* cr, uint32_t color) {
  Cairo().set_source_rgb(cr, (color & 0xFF) / 255.0, ((color >> 8) & 0xFF) / 255.0,
                       ((color >> 16) & 0xFF) / 255.0);
}

void ShapePath(cairo_t* cr, const TQRPageItem& i) {
  switch (i.Kind) {
    case TQRItemKind::Rectangle:
      Cairo().rectangle(cr, i.Left, i.Top, i.Width, i.Height);
      break;
    case TQRItemKind::Ellipse:
      if (i.Width <= 0 || i.Height <= 0) return;
      Cairo().save(cr);
      Cairo().translate(cr, i.Left + i.Width / 2, i.Top + i.Height / 2);
      Cairo().scale(cr, i.Width / 2, i.Height / 2);
      Cairo().arc(cr, 0, 0, 1, 0, 2 * M_PI);
      Cairo().restore(cr);
      break;
    case TQRItemKind::RoundRect: {
      double r = std::min(i.Width, i.Height) / 4;
      double x = i.Left, y = i.Top, w = i.Width, h = i.Height;
      Cairo().new_sub_path(cr);
      Cairo().arc(cr, x + w - r, y + r, r, -M_PI / 2, 0);
      Cairo().arc(cr, x + w - r, y + h - r, r, 0, M_PI / 2);
      Cairo().arc(cr, x + r, y + h - r, r, M_PI / 2, M_PI);
      Cairo().arc(cr, x + r, y + r, r, M_PI, 3 * M_PI / 2);
      Cairo().close_path(cr);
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
      Cairo().move_to(cr, i.Left, baseline);
      Cairo().show_text(cr, DrawnText(i.Font, i.Text).c_str());
      if (i.Font.Underline) {
        const TQRUnderline line = Underline(i.Font);
        Cairo().set_line_width(cr, line.Pen);
        Cairo().move_to(cr, i.Left, baseline + line.Offset);
        Cairo().line_to(cr, i.Left + i.Width, baseline + line.Offset);
        Cairo().stroke(cr);
      }
      return;
    }
    case TQRItemKind::Line:
      if (i.PenWidth <= 0) return;
      SetColor(cr, i.PenColor);
      Cairo().set_line_width(cr, i.PenWidth);
      Cairo().move_to(cr, i.Left, i.Top);
      Cairo().line_to(cr, i.Left + i.Width, i.Top + i.Height);
      Cairo().stroke(cr);
      return;
    default:
      if (i.Filled) {
        ShapePath(cr, i);
        SetColor(cr, i.BrushColor);
        Cairo().fill(cr);
      }
      if (i.PenWidth > 0) {
        ShapePath(cr, i);
        SetColor(cr, i.PenColor);
        Cairo().set_line_width(cr, i.PenWidth);
        Cairo().stroke(cr);
      }
      return;
  }
}

}  // namespace

void RenderPdf(const std::vector<const TQRPage*>& pages, const std::string& path, const std::string& title,
               int folder) {
  // The file is created new: never written through an entry standing at its name.
  const int fd = openat(folder, path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0) throw EQuickRepError("PDF not written: " + path + ": " + std::strerror(errno));
  try {
    RenderPdfTo(pages, fd, title);
  } catch (...) {
    close(fd);
    throw;
  }
  if (close(fd) != 0) throw EQuickRepError("PDF not written: " + path + ": " + std::strerror(errno));
}

void RenderPdfTo(const std::vector<const TQRPage*>& pages, int fd, const std::string& title) {
  double w = pages.empty() ? 210 : pages.front()->Width;
  double h = pages.empty() ? 297 : pages.front()->Height;
  const CairoEntries& cairo = Cairo();
  struct Output {
    int fd;
    bool failed = false;
  } output{fd};
  const auto write = [](void* closure, const unsigned char* data, unsigned int length) {
    auto* out = static_cast<Output*>(closure);
    for (unsigned int done = 0; !out->failed && done < length;) {
      const ssize_t n = ::write(out->fd, data + done, length - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) out->failed = true;
      else done += static_cast<unsigned int>(n);
    }
    return out->failed ? CAIRO_STATUS_WRITE_ERROR : CAIRO_STATUS_SUCCESS;
  };
  cairo_surface_t* surface = cairo.pdf_surface_create_for_stream(write, &output, w * kPointsPerMm, h * kPointsPerMm);
  Cairo().pdf_surface_set_metadata(surface, CAIRO_PDF_METADATA_TITLE, Cp1250ToUtf8(title).c_str());
  cairo_t* cr = Cairo().create(surface);
  for (const TQRPage* page : pages) {
    Cairo().pdf_surface_set_size(surface, page->Width * kPointsPerMm, page->Height * kPointsPerMm);
    Cairo().save(cr);
    Cairo().scale(cr, kPointsPerMm, kPointsPerMm);
    for (const auto& item : page->Items) DrawItem(cr, item);
    Cairo().restore(cr);
    Cairo().show_page(cr);
  }
  Cairo().destroy(cr);
  Cairo().surface_finish(surface);
  cairo_status_t status = Cairo().surface_status(surface);
  Cairo().surface_destroy(surface);
  if (status != CAIRO_STATUS_SUCCESS)
    throw EQuickRepError(std::string("PDF not written: ") + Cairo().status_to_string(status));
}

}  // namespace qr
