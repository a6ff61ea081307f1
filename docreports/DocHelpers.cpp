/*
 * Builds the common pieces of printed reports on a band: captions, value fields, rules and a
 * credit line, plus date and field text and a modal message window. PlaceLabel is the base for the
 * other labels; PlaceValue and PlaceCredit call it and then adjust the result.
 */
#include "docreports/DocHelpers.h"

#include "core/frm_InfoWin.h"
#include "foundation/QorExcept.h"
#include "platform/vcl/SysUtils.h"

namespace docreports {

TQRLabel* PlaceLabel(TQRCustomBand* band, const char* name, double left, double top, double width,
                     const AnsiString& caption, const TFont& font, TAlignment alignment) {
  TQRLabel* label = PlaceText<TQRLabel>(band, name, left, top, width, font, alignment);
  label->Caption = caption;
  return label;
}

TQRLabel* PlaceValue(TQRCustomBand* band, const char* name, double left, double top, double width,
                     const TFont& font, double height) {
  TQRLabel* label = PlaceLabel(band, name, left, top, width, "", font);
  label->FitToBox = true;
  // Wrapping starts only when the requested height exceeds the label's own; otherwise the value
  // stays on one line.
  if (height > label->Size.Height) WrapInto(label, height);
  return label;
}

void WrapInto(TQRCustomLabel* text, double height) {
  text->AutoSize = false;
  text->WordWrap = true;
  text->Size.Height = height;
}

TQRShape* PlaceVRule(TQRCustomBand* band, const char* name, double left, double top, double height, int pen) {
  auto* rule = band->Add<TQRShape>(name);
  rule->Shape = qrsVertLine;
  rule->Pen.Width = pen;
  // The box is centred on left: for left = 50 it spans 46.7 to 53.3.
  rule->SetBounds(left - 3.3, top, 6.6, height);
  return rule;
}

TQRShape* PlaceHRule(TQRCustomBand* band, const char* name, double top, int pen) {
  auto* rule = band->Add<TQRShape>(name);
  rule->Shape = qrsHorLine;
  rule->Pen.Width = pen;
  // Spans the full printable width, in a box 1 high centred on top.
  rule->SetBounds(0, top - 0.5, band->ParentReport()->PrintableWidth(), 1);
  return rule;
}

TQRLabel* PlaceCredit(TQRCustomBand* band, const char* name) {
  TFont grey = ArialFont(6);
  grey.Color = clGray;
  TQRLabel* credit = PlaceLabel(band, name, 0, 0.5, band->ParentReport()->PrintableWidth(),
                                "Környezetvédelmi igazolás program", grey, taCenter);
  credit->AlignToBand = true;
  return credit;
}

AnsiString DotDate(TDateTime value) { return FormatDateTime("yyyy.mm.dd.", value); }

std::string Text(RdmTable& table, const char* field) { return static_cast<std::string>(table[field]); }

void ShowInfo(const AnsiString& caption, const AnsiString& text) {
  // The window is a global that may not exist yet, so its absence is reported by name instead of
  // dereferencing null.
  if (!frmInfoWin) throw QorExceptBaseArg(8, QOR_POS("docreports::ShowInfo"), StrVector("frmInfoWin"));
  frmInfoWin->SetCaption(caption);
  frmInfoWin->InfoCaption->SetCaption("Hiba");
  frmInfoWin->Text->SetText(text);
  // Button visibility is set on each call because the window is shared and keeps its earlier
  // state.
  frmInfoWin->bbOk->SetVisible(true);
  frmInfoWin->bbYes->SetVisible(false);
  frmInfoWin->bbCancel->SetVisible(false);
  frmInfoWin->Width = 600;
  frmInfoWin->Height = 300;
  frmInfoWin->ShowModal();
}

void ShowNoData(const AnsiString& caption) { ShowInfo(caption, "A megadott paraméterek alapján nem található adat!"); }

}  // namespace docreports
