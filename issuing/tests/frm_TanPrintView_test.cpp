/*
 * Checks the two certificate layouts of TfrmTanPrintView, PrintViewD for diesel and PrintViewB for
 * petrol. A table-driven test takes the print kinds through Prepare and then PrintViewBeforePrint,
 * and compares the titles, captions and item groups that Parts returns for a layout. The other
 * tests cover data binding, the block of subjective checks, bold headings and the preview events.
 * Each test builds its own form, so no state passes between them.
 */
#include "issuing/frm_TanPrintView.h"

#include <gtest/gtest.h>

namespace {

// What a print kind shows on one layout.
struct KindCase {
  uint16_t kind;
  const char* title;
  bool certifier, sheetNo, validity, sticker, rating, clerk, replaced, reason;
  const char* sheetCaption;
  const char* stickerD;  // sticker-colour caption on the diesel layout
  const char* stickerB;  // and on the petrol layout
};

constexpr KindCase kKinds[] = {
    {0, "TANÚSÍTVÁNY", true, false, false, false, true, false, false, false, "Kiadott igazolólap száma:",
     "Kiadott plakett színe:", "Kiadott plakett színe"},
    {8, "TANÚSÍTVÁNY", true, true, true, true, true, false, false, false, "Kiadott igazolólap száma:",
     "Kiadott plakett színe:", "Kiadott plakett színe"},
    {12, "TANÚSÍTVÁNY CSAK MÉRÉSRŐL", true, false, true, true, true, false, false, false,
     "Kiadott igazolólap száma:", "Plakett színe:", "Plakett színe:"},
    {9, "IGAZOLÓLAP PÓTLÁS", false, true, true, true, false, true, true, true, "Kiadott igazolólap száma:",
     "Plakett színe:", "Plakett színe:"},
    {10, "PLAKETT PÓTLÁS", false, true, true, true, false, true, false, true, "Igazolólap száma:",
     "Kiadott plakett színe:", "Kiadott plakett színe"},
    {11, "IGAZOLÓLAP ÉS PLAKETT PÓTLÁS", false, true, true, true, false, true, true, true, "Igazolólap száma:",
     "Plakett színe:", "Plakett színe:"},
};

// Tells whether a group of items prints, and fails the test when only some of them are enabled. An
// enabled item disproves none and a disabled one disproves all, so one of each leaves both false
// and the expectation fails. An empty group leaves both true and counts as shown.
bool Shown(const std::vector<TQRPrintable*>& items) {
  bool all = true, none = true;
  for (const TQRPrintable* i : items) (i->Enabled ? none : all) = false;
  EXPECT_TRUE(all || none) << "a line shown in part";
  return all;
}

TEST(TanPrintView, PrintKindDecidesTitleLinesAndCaptions) {
  TfrmTanPrintView form(nullptr);
  TClientDataSet data(nullptr);
  for (const KindCase& c : kKinds) {
    // Start from the opposite state so that every switch must act.
    for (TQuickRep* r : {form.PrintViewD, form.PrintViewB}) {
      bool print = true;
      // The complement is kept to four bits, so it differs from the kind in each of them: 9 (1001)
      // gives 6 (0110) and 0 gives 15. None of these complements is itself a kind in kKinds.
      form.Prepare(&data, static_cast<uint16_t>(~c.kind & 15));
      form.PrintViewBeforePrint(r, print);
    }
    form.Prepare(&data, c.kind);
    EXPECT_EQ(form.PrintKind(), c.kind);
    // The titles are read before PrintViewBeforePrint runs for this kind, so Prepare alone must
    // have set them.
    EXPECT_EQ(form.qrlDTitle->Caption, c.title) << c.kind;
    EXPECT_EQ(form.qrlBTitle->Caption, c.title) << c.kind;
    for (TQuickRep* r : {form.PrintViewD, form.PrintViewB}) {
      bool print = true;
      form.PrintViewBeforePrint(r, print);
      EXPECT_TRUE(print);
      const auto& p = form.Parts(r);
      const std::string at = std::to_string(c.kind) + " " + r->Name();
      EXPECT_EQ(Shown(p.certifierName), c.certifier) << at;
      EXPECT_EQ(Shown(p.certifierNumber), c.certifier) << at;
      EXPECT_EQ(Shown(p.sheetNumber), c.sheetNo) << at;
      EXPECT_EQ(Shown(p.validity), c.validity) << at;
      EXPECT_EQ(Shown(p.stickerColour), c.sticker) << at;
      EXPECT_EQ(p.rating->Enabled, c.rating) << at;
      EXPECT_EQ(Shown(p.clerkName), c.clerk) << at;
      EXPECT_EQ(Shown(p.clerkNumber), c.clerk) << at;
      EXPECT_EQ(Shown(p.replacedSheet), c.replaced) << at;
      EXPECT_EQ(Shown(p.replacementReason), c.reason) << at;
      EXPECT_EQ(p.sheetNumberLabel->Caption, c.sheetCaption) << at;
      // The layouts need separate columns because kinds 0, 8 and 10 end this caption with a colon
      // on the diesel layout and without one on the petrol layout.
      EXPECT_EQ(p.stickerColourLabel->Caption, r == form.PrintViewD ? c.stickerD : c.stickerB) << at;
    }
  }
  // Compares pointers, not captions: the named field and the entry in Parts must be the same label
  // object.
  EXPECT_EQ(form.qrlDPlaSzin, form.Parts(form.PrintViewD).stickerColourLabel);
  EXPECT_EQ(form.qrlBIglapNum, form.Parts(form.PrintViewB).sheetNumberLabel);
}

TEST(TanPrintView, PrepareBindsEveryLayoutAndDataText) {
  TfrmTanPrintView form(nullptr);
  TClientDataSet data(nullptr);
  form.Prepare(&data, 8);
  int texts = 0;
  for (TQuickRep* r : {form.PrintViewD, form.PrintViewB}) {
    // ASSERT rather than EXPECT, because the next line dereferences the pointer.
    ASSERT_NE(r->DataSet(), nullptr);
    EXPECT_EQ(static_cast<TQRClientDataSource*>(r->DataSet())->DataSet(), &data);
    for (TQRCustomBand* band : r->Bands())
      for (TQRPrintable* item : band->Items())
        if (auto* t = dynamic_cast<TQRDBText*>(item)) {
          ++texts;
          ASSERT_NE(t->DataSet(), nullptr) << t->Name();
          EXPECT_EQ(static_cast<TQRClientDataSource*>(t->DataSet())->DataSet(), &data) << t->Name();
        }
  }
  // Guards against an empty pass: with no TQRDBText found, the loops above would check nothing and
  // still succeed. The count covers both layouts together.
  EXPECT_GT(texts, 60);
}

TEST(TanPrintView, SubjectiveBlockHidesWithItsFrameLeft) {
  TfrmTanPrintView form(nullptr);
  for (TQuickRep* r : {form.PrintViewD, form.PrintViewB}) {
    const auto& items = form.Parts(r).subjectiveChecks;
    ASSERT_EQ(items.size(), 11u);  // heading, two inner lines, four checks with their results
    form.ShowSubjectiveChecks(r, false);
    // False alone could also mean a partly hidden block, but Shown reports that case itself, so
    // passing here means that all eleven items are off.
    EXPECT_FALSE(Shown(items));
    int frames = 0;
    for (TQRPrintable* i : r->Bands()[0]->Items())
      if (auto* s = dynamic_cast<TQRShape*>(i); s && s->Shape == qrsRectangle && i->Enabled) ++frames;
    // Counted while the block is hidden, so the rectangle around the subjective checks must not be
    // among the items that ShowSubjectiveChecks disables.
    EXPECT_EQ(frames, 4);  // header, vehicle, subjective checks, measurement table
    form.ShowSubjectiveChecks(r, true);
    EXPECT_TRUE(Shown(items));
  }
  // The other layout is left alone.
  form.ShowSubjectiveChecks(form.PrintViewD, false);
  // The loop above ended by showing this block on the petrol layout, so hiding the diesel one must
  // not change it.
  EXPECT_TRUE(Shown(form.Parts(form.PrintViewB).subjectiveChecks));
}

// The headings of the sections print bold on both layouts.
TEST(TanPrintView, SectionHeadingsAreBold) {
  TfrmTanPrintView form(nullptr);
  for (TQuickRep* r : {form.PrintViewD, form.PrintViewB})
    for (const char* heading : {"Szemrevételezéses ellenőrzés", "Felülvizsgálati technológiai adatok",
                                "Műszaki, környezetvédelmi és üzemeltetési adatok:"}) {
      int found = 0;
      for (TQRCustomBand* band : r->Bands())
        for (TQRPrintable* item : band->Items())
          if (auto* l = dynamic_cast<TQRLabel*>(item); l && l->Caption == heading) {
            ++found;
            EXPECT_TRUE(l->Font.Style & fsBold) << r->Name() << " " << heading;
          }
      // Exactly one match is required; if a caption changed, the bold check inside the loop would
      // otherwise be skipped unnoticed.
      EXPECT_EQ(found, 1) << r->Name() << " " << heading;
    }
}

TEST(TanPrintView, PreviewEventsOpenNothingAndBeforePrintKeepsTheFlag) {
  TfrmTanPrintView form(nullptr);
  ASSERT_TRUE(form.PrintViewD->OnPreview);
  ASSERT_TRUE(form.PrintViewB->OnPreview);
  form.PrintViewD->Preview();
  form.PrintViewB->Preview();
  EXPECT_EQ(form.PrintViewD->QRPrinter, nullptr);  // not prepared by the library's own preview
  EXPECT_EQ(form.PrintViewB->QRPrinter, nullptr);
  // The first test passes true and expects true back; false must survive as well, so the handler
  // cannot turn a refused print back on. Prepare has not been called on this form.
  bool print = false;
  form.PrintViewBeforePrint(form.PrintViewB, print);
  EXPECT_FALSE(print);
}

}  // namespace
