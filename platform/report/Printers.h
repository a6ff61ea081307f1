// The system's printer object, as the print dialogs and the reports use it. Every
// printer is a folder: printing writes one PDF file per job into it. The host
// configures the printers (by default one printer "PDF" writing into the station's
// print folder); an empty list means no printer is installed.
#pragma once

#include "platform/report/QRPage.h"

#include <string>
#include <vector>

enum TPrinterOrientation { poPortrait, poLandscape };

struct TPrinterInfo {
  std::string Name;    // CP1250, as the printer list shows it
  std::string Folder;  // where its PDF files go (a Linux path)
  bool operator==(const TPrinterInfo&) const = default;
};

// One printed job, as the printer object recorded it.
struct TPrintJob {
  std::string PrinterName;
  std::string FileName;  // the PDF written
  std::string Title;
  int FromPage = 0, ToPage = 0;  // the range printed, counted from 1
  int Copies = 1;
  bool Collate = true;
  int Sheets = 0;  // pages in the file
};

class TPrinter {
 public:
  // The printers' names, in list order.
  const std::vector<std::string>& Printers() const { return names_; }
  // The current printer's position; reading gives the default printer (0) after -1
  // was set, and -1 when there is no printer. Setting outside the list is ignored.
  int PrinterIndex() const;
  void SetPrinterIndex(int index);
  TPrinterOrientation Orientation = poPortrait;

  // Rereads the configured printer list; the current printer stays when it is still listed.
  void Refresh();
  // Replaces the configured printers.
  void Configure(std::vector<TPrinterInfo> printers);
  const std::vector<TPrinterInfo>& Configured() const { return configured_; }
  // One printer "PDF" writing into folder.
  static std::vector<TPrinterInfo> PdfPrinterIn(const std::string& folder);

  // Prints pages from..to (counted from 1, clamped to the pages there are) copies times
  // (collated: the whole range per copy; otherwise each page copies times) on the
  // printer at index (-1: the current one) as one PDF file named after the title in
  // the printer's folder, or into file when it is given. The printer's folder is entered or
  // made only as a folder of its own (what holds it is the host's choice): a link, a file or a
  // pipe at it fails the print, never followed or waited on; the folder of a file given is the
  // caller's. The file appears complete or not at all: it is written new in the folder so
  // opened under a temporary name, checked and flushed, and named when complete, never replacing
  // (WinRenameNoReplace: a name taken, by a link too, is passed over; the title in ASCII where the
  // folder's file system refuses its letters), and the temporary files of earlier prints whose
  // writer ended are removed.
  // Returns the job; EQuickRepError when there is no such printer, or, with a text in
  // Hungarian naming the file and the system's reason, when the file cannot be written (nothing
  // of it is left: qr::WritePdfInFolder). An empty range prints
  // nothing (Sheets 0, no file).
  TPrintJob PrintPages(const std::vector<TQRPage>& pages, int index, int from, int to, int copies,
                       bool collate, const std::string& title, const std::string& file = "");

  // Jobs printed since the last ClearJobs, oldest first.
  const std::vector<TPrintJob>& Jobs() const { return jobs_; }
  void ClearJobs() { jobs_.clear(); }

 private:
  std::vector<TPrinterInfo> configured_;
  std::vector<TPrinterInfo> printers_;
  std::vector<std::string> names_;
  int index_ = -1;
  std::vector<TPrintJob> jobs_;
};

// The process's printer object. Until configured otherwise it holds one printer "PDF" writing
// into $EC_PRINT_FOLDER as it stands at the call, or into the folder "print" of the working
// folder: a host that opens another station in the process prints into that one's folder.
TPrinter& Printer();
