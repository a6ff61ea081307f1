// Draws pages of the page model into a PDF file with cairo, in the Liberation fonts.
#pragma once

#include "platform/report/QRPage.h"

#include <fcntl.h>

#include <string>
#include <vector>

namespace qr {

// Writes the pages, in order, to a file created new at path (relative to the opened folder
// folder, else to the working folder): never through an entry standing there. EQuickRepError
// when the file cannot be created or cairo cannot write it.
void RenderPdf(const std::vector<const TQRPage*>& pages, const std::string& path, const std::string& title,
               int folder = AT_FDCWD);

// The same into the open descriptor fd of a file the caller made and holds; fd stays open.
void RenderPdfTo(const std::vector<const TQRPage*>& pages, int fd, const std::string& title);

}  // namespace qr
