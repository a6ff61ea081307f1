// Colours, fonts and bitmaps. Bitmaps keep their bytes and size only.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "platform/vcl/SysUtils.h"

inline namespace ecvcl {

class TStream;

using TColor = int32_t;
enum : TColor {
  clBlack = 0x000000,
  clMaroon = 0x000080,
  clGreen = 0x008000,
  clNavy = 0x800000,
  clRed = 0x0000FF,
  clLime = 0x00FF00,
  clBlue = 0xFF0000,
  clYellow = 0x00FFFF,
  clWhite = 0xFFFFFF,
  clGray = 0x808080,
  clSilver = 0xC0C0C0,
  clBtnFace = static_cast<TColor>(0xFF00000F),
  clWindow = static_cast<TColor>(0xFF000005),
  clWindowText = static_cast<TColor>(0xFF000008),
  clInfoBk = static_cast<TColor>(0xFF000018),
};

enum TFontStyle : unsigned { fsBold = 1, fsItalic = 2, fsUnderline = 4, fsStrikeOut = 8 };

struct TFont {
  AnsiString Name = "MS Sans Serif";
  int Height = -11;  // pixels at 96 dots per inch; negative: the character height
  TColor Color = clWindowText;
  unsigned Style = 0;  // TFontStyle bits

  // The size in points, kept as Height.
  int Size() const { return static_cast<int>(std::lround(std::abs(Height) * 72.0 / 96.0)); }
  void SetSize(int points) { Height = -static_cast<int>(std::lround(points * 96.0 / 72.0)); }
};

class EInvalidGraphic : public Exception {
 public:
  using Exception::Exception;
};

// A Windows bitmap file image ("BM" header).
class TBitmap {
 public:
  // Reads a bitmap file from the stream's position to its end. Throws
  // EInvalidGraphic "Bitmap image is not valid" for anything else; the bitmap
  // then keeps its old content.
  void LoadFromStream(TStream& stream);
  bool Empty() const { return data_.empty(); }
  int Width() const { return width_; }
  int Height() const { return height_; }
  const std::vector<uint8_t>& Data() const { return data_; }

 private:
  std::vector<uint8_t> data_;
  int width_ = 0;
  int height_ = 0;
};

}  // namespace ecvcl
