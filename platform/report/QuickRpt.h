// The band report engine: reports, bands and printable items named as QuickReport
// names them. A report lays itself out into pages of the page model (Prepare), which
// the preview pages through and the printer turns into PDF (Print).
//
// Layout: millimetres on the page (A4 portrait by default, margins 10 mm). Bands are
// as wide as the printable width; items are placed from their band's top-left corner.
// Every length is kept in millimetres (Size); Left/Top/Width/Height read and write it
// in layout units, the pixels of a 96-dpi page image at the report's Zoom
// (718 units = 190 mm at zoom 100).
//
// Print order on a page: page header (on the first page only with FirstPageHeader),
// title (first page), column header, then the body; the page footer sits at the
// bottom of every page (on the last one only with LastPageFooter). The body: for every
// record of the report's data (once when it has none; while OnNeedData says so when
// that is set) the group headers that start, the detail band and the sub-details;
// group footers when their group ends, while the data still stands on the group's last
// record; the summary band after the last record. A band prints with its child band
// chain; BeforePrint may hide it or change heights first. A band that does not fit
// below the last one (with the bands it is linked to) starts a new page; a band that
// stretched with its text (a memo) prints the lines that fit and goes on on the next.
//
// Components: the report is a VCL component (owned by its form, or by no one); it owns
// its bands, and each band owns its items, so a walk over the form's components finds
// them all. Fonts, colours and alignments are the VCL's.
//
// Data: data texts, sub-details, groups and expression labels read a client dataset or
// any other TQRDataSource (QRData.h); the report does not own it.
#pragma once

#include "platform/report/Printers.h"
#include "platform/report/QRData.h"
#include "platform/report/QRPage.h"
#include "platform/vcl/Classes.h"
#include "platform/vcl/Graphics.h"
#include "platform/vcl/StdCtrls.h"

#include <ctime>
#include <functional>
#include <string>
#include <vector>

class TQuickRep;
class TQRCustomBand;
class TQRChildBand;
class TQRSubDetail;
struct TQRPrintContext;

// A box in millimetres.
struct TQRSize {
  double Left = 0, Top = 0, Width = 0, Height = 0;
};

// Lines along the edges of a band or an item; Width in pixels of the 96-dpi page.
struct TQRFrame {
  bool DrawTop = false, DrawBottom = false, DrawLeft = false, DrawRight = false;
  int Width = 1;
  TColor Color = clBlack;
};

// ---------------------------------------------------------------- printable items

// An item on a band, owned by it. Enabled false: not printed.
class TQRPrintable : public TComponent {
 public:
  TQRPrintable(const AnsiString& name, TQRCustomBand* parent);
  ~TQRPrintable() override;
  TQRCustomBand* Parent() const { return parent_; }
  TQuickRep* ParentReport() const;

  TQRSize Size;  // mm, from the band's top-left corner
  bool Enabled = true;
  TQRFrame Frame;  // around Size

  // Layout units at the report's zoom.
  int Left() const;
  int Top() const;
  int Width() const;
  int Height() const;
  void SetLeft(int units);
  void SetTop(int units);
  void SetWidth(int units);
  void SetHeight(int units);
  // Millimetres.
  void SetBounds(double left, double top, double width, double height);

  // Appends the page items of this item, relative to the band's top-left corner.
  virtual void Layout(const TQRPrintContext& ctx, std::vector<TQRPageItem>& out) = 0;
  // Whether the band grows to hold what Layout produced.
  virtual bool Stretches() const { return false; }

 private:
  friend class TQRCustomBand;
  TQRCustomBand* parent_;
};

