// Image lists: only how many images they hold; controls refer to them by index.
#pragma once

#include "platform/vcl/Classes.h"

inline namespace ecvcl {

class TCustomImageList : public TComponent {
 public:
  using TComponent::TComponent;
  int Width = 16;
  int Height = 16;
  int Count() const { return count_; }
  // Adds one image and returns its index.
  int Add() { return count_++; }
  void SetCount(int count) { count_ = count < 0 ? 0 : count; }
  void Clear() { count_ = 0; }

 private:
  int count_ = 0;
};

class TImageList : public TCustomImageList {
 public:
  using TCustomImageList::TCustomImageList;
};

}  // namespace ecvcl
