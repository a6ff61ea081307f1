/*
 * Turns a report's bands and printable items into pages of text, line and shape items measured in
 * millimetres. Generate clears the target printer and runs a TQREngine over the report; the engine
 * walks records, groups and sub-details and sends their bands through PrintBand. There the enabled
 * items lay themselves out relative to the band, page breaks are settled, and Place moves the
 * result to its spot on the page. Bands and items enter their parent's list when they are made,
 * and the engine follows the order of those lists. Print, PrintPrepared and Preview differ in
 * whether they lay out anew or use the pages kept in QRPrinter.
 */
#include "platform/report/QuickRpt.h"

#include "platform/report/QRFonts.h"
#include "platform/win/WinTime.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>

namespace {

// The size of one pixel at 96 to the inch, about 0.265 mm. Pen widths, frame widths and the unit
// properties are converted with it.
constexpr double kMmPerPixel = 25.4 / 96.0;

// A VCL colour as 0x00BBGGRR; system colours as they look by default.
uint32_t Rgb(TColor color) {
  switch (color) {
    case clWindowText:
      return qr::clBlack;
    case clWindow:
      return qr::clWhite;
    case clBtnFace:
      return 0xF0F0F0;
    case clInfoBk:
      return 0xE1FFFF;
    default:
      // The mask drops the top byte, so that the result has the 0x00BBGGRR form the page model
      // expects.
      return static_cast<uint32_t>(color) & 0xFFFFFF;
  }
}

// The page model's font for a VCL font.
TQRFont PageFont(const TFont& f) {
  TQRFont font;
  font.Name = f.Name;
  font.Size = f.Size();
  font.Bold = f.Style & fsBold;
  font.Italic = f.Style & fsItalic;
  font.Underline = f.Style & fsUnderline;
  font.Color = Rgb(f.Color);
  return font;
}

// Splits a text at its line breaks (CR LF, LF or CR).
std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::string line;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '\r' || c == '\n') {
      lines.push_back(line);
      line.clear();
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else {
      line += c;
    }
  }
  // A break at the very end adds no empty line: "a\n" gives one line, while "a\n\nb" gives three.
  // An empty text still gives one empty line, so callers have at least one line to work with.
  if (!line.empty() || lines.empty()) lines.push_back(line);
  return lines;
}

// Splits a text at its line breaks and breaks each line at blanks to fit the width;
// a word wider than the width stands on a line of its own.
std::vector<std::string> WrapText(const TQRFont& font, const std::string& text, double width) {
  std::vector<std::string> out;
  for (const std::string& para : SplitLines(text)) {
    std::string line;
    size_t p = 0;
    while (p < para.size()) {
      // A word takes one following blank with it, so joining the words again restores the spacing
      // of the text.
      size_t end = para.find(' ', p);
      end = end == std::string::npos ? para.size() : end + 1;
      std::string word = para.substr(p, end - p);
      std::string candidate = line + word;
      size_t trimmed = candidate.find_last_not_of(' ');
      // The width is measured without trailing blanks, which may hang over the edge. A first word
      // is accepted unmeasured because the line is still empty; otherwise a word wider than the
      // box would push out an empty line before it.
      if (!line.empty() && qr::TextWidth(font, candidate.substr(0, trimmed + 1)) > width) {
        out.push_back(line.substr(0, line.find_last_not_of(' ') + 1));
        line = word;
      } else {
        line = candidate;
      }
      p = end;
    }
    size_t last = line.find_last_not_of(' ');
    // A paragraph that is empty or holds nothing but blanks still yields an empty line, which
    // keeps its vertical space.
    out.push_back(last == std::string::npos ? std::string() : line.substr(0, last + 1));
  }
  return out;
}

// The left edge of a text of width w aligned in [left, left + width].
double AlignedX(TAlignment a, double left, double width, double w) {
  switch (a) {
    case taRightJustify:
      return left + width - w;
    case taCenter:
      return left + (width - w) / 2;
    default:
      return left;
  }
}

// Where a text line must stay: its alignment in a box from left, width wide (mm).
struct TextBox {
  TAlignment alignment;
  double left, width;
};

// Whether the ink of a line aligned in the box lies inside it (an underline is ink along
// the advance, as the renderer draws it); advance, when given, receives the line's advance
// width. A line without ink fits anywhere.
bool InkInside(const TQRFont& font, const std::string& line, const TextBox& box, double* advance = nullptr) {
  // Below the layout check's rounding, so a fitted text never counts as outside.
  constexpr double kFitSlack = 0.005;
  // The advance places the line, the ink decides whether it fits: glyphs may reach outside their
  // advance or stop short of it. The advance is handed out before the early return, so a caller
  // gets a width for a blank line too.
  const qr::TQRTextExtents e = qr::TextExtents(font, line);
  if (advance) *advance = e.Advance;
  if (e.Ink.Right <= e.Ink.Left) return true;
  const double x = AlignedX(box.alignment, box.left, box.width, e.Advance);
  double left = x + e.Ink.Left, right = x + e.Ink.Right;
  if (font.Underline) {
    left = std::min(left, x);
    right = std::max(right, x + e.Advance);
  }
  return left >= box.left - kFitSlack && right <= box.left + box.width + kFitSlack;
}

// The longest start of a line that fits the box.
std::string CutToFit(const TQRFont& font, const std::string& line, const TextBox& box) {
  // Bisects on the length: fits is a length that fits (0, the empty start, to begin with) and
  // tooLong one that does not. Beginning at size + 1 lets the whole line be the answer. For 10
  // characters the first try is 5, and then 8 or 2. This relies on a longer start not fitting
  // where a shorter one fails.
  size_t fits = 0, tooLong = line.size() + 1;
  while (tooLong - fits > 1) {
    const size_t mid = fits + (tooLong - fits) / 2;
    (InkInside(font, line.substr(0, mid), box) ? fits : tooLong) = mid;
  }
  return line.substr(0, fits);
}

