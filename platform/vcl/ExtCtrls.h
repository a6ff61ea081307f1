// Panels, images, bevels and timers.
#pragma once

#include "platform/vcl/Controls.h"
#include "platform/vcl/Graphics.h"

inline namespace ecvcl {

class TPanel : public TCustomControl {
 public:
  using TCustomControl::TCustomControl;
  int BevelInner = 0;
  int BevelOuter = 0;
  int BorderWidth = 0;  // pixels between the edge and the aligned children
};

class TImage : public TGraphicControl {
 public:
  using TGraphicControl::TGraphicControl;
  TBitmap Picture;
  bool Transparent = false;
};

class TBevel : public TGraphicControl {
 public:
  using TGraphicControl::TGraphicControl;
};

// Fires OnTimer each time the application clock passes Interval
// milliseconds since it was enabled or last fired (TApplication::AdvanceClock).
// An interval of 0 never fires. Enabled by default, interval 1000.
class TTimer : public TComponent {
 public:
  explicit TTimer(TComponent* AOwner);
  ~TTimer() override;
  bool Enabled() const { return enabled_; }
  // Enabling or changing the interval starts a new period from the present clock.
  void SetEnabled(bool enabled);
  unsigned Interval() const { return interval_; }
  void SetInterval(unsigned ms);
  TNotifyEvent OnTimer;

 private:
  friend class TApplication;
  bool enabled_ = true;
  unsigned interval_ = 1000;
  int64_t due_ = 0;
  bool firing_ = false;
};

// The bar between two aligned controls that lets the user move their border.
class TSplitter : public TGraphicControl {
 public:
  using TGraphicControl::TGraphicControl;
};

}  // namespace ecvcl
