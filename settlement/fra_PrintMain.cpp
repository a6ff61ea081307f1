/*
 * Builds the three pages of the print centre and passes their events to dmPrintMain, which does
 * the lookups and prints. Typing in a number field starts a timer of that module, while selecting
 * a log row lists its sheets or receipts at once, and a double click runs the matching print
 * action. The two log searches share Timer1 and foundLogs; currentLogList and currentLogEdit tell
 * the module which page's controls are meant. A row's position in a log list is its index in
 * foundLogs, so the two have to be changed together. The event handlers do nothing while
 * dmPrintMain is null.
 */
#include "settlement/fra_PrintMain.h"

#include <initializer_list>
#include <utility>

#include "core/FormBuild.h"
#include "core/SharedDataModule.h"
#include "core/HostRecords.h"
#include "settlement/CaughtError.h"
#include "settlement/dm_PrintMain.h"

TfraPrintMain* fraPrintMain = nullptr;

namespace {

// One column of a report list, with widths in pixels. A minWidth of 0 sets no lower limit.
struct ColumnDef {
  const char* caption;
  int minWidth;
  int width;
};

// Makes a read-only list in which a click selects the whole row. HideSelection is off so that the
// selected row stays marked when the focus moves to a number field or elsewhere.
TListView* ReportList(TComponent* owner, TWinControl* parent, const char* name, int left, int top, int width,
                      int height, std::initializer_list<ColumnDef> columns, bool autoSize = false) {
  auto* view = Place<TListView>(owner, parent, name, left, top, width, height);
  view->ViewStyle = vsReport;
  view->ReadOnly = true;
  view->RowSelect = true;
  view->HideSelection = false;
  // The order of the definitions is the order of the columns. Code that fills the rows works by
  // position (caption first, then the subitems), so moving a definition here means changing that
  // code too.
  for (const ColumnDef& def : columns) {
    TListColumn* c = view->Columns().Add();
    c->Caption = def.caption;
    c->MinWidth = def.minWidth;
    c->Width = def.width;
    c->AutoSize = autoSize;
  }
  return view;
}

// Makes an upper-case number field. An empty mask leaves the input free, and a maxLength of 0 sets
// no limit. In the masks used here, l and 9 allow a letter or a digit but do not demand one, so
// the beginning of a number can be typed and searched for.
QorCustomMaskEdit* NumberEdit(TComponent* owner, TWinControl* parent, const char* name, int left, int top,
                              const char* mask, int maxLength) {
  auto* edit = Place<QorCustomMaskEdit>(owner, parent, name, left, top, 150, 21);
  if (*mask) edit->SetEditMask(mask);
  edit->MaxLength = maxLength;
  edit->SetCharCase(ecUpperCase);
  edit->QorErrorText = "A megadott adat nem megfelelő!";
  return edit;
}

// Makes a page's toolbar with a button for each action, from left to right in steps of 111 pixels.
// A null action still gets its button, only without a binding, so the layout does not depend on
// the data module.
TToolBar* PageToolBar(TComponent* owner, TTabSheet* page, const char* name, std::initializer_list<TAction*> actions) {
  auto* bar = PlaceToolBar(owner, page, name, 600, 40, dmShared ? dmShared->ilSharedToolbar : nullptr);
  bar->Align = alTop;
  int left = 0;
  int n = 0;
  for (TAction* action : actions) {
    // The bar's name is the prefix because the frame owns the buttons of all three bars and
    // component names must be unique within an owner. The third button of tbNaplo, for example, is
    // tbNaploButton3 and stands at 222.
    const std::string buttonName = std::string(name) + "Button" + std::to_string(++n);
    auto* button = Place<TToolButton>(owner, bar, buttonName.c_str(), left, 0, 111, 36);
    if (action) button->SetAction(action);
    left += 111;
  }
  return bar;
}

}  // namespace

