// libqordbnb.so: the server's export table without "_FindBetween@32".
#include <cstring>
#include <vector>

#include "platform/qordb/QorDbHost.h"

// Copies the entries into a static vector on the first call, so the returned pointer, closed by
// its own null entry, stays valid for later calls.
extern "C" __attribute__((visibility("default"))) const WinExport* EcWinExportTable() {
  static const std::vector<WinExport> table = [] {
    std::vector<WinExport> t;
    for (const WinExport* e = qordb::ExportTable(); e->name; ++e)
      if (std::strcmp(e->name, "_FindBetween@32") != 0) t.push_back(*e);
    t.push_back({nullptr, nullptr});
    return t;
  }();
  return table.data();
}