// The lines of a data text in its box, font set to the size they are drawn in: the largest
// size, from its own down to two thirds of it in steps of half a point, at which every line
// fits the box's width and, wrapped at wrapWidth (0: not wrapped), the lines fit its height
// (0: any number). At that floor, text past the last line the height holds joins that line,
// and each line is cut after its last character that fits; cut marks them. widths receives
// the lines' advance widths.
std::vector<std::string> FitLines(TQRFont& font, const std::string& text, const TextBox& box, double wrapWidth,
                                  double height, std::vector<bool>& cut, std::vector<double>& widths) {
  constexpr double kStep = 0.5;
  const double own = font.Size, floor = own * 2 / 3;
  // The number of lines the height holds at the current font size, so it must be asked again after
  // a size change. The small addend keeps a box exactly three lines high from counting as two
  // through rounding. At least one line is allowed, however low the box.
  const auto room = [&]() -> size_t {
    if (height <= 0) return SIZE_MAX;
    return std::max<size_t>(1, static_cast<size_t>(height / qr::FontMetrics(font).Height + 1e-6));
  };
  std::vector<std::string> lines;
  // From 10 points the sizes tried are 10, 9.5, 9, 8.5, 8, 7.5, 7 and about 6.67; the max makes
  // the last step land on the floor itself. The text is broken anew at each size, since smaller
  // letters put more words on a line.
  for (double size = own;; size = std::max(floor, size - kStep)) {
    font.Size = size;
    lines = wrapWidth > 0 ? WrapText(font, text, wrapWidth) : SplitLines(text);
    widths.assign(lines.size(), 0);
    bool fits = lines.size() <= room();
    for (size_t i = 0; fits && i < lines.size(); ++i) fits = InkInside(font, lines[i], box, &widths[i]);
    if (fits) {
      cut.assign(lines.size(), false);
      return lines;
    }
    if (size <= floor) break;
  }
  // Reached when even the floor size failed; font stays at that size, and lines holds the breaks
  // made for it.
  const size_t keep = std::min(lines.size(), room());
  cut.assign(keep, false);
  if (lines.size() > keep) {
    for (size_t i = keep; i < lines.size(); ++i) lines[keep - 1] += " " + lines[i];
    lines.resize(keep);
    // Marked even if the joined line then fits the width, because the text has lost its own line
    // breaks.
    cut[keep - 1] = true;
  }
  widths.assign(keep, 0);
  for (size_t i = 0; i < keep; ++i) {
    if (!InkInside(font, lines[i], box, &widths[i])) {
      lines[i] = CutToFit(font, lines[i], box);
      cut[i] = true;
      // The shortened line needs its new advance, or right-aligned and centred text would be
      // placed by the width it had before the cut.
      widths[i] = qr::TextWidth(font, lines[i]);
    }
  }
  return lines;
}

TQRPageItem LineItem(const std::string& name, double x1, double y1, double x2, double y2, double pen,
                     uint32_t color) {
  TQRPageItem i;
  i.Kind = TQRItemKind::Line;
  i.Name = name;
  i.Left = x1;
  i.Top = y1;
  // Width and Height are the offsets from the first end to the second, so a horizontal line has
  // Height 0 and a vertical one Width 0.
  i.Width = x2 - x1;
  i.Height = y2 - y1;
  i.PenWidth = pen;
  i.PenColor = color;
  return i;
}

// The lines of a frame around a box.
void FrameLines(const TQRFrame& f, const std::string& name, double left, double top, double width, double height,
                std::vector<TQRPageItem>& out) {
  // Frame widths are given in pixels: a width of 1 becomes a pen of about 0.26 mm. The rules lie
  // on the box's edges, so half of the pen's thickness falls outside the box.
  const double pen = f.Width * kMmPerPixel, right = left + width, bottom = top + height;
  const uint32_t color = Rgb(f.Color);
  if (f.DrawTop) out.push_back(LineItem(name, left, top, right, top, pen, color));
  if (f.DrawBottom) out.push_back(LineItem(name, left, bottom, right, bottom, pen, color));
  if (f.DrawLeft) out.push_back(LineItem(name, left, top, left, bottom, pen, color));
  if (f.DrawRight) out.push_back(LineItem(name, right, top, right, bottom, pen, color));
}

std::string TwoDigits(int n) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02d", n);
  return buf;
}

}  // namespace

// ---------------------------------------------------------------- printable items

TQRPrintable::TQRPrintable(const AnsiString& name, TQRCustomBand* parent) : TComponent(parent), parent_(parent) {
  SetName(name);
  // The band's list decides drawing order: an item entered later is laid out later and covers
  // earlier ones where they overlap.
  AppendChild(parent->items_, this);
}

TQRPrintable::~TQRPrintable() {
  // parent_ is null when the band was destroyed first; its destructor clears the pointer, so no
  // dead list is touched here.
  if (parent_) std::erase(parent_->items_, this);
}

TQuickRep* TQRPrintable::ParentReport() const { return parent_->ParentReport(); }

// The unit properties are a view on Size, which holds millimetres. Reading rounds to a whole unit
// at the report's zoom, while setting stores the exact conversion: at zoom 100, SetLeft(10) stores
// about 2.646 mm. All of them go through the report, so the item must still have its band.
int TQRPrintable::Left() const { return ParentReport()->ToUnits(Size.Left); }
int TQRPrintable::Top() const { return ParentReport()->ToUnits(Size.Top); }
int TQRPrintable::Width() const { return ParentReport()->ToUnits(Size.Width); }
int TQRPrintable::Height() const { return ParentReport()->ToUnits(Size.Height); }
void TQRPrintable::SetLeft(int units) { Size.Left = ParentReport()->ToMm(units); }
void TQRPrintable::SetTop(int units) { Size.Top = ParentReport()->ToMm(units); }
void TQRPrintable::SetWidth(int units) { Size.Width = ParentReport()->ToMm(units); }
void TQRPrintable::SetHeight(int units) { Size.Height = ParentReport()->ToMm(units); }

