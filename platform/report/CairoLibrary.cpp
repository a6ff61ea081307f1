#include "platform/report/CairoLibrary.h"

#include <pthread.h>

#include "base/MadeOnce.h"
#include "platform/report/QRData.h"
#include "platform/win/LibraryCalls.h"
#include "platform/win/SystemLibrary.h"

namespace qr {

namespace {
// Bound at the first print; bound again in a forked child whose parent's thread was binding it.
forkfresh::MadeOnce<CairoEntries> cairoEntries;
[[maybe_unused]] const bool entriesAnewInChild = pthread_atfork(nullptr, nullptr, [] { cairoEntries.AnewInChild(); }) == 0;
}  // namespace

const CairoEntries& Cairo() {
  return cairoEntries.Get([] {
    const LibraryCall binding(HeldLibrary::Print);
    CairoEntries e;
    SystemLibrary library("libcairo.so.2");
#define EC_CAIRO_BIND(entry) library.Bind(e.entry, "cairo_" #entry);
    EC_CAIRO_ENTRIES(EC_CAIRO_BIND)
#undef EC_CAIRO_BIND
    if (!library.Error().empty()) throw EQuickRepError("PDF output unavailable: " + library.Error());
    return e;
  });
}

}  // namespace qr
