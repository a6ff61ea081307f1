// A text picture of a form (or any container): its visible controls, one per
// line, indented by depth: labels and other controls without window first in
// creation order, then the windowed ones in tab order. Each line holds the
// name, the class, the value (TControl::SnapshotValue) and the marks
// "disabled" and "focused"; grids and lists add their rows below.
#pragma once

#include "platform/vcl/Controls.h"

inline namespace ecvcl {

AnsiString FormSnapshot(const TWinControl& root);

}  // namespace ecvcl