void TQRPrintable::SetBounds(double left, double top, double width, double height) {
  Size = {left, top, width, height};
}

TQRCustomLabel::TQRCustomLabel(const AnsiString& name, TQRCustomBand* parent)
    : TQRPrintable(name, parent), Font(parent->ParentReport()->Font) {}

// Gets the text from PrintText, offers it to OnPrint before anything is measured, breaks or fits
// it into lines, then emits an optional background and an item for each line with text.
// Coordinates are relative to the band; Place adds the page position later.
void TQRCustomLabel::Layout(const TQRPrintContext& ctx, std::vector<TQRPageItem>& out) {
  std::string text = PrintText(ctx);
  if (OnPrint) OnPrint(this, text);
  TQRFont font = PageFont(Font);
  // AutoSize without WordWrap: the box follows the text and it may run on past it.
  const bool runsOn = AutoSize && !WordWrap && !AlignToBand;
  // AlignToBand replaces the item's own left edge and width by the band's whole printable width,
  // so Alignment then works across the page.
  double boxLeft = AlignToBand ? 0 : Size.Left, boxWidth = AlignToBand ? ctx.BandWidth : Size.Width;
  std::vector<std::string> lines;
  std::vector<bool> cut;
  std::vector<double> widths;
  if (FitToBox && !runsOn && boxWidth > 0) {
    const TextBox box{Alignment, boxLeft, boxWidth};
    // Only a wrapped text that may not stretch is held to the item's height; 0 tells FitLines that
    // any number of lines will do.
    const double height = WordWrap && !AutoStretch ? Size.Height : 0;
    lines = FitLines(font, text, box, WordWrap ? Size.Width : 0, height, cut, widths);
  } else {
    lines = WordWrap ? WrapText(font, text, Size.Width) : SplitLines(text);
    for (const auto& line : lines) widths.push_back(qr::TextWidth(font, line));
  }
  // The box becomes as wide as the longest line and grows away from the aligned edge. With Left
  // 50, Width 20 and a line of 30 mm, right alignment gives a box from 40 to 70, left alignment
  // one from 50 to 80.
  if (runsOn) {
    double w = widths.empty() ? 0 : *std::max_element(widths.begin(), widths.end());
    boxLeft = AlignedX(Alignment, Size.Left, Size.Width, w);
    boxWidth = w;
  }
  const qr::TQRFontMetrics m = qr::FontMetrics(font);
  // The background goes in before the texts because items are drawn in order. It covers the item's
  // height or all the lines, whichever is taller.
  if (!Transparent) {
    TQRPageItem back;
    back.Kind = TQRItemKind::Rectangle;
    back.Name = Name();
    back.Left = boxLeft;
    back.Top = Size.Top;
    back.Width = boxWidth;
    back.Height = std::max(Size.Height, m.Height * static_cast<double>(lines.size()));
    back.Filled = true;
    back.BrushColor = Rgb(Color);
    out.push_back(back);
  }
  for (size_t i = 0; i < lines.size(); ++i) {
    // An empty line makes no item but keeps its place, since Top is computed from the line's
    // index.
    if (lines[i].empty()) continue;
    TQRPageItem t;
    t.Kind = TQRItemKind::Text;
    t.Name = Name();
    t.Text = lines[i];
    t.Font = font;
    t.Width = widths[i];
    t.Left = AlignedX(Alignment, boxLeft, boxWidth, widths[i]);
    t.Top = Size.Top + m.Height * static_cast<double>(i);
    t.Height = m.Height;
    // Leaving BoxWidth at 0 marks a text that may run on, so it is not held to a box.
    if (!runsOn) {
      t.BoxLeft = boxLeft;
      t.BoxWidth = boxWidth;
    }
    // cut is filled by FitLines alone and stays empty on the other path, hence the bounds check.
    t.Cut = i < cut.size() && cut[i];
    out.push_back(t);
  }
}

TQRDBText::TQRDBText(const AnsiString& name, TQRCustomBand* parent) : TQRCustomLabel(name, parent) {
  // Layout honours this only for a label that does not run on: AutoSize must be off, or WordWrap
  // or AlignToBand on.
  FitToBox = true;
}

TQRExpr::TQRExpr(const AnsiString& name, TQRCustomBand* parent) : TQRCustomLabel(name, parent) {
  FitToBox = true;
}

std::string TQRLabel::PrintText(const TQRPrintContext&) const { return Caption; }

std::string TQRDBText::PrintText(const TQRPrintContext&) const {
  // Reads the data set's record as it stands while the band is being laid out; without a data set
  // the text is empty.
  return DataSet() ? DataSet()->FieldByName(DataField) : std::string();
}

std::string TQRExpr::PrintText(const TQRPrintContext& ctx) const {
  // ctx.Data is the source of the loop being run, so the same expression reads the sub-detail's
  // records inside a sub-detail and the report's outside.
  return TQRExpression::Evaluate(Expression, ctx.Data);
}

std::string TQRSysData::PrintText(const TQRPrintContext& ctx) const {
  const std::tm& t = ctx.Now;
  // std::tm counts years from 1900 and months from 0: tm_year 124, tm_mon 0 and tm_mday 5 print as
  // "2024.01.05.". The time comes from ctx.Now, which the engine reads once per run, so all pages
  // show the same moment.
  std::string date = std::to_string(t.tm_year + 1900) + "." + TwoDigits(t.tm_mon + 1) + "." + TwoDigits(t.tm_mday) + ".";
  std::string time = TwoDigits(t.tm_hour) + ":" + TwoDigits(t.tm_min) + ":" + TwoDigits(t.tm_sec);
  switch (Data) {
    case qrsDate:
      return Text + date;
    case qrsDateTime:
      return Text + date + " " + time;
    case qrsPageNumber:
      return Text + std::to_string(ctx.PageNumber);
    case qrsReportTitle:
      return Text + ctx.Report->ReportTitle;
    case qrsDetailNo:
      return Text + std::to_string(ctx.DetailNo);
    default:
      return Text + time;
  }
}

