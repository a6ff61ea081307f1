/*
 * Loads the stock, article and store tables whole and joins them in memory into two grids and, at
 * the same time, two maps of print rows. Refresh does all the reading; printing passes the maps
 * and the header on as the last Refresh left them, so the list matches the grids even if the stock
 * has changed since. Grid line and map key are the same number, which keeps both in one order. A
 * read that does not return 0 ends Refresh with empty grids and maps.
 */
#include "stock/fra_Keszlet.h"

#include <cstdio>
#include <memory>

#include "core/FormBuild.h"
#include "core/SharedDataModule.h"
#include "base/ClassicText.h"
#include "process/ProcessShared.h"
#include "stock/RaktarRecords.h"

TfraKeszlet* fraKeszlet = nullptr;

using tanbase::HostText;

namespace {

// The column count comes from the widths and is set first, so that each width has a column to go
// to. The counts, 2 and 3, match the headers Refresh passes to ResetGrid, so the widths stay in
// use.
TStringGrid* Grid(TComponent* owner, TWinControl* parent, const char* name, std::initializer_list<int> widths) {
  auto* g = Place<TStringGrid>(owner, parent, name, 8, 16, 330, 300);
  g->Align = alClient;
  g->SetColCount(static_cast<int>(widths.size()));
  g->SetFixedCols(0);
  g->Options = goFixedVertLine | goFixedHorzLine | goVertLine | goHorzLine | goRowSelect;
  int col = 0;
  for (int w : widths) g->SetColWidths(col++, w);
  return g;
}

// The grid emptied to its header row, no fixed row.
void ResetGrid(TStringGrid* grid, std::initializer_list<const char*> header) {
  grid->SetColCount(static_cast<int>(header.size()));
  // Only the header row is left, and it cannot be a fixed row yet: a grid needs at least one row
  // that is not fixed. Refresh fixes it when the first stock row arrives.
  grid->SetRowCount(1);
  grid->SetFixedCols(0);
  grid->SetFixedRows(0);
  int col = 0;
  for (const char* caption : header) grid->SetCells(col++, 0, caption);
}

}  // namespace

TfraKeszlet::TfraKeszlet(TComponent* AOwner) : TFrame(AOwner) {
  SetName("fraKeszlet");
  Align = alClient;
  HelpKeyword = "html\\raktarkeszlet.htm";
  HelpContext = 2500;
  tbMain = Place<TToolBar>(this, this, "tbMain", 0, 0, 700, 36);
  tbMain->Align = alTop;
  tbMain->Flat = true;
  tbMain->ShowCaptions = true;
  if (dmShared) tbMain->Images = dmShared->ilSharedToolbar;
  tbMegsem = Place<TToolButton>(this, tbMain, "tbMegsem", 0, 0, 75, 36);
  tbMegsem->SetCaption("Mégsem");
  tbMegsem->Hint = "Kilépés mentés nélkül";
  tbMegsem->ImageIndex = 0;
  tbMegsem->SetVisible(false);
  tbMegsem->OnClick = [this](TObject* s) { tbMegsemClick(s); };
  tbNyomtat = Place<TToolButton>(this, tbMain, "tbNyomtat", 75, 0, 75, 36);
  tbNyomtat->SetCaption("Nyomtatás");
  tbNyomtat->ImageIndex = 10;
  tbNyomtat->OnClick = [this](TObject* s) { tbNyomtatClick(s); };

  pnlClient = Place<TPanel>(this, this, "pnlClient", 0, 36, 700, 400);
  pnlClient->Align = alClient;
  pnlClient->BorderWidth = 5;
  GroupBox1 = Place<TGroupBox>(this, pnlClient, "GroupBox1", 5, 5, 340, 390);
  GroupBox1->Align = alLeft;
  GroupBox1->SetCaption("Kiadható készlet");
  sgKKeszlet = Grid(this, GroupBox1, "sgKKeszlet", {187, 141});
  sgKKeszlet->Font.Name = "Courier New";
  sgKKeszlet->Font.Style = fsBold;
  // Placed between the two boxes with the same left alignment as GroupBox1, so dragging it resizes
  // GroupBox1 while GroupBox2 takes the remaining width.
  sSplitter = Place<TSplitter>(this, pnlClient, "sSplitter", 345, 5, 3, 390);
  sSplitter->Align = alLeft;
  GroupBox2 = Place<TGroupBox>(this, pnlClient, "GroupBox2", 348, 5, 347, 390);
  GroupBox2->Align = alClient;
  GroupBox2->SetCaption("Felhasznált készlet");
  sgKeszlet = Grid(this, GroupBox2, "sgKeszlet", {116, 116, 84});
  sgKeszlet->DefaultRowHeight = 17;
}

