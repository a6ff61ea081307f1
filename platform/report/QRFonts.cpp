#include "platform/report/QRFonts.h"

#include "base/ClassicText.h"
#include "base/DataText.h"
#include "base/MadeOnce.h"
#include "platform/report/CairoLibrary.h"
#include "platform/win/CodePage.h"
#include "platform/win/LibraryCalls.h"

#include <pthread.h>

#include <atomic>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>

namespace qr {

namespace {

constexpr double kMmPerPoint = 25.4 / 72.0;
// Fonts are measured at this many units per point and scaled down, so no hinting
// or rounding of a small size changes the result.
constexpr double kMeasureScale = 100.0;

enum Family { kSans, kMono, kSerif };
const char* const kFamilyNames[] = {"Liberation Sans", "Liberation Mono", "Liberation Serif"};

Family FamilyOf(const std::string& name) {
  if (classic::SameIgnoringCase(name, "Courier New") || classic::SameIgnoringCase(name, "Courier")) return kMono;
  if (classic::SameIgnoringCase(name, "Times New Roman") || classic::SameIgnoringCase(name, "Symbol")) return kSerif;
  return kSans;
}

// A face and its size in points: what a text is measured with.
struct FaceKey {
  Family family;
  bool italic, bold;
  double size;
  auto operator<=>(const FaceKey&) const = default;
};

FaceKey KeyOf(const TQRFont& font) { return {FamilyOf(font.Name), font.Italic, font.Bold, font.Size}; }

class FontCache;
std::atomic<FontCache*> madeFonts{nullptr};  // the one cache, once made

// The font faces and measured fonts every thread uses, made at their first use and kept: a
// report measures and draws thousands of texts in a handful of fonts. It is read and changed,
// and its fonts measure, only under its lock (measuring from several threads at once crashes
// in cairo's font backend); a face it hands out stays until the cache goes with the library.
class FontCache {
 public:
  FontCache() {
    options_ = Cairo().font_options_create();
    Cairo().font_options_set_hint_metrics(options_, CAIRO_HINT_METRICS_OFF);
    Cairo().font_options_set_hint_style(options_, CAIRO_HINT_STYLE_NONE);
    madeFonts = this;
  }
  ~FontCache() {
    madeFonts = nullptr;
    for (auto& [key, m] : measured_) Cairo().scaled_font_destroy(m.font);
    for (auto& [key, face] : faces_) Cairo().font_face_destroy(face);
    if (measure_) Cairo().destroy(measure_);
    if (surface_) Cairo().surface_destroy(surface_);
    Cairo().font_options_destroy(options_);
  }
  FontCache(const FontCache&) = delete;
  FontCache& operator=(const FontCache&) = delete;

  // cr: the caller's own context.
  void Select(cairo_t* cr, const TQRFont& font, double size) {
    const LibraryCall measuring(HeldLibrary::Print);
    cairo_font_face_t* face;
    {
      const std::lock_guard lock(mutex_);
      face = Face(KeyOf(font));
    }
    SelectFace(cr, face, size);
  }

  // The font's extents and the text's in it, measured at kMeasureScale units per point (no
  // hinting or rounding of a small size changes a result).
  cairo_font_extents_t FontExtents(const TQRFont& font) {
    const LibraryCall measuring(HeldLibrary::Print);
    const std::lock_guard lock(mutex_);
    return Measure(font).extents;
  }
  cairo_text_extents_t TextExtents(const TQRFont& font, const std::string& utf8) {
    cairo_text_extents_t e;
    const LibraryCall measuring(HeldLibrary::Print);
    const std::lock_guard lock(mutex_);
    Cairo().scaled_font_text_extents(Measure(font).font, utf8.c_str(), &e);
    return e;
  }
  // In a forked child: the lock anew, and the fonts and faces forgotten (never freed): another
  // thread of the parent may have been changing them.
  void ForgetInChild() {
    std::construct_at(&mutex_);
    std::construct_at(&faces_);
    std::construct_at(&measured_);
    measure_ = nullptr;
    surface_ = nullptr;
  }

