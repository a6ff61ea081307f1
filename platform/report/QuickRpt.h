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
// Data: data texts, sub-details, groups and expression labels read a TQRDataSource
// (QRData.h); the report does not own it.
#pragma once

#include "platform/report/Printers.h"
#include "platform/report/QRData.h"
#include "platform/report/QRPage.h"

#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class TQuickRep;
class TQRCustomBand;
class TQRChildBand;
class TQRSubDetail;
struct TQRPrintContext;

// Base of every report component: a name, as the form gives it.
class TQRComponent {
 public:
  explicit TQRComponent(std::string name) : Name(std::move(name)) {}
  virtual ~TQRComponent() = default;
  TQRComponent(const TQRComponent&) = delete;
  TQRComponent& operator=(const TQRComponent&) = delete;
  std::string Name;
};

// A box in millimetres.
struct TQRSize {
  double Left = 0, Top = 0, Width = 0, Height = 0;
};

// Lines along the edges of a band or an item; Width in pixels of the 96-dpi page.
struct TQRFrame {
  bool DrawTop = false, DrawBottom = false, DrawLeft = false, DrawRight = false;
  int Width = 1;
  uint32_t Color = qr::clBlack;
};

enum class TQRAlignment { taLeftJustify, taRightJustify, taCenter };

// ---------------------------------------------------------------- printable items

// An item on a band. Enabled false: not printed.
class TQRPrintable : public TQRComponent {
 public:
  TQRPrintable(std::string name, TQRCustomBand* parent);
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
  TQRCustomBand* parent_;
};

// A text item. AutoSize (without WordWrap): the box fits the text and keeps its
// alignment edge (left, right or centre). WordWrap: lines break at blanks within the
// width. AlignToBand: aligned on the band instead of the box. Transparent false:
// the box is filled with Color behind the text. AutoStretch: the band grows with it.
class TQRCustomLabel : public TQRPrintable {
 public:
  TQRCustomLabel(std::string name, TQRCustomBand* parent);
  TQRFont Font;  // the report's font when created
  TQRAlignment Alignment = TQRAlignment::taLeftJustify;
  bool AlignToBand = false;
  bool AutoSize = true;
  bool WordWrap = false;
  bool AutoStretch = false;
  bool Transparent = true;
  uint32_t Color = qr::clWhite;
  // Called with the text about to print; may change it.
  std::function<void(TQRCustomLabel* sender, std::string& value)> OnPrint;

  // The text the item prints now (CP1250).
  virtual std::string PrintText(const TQRPrintContext& ctx) const = 0;
  void Layout(const TQRPrintContext& ctx, std::vector<TQRPageItem>& out) override;
  bool Stretches() const override { return AutoStretch; }
};

// A fixed text.
class TQRLabel : public TQRCustomLabel {
 public:
  using TQRCustomLabel::TQRCustomLabel;
  std::string Caption;
  std::string PrintText(const TQRPrintContext& ctx) const override;
};

// The display text of a field of the current record; empty without a data set.
class TQRDBText : public TQRCustomLabel {
 public:
  using TQRCustomLabel::TQRCustomLabel;
  void SetDataSet(TQRDataSource* data) { data_ = data; }
  TQRDataSource* DataSet() const { return data_; }
  std::string DataField;
  std::string PrintText(const TQRPrintContext& ctx) const override;

 private:
  TQRDataSource* data_ = nullptr;
};

// The value of an expression (TQRExpression) over the data the band prints.
class TQRExpr : public TQRCustomLabel {
 public:
  using TQRCustomLabel::TQRCustomLabel;
  std::string Expression;
  std::string PrintText(const TQRPrintContext& ctx) const override;
};

enum TQRSysDataType { qrsTime, qrsDate, qrsDateTime, qrsPageNumber, qrsReportTitle, qrsDetailNo };

// System data: Text followed by the date ("2007.01.31."), time ("14:05:09"), both,
// the page number, the report title or the number of the master record.
class TQRSysData : public TQRCustomLabel {
 public:
  using TQRCustomLabel::TQRCustomLabel;
  TQRSysDataType Data = qrsTime;
  std::string Text;
  std::string PrintText(const TQRPrintContext& ctx) const override;
};

// Lines of text, word-wrapped and stretching downwards by default.
class TQRMemo : public TQRCustomLabel {
 public:
  TQRMemo(std::string name, TQRCustomBand* parent);
  std::vector<std::string> Lines;
  // Replaces the lines by the text split at its line breaks.
  void SetText(const std::string& text);
  std::string PrintText(const TQRPrintContext& ctx) const override;
};

// Rich text: runs of differently styled text flowing as one word-wrapped paragraph
// over the item's width.
class TQRRichText : public TQRPrintable {
 public:
  struct Run {
    std::string Text;
    TQRFont Font;
  };
  using TQRPrintable::TQRPrintable;
  std::vector<Run> Runs;
  bool AutoStretch = false;
  void Clear() { Runs.clear(); }
  void Append(const std::string& text, const TQRFont& font) { Runs.push_back({text, font}); }
  void Layout(const TQRPrintContext& ctx, std::vector<TQRPageItem>& out) override;
  bool Stretches() const override { return AutoStretch; }
};

