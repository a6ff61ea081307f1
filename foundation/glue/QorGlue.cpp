/*
 * Loads bitmaps from byte buffers and switches actions off and on again; the map filled by
 * SaveActionStates drives the other two calls, so save before disabling.
 */
#include "foundation/glue/QorGlue.h"

#include <cstring>

#include "foundation/QorExcept.h"
#include "platform/vcl/Classes.h"

void LoadBitmapFromBuf(const QorBuf& buf, TBitmap* bitmap) {
  // Checked before bitmap, so a null bitmap passes when there is nothing to load.
  if (buf.Size() == 0) return;
  if (!bitmap) throw QorExceptBaseArg(8, QorErrPos("QorGlue", "LoadBitmapFromBuf", __LINE__), {"TBitmap"});
  TMemoryStream stream;
  stream.SetSize(buf.Size());
  std::memcpy(stream.Memory(), buf.Data(), buf.Size());
  stream.SetPosition(0);
  bitmap->LoadFromStream(stream);
}

void SaveActionStates(TCustomActionList* list, QorActionStates& states) {
  if (!list) return;
  for (int i = 0; i < list->ActionCount(); ++i)
    if (auto* action = dynamic_cast<TCustomAction*>(list->Actions(i))) states.emplace(action, action->Enabled());
}

void DisableActions(QorActionStates& states) {
  for (auto& [action, enabled] : states) action->SetEnabled(false);
}

void RestoreActionStates(QorActionStates& states) {
  for (auto& [action, enabled] : states) action->SetEnabled(enabled);
}