TfraPrintMain::TfraPrintMain(TComponent* AOwner) : TFrame(AOwner) {
  SetName("fraPrintMain");
  HelpKeyword = "html\\nyomtatasok.htm";
  HelpContext = 2600;
  Align = alClient;
  Width = 640;
  Height = 480;
  PageControl1 = Place<TPageControl>(this, this, "PageControl1", 0, 0, 640, 480);
  PageControl1->Align = alClient;
  PageControl1->OnChange = [this](TObject* s) { PageControl1Change(s); };
  auto page = [this](const char* name, const char* caption) {
    auto* sheet = Place<TTabSheet>(this, PageControl1, name, 0, 0, 632, 452);
    sheet->SetCaption(caption);
    sheet->SetPageControl(PageControl1);
    return sheet;
  };
  // The order of these three calls gives the page indexes 0, 1 and 2, which PageControl1Change
  // tests by number.
  tsJarmu = page("tsJarmu", "&Gépjármű keresése");
  tsNaplo = page("tsNaplo", "&Napló/Igazolólap keresése");
  tsBizNaplo = page("tsBizNaplo", "Napló / &Bizonylat keresése");
  // PageControl1Change must not run yet, since the lists it clears are built further down. VCL
  // raises OnChange for a tab change by the user, not for an index set from code.
  PageControl1->SetActivePageIndex(0);
  TdmPrintMain* dm = dmPrintMain;

  // Vehicle page.
  PageToolBar(this, tsJarmu, "tbJarmu",
              {dm ? dm->aMegsem : nullptr, dm ? dm->aRendszamKeres : nullptr, dm ? dm->aAlvazKeres : nullptr,
               dm ? dm->aPrint1 : nullptr});
  auto* gbAzon = PlaceGroup(this, tsJarmu, "gbAzonositas", "Gépkocsi azonosítása", 8, 44, 300, 110);
  auto* gbAdatok =
      PlaceGroup(this, tsJarmu, "gbAdatok", "Műszaki, környezetvédelmi és üzemeltetési adatok", 316, 44, 308, 230);
  // Counts the rows of the group being filled. The lambda below holds it by reference and advances
  // it, so it has to be set back to 0 before the next group.
  int row = 0;
  auto field = [this, &row](TGroupBox* group, const char* name, const char* caption) {
    // Rows are 18 pixels apart: row 0 stands at 18, row 3 at 72.
    const int top = 18 + 18 * row++;
    const std::string labelName = std::string(name) + "Cim";
    auto* title = Place<TLabel>(this, group, labelName.c_str(), 8, top, 150, 13);
    title->SetCaption(caption);
    auto* value = Place<TLabel>(this, group, name, 160, top, 140, 13);
    value->Font.Color = clBlue;
    return value;
  };
  lRendszam = field(gbAzon, "lRendszam", "Rendszám:");
  lGyartmany = field(gbAzon, "lGyartmany", "Gyártmány:");
  lTipusKivitel = field(gbAzon, "lTipusKivitel", "Típus és kivitel:");
  lTipusKivitel->WordWrap = true;
  lAlvazszam = field(gbAzon, "lAlvazszam", "Alvázszám:");
  row = 0;
  lHajtoanyag = field(gbAdatok, "lHajtoanyag", "Hajtóanyag:");
  lGyartmanyKodszam = field(gbAdatok, "lGyartmanyKodszam", "Gyártmány kódszám:");
  lTipusKodszam = field(gbAdatok, "lTipusKodszam", "Típus kódszám:");
  lMotorTipusJel = field(gbAdatok, "lMotorTipusJel", "Motortípus azonosító jel (szám):");
  lMotorKivitelKeverek = field(gbAdatok, "lMotorKivitelKeverek", "Motor kivitel és keverékképzés:");
  lMotorKivitelKeverek->WordWrap = true;
  lGyartasiEv = field(gbAdatok, "lGyartasiEv", "Gyártási év:");
  // Placed by hand because the value is an edit and not a label. The title uses row without
  // advancing it and the edit below advances it, so both stand at 126 (row 6) and the next field
  // at 144.
  auto* forgCim = Place<TLabel>(this, gbAdatok, "lForgHelyEvCim", 8, 18 + 18 * row, 150, 13);
  forgCim->SetCaption("Első forgalomba helyezés éve:");
  meForgHelyEv = Place<QorCustomMaskEdit>(this, gbAdatok, "meForgHelyEv", 160, 18 + 18 * row++, 60, 17);
  meForgHelyEv->SetEditMask("9999;1;_");
  meForgHelyEv->MaxLength = 4;
  meForgHelyEv->ReadOnly = true;
  lJarmufajta = field(gbAdatok, "lJarmufajta", "Járműfajta:");
  lKornyOsztaly = field(gbAdatok, "lKornyOsztaly", "Környezetvédelmi osztály:");
  lHasznalatModja = field(gbAdatok, "lHasznalatModja", "Használat módja:");
  for (TLabel* l : {lJarmufajta, lKornyOsztaly, lHasznalatModja}) l->WordWrap = true;
  auto* gbTan = PlaceGroup(this, tsJarmu, "gbTanusitvanyok", "Tanúsítványok", 8, 280, 616, 168);
  lvTanusitvanyok = ReportList(this, gbTan, "lvTanusitvanyok", 8, 16, 600, 144,
                               {{"Naplószám", 100, 100}, {"Igazolólap száma", 100, 100}, {"Plakett színe", 75, 75},
                                {"Minősítés", 100, 100}, {"Dátum", 75, 75}, {"Tanúsítványtípus", 100, 100}},
                               true);
  lvTanusitvanyok->OnDblClick = [this](TObject* s) { lvTanusitvanyokDblClick(s); };

  // Log and sheet page.
  PageToolBar(this, tsNaplo, "tbNaplo",
              {dm ? dm->aMegsem : nullptr, dm ? dm->aPrint2 : nullptr, dm ? dm->aPrint3 : nullptr});
  auto* gbNaplok = PlaceGroup(this, tsNaplo, "gbNaplok", "Naplók", 8, 44, 300, 400);
  Place<TLabel>(this, gbNaplok, "lNaploszam", 8, 20, 70, 13)->SetCaption("Naplószám:");
  meNaploszam = NumberEdit(this, gbNaplok, "meNaploszam", 80, 16, "l9999999999999;0;_", 14);
  meNaploszam->OnChange = [this](TObject* s) { meNaploszamChange(s); };
  lvNaplok = ReportList(this, gbNaplok, "lvNaplok", 8, 44, 284, 348, {{"Naplószám", 150, 280}});
  // VCL raises OnSelectItem for a deselected row as well. The flag is ignored here, and
  // lvNaplokChange reads the selected index itself.
  lvNaplok->OnSelectItem = [this](TObject* s, TListItem*, bool) { lvNaplokChange(s); };
  lvNaplok->OnDblClick = [this](TObject* s) { lvNaplokDblClick(s); };
  auto* gbIglapok = PlaceGroup(this, tsNaplo, "gbIglapok", "Igazolólapok", 316, 44, 308, 400);
  Place<TLabel>(this, gbIglapok, "lIglapszam", 8, 20, 90, 13)->SetCaption("Igazolólap szám:");
  meIglapszam = NumberEdit(this, gbIglapok, "meIglapszam", 100, 16, "l999999999;0;_", 10);
  meIglapszam->OnChange = [this](TObject* s) { meIglapszamChange(s); };
  lvIglapok = ReportList(this, gbIglapok, "lvIglapok", 8, 44, 292, 348,
                         {{"Igazolólap szám", 100, 130}, {"Státusz", 130, 150}});
  lvIglapok->OnDblClick = [this](TObject* s) { lvIglapokDblClick(s); };

  // Log and receipt page.
  PageToolBar(this, tsBizNaplo, "tbBizNaplo", {dm ? dm->aMegsem : nullptr, dm ? dm->aPrintBiz : nullptr});
  auto* gbBizNaplok = PlaceGroup(this, tsBizNaplo, "gbBizNaplok", "Naplók", 8, 44, 200, 400);
  Place<TLabel>(this, gbBizNaplok, "lBizNaploszam", 8, 20, 70, 13)->SetCaption("Naplószám:");
  meBizNaploszam = NumberEdit(this, gbBizNaplok, "meBizNaploszam", 80, 16, "l9999999999999;0;_", 14);
  // Both log number fields use the same handler and timer; currentLogEdit decides which text the
  // search takes.
  meBizNaploszam->OnChange = [this](TObject* s) { meNaploszamChange(s); };
  lvBizNaplo = ReportList(this, gbBizNaplok, "lvBizNaplo", 8, 44, 184, 348, {{"Naplószám", 150, 150}});
  lvBizNaplo->OnSelectItem = [this](TObject* s, TListItem*, bool) { lvBizNaploChange(s); };
  auto* gbBizonylatok = PlaceGroup(this, tsBizNaplo, "gbBizonylatok", "Bizonylatok", 216, 44, 408, 400);
  Place<TLabel>(this, gbBizonylatok, "lBizszam", 8, 20, 90, 13)->SetCaption("Bizonylat szám:");
  // No mask and no length limit, unlike the log and sheet number fields.
  meBizszam = NumberEdit(this, gbBizonylatok, "meBizszam", 100, 16, "", 0);
  meBizszam->OnChange = [this](TObject* s) { meBizszamChange(s); };
  lvBizSzam = ReportList(this, gbBizonylatok, "lvBizSzam", 8, 44, 392, 348,
                         {{"Bizonylat szám", 110, 110}, {"Hiv. bizonylatszám", 110, 110}, {"Dátum", 0, 120},
                          {"Igazolólap szám", 0, 100}});
  lvBizSzam->OnDblClick = [this](TObject* s) { lvBizSzamDblClick(s); };

  // Comes last because the lists and edits handed over here must already exist. The module gets
  // plain pointers, while the frame owns the controls.
  if (dm) {
    const bool logPage = PageControl1->ActivePageIndex() == 1;
    dm->currentLogList = logPage ? lvNaplok : lvBizNaplo;
    dm->currentLogEdit = logPage ? meNaploszam : meBizNaploszam;
  }
}

