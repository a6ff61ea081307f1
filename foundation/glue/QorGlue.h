// Small helpers between the foundation and the VCL user interface: a bitmap
// from a byte buffer, and switching the actions of a list off around long work.
#pragma once

#include <map>

#include "foundation/QorBuf.h"
#include "platform/vcl/ActnList.h"
#include "platform/vcl/Graphics.h"

// Action -> the Enabled state recorded for it. The caller owns the map,
// empties it between two uses and keeps the actions alive meanwhile.
using QorActionStates = std::map<TCustomAction*, bool>;

// Nothing for an empty buffer. Otherwise the bytes go through a memory stream
// (positioned at 0) into bitmap->LoadFromStream; the stream is freed also
// when loading fails, and the failure is passed on. A null bitmap with bytes
// to load throws QorExceptBaseArg 8 ("Hiányzó objektum!") naming "TBitmap".
void LoadBitmapFromBuf(const QorBuf& buf, TBitmap* bitmap);

// Records every action of the list (index 0 up) that is a TCustomAction with
// its Enabled state; an action already in the map keeps its first state.
// A null list records nothing.
void SaveActionStates(TCustomActionList* list, QorActionStates& states);
// Every action of the map gets Enabled = false.
void DisableActions(QorActionStates& states);
// Every action of the map gets its recorded Enabled state back.
void RestoreActionStates(QorActionStates& states);