TQRMemo::TQRMemo(const AnsiString& name, TQRCustomBand* parent) : TQRCustomLabel(name, parent) {
  // With AutoSize off the memo keeps its box as the wrapping width, and AutoStretch frees the text
  // from the item's height.
  AutoSize = false;
  WordWrap = true;
  AutoStretch = true;
}

std::string TQRMemo::PrintText(const TQRPrintContext&) const {
  std::string text;
  // The breaks go between the lines and not after the last one; SplitLines later turns them back
  // into lines.
  for (int i = 0; i < Lines.Count(); ++i) text += (i ? "\n" : "") + Lines[i];
  return text;
}

// Works in two passes: the first breaks the runs into words and gathers them into lines, the
// second sets each line on a common baseline and emits the text items. Words are wrapped run by
// run, so a word whose letters change font midway can be broken at the change.
void TQRRichText::Layout(const TQRPrintContext&, std::vector<TQRPageItem>& out) {
  struct Chunk {
    std::string text;
    const TQRFont* font;
    double width;
  };
  std::vector<TQRFont> fonts;
  // All fonts are converted before the first chunk is made, because chunks keep pointers into this
  // vector and growing it later would invalidate them.
  for (const Run& run : Runs) fonts.push_back(PageFont(run.Font));
  std::vector<std::vector<Chunk>> lines(1);
  double x = 0;
  for (size_t r = 0; r < Runs.size(); ++r) {
    const Run& run = Runs[r];
    const TQRFont& font = fonts[r];
    size_t p = 0;
    while (p < run.Text.size()) {
      char c = run.Text[p];
      if (c == '\r' || c == '\n') {
        if (c == '\r' && p + 1 < run.Text.size() && run.Text[p + 1] == '\n') ++p;
        ++p;
        lines.emplace_back();
        x = 0;
        continue;
      }
      size_t end = run.Text.find_first_of(" \r\n", p);
      // The blank after a word belongs to its chunk, so it counts for the position of the next
      // word; a line break is left for the next round.
      if (end != std::string::npos && run.Text[end] == ' ') ++end;
      if (end == std::string::npos) end = run.Text.size();
      std::string word = run.Text.substr(p, end - p);
      double w = qr::TextWidth(font, word);
      double inked = qr::TextWidth(font, word.substr(0, word.find_last_not_of(' ') + 1));
      // The test ignores the trailing blank, which may hang over the edge. At the start of a line
      // a word is taken even if too wide, since a new line would not help.
      if (x > 0 && x + inked > Size.Width) {
        lines.emplace_back();
        x = 0;
      }
      lines.back().push_back({word, &font, w});
      x += w;
      p = end;
    }
  }
  double top = Size.Top;
  for (const auto& line : lines) {
    // The line is as tall as its tallest font, and the largest ascent fixes the baseline for all
    // its chunks.
    double ascent = 0, height = 0;
    for (const Chunk& chunk : line) {
      auto m = qr::FontMetrics(*chunk.font);
      ascent = std::max(ascent, m.Ascent);
      height = std::max(height, m.Height);
    }
    // An empty line has no chunk to measure, so it takes the height of the last run's font, or of
    // the default font without runs.
    if (line.empty()) height = qr::FontMetrics(fonts.empty() ? TQRFont() : fonts.back()).Height;
    double left = Size.Left;
    for (size_t i = 0; i < line.size(); ++i) {
      const Chunk& chunk = line[i];
      // Neighbouring words in the same font become one item, so a line in a single font makes a
      // single text. The check on i keeps the first chunk of a line from being joined to the line
      // above.
      bool sameAsLast = i > 0 && !out.empty() && out.back().Name == Name() && out.back().Font == *chunk.font;
      if (sameAsLast) {
        out.back().Text += chunk.text;
        out.back().Width += chunk.width;
      } else {
        TQRPageItem t;
        t.Name = Name();
        t.Text = chunk.text;
        t.Font = *chunk.font;
        t.Left = left;
        // Lowers smaller fonts onto the shared baseline: with ascents of 4 and 3 mm, the smaller
        // text's box starts 1 mm lower.
        t.Top = top + ascent - qr::FontMetrics(*chunk.font).Ascent;
        t.Width = chunk.width;
        t.Height = qr::FontMetrics(*chunk.font).Height;
        t.BoxLeft = Size.Left;
        t.BoxWidth = Size.Width;
        out.push_back(t);
      }
      left += chunk.width;
    }
    top += height;
  }
}

void TQRShape::Layout(const TQRPrintContext&, std::vector<TQRPageItem>& out) {
  const TQRSize& s = Size;
  const double pen = Pen.Width * kMmPerPixel;
  const uint32_t color = Rgb(Pen.Color);
  // The single lines run through the middle of the shape's box and not along its edge: with Top 10
  // and Height 4 a horizontal line lies at 12.
  double midX = s.Left + s.Width / 2, midY = s.Top + s.Height / 2;
  double right = s.Left + s.Width, bottom = s.Top + s.Height;
  switch (Shape) {
    case qrsHorLine:
      out.push_back(LineItem(Name(), s.Left, midY, right, midY, pen, color));
      return;
    case qrsVertLine:
      out.push_back(LineItem(Name(), midX, s.Top, midX, bottom, pen, color));
      return;
    case qrsTopAndBottom:
      out.push_back(LineItem(Name(), s.Left, s.Top, right, s.Top, pen, color));
      out.push_back(LineItem(Name(), s.Left, bottom, right, bottom, pen, color));
      return;
    case qrsRightAndLeft:
      out.push_back(LineItem(Name(), s.Left, s.Top, s.Left, bottom, pen, color));
      out.push_back(LineItem(Name(), right, s.Top, right, bottom, pen, color));
      return;
    default: {
      TQRPageItem i;
      i.Kind = Shape == qrsCircle ? TQRItemKind::Ellipse
               : Shape == qrsRoundRect ? TQRItemKind::RoundRect
                                       : TQRItemKind::Rectangle;
      i.Name = Name();
      i.Left = s.Left;
      i.Top = s.Top;
      i.Width = s.Width;
      i.Height = s.Height;
      i.PenWidth = pen;
      i.PenColor = color;
      i.Filled = Brush.Solid;
      i.BrushColor = Rgb(Brush.Color);
      out.push_back(i);
    }
  }
}

