// TfraKeszlet: the current-stock window (window code 11, "Aktuális készlet"). Refresh
// reads the stock table and shows the quantities of the issuable store in one grid and of
// every other store in the second, ordered by article then store; "Nyomtatás" prints the
// same figures as the stock list. The module core creates it once, hidden, on its host form.
#pragma once

#include "core/PrintHeader.h"
#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Grids.h"
#include "platform/vcl/StdCtrls.h"
#include "stock/qr_KeszletPrint.h"

class TfraKeszlet : public TFrame {
 public:
  explicit TfraKeszlet(TComponent* AOwner);

  // Both grids, both print row maps and the header rebuilt from the stock database.
  void Refresh();
  void tbMegsemClick(TObject* Sender);
  void tbNyomtatClick(TObject* Sender);

  TToolBar* tbMain;
  TToolButton* tbMegsem;
  TToolButton* tbNyomtat;
  TPanel* pnlClient;
  TGroupBox* GroupBox1;
  TStringGrid* sgKKeszlet;
  TSplitter* sSplitter;
  TGroupBox* GroupBox2;
  TStringGrid* sgKeszlet;

  TPrintHeader Header;
  KeszletRows IssuableRows;
  KeszletRows UsedRows;
};

extern TfraKeszlet* fraKeszlet;
