// Small helpers of the certificate process units: the shared data module and its record
// wrapper, and number texts as the records and log numbers read and write them.
#pragma once

#include <cstdint>
#include <string>

#include "core/HostRecords.h"
#include "core/SharedDataModule.h"
#include "dbclient/dbHandler.h"

namespace tanbase {

using ec::HostText;     // a record's text field up to its NUL
using ec::SetHostText;  // clears a record's text field and copies at most its width - 1

// dmShared; QorExceptBaseArg 8 "Hiányzó objektum!" when it does not exist.
TdmShared& Shared(const char* function);
// dmShared's record wrapper; the same exception before the databases are open.
DbHandler& SharedDb(const char* function);
// Tells the clerk a failed read's status by its text (a box "Hiba!"); false.
bool TellFailure(int status, const char* function);

// The leading decimal integer of a text (blanks and a sign allowed before it), 0 when there
// is none; clamped to the int32 range.
int32_t LeadingInt(const std::string& text);
// One integer formatted by printf rules for a long long ("%04lld"); never cut.
std::string FormatInt(const char* format, int64_t value);


}  // namespace tanbase