// ---------------------------------------------------------------- bands

TQRCustomBand::TQRCustomBand(const AnsiString& name, TQuickRep* report, TQRBandType type)
    : TComponent(report), BandType(type), report_(report) {
  SetName(name);
  // A new band is 40 units high, about 10.6 mm at zoom 100. The conversion divides by the report's
  // zoom, so that must not be 0.
  Size.Height = report->ToMm(40);
  AppendChild(report->bands_, this);
}

TQRCustomBand::~TQRCustomBand() {
  // Items that outlive the band must not reach into its list from their own destructors.
  for (TQRPrintable* item : items_) item->parent_ = nullptr;
  if (report_) std::erase(report_->bands_, this);
}

int TQRCustomBand::Height() const { return report_->ToUnits(Size.Height); }
void TQRCustomBand::SetHeight(int units) { Size.Height = report_->ToMm(units); }
int TQRCustomBand::Width() const { return report_->ToUnits(report_->PrintableWidth()); }

TQRChildBand* TQRCustomBand::AddChildBand(const AnsiString& name) {
  // A band has room for one child. A longer chain is made by adding a child to the child, and
  // PrintBand follows it down.
  if (child_) throw EQuickRepError("Band " + Name() + " already has a child band");
  child_ = new TQRChildBand(name, report_, this);
  return child_;
}

TQRChildBand::TQRChildBand(const AnsiString& name, TQuickRep* report, TQRCustomBand* parentBand)
    : TQRCustomBand(name, report, rbChild), parentBand_(parentBand) {}

TQRGroup::TQRGroup(const AnsiString& name, TQuickRep* report) : TQRCustomBand(name, report, rbGroupHeader) {}

TQRSubDetail::TQRSubDetail(const AnsiString& name, TQuickRep* report) : TQRCustomBand(name, report, rbSubDetail) {}

// ---------------------------------------------------------------- report

const TQRPage& TQRPrinter::Page(int n) const {
  // Pages are counted from 1, so an empty printer refuses any number.
  if (n < 1 || n > PageCount()) throw EQuickRepError("Page " + std::to_string(n) + " does not exist");
  return Pages[static_cast<size_t>(n - 1)];
}

TQuickRep::TQuickRep(TComponent* AOwner) : TComponent(AOwner) {
  Font.Name = "Arial";
  Font.Color = clBlack;
  Font.SetSize(10);
}

TQuickRep::~TQuickRep() {
  delete QRPrinter;
  // Bands destroyed after this point would otherwise remove themselves from the list of a report
  // that is gone; their destructor checks report_.
  for (TQRCustomBand* b : bands_) b->report_ = nullptr;
}

TQRBand* TQuickRep::AddBand(const AnsiString& name, TQRBandType type) { return new TQRBand(name, this, type); }
TQRGroup* TQuickRep::AddGroup(const AnsiString& name) { return new TQRGroup(name, this); }
TQRSubDetail* TQuickRep::AddSubDetail(const AnsiString& name) { return new TQRSubDetail(name, this); }

// Landscape swaps the two sides: a page of 210 by 297 becomes 297 wide and 210 long. The margins
// do not turn with it; LeftMargin stays on the left of the page as read.
double TQuickRep::PageWidth() const { return Page.Orientation == poLandscape ? Page.Length : Page.Width; }
double TQuickRep::PageLength() const { return Page.Orientation == poLandscape ? Page.Width : Page.Length; }
double TQuickRep::PrintableWidth() const { return PageWidth() - Page.LeftMargin - Page.RightMargin; }

int TQuickRep::ToUnits(double mm) const {
  // 25.4 mm are 96 units at zoom 100 and 48 at zoom 50. ToMm is the inverse, apart from the
  // rounding done here.
  return static_cast<int>(std::lround(mm / kMmPerPixel * Zoom / 100.0));
}

double TQuickRep::ToMm(int units) const { return units * kMmPerPixel * 100.0 / Zoom; }

// Lays one report out into pages.
class TQREngine {
 public:
  // Keeps references to both, so the report and the printer must outlive the engine. The running
  // state starts fresh with each object, and Generate makes a new one per layout.
  TQREngine(TQuickRep& r, TQRPrinter& out) : r_(r), out_(out) {}

  // Leaves the printer without pages when BeforePrint refuses, or when the data set is empty and
  // PrintIfEmpty is off. The time and the data source are set before StartPage, because headers
  // and titles already print there.
  void Run() {
    bool print = true;
    if (r_.BeforePrint) r_.BeforePrint(&r_, print);
    if (!print) return;
    if (r_.DataSet() && r_.DataSet()->IsEmpty() && !r_.PrintIfEmpty) return;
    now_ = Now();
    data_ = r_.DataSet();
    StartPage();
    RunLoop(r_.DataSet(), nullptr);
    for (TQRCustomBand* b : BandsOf(rbSummary)) PrintBand(b);
    EndPage(true);
  }

