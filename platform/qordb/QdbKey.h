// Order-preserving byte encodings of key values: two keys compare as their encodings compare
// bytewise (memcmp, shorter first on a common prefix).
#pragma once

#include <cstdint>
#include <string>

#include "platform/qordb/QdbSchema.h"

namespace qordb {

// The encoding of field fieldPos (a data field or a compound key) of record r, read from the
// record buffer rec (r.length bytes).
std::string EncodeKey(const SchemaRecord& r, int fieldPos, const uint8_t* rec);
// The same written over out, whose buffer is reused.
void EncodeKey(const SchemaRecord& r, int fieldPos, const uint8_t* rec, std::string& out);

}  // namespace qordb
