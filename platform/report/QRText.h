// The report engine's texts become UTF-8 where a person reads them (PDF, file names).
#pragma once

#include "platform/win/CodePage.h"

namespace qr {
using ::Cp1250ToUtf8;
}  // namespace qr