 private:
  struct Measured {
    cairo_scaled_font_t* font = nullptr;
    cairo_font_extents_t extents{};
  };
  // Under the lock: the font measured, made at its first use.
  const Measured& Measure(const TQRFont& font) {
    const FaceKey key = KeyOf(font);
    auto it = measured_.find(key);
    if (it != measured_.end()) return it->second;
    if (!measure_) {
      surface_ = Cairo().image_surface_create(CAIRO_FORMAT_A8, 1, 1);
      measure_ = Cairo().create(surface_);
    }
    SelectFace(measure_, Face(key), font.Size * kMeasureScale);
    Measured m;
    Cairo().font_extents(measure_, &m.extents);
    m.font = Cairo().scaled_font_reference(Cairo().get_scaled_font(measure_));
    return measured_.emplace(key, m).first->second;
  }

  void SelectFace(cairo_t* cr, cairo_font_face_t* face, double size) {
    Cairo().set_font_face(cr, face);
    Cairo().set_font_size(cr, size);
    Cairo().set_font_options(cr, options_);
  }

  // Under the lock: the face of the key's family and style.
  cairo_font_face_t* Face(const FaceKey& key) {
    const FaceKey faceKey{key.family, key.italic, key.bold, 0};
    auto it = faces_.find(faceKey);
    if (it != faces_.end()) return it->second;
    cairo_font_face_t* face = Cairo().toy_font_face_create(
        kFamilyNames[key.family], key.italic ? CAIRO_FONT_SLANT_ITALIC : CAIRO_FONT_SLANT_NORMAL,
        key.bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
    return faces_.emplace(faceKey, face).first->second;
  }

  std::mutex mutex_;
  cairo_font_options_t* options_ = nullptr;
  cairo_surface_t* surface_ = nullptr;
  cairo_t* measure_ = nullptr;
  std::map<FaceKey, cairo_font_face_t*> faces_;
  std::map<FaceKey, Measured> measured_;
};

// One for the library, freed as it unloads: a thread's own would keep the library loaded
// until the thread ends.
// Made at the first measure (base/MadeOnce.h). A forked child measures afresh: another thread
// may have held the cache's lock at the fork, or been making the cache.
forkfresh::MadeOnce<FontCache> fontCache;
FontCache& Fonts() {
  return fontCache.Get([] { return FontCache(); });
}
[[maybe_unused]] const bool fontsAnewInChild = pthread_atfork(nullptr, nullptr, [] {
  fontCache.AnewInChild();
  if (FontCache* made = madeFonts.load()) made->ForgetInChild();
}) == 0;

// The advance and ink of a text in the font, in measuring units.
cairo_text_extents_t Extents(const TQRFont& font, const std::string& text) {
  return Fonts().TextExtents(font, DrawnText(font, text));
}

}  // namespace

std::string FontFamily(const std::string& name) { return kFamilyNames[FamilyOf(name)]; }

std::string DrawnText(const TQRFont& font, const std::string& drawn) {
  // A byte no document carries is drawn as a blank (base/DataText.h).
  const std::string text = datatext::Carried(drawn);
  if (!classic::SameIgnoringCase(font.Name, "Symbol")) return Cp1250ToUtf8(text);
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
  const cairo_font_extents_t e = Fonts().FontExtents(font);
  const double k = kMmPerPoint / kMeasureScale;
  return {e.ascent * k, e.descent * k, e.height * k};
}

double TextWidth(const TQRFont& font, const std::string& text) { return TextExtents(font, text).Advance; }

TQRInkExtents InkExtents(const TQRFont& font, const std::string& text) { return TextExtents(font, text).Ink; }

TQRTextExtents TextExtents(const TQRFont& font, const std::string& text) {
  if (text.empty()) return {};
  const cairo_text_extents_t e = Extents(font, text);
  const double k = kMmPerPoint / kMeasureScale;
  TQRTextExtents out;
  out.Advance = e.x_advance * k;
  if (e.width > 0 && e.height > 0)
    out.Ink = {e.x_bearing * k, e.y_bearing * k, (e.x_bearing + e.width) * k, (e.y_bearing + e.height) * k};
  return out;
}

TQRUnderline Underline(const TQRFont& font) { return {0.3, font.Size * 0.05 * kMmPerPoint}; }

void SelectFont(cairo_t* cr, const TQRFont& font) { Fonts().Select(cr, font, font.Size * kMmPerPoint); }

}  // namespace qr
