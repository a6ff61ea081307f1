// cairo's entries as the report engine calls them. The library is opened at the first call:
// it brings a tree of libraries (fontconfig, freetype, X11 ...) that the module's start does
// not use. It stays loaded for the life of the process.
#pragma once

#include <cairo-pdf.h>
#include <cairo.h>

namespace qr {

#define EC_CAIRO_ENTRIES(X)                                                                                          \
  X(arc) X(close_path) X(create) X(destroy) X(fill) X(font_extents) X(font_face_destroy) X(font_options_create)      \
  X(font_options_destroy) X(font_options_set_hint_metrics) X(font_options_set_hint_style) X(get_scaled_font)         \
  X(image_surface_create) X(line_to) X(move_to) X(new_sub_path) X(pdf_surface_create_for_stream) X(pdf_surface_set_metadata)    \
  X(pdf_surface_set_size) X(rectangle) X(restore) X(save) X(scale) X(scaled_font_destroy) X(scaled_font_reference)   \
  X(scaled_font_text_extents) X(set_font_face) X(set_font_options) X(set_font_size) X(set_line_width)              \
  X(set_source_rgb) X(show_page) X(show_text) X(status_to_string) X(stroke) X(surface_destroy) X(surface_finish)   \
  X(surface_status) X(toy_font_face_create) X(translate)

// Entry e is cairo_e.
struct CairoEntries {
#define EC_CAIRO_FIELD(entry) decltype(&::cairo_##entry) entry = nullptr;
  EC_CAIRO_ENTRIES(EC_CAIRO_FIELD)
#undef EC_CAIRO_FIELD
};

// Opens the library at the first call; EQuickRepError naming what is missing when the
// library or an entry cannot be found (the next call tries again).
const CairoEntries& Cairo();

}  // namespace qr