 private:
  std::tm Now() const {
    if (r_.Clock) return r_.Clock();
    SYSTEMTIME local{};
    WinUnixToLocalTime(std::time(nullptr), &local);
    std::tm tm{};
    // SYSTEMTIME holds the full year and months from 1, std::tm years since 1900 and months from
    // 0. Weekdays count from Sunday as 0 in both.
    tm.tm_year = local.wYear - 1900;
    tm.tm_mon = local.wMonth - 1;
    tm.tm_mday = local.wDay;
    tm.tm_wday = local.wDayOfWeek;
    tm.tm_hour = local.wHour;
    tm.tm_min = local.wMinute;
    tm.tm_sec = local.wSecond;
    return tm;
  }

  std::vector<TQRCustomBand*> BandsOf(TQRBandType type) const {
    std::vector<TQRCustomBand*> bands;
    // Group headers, sub-details and child bands derive from TQRCustomBand directly, so the cast
    // leaves them out; they are printed through their own paths.
    for (TQRCustomBand* b : r_.Bands())
      if (b->BandType == type && dynamic_cast<TQRBand*>(b)) bands.push_back(b);
    return bands;
  }

  // A null master stands for the report itself. The order of the bands is the nesting order, the
  // outermost group first.
  std::vector<TQRGroup*> GroupsOf(TQRSubDetail* master) const {
    std::vector<TQRGroup*> groups;
    for (TQRCustomBand* b : r_.Bands())
      if (auto g = dynamic_cast<TQRGroup*>(b); g && g->Master == master) groups.push_back(g);
    return groups;
  }

  std::vector<TQRSubDetail*> SubDetailsOf(TQRSubDetail* master) const {
    std::vector<TQRSubDetail*> subs;
    for (TQRCustomBand* b : r_.Bands())
      if (auto s = dynamic_cast<TQRSubDetail*>(b); s && s->Master == master) subs.push_back(s);
    return subs;
  }

  double PageBottom() const { return r_.PageLength() - r_.Page.BottomMargin; }

  // The lowest edge the body may reach: above the page footers.
  double BodyLimit() const {
    // With a page length of 297, a bottom margin of 10 and a footer of 15 the limit is 272. The
    // room is reserved on the last page too, even if its footer is switched off.
    double reserve = 0;
    for (TQRCustomBand* b : BandsOf(rbPageFooter))
      if (b->Enabled) reserve += b->Size.Height;
    return PageBottom() - reserve;
  }

  // The height the band and the bands linked to it need together.
  static double LinkedHeight(TQRCustomBand* b) {
    double h = 0;
    // The guard ends the walk if the links form a ring. A disabled band adds no height, but the
    // bands linked after it still count.
    for (int guard = 0; b && guard < 64; b = b->LinkBand, ++guard)
      if (b->Enabled) h += b->Size.Height;
    return h;
  }

  void StartPage() {
    TQRPage page;
    page.Number = static_cast<int>(out_.Pages.size()) + 1;
    page.Width = r_.PageWidth();
    page.Height = r_.PageLength();
    page.LeftMargin = r_.Page.LeftMargin;
    page.TopMargin = r_.Page.TopMargin;
    page.RightMargin = r_.Page.RightMargin;
    page.BottomMargin = r_.Page.BottomMargin;
    out_.Pages.push_back(page);
    // The page and its number must be in place before OnStartPage and the header bands, which may
    // use them.
    r_.pageNumber_ = page.Number;
    y_ = r_.Page.TopMargin;
    bodyPrinted_ = false;
    if (r_.OnStartPage) r_.OnStartPage(&r_);
    // While framing_ is set PrintBand makes no page break; a header too tall for the page would
    // otherwise start pages from within StartPage without end. Titles print with it off, so they
    // count as body and may break.
    framing_ = true;
    bool first = page.Number == 1;
    if (!first || r_.Options.FirstPageHeader)
      for (TQRCustomBand* b : BandsOf(rbPageHeader)) PrintBand(b);
    framing_ = false;
    if (first)
      for (TQRCustomBand* b : BandsOf(rbTitle)) PrintBand(b);
    framing_ = true;
    for (TQRCustomBand* b : BandsOf(rbColumnHeader)) PrintBand(b);
    if (!first)
      for (TQRGroup* g : active_)
        if (g->ReprintOnNewPage) PrintBand(g);
    framing_ = false;
  }

  void EndPage(bool last) {
    if (!last || r_.Options.LastPageFooter) {
      // framing_ rules out a page break, and footer_ makes PrintBand place the bands from the
      // bottom margin up and leave y_ alone.
      framing_ = true;
      footer_ = true;
      for (TQRCustomBand* b : BandsOf(rbPageFooter)) PrintBand(b);
      footer_ = false;
      framing_ = false;
    }
    if (r_.OnEndPage) r_.OnEndPage(&r_);
    // A long report keeps every page: each holds what it printed, not its vector's spare room.
    out_.Pages.back().Items.shrink_to_fit();
    out_.Pages.back().Bands.shrink_to_fit();
  }

  void NewPage() {
    // The footers belong to the page being left, so it is finished before the next one is added:
    // Place writes to the last page in the list.
    EndPage(false);
    StartPage();
  }