void TfraPrintMain::meNaploszamChange(TObject*) {
  if (!dmPrintMain) return;
  // Switching the timer off and on restarts its interval with each change, so the search waits for
  // a pause in the typing.
  dmPrintMain->Timer1->SetEnabled(false);
  dmPrintMain->Timer1->SetEnabled(true);
}

void TfraPrintMain::meIglapszamChange(TObject*) {
  if (!dmPrintMain) return;
  // Restarted in the same way as the log timer, but separately, so a sheet search and a log search
  // do not cancel each other.
  dmPrintMain->Timer2->SetEnabled(false);
  dmPrintMain->Timer2->SetEnabled(true);
}

void TfraPrintMain::meBizszamChange(TObject*) {
  if (dmPrintMain) dmPrintMain->Timer3->SetEnabled(true);
}

void TfraPrintMain::PageControl1Change(TObject*) {
  if (!dmPrintMain) return;
  // Stopped before the pointers change, so that a search still waiting from the old page does not
  // run on the controls of the new one.
  dmPrintMain->Timer1->SetEnabled(false);
  dmPrintMain->Timer2->SetEnabled(false);
  const int page = PageControl1->ActivePageIndex();
  // Both pointers are null on the vehicle page, which has no log list, so code that uses them has
  // to allow for that.
  dmPrintMain->currentLogList = page == 1 ? lvNaplok : page == 2 ? lvBizNaplo : nullptr;
  dmPrintMain->currentLogEdit = page == 1 ? meNaploszam : page == 2 ? meBizNaploszam : nullptr;
  // The other page's log list showed rows of an earlier search: it is emptied with foundLogs.
  lvNaplok->Items().Clear();
  lvBizNaplo->Items().Clear();
  // Emptied along with both lists: an index left over from an earlier search then fails the range
  // check in the selection handlers.
  dmPrintMain->foundLogs.clear();
  if (dmPrintMain->currentLogEdit) dmPrintMain->currentLogEdit->SetFocus();
}

