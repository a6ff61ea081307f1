// Building a form's components in code as its description lays them out.
#pragma once

#include <vector>

#include "platform/vcl/ActnList.h"
#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/Forms.h"

// Arial at a size in points with TFontStyle bits, the font of printed layouts.
inline TFont ArialFont(int points, unsigned style = 0) {
  TFont f;
  f.Name = "Arial";
  f.SetSize(points);
  f.Style = style;
  return f;
}

// Panel bevels.
enum : int { kBevelNone = 0, kBevelLowered = 1, kBevelRaised = 2 };

// A new control owned by owner, named, on parent at left, top with the size.
template <class T>
T* Place(TComponent* owner, TWinControl* parent, const char* name, int left, int top, int width, int height) {
  T* c = new T(owner);
  c->SetName(name);
  c->SetParent(parent);
  c->Left = left;
  c->Top = top;
  c->Width = width;
  c->Height = height;
  return c;
}

// A new action of owner in the list, with its caption, hint, toolbar image and category.
inline TAction* PlaceAction(TComponent* owner, TActionList* list, const char* name, const char* caption,
                            const char* hint = "", int image = -1, const char* category = "") {
  auto* a = new TAction(owner);
  a->SetName(name);
  a->SetCategory(category);
  a->SetCaption(caption);
  a->SetHint(hint);
  a->SetImageIndex(image);
  a->SetActionList(list);
  return a;
}

// A group box with its caption.
inline TGroupBox* PlaceGroup(TComponent* owner, TWinControl* parent, const char* name, const char* caption, int left,
                             int top, int width, int height) {
  auto* g = Place<TGroupBox>(owner, parent, name, left, top, width, height);
  g->SetCaption(caption);
  return g;
}

// A dialog form's frame: name, dialog border, border icons, client size and position.
inline void SetDialog(TCustomForm* form, const char* name, unsigned borderIcons, int clientWidth, int clientHeight,
                      TPosition position) {
  form->SetName(name);
  form->BorderStyle = bsDialog;
  form->BorderIcons = borderIcons;
  form->ClientWidth = clientWidth;
  form->ClientHeight = clientHeight;
  form->Position = position;
}

// One button of an action toolbar: its name and action (null: a separator).
struct ToolButtonEntry {
  const char* name;
  TAction* action;
};

// A flat toolbar with captions and images at the top left of parent, without buttons.
inline TToolBar* PlaceToolBar(TComponent* owner, TWinControl* parent, const char* name, int width, int height,
                              TCustomImageList* images) {
  auto* bar = Place<TToolBar>(owner, parent, name, 0, 0, width, height);
  bar->Flat = true;
  bar->ShowCaptions = true;
  bar->Images = images;
  return bar;
}

// A flat toolbar with captions at the top of parent, its buttons side by side: each bound to
// its action and buttonWidth wide, a separator 8 wide.
inline TToolBar* PlaceActionToolBar(TComponent* owner, TWinControl* parent, const char* name, int width,
                                    int buttonWidth, TCustomImageList* images,
                                    const std::vector<ToolButtonEntry>& buttons) {
  auto* bar = PlaceToolBar(owner, parent, name, width, 36, images);
  int left = 0;
  for (const ToolButtonEntry& entry : buttons) {
    auto* b = Place<TToolButton>(owner, bar, entry.name, left, 0, entry.action ? buttonWidth : 8, 36);
    if (entry.action)
      b->SetAction(entry.action);
    else
      b->Style = tbsSeparator;
    left += b->Width;
  }
  return bar;
}