  // Prints a band and its child chain; false when it did not print.
  bool PrintBand(TQRCustomBand* b) {
    // Null is accepted so that callers can pass header, footer and child bands that were not set.
    if (!b || !b->Enabled) return false;
    bool print = true;
    if (b->BeforePrint) b->BeforePrint(b, print);
    if (!print) {
      // A band refused by BeforePrint still gets its AfterPrint, with false, and its child bands
      // are skipped.
      if (b->AfterPrint) b->AfterPrint(b, false);
      return false;
    }
    TQRPrintContext ctx;
    ctx.Report = &r_;
    ctx.Data = data_;
    ctx.BandWidth = r_.PrintableWidth();
    ctx.PageNumber = r_.pageNumber_;
    ctx.DetailNo = detailNo_;
    ctx.Now = now_;
    std::vector<TQRPageItem> items;
    double height = b->Size.Height;
    // A band of height 0 draws nothing: no items, rules or frame (the reports hide one of
    // two row layouts so). It still takes its place in the band list, and its children print.
    const bool drawn = height > 0;
    for (TQRPrintable* item : b->Items()) {
      if (!item->Enabled || !drawn) continue;
      // Remembers where this item's output starts, so the stretch below looks at its own lines and
      // not at its neighbours'.
      size_t from = items.size();
      item->Layout(ctx, items);
      if (item->Stretches())
        for (size_t i = from; i < items.size(); ++i) height = std::max(height, items[i].Top + items[i].Height);
      const TQRSize& s = item->Size;
      FrameLines(item->Frame, item->Name(), s.Left, s.Top, s.Width, s.Height, items);
    }
    if (!framing_) {
      const bool stretched = height > b->Size.Height;
      // Linked bands must follow on the same page: a band of 10 with a linked one of 8 asks for 18
      // mm even though it fills only 10 itself.
      double needed = height + LinkedHeight(b->LinkBand);
      // Needs a body band already on the page, since a fresh page would offer no more room. With
      // y_ at 250 and a limit of 272, a band of 30 moves to the next page; if it grew to that
      // height and its first text line ends by 272, it starts here and is split.
      if (bodyPrinted_ && (b->ForceNewPage || (y_ + needed > BodyLimit() && !(stretched && Fits(items, y_)))))
        NewPage();
      if (stretched) SplitOverPages(b, height, items);
    }
    // Read after the breaks above, which may have moved y_ to the top of a new page.
    double top = y_;
    if (footer_)
      top = PageBottom() - FooterHeightFrom(b);
    else if (b->AlignToBottom)
      top = std::max(y_, BodyLimit() - height);
    Place(b, top, height, items);
    // The position moves on before AfterPrint and the child band, so the child prints directly
    // below. Footers leave y_ as it is.
    if (!footer_) y_ = top + height;
    if (!framing_) bodyPrinted_ = true;
    if (b->AfterPrint) b->AfterPrint(b, true);
    if (b->ChildBand()) PrintBand(b->ChildBand());
    return true;
  }

  // Whether the first text line of a band starting at y fits above the body limit.
  bool Fits(const std::vector<TQRPageItem>& items, double y) const {
    // Judges by the first text in layout order alone; a band without texts counts as not fitting
    // and is not split.
    for (const auto& i : items)
      if (i.Kind == TQRItemKind::Text) return y + i.Top + i.Height <= BodyLimit();
    return false;
  }

  // A band that stretched past the body limit prints what fits, then goes on at the top
  // of the next page with the rest; items and height keep what is left.
  void SplitOverPages(TQRCustomBand* b, double& height, std::vector<TQRPageItem>& items) {
    // Fits guarantees that at least one text is placed in each round, so the loop ends. If not
    // even the first text fits, it stops, and PrintBand places what is left as it stands.
    while (y_ + height > BodyLimit() && Fits(items, y_)) {
      const double room = BodyLimit() - y_;
      std::vector<TQRPageItem> here, rest;
      for (auto& i : items) {
        // A text moves whole, so no line is sliced through; a rule or shape stays here if it
        // begins above the limit.
        bool fits = i.Kind == TQRItemKind::Text ? i.Top + i.Height <= room : i.Top < room;
        (fits ? here : rest).push_back(std::move(i));
      }
      // The rest moves up until its highest item touches the top of the next body, keeping the
      // distances within it. With 20 mm of room a line from 18 to 22.5 does not fit: shift is 18,
      // the line starts at 0 and a height of 40 becomes 22.
      double shift = room;
      for (const auto& i : rest) shift = std::min(shift, i.Top);
      Place(b, y_, room, here);
      bodyPrinted_ = true;
      for (auto& i : rest) i.Top -= shift;
      height -= shift;
      items = std::move(rest);
      NewPage();
    }
  }

  // Page footers stack upwards from the page's bottom margin, the first one on top.
  double FooterHeightFrom(TQRCustomBand* footer) const {
    // Sums the enabled footers from this one to the last. With footers of 10 and 5 above a page
    // bottom at 287, the first gets 15 and starts at 282 - 10 = 272, the second gets 5 and starts
    // at 282.
    double h = 0;
    bool counting = false;
    for (TQRCustomBand* b : BandsOf(rbPageFooter)) {
      if (b == footer) counting = true;
      if (counting && b->Enabled) h += b->Size.Height;
    }
    return h;
  }

  // Turns band coordinates into page coordinates and moves the items out, so the caller's vector
  // must not be used for its contents afterwards. The band's frame comes last and is drawn over
  // the items.
  void Place(TQRCustomBand* b, double top, double height, std::vector<TQRPageItem>& items) {
    TQRPage& page = out_.Pages.back();
    const double left = r_.Page.LeftMargin, width = r_.PrintableWidth();
    page.Bands.push_back({b->Name(), b->BandType, top, height});
    for (auto& i : items) {
      i.Left += left;
      // The box has to move with the text, or a check of the text against its box would compare
      // different origins.
      i.BoxLeft += left;
      i.Top += top;
      page.Items.push_back(std::move(i));
    }
    if (height > 0) FrameLines(b->Frame, b->Name(), left, top, width, height, page.Items);
  }

  std::vector<std::string> GroupValues(const std::vector<TQRGroup*>& groups, const TQRDataSource* data) const {
    std::vector<std::string> values;
    // A group without an expression has the same empty value for all records, so it does not
    // change by itself; it ends when an outer group does or when the data run out.
    for (TQRGroup* g : groups) values.push_back(g->Expression.empty() ? std::string() : TQRExpression::Evaluate(g->Expression, data));
    return values;
  }

