// Draws pages of the page model into a PDF file with cairo, in the Liberation fonts.
#pragma once

#include "base/SystemReason.h"
#include "platform/report/QRData.h"
#include "platform/report/QRPage.h"

#include <fcntl.h>

#include <functional>
#include <string>
#include <vector>

namespace qr {

// A PDF that could not be written; Error is the system's error number of the failure (errno),
// 0 when cairo failed on its own.
class EPdfWriteError : public EQuickRepError {
 public:
  EPdfWriteError(const std::string& text, int error) : EQuickRepError(text), Error(error) {}
  int Error;
};

// The system's reason for error (errno), locale-free (base/SystemReason.h).
using ec::SystemReason;

// Writes the pages, in order, to a file at path (relative to the opened folder folder, else to
// the working folder) that appears there whole or not at all: written under a name of its own in
// that folder (WritePdfInFolder), named path once complete; a name taken (by a link, a pipe, a
// file) is never written through and fails the print. EPdfWriteError with the reason.
void RenderPdf(const std::vector<const TQRPage*>& pages, const std::string& path, const std::string& title,
               int folder = AT_FDCWD);

// The same into the open descriptor fd of a file the caller made and holds; fd stays open. Every
// write and cairo's finish are checked: EPdfWriteError with the reason of the first that failed.
void RenderPdfTo(const std::vector<const TQRPage*>& pages, int fd, const std::string& title);

// Writes the pages into a file of its own in the opened folder: created new (never through an
// entry standing there), held as written (WinCreateHeld) and named ".~nyomtatas-<process>…part",
// which no one takes for a print; every write and the finish checked, then flushed. place(name)
// gives the complete file its final name in the folder, set in *placed (0, or the errno of its
// failure); the folder is flushed after it, and a flush that fails takes the name back. On any
// failure the file is gone and EPdfWriteError tells the reason. Temporary files of earlier prints
// in the folder whose writers are known to have ended are removed first.
void WritePdfInFolder(const std::vector<const TQRPage*>& pages, int folder, const std::string& title,
                      const std::function<int(const std::string& name, std::string* placed)>& place);

}  // namespace qr