void TfraPrintMain::lvNaplokChange(TObject*) {
  if (!dmPrintMain) return;
  const int index = lvNaplok->ItemIndex();
  // The index is -1 when no row is selected. The upper check covers a list and vector that are out
  // of step: with two logs found, 0 and 1 pass and 2 is refused.
  if (index < 0 || static_cast<size_t>(index) >= dmPrintMain->foundLogs.size()) return;
  // The true makes ListSheets take its text as a log id, not as a typed sheet number. A failed
  // lookup is reported to the user here.
  settlement::TellIfFailed(
      "Nyomtatási hiba",
      dmPrintMain->ListSheets(ec::HostText(dmPrintMain->foundLogs[static_cast<size_t>(index)].NAP_ID), true));
}

void TfraPrintMain::lvBizNaploChange(TObject*) {
  if (!dmPrintMain) return;
  const int index = lvBizNaplo->ItemIndex();
  // Same check as in lvNaplokChange, as this list's rows also index foundLogs.
  if (index < 0 || static_cast<size_t>(index) >= dmPrintMain->foundLogs.size()) return;
  settlement::TellIfFailed(
      "Nyomtatási hiba", dmPrintMain->ListReceiptsOfLog(ec::HostText(dmPrintMain->foundLogs[static_cast<size_t>(index)].NAP_ID)));
}

void TfraPrintMain::lvTanusitvanyokDblClick(TObject*) {
  // The execute method is called directly and not through the action, so the Enabled state that
  // governs the toolbar button is tested here. The null check must stand first, as the action is
  // reached through dmPrintMain.
  if (dmPrintMain && dmPrintMain->aPrint1->Enabled()) dmPrintMain->aPrint1Execute(nullptr);
}

void TfraPrintMain::lvNaplokDblClick(TObject*) {
  if (dmPrintMain && dmPrintMain->aPrint2->Enabled()) dmPrintMain->aPrint2Execute(nullptr);
}

void TfraPrintMain::lvIglapokDblClick(TObject*) {
  if (dmPrintMain && dmPrintMain->aPrint3->Enabled()) dmPrintMain->aPrint3Execute(nullptr);
}

void TfraPrintMain::lvBizSzamDblClick(TObject*) {
  // Follows the aPrintBiz button: while that action is disabled, a double click on a receipt does
  // nothing.
  if (dmPrintMain && dmPrintMain->aPrintBiz->Enabled()) dmPrintMain->aPrintBizExecute(nullptr);
}
