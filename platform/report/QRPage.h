// The page model: what a prepared report consists of. The band engine fills it, the
// PDF renderer draws it, the preview pages through it, tests read it. Lengths are
// millimetres from the page's top-left corner; texts are CP1250.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Colours as 0x00BBGGRR.
namespace qr {
constexpr uint32_t clBlack = 0x000000;
constexpr uint32_t clGray = 0x808080;
constexpr uint32_t clSilver = 0xC0C0C0;
constexpr uint32_t clWhite = 0xFFFFFF;
}  // namespace qr

// A font as the layouts name it: "Arial", "Courier New", "Times New Roman", "Symbol".
struct TQRFont {
  std::string Name = "Arial";
  double Size = 10;  // points; a data text fitted to its box may take a fraction
  bool Bold = false;
  bool Italic = false;
  bool Underline = false;
  uint32_t Color = qr::clBlack;
  bool operator==(const TQRFont&) const = default;
};

enum TQRBandType {
  rbTitle, rbPageHeader, rbDetail, rbPageFooter, rbSummary, rbGroupHeader,
  rbGroupFooter, rbSubDetail, rbColumnHeader, rbOverlay, rbChild
};

enum class TQRItemKind : uint8_t { Text, Line, Rectangle, Ellipse, RoundRect };

// A long report holds hundreds of thousands of these: the small members sit together at the end.
struct TQRPageItem {
  std::string Name;  // the printable component that made it
  // Text: the line's box (Left is where the text starts); Line: from (Left, Top) to
  // (Left + Width, Top + Height); shapes: their box.
  double Left = 0, Top = 0, Width = 0, Height = 0;
  std::string Text;  // one line
  TQRFont Font;
  // Text: the box the layout gives the text (its left edge and width); BoxWidth 0 when
  // the text may run on past it (a label sized to its text).
  double BoxLeft = 0, BoxWidth = 0;
  double PenWidth = 0;  // mm; 0 draws no outline
  uint32_t PenColor = qr::clBlack;
  uint32_t BrushColor = qr::clWhite;
  TQRItemKind Kind = TQRItemKind::Text;
  bool Filled = false;
  bool Cut = false;  // Text: a data text cut to fit its box (it lost characters or lines)
};

// A band as placed on a page.
struct TQRPageBand {
  std::string Name;
  TQRBandType Type = rbDetail;
  double Top = 0, Height = 0;
};

struct TQRPage {
  int Number = 0;
  double Width = 210, Height = 297;
  // The printable area lies inside these margins.
  double LeftMargin = 0, TopMargin = 0, RightMargin = 0, BottomMargin = 0;
  std::vector<TQRPageBand> Bands;  // in print order
  std::vector<TQRPageItem> Items;  // in drawing order

  // The bands' names in print order.
  std::vector<std::string> BandNames() const;
  // The first placed band of that name, or null.
  const TQRPageBand* FindBand(const std::string& name) const;
  // The texts of the page in drawing order, one per line.
  std::vector<std::string> Texts() const;
  // The first text item of that component, or null.
  const TQRPageItem* FindText(const std::string& component) const;
};