void TfraKeszlet::Refresh() {
  tbMegsem->SetVisible(true);
  ResetGrid(sgKeszlet, {"Cikk", "Állapot", "Mennyiség"});
  ResetGrid(sgKKeszlet, {"Cikk", "Mennyiség"});
  Header.Load("");
  Header.SetValue("TITLE", "Készletkimutatás");
  // Cleared before the reads, so after a failed one no earlier figures can be printed.
  IssuableRows.clear();
  UsedRows.clear();

  DbHandler& db = tanbase::SharedDb("TfraKeszlet::Refresh");
  std::vector<Keszlet> stock;
  std::vector<Cikk> articles;
  std::vector<Raktar> stores;
  // The braced list is built completely before the loop starts: all three tables are read, in this
  // order, before the first status is looked at.
  for (const int st : {db.GetAllRec(ECKRAKT::kDbNumber, stock, ECKRAKT::REC_KESZLET),
                        db.GetAllRec(ECKRAKT::kDbNumber, articles, ECKRAKT::REC_CIKK),
                        db.GetAllRec(ECKRAKT::kDbNumber, stores, ECKRAKT::REC_RAKTAR)})
    if (st != 0) {
      // No rows is an empty list; a failed read is told.
      if (!DbHandler::IsAnswer(st)) tanbase::TellFailure(st, "TfraKeszlet::Refresh");
      return;
    }

  // By article, then store (byte order of the ids); the first of equal rows first.
  std::stable_sort(stock.begin(), stock.end(), [](const Keszlet& a, const Keszlet& b) {
    // The comparison is bounded by the field size, so an id that fills its field without a closing
    // zero is not read past its end.
    const int article = std::strncmp(a.CIK_ID, b.CIK_ID, sizeof a.CIK_ID);
    if (article != 0) return article < 0;
    return std::strncmp(a.RAK_ID, b.RAK_ID, sizeof a.RAK_ID) < 0;
  });
  for (const Keszlet& row : stock) {
    const bool issuable = HostText(row.RAK_ID) == raktar::kIssuableStore;
    TStringGrid* grid = issuable ? sgKKeszlet : sgKeszlet;
    grid->SetRowCount(grid->RowCount() + 1);
    if (grid->RowCount() == 2) grid->SetFixedRows(1);
    const int line = grid->RowCount() - 1;
    auto& print = (issuable ? IssuableRows : UsedRows)[line];
    // Written before the name lookups, so a row whose article is not found still shows its
    // quantity. The quantity is the last column: 1 in the issuable grid, 2 in the other.
    grid->SetCells(issuable ? 1 : 2, line, classic::Fixed(row.KESZ_MENNYISEG, 0, 15));
    print["KESZ_MENNYISEG"] = classic::General(row.KESZ_MENNYISEG, 15);
    for (const Cikk& article : articles)
      if (std::strncmp(article.CIK_ID, row.CIK_ID, sizeof article.CIK_ID) == 0) {
        grid->SetCells(0, line, HostText(article.CIK_NEV));
        print["CIK_NEV"] = HostText(article.CIK_NEV);
        break;
      }
    // The issuable grid has no store column, and its print rows carry no RAK_NEV.
    if (issuable) continue;
    for (const Raktar& store : stores)
      if (std::strncmp(store.RAK_ID, row.RAK_ID, sizeof store.RAK_ID) == 0) {
        grid->SetCells(1, line, HostText(store.RAK_NEV));
        print["RAK_NEV"] = HostText(store.RAK_NEV);
        break;
      }
  }
}

void TfraKeszlet::tbMegsemClick(TObject*) {
  // Ends the host form's modal display with mrCancel; without a parent form nothing happens.
  if (TCustomForm* form = TdmShared::GetParentForm(this)) form->SetModalResult(mrCancel);
}

void TfraKeszlet::tbNyomtatClick(TObject*) {
  // The report lives only for this call. It gets pointers to the frame's own maps and header, and
  // adds a GROUPNAME to each row.
  auto report = std::make_unique<TqrKeszletPrint>(nullptr);
  report->Preview(&IssuableRows, &UsedRows, &Header);
}