  void StartGroups(const std::vector<TQRGroup*>& groups, size_t from) {
    for (size_t i = from; i < groups.size(); ++i) {
      // Printed before the group joins active_: if the header itself causes a page break,
      // StartPage does not reprint it and it appears once.
      PrintBand(groups[i]);
      active_.push_back(groups[i]);
    }
  }

  void EndGroups(const std::vector<TQRGroup*>& groups, size_t from) {
    // Closes from the innermost group outwards. The group leaves active_ before its footer prints,
    // so a page break at the footer does not repeat the header of a group that is ending.
    for (size_t i = groups.size(); i-- > from;) {
      active_.erase(std::remove(active_.begin(), active_.end(), groups[i]), active_.end());
      PrintBand(groups[i]->FooterBand);
    }
  }

  // One record of a loop: the detail band (the report's, or the sub-detail itself) and
  // the sub-details under it.
  void PrintRecord(TQRSubDetail* owner) {
    if (!owner) {
      // Counts the report's own records through the whole run; records of sub-details do not
      // advance it.
      ++detailNo_;
      for (TQRCustomBand* b : BandsOf(rbDetail)) PrintBand(b);
    } else {
      PrintBand(owner);
    }
    // Sub-details run after their master's band while its record is still current. RunSubDetail
    // comes back here through RunLoop, so the nesting follows Master to any depth.
    for (TQRSubDetail* sub : SubDetailsOf(owner)) RunSubDetail(sub);
  }

  // The records of the report (owner null) or of a sub-detail, with their groups.
  void RunLoop(TQRDataSource* data, TQRSubDetail* owner) {
    const std::vector<TQRGroup*> groups = GroupsOf(owner);
    // Without a data source OnNeedData drives the report until it asks for no more records;
    // without that handler, one record is printed.
    if (!data) {
      StartGroups(groups, 0);
      if (!owner && r_.OnNeedData) {
        for (;;) {
          bool more = false;
          r_.OnNeedData(&r_, more);
          if (!more) break;
          PrintRecord(owner);
        }
      } else {
        PrintRecord(owner);
      }
      EndGroups(groups, 0);
      return;
    }
    data->First();
    if (data->IsEmpty()) return;
    std::vector<std::string> values = GroupValues(groups, data);
    StartGroups(groups, 0);
    for (;;) {
      PrintRecord(owner);
      data->Next();
      if (data->Eof()) break;
      std::vector<std::string> next = GroupValues(groups, data);
      // Finds the outermost group whose value changed; that one and all inside it end, even if an
      // inner value stayed equal. With groups by county and town, going from (A, X) to (B, X)
      // gives 0, so both are closed and opened again.
      size_t changed = 0;
      while (changed < groups.size() && next[changed] == values[changed]) ++changed;
      if (changed < groups.size()) {
        // The footers still see the group that ends.
        data->Prior();
        EndGroups(groups, changed);
        data->Next();
        StartGroups(groups, changed);
      }
      values = std::move(next);
    }
    EndGroups(groups, 0);
  }

  void RunSubDetail(TQRSubDetail* sub) {
    if (!sub->Enabled) return;
    TQRDataSource* data = sub->DataSet();
    const bool empty = !data || data->IsEmpty();
    // An empty sub-detail that may print shows its header and footer bands with no records between
    // them.
    if (empty && !sub->PrintIfEmpty) return;
    const TQRDataSource* outer = data_;
    // Expressions in the header, records and footer read the sub-detail's data; the outer source
    // is put back afterwards for the bands of the master.
    data_ = data;
    PrintBand(sub->HeaderBand);
    if (!empty) RunLoop(data, sub);
    PrintBand(sub->FooterBand);
    data_ = outer;
  }

  TQuickRep& r_;
  TQRPrinter& out_;
  const TQRDataSource* data_ = nullptr;
  // The open groups, outermost first, in the order StartPage reprints them.
  std::vector<TQRGroup*> active_;
  std::tm now_{};
  // Where the next body band goes, in mm from the top of the page.
  double y_ = 0;
  int detailNo_ = 0;
  // Whether a body band stands on the current page. PrintBand breaks only then, so a band taller
  // than the page is printed rather than chased from page to page.
  bool bodyPrinted_ = false;
  bool framing_ = false;  // page header, column header, reprinted group: no page break
  bool footer_ = false;   // placing a page footer
};

void TQuickRep::Generate(TQRPrinter& out) {
  out.Pages.clear();
  out.Orientation = Page.Orientation;
  out.PrinterIndex = PrinterSettings.PrinterIndex;
  out.Title = ReportTitle;
  // Stays 0 until StartPage sets it, also when the run is refused.
  pageNumber_ = 0;
  TQREngine(*this, out).Run();
}

void TQuickRep::Prepare() {
  auto printer = std::make_unique<TQRPrinter>();
  Generate(*printer);
  // The old pages go only after the new layout is complete, so an exception in Generate leaves the
  // earlier ones in place.
  delete QRPrinter;
  QRPrinter = printer.release();
}

void TQuickRep::Print() {
  TQRPrinter pages;
  // Lays out into a local printer, so pages prepared earlier for a preview stay as they are.
  Generate(pages);
  PrintPages(pages);
}

void TQuickRep::PrintPrepared() {
  if (!QRPrinter) return Print();
  PrintPages(*QRPrinter);
}

void TQuickRep::PrintPages(const TQRPrinter& pages) {
  // A refused or empty report has no pages and does not reach the printer.
  if (pages.Pages.empty()) return;
  Printer().PrintPages(pages.Pages, PrinterSettings.PrinterIndex, PrinterSettings.FirstPage,
                       PrinterSettings.LastPage, PrinterSettings.Copies, PrinterSettings.Collate, ReportTitle);
}

void TQuickRep::Preview() {
  // Without a handler the pages are only prepared and wait in QRPrinter for the caller.
  if (OnPreview)
    OnPreview(this);
  else
    Prepare();
}
