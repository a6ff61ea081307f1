// The technical-data grid of the certificate windows: column 0 the row captions, column 1 the
// factory limit, 2 the limit, 3 the measured value, 4 the measured value on gas; row r
// belongs to the r-th measurement type of the window. These routines keep its cells the same
// way in every window that shows it.
#pragma once

#include <functional>
#include <vector>

#include "core/HostRecords.h"
#include "platform/vcl/Grids.h"
#include "platform/vcl/SysUtils.h"
#include "schema/ecknaplo.h"

namespace techgrid {

// The grid of certificate kind (format) kind: the header, one row per measurement type of
// that kind (ids in byte order, the row read later replacing an earlier one of the same id)
// into rows, the gas column only for a gas-fuelled vehicle; 0, or a failing status of the
// read (the grid then keeps its header).
int Build(TStringGrid* grid, std::vector<ecknaplo::Meres_tipus>& rows, const AnsiString& kind, bool gasFuelled,
          const char* function);

// Column 1 pre-filled from the host's record: the petrol set (rows 2-10) or the other set
// (rows 2-8); row 1 from both. Zero values and pairs leave their cells as they are.
void FillFactoryColumn(TStringGrid* grid, const HostMeasurementValues& values, bool petrolSet);

// Whether every required cell is filled. checked(row) tells whether a row is checked at all;
// diesel: rows 8 and 9 are alternatives of which one must be filled; otherwise a complete
// row 9 makes the rows after it optional, an incomplete one makes them required; gasOnly:
// column 3 is never required.
bool Complete(const TStringGrid* grid, bool diesel, bool gasOnly, const std::function<bool(int row)>& checked);

// The edit mask of a cell: gasOnly column 3 "---"; with OBD ticked rows 5 and 6 fixed masks;
// otherwise the parameter's mask (paramMask(column index 0, 1 or 2)), measured columns cut
// before their first "-"; classOne rows 9 and 10 "---".
AnsiString EditMask(int col, int row, bool gasOnly, bool obd, bool classOne,
                    const std::function<AnsiString(int maskIndex)>& paramMask);
// A typed cell: a row holds a factory limit or a limit, never both; row 1's limit is "70".
void SetEditText(TStringGrid* grid, int col, int row, const AnsiString& value);
// A key in the grid while OBD is ticked: rows 5 and 6 take their OBD texts.
void ObdKeyPress(TStringGrid* grid, char& key);
// OBD ticked: rows 5 and 6 emptied; unticked: their factory values back from the host's
// record (none: nothing).
void ObdClick(TStringGrid* grid, bool checked, const HostMeasurementValues* values);

}  // namespace techgrid
