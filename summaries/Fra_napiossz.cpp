/*
 * Builds the log search frame: a toolbar above a group box with a masked number field and a
 * one-column list of logs. The constructor takes the toolbar's actions from the global dmNapiOSSZ
 * and sends typing and double-clicks back to it. The data module therefore has to exist before the
 * frame is constructed, as nothing is bound later.
 */
#include "summaries/Fra_napiossz.h"

#include "core/FormBuild.h"
#include "core/SharedDataModule.h"
#include "summaries/Dm_napiossz.h"

TfraNapiOSSZ* fraNapiOSSZ = nullptr;

TfraNapiOSSZ::TfraNapiOSSZ(TComponent* AOwner) : TFrame(AOwner) {
  SetName("fraNapiOSSZ");
  HelpContext = 3200;
  Align = alClient;
  Width = 443;
  Height = 277;
  TAction* cancel = dmNapiOSSZ ? dmNapiOSSZ->aCancel : nullptr;
  TAction* start = dmNapiOSSZ ? dmNapiOSSZ->aStart : nullptr;
  ToolBar2 = PlaceActionToolBar(this, this, "ToolBar2", 443, 77, dmShared ? dmShared->ilSharedToolbar : nullptr,
                                {{"tbNapiCancel", cancel}, {"tbNapiSep", nullptr}, {"tbNapiStart", start}});
  ToolBar2->Align = alTop;
  GroupBox4 = PlaceGroup(this, this, "GroupBox4", "Naplók", 0, 36, 443, 241);
  GroupBox4->Align = alClient;
  Label1 = Place<TLabel>(this, GroupBox4, "Label1", 16, 24, 70, 13);
  Label1->SetCaption("Naplószám:");
  meNaploszam = Place<QorCustomMaskEdit>(this, GroupBox4, "meNaploszam", 96, 20, 140, 21);
  meNaploszam->SetCharCase(ecUpperCase);
  // One optional letter and up to thirteen optional digits, 14 positions in all, which is the
  // MaxLength set below; change both together.
  meNaploszam->SetEditMask("l9999999999999;0;_");
  meNaploszam->MaxLength = 14;
  lvNaplok = Place<TListView>(this, GroupBox4, "lvNaplok", 16, 52, 300, 180);
  lvNaplok->ViewStyle = vsReport;
  lvNaplok->RowSelect = true;
  lvNaplok->ReadOnly = true;
  lvNaplok->HideSelection = false;
  TListColumn* column = lvNaplok->Columns().Add();
  column->Caption = "Naplószám";
  column->Width = 280;
  column->MinWidth = 150;
  // The handlers capture nothing and read the global at each event, so dmNapiOSSZ must stay set
  // while these controls can fire.
  if (dmNapiOSSZ) {
    meNaploszam->OnChange = [](TObject* s) { dmNapiOSSZ->meNaploszamChange(s); };
    lvNaplok->OnDblClick = [](TObject* s) { dmNapiOSSZ->lvNaplokDblClick(s); };
  }
}