// A text item. AutoSize (without WordWrap): the box fits the text and keeps its
// alignment edge (left, right or centre). WordWrap: lines break at blanks within the
// width. AlignToBand: aligned on the band instead of the box. Transparent false:
// the box is filled with Color behind the text. AutoStretch: the band grows with it.
//
// FitToBox (data texts and expressions; a label that prints a record's value sets it): a
// text with a fixed box (AutoSize off, or AlignToBand) never leaves it. A line too wide for
// the box, or wrapped text with more lines than the box's height holds (without
// AutoStretch), is drawn in a smaller size, half a point at a time down to two thirds of
// its own; past that each line is cut after the last character that fits, text beyond the
// last line the box holds joins that line first, and the cut lines are marked Cut in the
// page model. Captions and fixed texts keep their size.
class TQRCustomLabel : public TQRPrintable {
 public:
  TQRCustomLabel(const AnsiString& name, TQRCustomBand* parent);
  TFont Font;  // the report's font when created
  TAlignment Alignment = taLeftJustify;
  bool AlignToBand = false;
  bool AutoSize = true;
  bool WordWrap = false;
  bool AutoStretch = false;
  bool Transparent = true;
  bool FitToBox = false;
  TColor Color = clWhite;
  // Called with the text about to print; may change it.
  std::function<void(TQRCustomLabel* sender, AnsiString& value)> OnPrint;

  // The text the item prints now (CP1250).
  virtual AnsiString PrintText(const TQRPrintContext& ctx) const = 0;
  void Layout(const TQRPrintContext& ctx, std::vector<TQRPageItem>& out) override;
  bool Stretches() const override { return AutoStretch; }
};

// A fixed text.
class TQRLabel : public TQRCustomLabel {
 public:
  using TQRCustomLabel::TQRCustomLabel;
  AnsiString Caption;
  AnsiString PrintText(const TQRPrintContext& ctx) const override;
};

// The display text of a field of the current record; empty without a data set.
class TQRDBText : public TQRCustomLabel, public TQRDataBinding {
 public:
  TQRDBText(const AnsiString& name, TQRCustomBand* parent);
  AnsiString DataField;
  AnsiString PrintText(const TQRPrintContext& ctx) const override;
};

// The value of an expression (TQRExpression) over the data the band prints.
class TQRExpr : public TQRCustomLabel {
 public:
  TQRExpr(const AnsiString& name, TQRCustomBand* parent);
  AnsiString Expression;
  AnsiString PrintText(const TQRPrintContext& ctx) const override;
};

enum TQRSysDataType { qrsTime, qrsDate, qrsDateTime, qrsPageNumber, qrsReportTitle, qrsDetailNo };

// System data: Text followed by the date ("2007.01.31."), time ("14:05:09"), both,
// the page number, the report title or the number of the master record.
class TQRSysData : public TQRCustomLabel {
 public:
  using TQRCustomLabel::TQRCustomLabel;
  TQRSysDataType Data = qrsTime;
  AnsiString Text;
  AnsiString PrintText(const TQRPrintContext& ctx) const override;
};

// Lines of text, word-wrapped and stretching downwards by default.
class TQRMemo : public TQRCustomLabel {
 public:
  TQRMemo(const AnsiString& name, TQRCustomBand* parent);
  TStringList Lines;
  AnsiString PrintText(const TQRPrintContext& ctx) const override;
};

// Rich text: runs of differently styled text flowing as one word-wrapped paragraph
// over the item's width.
class TQRRichText : public TQRPrintable {
 public:
  struct Run {
    AnsiString Text;
    TFont Font;
  };
  using TQRPrintable::TQRPrintable;
  std::vector<Run> Runs;
  bool AutoStretch = false;
  void Clear() { Runs.clear(); }
  void Append(const AnsiString& text, const TFont& font) { Runs.push_back({text, font}); }
  void Layout(const TQRPrintContext& ctx, std::vector<TQRPageItem>& out) override;
  bool Stretches() const override { return AutoStretch; }
};

enum TQRShapeType {
  qrsRectangle, qrsCircle, qrsVertLine, qrsHorLine, qrsTopAndBottom, qrsRightAndLeft, qrsRoundRect
};

struct TQRPen {
  int Width = 1;  // pixels of the 96-dpi page
  TColor Color = clBlack;
};

struct TQRBrush {
  bool Solid = false;  // false: not filled
  TColor Color = clWhite;
};

