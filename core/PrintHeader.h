// TPrintHeader: the header values of a printed summary. Load reads the station's values from
// the databases ("NEV", "PAR_ID", "ZUZ_AZON", "CIM"); the owner then sets its title and
// parameters, and the report layout reads every value by key. Keys are upper-cased (code page
// 1250 letters included) whenever they are used, so callers may write them in any case.
#pragma once

#include <map>

#include "dbclient/DbDesc.h"
#include "dbclient/DbDescMap.h"
#include "platform/vcl/SysUtils.h"

class TPrintHeader {
 public:
  TPrintHeader() = default;

  // Empties the values and reads the station values over the shared data module's connection:
  // 0 when read; 1 when reading failed (shown in a "Hiba történt!" box, the four values
  // unset). A database that cannot be opened or a missing table raises DbDescError.
  int Load(AnsiString text);
  // Stores the upper-cased value under the upper-cased key; true when the key was there.
  bool SetValue(AnsiString key, AnsiString value);
  // The value of the key, "" when absent.
  AnsiString GetValue(AnsiString key);

 private:
  int LoadStationValues();

  std::map<AnsiString, AnsiString> values;
  AnsiString text;
  DbDescMap registry;
  DbDescription logDb;   // "ECKNaplo"
  DbDescription baseDb;  // "ZOVUzed"
};
