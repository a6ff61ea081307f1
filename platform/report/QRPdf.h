// Draws pages of the page model into a PDF file with cairo, in the Liberation fonts.
#pragma once

#include "platform/report/QRPage.h"

#include <string>
#include <vector>

namespace qr {

// Writes the pages, in order, to path (replacing it). EQuickRepError when cairo
// cannot write the file.
void RenderPdf(const std::vector<const TQRPage*>& pages, const std::string& path, const std::string& title);

}  // namespace qr