// A shape in its box; a vertical line runs down the middle of the box, a horizontal
// line across it.
class TQRShape : public TQRPrintable {
 public:
  using TQRPrintable::TQRPrintable;
  TQRShapeType Shape = qrsRectangle;
  TQRPen Pen;
  TQRBrush Brush;
  void Layout(const TQRPrintContext& ctx, std::vector<TQRPageItem>& out) override;
};

// ---------------------------------------------------------------- bands

// A band, owned by its report.
class TQRCustomBand : public TComponent {
 public:
  TQRCustomBand(const AnsiString& name, TQuickRep* report, TQRBandType type);
  ~TQRCustomBand() override;
  TQuickRep* ParentReport() const { return report_; }

  TQRBandType BandType;
  // Only Height counts: the band is as wide as the printable width. A new band is 40 layout
  // units high (at the report's zoom then); a band of height 0 prints nothing of its own.
  TQRSize Size;
  bool Enabled = true;
  bool ForceNewPage = false;   // starts a new page unless nothing has been printed on this one
  bool AlignToBottom = false;  // prints at the bottom of the page's body
  TQRFrame Frame;
  TQRCustomBand* LinkBand = nullptr;  // kept on one page with this band

  // Before the band prints: may clear the flag (not printed) or change heights.
  std::function<void(TQRCustomBand* sender, bool& printBand)> BeforePrint;
  std::function<void(TQRCustomBand* sender, bool printed)> AfterPrint;

  int Height() const;  // layout units
  void SetHeight(int units);
  int Width() const;  // layout units of the printable width

  // Creates an item on the band (owned by it, with the report's font).
  template <class T>
  T* Add(const AnsiString& name) {
    return new T(name, this);
  }
  // The items in creation order.
  const std::vector<TQRPrintable*>& Items() const { return items_; }

  // The child band printed right after this one, owned by the report;
  // EQuickRepError when the band already has one.
  TQRChildBand* AddChildBand(const AnsiString& name);
  TQRChildBand* ChildBand() const { return child_; }
  bool HasChild() const { return child_ != nullptr; }

 private:
  friend class TQRPrintable;
  friend class TQuickRep;
  TQuickRep* report_;
  std::vector<TQRPrintable*> items_;
  TQRChildBand* child_ = nullptr;
};

// A band of any fixed kind: title, page header and footer, column header, detail,
// summary, or the header or footer of a group or a sub-detail.
class TQRBand : public TQRCustomBand {
 public:
  using TQRCustomBand::TQRCustomBand;
};

class TQRChildBand : public TQRCustomBand {
 public:
  TQRChildBand(const AnsiString& name, TQuickRep* report, TQRCustomBand* parentBand);
  TQRCustomBand* ParentBand() const { return parentBand_; }

 private:
  TQRCustomBand* parentBand_;
};

// A group header. A group starts with the first record and wherever the value of
// Expression changes (an empty expression makes one group over all records); its
// header prints when it starts, FooterBand when it ends. Master: the sub-detail whose
// records it groups, or null for the report's records. Groups of one master nest in
// the order they were created.
class TQRGroup : public TQRCustomBand {
 public:
  TQRGroup(const AnsiString& name, TQuickRep* report);
  AnsiString Expression;
  TQRCustomBand* FooterBand = nullptr;
  bool ReprintOnNewPage = false;
  TQRSubDetail* Master = nullptr;
};

// A band printed once per record of its own data set, for every record of its master
// (the report, or another sub-detail). HeaderBand prints before the records and
// FooterBand after them; with an empty data set both print only when PrintIfEmpty.
class TQRSubDetail : public TQRCustomBand, public TQRDataBinding {
 public:
  TQRSubDetail(const AnsiString& name, TQuickRep* report);
  TQRSubDetail* Master = nullptr;
  TQRCustomBand* HeaderBand = nullptr;
  TQRCustomBand* FooterBand = nullptr;
  bool PrintIfEmpty = true;
};

// ---------------------------------------------------------------- report

