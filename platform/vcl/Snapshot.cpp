/*
 * Writes a control tree as indented text by walking it depth first. Describe writes one control's
 * line and its extra rows, then calls itself for the visible children one level deeper, all
 * appending to the same string. FormSnapshot starts it at depth 0.
 */
#include "platform/vcl/Snapshot.h"

#include <algorithm>

#include "platform/vcl/Forms.h"

namespace ecvcl {

namespace {

void Describe(const TControl& c, int depth, AnsiString& out) {
  const AnsiString indent(static_cast<size_t>(depth) * 2, ' ');
  out += indent + (c.Name().empty() ? "-" : c.Name()) + " " + c.ClassName();
  const AnsiString value = c.SnapshotValue();
  if (!value.empty()) out += " " + value;
  if (!c.Enabled()) out += " disabled";
  // A control without a parent, such as a top-level form, gets no focus mark.
  if (auto* w = dynamic_cast<const TWinControl*>(&c); w && w->Parent() && w->Focused()) out += " focused";
  out += "\n";
  for (const AnsiString& line : c.SnapshotLines()) out += indent + "  " + line + "\n";
  auto* container = dynamic_cast<const TWinControl*>(&c);
  if (!container) return;
  std::vector<const TControl*> plain;
  std::vector<const TWinControl*> windowed;
  for (int i = 0; i < container->ControlCount(); ++i) {
    const TControl* child = container->Controls(i);
    // Skipping a hidden child leaves out its whole subtree; the root itself is not tested.
    if (!child->Visible()) continue;
    if (auto* w = dynamic_cast<const TWinControl*>(child))
      windowed.push_back(w);
    else
      plain.push_back(child);
  }
  // The stable sort keeps controls with equal TabOrder in their child order, so the output is
  // repeatable.
  std::stable_sort(windowed.begin(), windowed.end(),
                   [](const TWinControl* a, const TWinControl* b) { return a->TabOrder() < b->TabOrder(); });
  for (const TControl* child : plain) Describe(*child, depth + 1, out);
  for (const TWinControl* child : windowed) Describe(*child, depth + 1, out);
}

}  // namespace

AnsiString FormSnapshot(const TWinControl& root) {
  AnsiString out;
  Describe(root, 0, out);
  return out;
}

}  // namespace ecvcl
