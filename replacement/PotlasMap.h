// The data map of a replacement certificate for the authority: the model of the vehicle's
// certificate kind filled with the vehicle, owner, code rows, clerk, the window's values and
// the technical-data grid, and the parameters its archiving takes.
#pragma once

#include <array>
#include <map>
#include <string>
#include <vector>

#include "certstore/QorMuszMap.h"
#include "process/uTanusitvanyBase.h"
#include "replacement/PotlasRules.h"
#include "schema/ecknaplo.h"

namespace potlas {

// The window's texts the map takes; logNumber is the chosen log's (sheet side) or the
// replacement log's (sticker side), newSheet is the sheet side's only.
struct MapInput {
  AnsiString kmText, worksheetText, logNumber, newSheet, colourText, validityText, issuedText, makeText;
  AnsiString oldSheetEditText, oldSheetText, reasonName;
  bool obd = false;
  // Grid rows from 1: the cells of columns 1.. (factory limit, measured, gas).
  std::vector<std::vector<AnsiString>> grid;
};

// Fills map (opened on connection) and params. 0, or the status of the kind lookup (10002
// for no kind) or of the model's load, the loader's text then in *errText. A named value the
// model refuses is passed over; *errText then holds the setter's message.
int BuildMap(Side side, TTanusitvanyBase& c, const std::vector<ecknaplo::Pla_potlas_ok>& reasons, const MapInput& in,
             int connection, QorMuszMap& map, std::map<std::string, std::string>& params, std::string* errText);

}  // namespace potlas
