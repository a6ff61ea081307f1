/*
 * Converts print options to and from dialog bits through one shared table, and printer positions
 * to and from names through the current printer list.
 */
#include "core/Qorprintutils.h"

#include <algorithm>
#include <iterator>
#include <utility>

#include "platform/report/Printers.h"
#include "platform/vcl/Dialogs.h"

namespace {

// The print dialog option of each option value 3 .. 8.
constexpr std::pair<QorPrintOption, TPrintDialogOption> kDialogOptions[] = {
    {qpoDisablePrintToFile, poDisablePrintToFile}, {qpoHelp, poHelp},           {qpoPageNums, poPageNums},
    {qpoPrintToFile, poPrintToFile},               {qpoSelection, poSelection}, {qpoWarning, poWarning},
};

}  // namespace

QorPrintOptions& DialogOptionsToQorPrintOptions(unsigned dialogOptions, QorPrintOptions& options) {
  for (const auto& [option, dialog] : kDialogOptions) {
    // Both outcomes are applied, so a set that already holds qpoHelp loses it when the poHelp bit
    // is clear. Options outside the table are never touched.
    if (dialogOptions & dialog)
      options.insert(option);
    else
      options.erase(option);
  }
  return options;
}

unsigned QorPrintOptionsToDialogOptions(const QorPrintOptions& options) {
  unsigned dialogOptions = 0;
  for (const auto& [option, dialog] : kDialogOptions)
    if (options.contains(option)) dialogOptions |= dialog;
  return dialogOptions;
}

std::string PrinterNameOfIndex(int index) {
  const std::vector<std::string>& names = Printer().Printers();
  // Resolved before the range check, so a current printer index that is itself negative also ends
  // in the empty name.
  if (index == -1) index = Printer().PrinterIndex();
  if (index < 0 || index >= static_cast<int>(names.size())) return "";
  return names[static_cast<size_t>(index)];
}

int PrinterIndexOfName(const std::string& name) {
  // An empty name is answered without reading the printer list.
  if (name.empty()) return -1;
  const std::vector<std::string>& names = Printer().Printers();
  const auto it = std::find(names.begin(), names.end(), name);
  return it == names.end() ? -1 : static_cast<int>(std::distance(names.begin(), it));
}
