// What the document, spoilage and payer reports share: placing report items in millimetres,
// the frames they work on, field texts and the shared message window.
#pragma once

#include <string>

#include "core/FormBuild.h"
#include "dbclient/RdmTable.h"
#include "foundation/QorExcept.h"
#include "platform/report/QuickRpt.h"

namespace docreports {

// A label (or other text item) at left, top; width 0 sizes it to its text.
template <class T>
T* PlaceText(TQRCustomBand* band, const char* name, double left, double top, double width, const TFont& font,
             TAlignment alignment = taLeftJustify) {
  T* item = band->Add<T>(name);
  item->Font = font;
  item->Alignment = alignment;
  item->AutoSize = width == 0;
  item->SetBounds(left, top, width == 0 ? 10 : width, 4.5);
  return item;
}

TQRLabel* PlaceLabel(TQRCustomBand* band, const char* name, double left, double top, double width,
                     const AnsiString& caption, const TFont& font, TAlignment alignment = taLeftJustify);

// A label that prints a value (a station's name or address): it keeps inside its box of
// width mm, over as many lines as height mm hold when that is more than one line.
TQRLabel* PlaceValue(TQRCustomBand* band, const char* name, double left, double top, double width,
                     const TFont& font, double height = 4.5);
// Lets a data text wrap over the lines height mm hold, and keeps it inside them.
void WrapInto(TQRCustomLabel* text, double height);

// A vertical rule down the middle of a box of width mm at left over the band's height.
TQRShape* PlaceVRule(TQRCustomBand* band, const char* name, double left, double top, double height, int pen = 1);
// A horizontal rule across the band at top.
TQRShape* PlaceHRule(TQRCustomBand* band, const char* name, double top, int pen = 1);

// The grey 6 pt credit line centred over the band.
TQRLabel* PlaceCredit(TQRCustomBand* band, const char* name);

// "yyyy.mm.dd." of a date-time value.
AnsiString DotDate(TDateTime value);

// The shared message window under caption with the heading "Hiba", the text and only its
// OK button, 600 x 300, shown modally.
void ShowInfo(const AnsiString& caption, const AnsiString& text);
// The same with "A megadott paraméterek alapján nem található adat!".
void ShowNoData(const AnsiString& caption);

// The frame a data module works on; code 8 ("Hiányzó objektum!") while it does not exist.
template <class T>
T& RequireFrame(T* frame, const char* name, const char* function) {
  if (!frame) throw QorExceptBaseArg(8, QOR_POS(function), StrVector(name));
  return *frame;
}

// A field of the cursor's record as text.
std::string Text(RdmTable& table, const char* field);

}  // namespace docreports
