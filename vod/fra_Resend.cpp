/*
 * Builds the resend screen in code: a toolbar on top, the station panel under it, and a message
 * area that takes the rest of the frame with two lists side by side. The constructor places the
 * controls and then ties the toolbar button, the resend button and the row selection to dmResend,
 * which does the actual work. ClearFields empties the station fields and both lists again.
 */
#include "vod/fra_Resend.h"

#include "core/FormBuild.h"
#include "core/SharedDataModule.h"
#include "vod/dm_Resend.h"

TfraResend* fraResend = nullptr;

namespace {

// The bounds are all zero because each caller sets Align afterwards. The width doubles as
// MinWidth, so a column can be widened but not dragged narrower than it started: "Naplószámok"
// stays at 120 or more.
TListView* ReportList(TComponent* owner, TWinControl* parent, const char* name,
                      std::initializer_list<std::pair<const char*, int>> columns) {
  auto* view = Place<TListView>(owner, parent, name, 0, 0, 0, 0);
  view->ViewStyle = vsReport;
  view->ReadOnly = true;
  view->RowSelect = true;
  for (const auto& [caption, width] : columns) {
    TListColumn* c = view->Columns().Add();
    c->Caption = caption;
    c->Width = c->MinWidth = width;
  }
  return view;
}

TEdit* StationField(TComponent* owner, TWinControl* parent, const char* name, int left, int width) {
  auto* edit = Place<TEdit>(owner, parent, name, left, 28, width, 21);
  edit->ReadOnly = true;
  edit->SetEnabled(false);
  edit->Color = clBtnFace;
  return edit;
}

}  // namespace

TfraResend::TfraResend(TComponent* AOwner) : TFrame(AOwner) {
  SetName("fraResend");
  HelpKeyword = "html\\ujrakuldes.htm";
  HelpContext = 2700;
  Align = alClient;
  Width = 400;
  Height = 300;
  // Without dmShared the toolbar is still built, just without an image list.
  tbMain = PlaceToolBar(this, this, "tbMain", 400, 40, dmShared ? dmShared->ilSharedToolbar : nullptr);
  tbMain->Align = alTop;
  ToolButton1 = Place<TToolButton>(this, tbMain, "ToolButton1", 0, 0, 60, 36);
  pnlTelephely = Place<TPanel>(this, this, "pnlTelephely", 0, 40, 400, 89);
  pnlTelephely->Align = alTop;
  lblTelephNev = Place<TLabel>(this, pnlTelephely, "lblTelephNev", 8, 10, 80, 13);
  lblTelephNev->SetCaption("Telephely neve:");
  eTelephNev = StationField(this, pnlTelephely, "eTelephNev", 8, 225);
  lblTelephKod = Place<TLabel>(this, pnlTelephely, "lblTelephKod", 240, 10, 80, 13);
  lblTelephKod->SetCaption("Telephely kódja:");
  eTelephAzon = StationField(this, pnlTelephely, "eTelephAzon", 240, 113);
  bResend = Place<TButton>(this, pnlTelephely, "bResend", 8, 56, 150, 25);
  pnlUzenetek = Place<TPanel>(this, this, "pnlUzenetek", 0, 129, 400, 171);
  pnlUzenetek->Align = alClient;
  Panel2 = Place<TPanel>(this, pnlUzenetek, "Panel2", 0, 0, 400, 20);
  Panel2->Align = alTop;
  lblUzenetek = Place<TLabel>(this, Panel2, "lblUzenetek", 8, 4, 100, 13);
  lblUzenetek->SetCaption("Kiküldött üzenetek:");
  Panel1 = Place<TPanel>(this, pnlUzenetek, "Panel1", 0, 20, 400, 151);
  Panel1->Align = alClient;
  lvUzenetek = ReportList(this, Panel1, "lvUzenetek", {{"Üzenetszám", 80}, {"Létrehozás dátuma", 110}, {"Üzenet típusa", 140}});
  lvUzenetek->Align = alClient;
  // Keeps the selected row marked when the focus moves on, for example to bResend.
  lvUzenetek->HideSelection = false;
  lvNaploszam = ReportList(this, Panel1, "lvNaploszam", {{"Naplószámok", 120}});
  lvNaploszam->Align = alRight;
  lvNaploszam->Width = 143;
  // The binding happens just here, so dmResend has to exist before the frame is created. The
  // handler tests the pointer again because it runs later, when the data module may already be
  // gone.
  if (dmResend) {
    ToolButton1->SetAction(dmResend->aCancel);
    bResend->SetAction(dmResend->aResend);
    lvUzenetek->OnSelectItem = [](TObject* s, TListItem* item, bool selected) {
      if (dmResend) dmResend->lvUzenetekSelectItem(s, item, selected);
    };
  }
}

void TfraResend::ClearFields() {
  eTelephNev->SetText("");
  eTelephAzon->SetText("");
  lvUzenetek->Items().Clear();
  lvNaploszam->Items().Clear();
}
