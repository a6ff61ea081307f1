// The database client's dictionary parsed from a description block of any bytes, then
// asked about every record, field and key it claims to hold.
#include <cstddef>
#include <cstdint>
#include <string>

#include "dbclient/DbStruct.h"
#include "foundation/QorExcept.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  DbStruct dictionary;
  try {
    dictionary.Parse(data, static_cast<int>(size));
  } catch (const QorExceptBase&) {
    return 0;  // a block shorter than its counts is refused
  }
  // Every record the block claims, with its fields, and one number past each table; none
  // may read outside what the block held.
  const int records = dictionary.GetRecCount() < 300 ? dictionary.GetRecCount() : 300;
  for (int pos = -1; pos <= records; ++pos) {
    const int recType = 10000 + pos;
    int fieldCount = 0;
    try {
      dictionary.GetRecEntry(static_cast<short>(pos));
      const std::string name = dictionary.GetRecName(recType);
      dictionary.GetRecEntry(recType);
      dictionary.GetRecEntry(name);
      dictionary.GetPrimaryKeyFldNo(recType);
      QoVector<FIELD_ENTRY_S> entries;
      dictionary.GetRecFldEntries(recType, entries, true);
      fieldCount = entries.size() < 64 ? static_cast<int>(entries.size()) : 64;
      QoVector<std::string> fieldNames;
      dictionary.GetRecFldNames(recType, fieldNames, true);
    } catch (const QorExceptBase&) {
    }
    for (int fldPos = -1; fldPos <= fieldCount; ++fldPos) {
      const int fldNo = pos * 1000 + fldPos;
      try {
        std::string recName;
        const std::string fldName = dictionary.GetFldName(fldNo, &recName);
        dictionary.GetFldNo(recName, fldName);
        dictionary.IsUniqueKeyFld(recName, fldName);
        QoVector<KEY_ENTRY_S> keys;
        dictionary.GetKeyEntries(fldNo, keys);
        QoVector<std::string> names;
        dictionary.GetKeyFldNames(fldNo, names);
        dictionary.GetCompoundKeyFldNames(recName, fldName, names);
        dictionary.GetFldEntry(fldNo);
        dictionary.GetFldEntry(recName, fldName);
      } catch (const QorExceptBase&) {
      }
    }
  }
  return 0;
}
