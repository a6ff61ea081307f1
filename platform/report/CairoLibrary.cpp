#include "platform/report/CairoLibrary.h"

#include "base/MadeAtLoad.h"
#include "platform/report/QRData.h"
#include "platform/win/SystemLibrary.h"

namespace qr {

const CairoEntries& Cairo() {
  static const CairoEntries entries = [] {
    CairoEntries e;
    SystemLibrary library("libcairo.so.2");
#define EC_CAIRO_BIND(entry) library.Bind(e.entry, "cairo_" #entry);
    EC_CAIRO_ENTRIES(EC_CAIRO_BIND)
#undef EC_CAIRO_BIND
    if (!library.Error().empty()) throw EQuickRepError("PDF output unavailable: " + library.Error());
    return e;
  }();
  return entries;
}

// Bound as the library loads (base/MadeAtLoad.h).
[[maybe_unused]] const bool cairoMadeAtLoad = forkfresh::MadeAtLoad([] { Cairo(); });

}  // namespace qr
