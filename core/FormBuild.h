// Building a form's components in code as its description lays them out.
#pragma once

#include "platform/vcl/Forms.h"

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
