/*
 * Lays out the selection screen: a toolbar, a panel with the two date pickers and a result grid
 * that fills the rest. The buttons are tied to the actions of dmBefizetoBontas, which reads the
 * pickers and writes the grid through the global frame pointer.
 */
#include "docreports/fra_BefizetoBontas.h"

#include "core/FormBuild.h"
#include "core/SharedDataModule.h"
#include "docreports/dm_BefizetoBontas.h"

TfraBefizetoBontas* fraBefizetoBontas = nullptr;

TfraBefizetoBontas::TfraBefizetoBontas(TComponent* AOwner) : TFrame(AOwner) {
  SetName("fraBefizetoBontas");
  Align = alClient;
  Width = 460;
  Height = 320;
  // The data module should exist before the frame is built; if it does not, the toolbar is created
  // with null actions.
  TdmBefizetoBontas* dm = dmBefizetoBontas;
  ToolBar1 = PlaceActionToolBar(this, this, "ToolBar1", 460, 100, dmShared ? dmShared->ilSharedToolbar : nullptr,
                                {{"tbBefizCancel", dm ? dm->aCancel : nullptr},
                                 {"tbBefizSelect", dm ? dm->aSelect : nullptr},
                                 {"tbBefizSep", nullptr},
                                 {"tbBefizPreview", dm ? dm->aPreview : nullptr},
                                 {"tbBefizPrint", dm ? dm->aPrint : nullptr}});
  ToolBar1->Align = alTop;
  Panel1 = Place<TPanel>(this, this, "Panel1", 0, 36, 460, 41);
  Panel1->Align = alTop;
  Place<TLabel>(this, Panel1, "Label1", 8, 14, 70, 13)->SetCaption("Kezdődátum:");
  dtmBegin = Place<TDateTimePicker>(this, Panel1, "dtmBegin", 80, 10, 100, 21);
  Place<TLabel>(this, Panel1, "Label2", 200, 14, 70, 13)->SetCaption("Záródátum:");
  dtmEnd = Place<TDateTimePicker>(this, Panel1, "dtmEnd", 272, 10, 100, 21);
  sgResult = Place<TStringGrid>(this, this, "sgResult", 0, 77, 460, 243);
  sgResult->Align = alClient;
  sgResult->SetColCount(2);
  sgResult->SetFixedCols(0);
  // One heading row and one data row; Init later sets the row count to match the payer types but
  // never goes below two.
  sgResult->SetRowCount(2);
  sgResult->SetFixedRows(1);
  // The two columns take 330 + 121 = 451 of the frame's initial width of 460.
  sgResult->SetColWidths(0, 330);
  sgResult->SetColWidths(1, 121);
  sgResult->SetCells(0, 0, "Befizető típus");
  sgResult->SetCells(1, 0, "darabszám");
}
