// The summary reports' common form: an A4 page header with the title, the included line and
// the station's data in a framed box, the print time and page number; one group band G1 over
// the field "GROUP" whose child bands carry each group's variant of header (GCSn) and detail
// lines (DCSn, children of the zero-height detail band D), chosen by height when a group
// starts; the group footer F1 and the page footer. Filled from an in-memory client dataset.
#pragma once

#include <map>
#include <utility>
#include <vector>

#include "core/PrintHeader.h"
#include "platform/report/QuickRpt.h"
#include "platform/vcl/DBClient.h"
#include "summaries/SummaryRows.h"

class TqrSummary : public TQuickRep {
 public:
  ~TqrSummary() override;

  // Shows the filled report in the module's print preview; its result is not used.
  void ShowPreview();
  // BeforePrint of G1: the current record's group decides which variant bands get their
  // stored heights; the other variant bands get height 0.
  void G1BeforePrint(TQRCustomBand* sender, bool& printBand);
  // The current record's "GROUP" text.
  AnsiString CurrentGroup() const;

  TClientDataSet* cds;
  TQRBand* QRBand1;
  TQRLabel* qrlTitle;
  TQRLabel* qrlIncluded;
  TQRGroup* G1;
  TQRBand* D;
  TQRBand* F1;
  TQRBand* QRBand2;

 public:
  // One string field of the dataset and the row column it is filled from.
  struct FieldSpec {
    const char* name;
    int size;
    const char* column;
  };
  // A group's bands: shown with their stored heights when the group's name is current.
  struct Variant {
    AnsiString group;  // empty: every other name
    std::vector<TQRCustomBand*> bands;
  };
  // A column of a variant band: its caption or data text (null: none) at left (mm), and the
  // vertical rule in front of it (0: none).
  struct Column {
    double rule;
    double left;
    const char* text;
    const char* dataField;
    TAlignment alignment;
    double right;  // right-aligned texts end here
    bool bold;
  };

 protected:
  // headerHeight: the page header's height; boxHeight: the station box's height; lines: the
  // box's labels, each with its value label's name.
  // title: the print job's title.
  TqrSummary(const char* name, const char* title, double headerHeight, double boxHeight,
             const std::vector<std::pair<const char*, const char*>>& lines);

  // Header labels: every value label of the station box and the title lines from the header.
  void FillHeader(TPrintHeader& header, const std::vector<std::pair<TQRLabel*, const char*>>& labels);
  // Redefines the dataset with the fields (and the index "GROUPI" on "GROUP" when indexed)
  // and appends one record per row; a missing column is added to its row, empty.
  void DefineDataSet(const std::vector<FieldSpec>& fields, bool indexed);
  void AppendRow(const std::vector<FieldSpec>& fields, SummaryRow& row);
  // Sets D's height to 0, G1's expression to "GROUP" and stores the variant bands' heights.
  void PrepareBands();

  // A child band of parent, framed all round, with the group caption, a rule under it, the
  // column captions in bold and the rules between them.
  struct Caption {
    const char* name;
    bool fromData;  // bound to "GROUP", else a label the caller fills
    double centre, top;
    int size;  // points
  };
  TQRChildBand* AddHeaderVariant(TQRCustomBand* parent, const char* name, double height, int frameWidth,
                                 const Caption& caption, const std::vector<Column>& columns);
  // A child band of parent with one data text per column and full-height rules.
  TQRChildBand* AddDetailVariant(TQRCustomBand* parent, const char* name, double height, int frameWidth,
                                 const std::vector<Column>& columns);
  // The label of the box, by name.
  TQRLabel* BoxValue(const char* name) const;

  std::vector<Variant> variants;
  std::map<TQRCustomBand*, double> storedHeights;

 private:
  std::map<AnsiString, TQRLabel*> boxValues;
};