struct TQRPageSettings {
  double Width = 210, Length = 297;  // mm, portrait
  double TopMargin = 10, BottomMargin = 10, LeftMargin = 10, RightMargin = 10;
  TPrinterOrientation Orientation = poPortrait;
};

struct TQROptions {
  bool FirstPageHeader = true;
  bool LastPageFooter = true;
};

// How Print prints: copies, printer (-1: the printer object's current one) and the
// page range (0: from the first page, to the last page).
struct TQRPrinterSettings {
  int Copies = 1;
  int PrinterIndex = -1;
  int FirstPage = 0;
  int LastPage = 0;
  bool Collate = true;
};

// The prepared pages of a report (QuickReport's engine printer).
class TQRPrinter {
 public:
  std::vector<TQRPage> Pages;
  TPrinterOrientation Orientation = poPortrait;
  int PrinterIndex = -1;
  AnsiString Title;
  int PageCount() const { return static_cast<int>(Pages.size()); }
  // Page n, counted from 1; EQuickRepError outside 1..PageCount.
  const TQRPage& Page(int n) const;
};

class TQuickRep : public TComponent, public TQRDataBinding {
 public:
  explicit TQuickRep(TComponent* AOwner);
  ~TQuickRep() override;

  TQRPageSettings Page;
  TQROptions Options;
  TQRPrinterSettings PrinterSettings;
  AnsiString ReportTitle;    // also the print job's title
  TFont Font;                // the font new items start with: Arial 10
  int Zoom = 100;            // of the layout units
  bool PrintIfEmpty = true;  // false: an empty data set prints no page at all

  // Before anything prints: clearing the flag prints nothing.
  std::function<void(TQuickRep* sender, bool& printReport)> BeforePrint;
  std::function<void(TQuickRep* sender)> OnStartPage;  // a page begins; PageNumber() is its number
  std::function<void(TQuickRep* sender)> OnEndPage;
  // Without a data set: asked before each detail whether one more follows.
  std::function<void(TQuickRep* sender, bool& moreData)> OnNeedData;
  TNotifyEvent OnPreview;  // the report is asked to preview itself
  // The time system data print; when unset, the local time by the platform's zone.
  std::function<std::tm()> Clock;

  // Creates a band owned by the report. Bands of one kind print in creation order.
  TQRBand* AddBand(const AnsiString& name, TQRBandType type);
  TQRGroup* AddGroup(const AnsiString& name);
  TQRSubDetail* AddSubDetail(const AnsiString& name);
  const std::vector<TQRCustomBand*>& Bands() const { return bands_; }

  // Lays the report out into a new engine printer (QRPrinter), freeing the old one.
  void Prepare();
  // Lays the report out afresh and prints it through the printer object; QRPrinter is
  // left as it is. Nothing is printed for a report without pages.
  void Print();
  // Prints the pages Prepare laid out, as they are (a preview prints what it shows, without
  // a second copy); without them, as Print.
  void PrintPrepared();
  // Raises OnPreview when set; otherwise prepares the report (there is no window).
  void Preview();

  // Created by Prepare; whoever takes it may free it and clear this pointer.
  TQRPrinter* QRPrinter = nullptr;

  int PageNumber() const { return pageNumber_; }  // the page being laid out
  double PrintableWidth() const;                   // mm
  double PageWidth() const;                        // mm, after orientation
  double PageLength() const;
  int ToUnits(double mm) const;
  double ToMm(int units) const;

 private:
  friend class TQREngine;
  friend class TQRCustomBand;
  void Generate(TQRPrinter& out);
  void PrintPages(const TQRPrinter& pages);
  std::vector<TQRCustomBand*> bands_;
  int pageNumber_ = 0;
};

// The report class as some callers name it.
using TCustomQuickRep = TQuickRep;

// What an item sees while it is laid out.
struct TQRPrintContext {
  const TQuickRep* Report = nullptr;
  const TQRDataSource* Data = nullptr;  // the data the band prints
  double BandWidth = 0;                 // mm
  int PageNumber = 0;
  int DetailNo = 0;
  std::tm Now{};
};
