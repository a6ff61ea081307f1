#include "platform/report/QRPdf.h"

#include "base/StandardStreams.h"
#include "platform/report/QRData.h"
#include "platform/report/QRFonts.h"
#include "platform/report/CairoLibrary.h"
#include "platform/win/CodePage.h"
#include "platform/win/LibraryCalls.h"
#include "platform/win/WinFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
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

// A print in progress is written to a temporary file of the folder, named after its process;
// only a complete file is given its final name.
constexpr const char* kTempPrefix = ".~nyomtatas-";
constexpr const char* kTempSuffix = ".part";

[[noreturn]] void Failed(int error) {
  throw EPdfWriteError("PDF not written: " + SystemReason(error), error);
}

// Removes the temporary files of prints whose process has ended (killed half-way): plain files
// of the temporaries' names only, of writers known to have ended.
void RemoveLeftovers(int folder) {
  const int listing = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  DIR* dir = listing >= 0 ? ::fdopendir(listing) : nullptr;
  if (!dir) {
    if (listing >= 0) ::close(listing);
    return;
  }
  const size_t prefix = std::strlen(kTempPrefix), suffix = std::strlen(kTempSuffix);
  while (const dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    if (name.size() > prefix + suffix && name.compare(0, prefix, kTempPrefix) == 0)
      WinRemoveLeftover(folder, name, kTempSuffix);
  }
  ::closedir(dir);
}

// The temporary file of a print, created new in the folder (never through an entry standing there)
// and held as written (WinHoldAsWriter) until it has its final name or is gone: closed last.
class TempFile {
 public:
  explicit TempFile(int folder) {
    // The process first, then a part no one can foresee (WinUniqueName, which tells whether its
    // writer ended).
    const auto create = [folder](const std::string& name) {
      return stdstreams::OffStandardStreams(
          ::openat(folder, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
    };
    fd_ = WinCreateHeld(kTempPrefix + std::to_string(::getpid()), kTempSuffix, &name_, create, WinCloseHeld);
    if (fd_ < 0) Failed(WinWriteErrno(errno, folder));
  }
  ~TempFile() { WinCloseHeld(fd_); }
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;
  int Fd() const { return fd_; }
  const std::string& Name() const { return name_; }

 private:
  std::string name_;
  int fd_ = -1;
};

// Whether name in folder still names the file open as fd.
bool Names(int folder, const std::string& name, int fd) {
  struct stat at {}, held {};
  return ::fstatat(folder, name.c_str(), &at, AT_SYMLINK_NOFOLLOW) == 0 && ::fstat(fd, &held) == 0 &&
         at.st_dev == held.st_dev && at.st_ino == held.st_ino;
}

}  // namespace

void WritePdfInFolder(const std::vector<const TQRPage*>& pages, int folder, const std::string& title,
                      const std::function<int(const std::string& name, std::string* placed)>& place) {
  RemoveLeftovers(folder);
  const TempFile temp(folder);
  std::string placed;
  try {
    RenderPdfTo(pages, temp.Fd(), title);
    // Closed only once named: what a close would report of the writes, the flush reports here.
    if (::fsync(temp.Fd()) != 0) Failed(errno);
    if (const int error = place(temp.Name(), &placed)) Failed(error);
    if (::fsync(folder) != 0 && errno != EINVAL) Failed(errno);  // the name made lasting
  } catch (...) {
    if (!placed.empty() && Names(folder, placed, temp.Fd())) ::unlinkat(folder, placed.c_str(), 0);
    if (Names(folder, temp.Name(), temp.Fd())) ::unlinkat(folder, temp.Name().c_str(), 0);
    throw;
  }
}

void RenderPdf(const std::vector<const TQRPage*>& pages, const std::string& path, const std::string& title,
               int folder) {
  const size_t slash = path.rfind('/');
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  const std::string in = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  const int into = ::openat(folder, in.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (into < 0) Failed(errno);
  try {
    // A name taken is never replaced, nor written through.
    WritePdfInFolder(pages, into, title, [&](const std::string& temp, std::string* placed) {
      if (const int error = WinRenameNoReplace(into, temp, into, name)) return error;
      *placed = name;
      return 0;
    });
  } catch (...) {
    ::close(into);
    throw;
  }
  ::close(into);
}

void RenderPdfTo(const std::vector<const TQRPage*>& pages, int fd, const std::string& title) {
  const LibraryCall rendering(HeldLibrary::Print);
  double w = pages.empty() ? 210 : pages.front()->Width;
  double h = pages.empty() ? 297 : pages.front()->Height;
  const CairoEntries& cairo = Cairo();
  struct Output {
    int fd;
    int error = 0;  // of the first write that failed; none is tried after it
  } output{fd};
  const auto write = [](void* closure, const unsigned char* data, unsigned int length) {
    auto* out = static_cast<Output*>(closure);
    for (unsigned int done = 0; out->error == 0 && done < length;) {
      const ssize_t n = ::write(out->fd, data + done, length - done);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) out->error = errno != 0 ? WinWriteErrno(errno, out->fd, "", length - done) : EIO;
      else if (n == 0) out->error = ENOSPC;  // nothing taken: no room
      else done += static_cast<unsigned int>(n);
    }
    return out->error != 0 ? CAIRO_STATUS_WRITE_ERROR : CAIRO_STATUS_SUCCESS;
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
  // A write that failed fails the file whatever cairo made of it.
  if (output.error != 0) Failed(output.error);
  if (status != CAIRO_STATUS_SUCCESS)
    throw EPdfWriteError(std::string("PDF not written: ") + Cairo().status_to_string(status), 0);
}

}  // namespace qr
