// The print options of the module's preview, its print-result record, and the conversions
// between the options and the print dialog's options and between printer index and name.
#pragma once

#include <cstdint>
#include <string>

#include "foundation/QoContainers.h"

enum QorPrintOption : uint8_t {
  qpoCloseAfterPrint = 0,         // a successful print closes the preview with the OK result
  qpoCopiesFromReport = 1,        // the copies come from the report, not from the print dialog
  qpoHidePageSetup = 2,           // the page setup action is hidden
  qpoDisablePrintToFile = 3,      // print dialog options 3 .. 8
  qpoHelp = 4,
  qpoPageNums = 5,
  qpoPrintToFile = 6,
  qpoSelection = 7,
  qpoWarning = 8,
  qpoOrientationFromPrinter = 9,  // the report takes the printer's orientation, not the reverse
};
using QorPrintOptions = QoSet<QorPrintOption>;

// What a preview printed, or the settings it prints with. Constructed zeroed.
struct _QorPrintResult {
  bool Printed = false;
  int FromPage = 0;
  int ToPage = 0;
  int PageCount = 0;
  int Copies = 0;
  std::string PrinterName;
  bool Collate = false;
  bool PrintToFile = false;
};

// Sets values 3 .. 8 of options by the six print dialog options (TPrintDialogOption bits),
// adding the value of an option that is on and removing that of one that is off; the other
// values stay. Returns options.
QorPrintOptions& DialogOptionsToQorPrintOptions(unsigned dialogOptions, QorPrintOptions& options);
// The print dialog options of values 3 .. 8 of options.
unsigned QorPrintOptionsToDialogOptions(const QorPrintOptions& options);

// The name at index of the printer list (-1: the current printer); "" when there is none.
std::string PrinterNameOfIndex(int index);
// The position of name in the printer list; -1 for an empty name or one not listed.
int PrinterIndexOfName(const std::string& name);