enum TQRShapeType {
  qrsRectangle, qrsCircle, qrsVertLine, qrsHorLine, qrsTopAndBottom, qrsRightAndLeft, qrsRoundRect
};

struct TQRPen {
  int Width = 1;  // pixels of the 96-dpi page
  uint32_t Color = qr::clBlack;
};

struct TQRBrush {
  bool Solid = false;  // false: not filled
  uint32_t Color = qr::clWhite;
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

class TQRCustomBand : public TQRComponent {
 public:
  TQRCustomBand(std::string name, TQuickRep* report, TQRBandType type);
  TQuickRep* ParentReport() const { return report_; }

  TQRBandType BandType;
  TQRSize Size;  // only Height counts: the band is as wide as the printable width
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

  // Creates an item on the band, owned by it, with the report's font.
  template <class T>
  T* Add(std::string name) {
    auto item = std::make_unique<T>(std::move(name), this);
    T* p = item.get();
    items_.push_back(std::move(item));
    return p;
  }
  const std::vector<std::unique_ptr<TQRPrintable>>& Items() const { return items_; }
  TQRPrintable* FindItem(const std::string& name) const;

  // The child band printed right after this one, owned by the report;
  // EQuickRepError when the band already has one.
  TQRChildBand* AddChildBand(std::string name);
  TQRChildBand* ChildBand() const { return child_; }
  bool HasChild() const { return child_ != nullptr; }

 private:
  TQuickRep* report_;
  std::vector<std::unique_ptr<TQRPrintable>> items_;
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
  TQRChildBand(std::string name, TQuickRep* report, TQRCustomBand* parentBand);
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
  TQRGroup(std::string name, TQuickRep* report);
  std::string Expression;
  TQRCustomBand* FooterBand = nullptr;
  bool ReprintOnNewPage = false;
  TQRSubDetail* Master = nullptr;
};

// A band printed once per record of its own data set, for every record of its master
// (the report, or another sub-detail). HeaderBand prints before the records and
// FooterBand after them; with an empty data set both print only when PrintIfEmpty.
class TQRSubDetail : public TQRCustomBand {
 public:
  TQRSubDetail(std::string name, TQuickRep* report);
  void SetDataSet(TQRDataSource* data) { data_ = data; }
  TQRDataSource* DataSet() const { return data_; }
  TQRSubDetail* Master = nullptr;
  TQRCustomBand* HeaderBand = nullptr;
  TQRCustomBand* FooterBand = nullptr;
  bool PrintIfEmpty = true;

 private:
  TQRDataSource* data_ = nullptr;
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
  std::string Title;
  int PageCount() const { return static_cast<int>(Pages.size()); }
  // Page n, counted from 1; EQuickRepError outside 1..PageCount.
  const TQRPage& Page(int n) const;
};

class TQuickRep : public TQRComponent {
 public:
  explicit TQuickRep(std::string name = "QuickRep1");
  ~TQuickRep() override;

  TQRPageSettings Page;
  TQROptions Options;
  TQRPrinterSettings PrinterSettings;
  std::string ReportTitle;  // also the print job's title
  TQRFont Font;             // the font new items start with
  int Zoom = 100;           // of the layout units
  bool PrintIfEmpty = true; // false: an empty data set prints no page at all

  void SetDataSet(TQRDataSource* data) { data_ = data; }
  TQRDataSource* DataSet() const { return data_; }

  // Before anything prints: clearing the flag prints nothing.
  std::function<void(TQuickRep* sender, bool& printReport)> BeforePrint;
  std::function<void(TQuickRep* sender)> OnStartPage;  // a page begins; PageNumber() is its number
  std::function<void(TQuickRep* sender)> OnEndPage;
  // Without a data set: asked before each detail whether one more follows.
  std::function<void(TQuickRep* sender, bool& moreData)> OnNeedData;
  std::function<void(TQuickRep* sender)> OnPreview;
  // The time system data print; the local time when unset.
  std::function<std::tm()> Clock;

  // Creates a band owned by the report. Bands of one kind print in creation order.
  TQRBand* AddBand(std::string name, TQRBandType type);
  TQRGroup* AddGroup(std::string name);
  TQRSubDetail* AddSubDetail(std::string name);
  const std::vector<std::unique_ptr<TQRCustomBand>>& Bands() const { return bands_; }
  TQRCustomBand* FindBand(const std::string& name) const;

  // Lays the report out into a new engine printer (QRPrinter), freeing the old one.
  void Prepare();
  // Lays the report out afresh and prints it through the printer object; QRPrinter is
  // left as it is. Nothing is printed for a report without pages.
  void Print();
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
  template <class T, class... A>
  T* Own(A&&... args);
  void Generate(TQRPrinter& out);
  TQRDataSource* data_ = nullptr;
  std::vector<std::unique_ptr<TQRCustomBand>> bands_;
  int pageNumber_ = 0;
};

// What an item sees while it is laid out.
struct TQRPrintContext {
  const TQuickRep* Report = nullptr;
  const TQRDataSource* Data = nullptr;  // the data the band prints
  double BandWidth = 0;                 // mm
  int PageNumber = 0;
  int DetailNo = 0;
  std::tm Now{};
};
