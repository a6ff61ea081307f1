// TfrmNaploPrint: the inspection log's report, never shown itself. SetDataSets binds the
// header and line datasets of dmNaploPrint and shares the column header band among the
// visible line fields; SetUsageMode adapts captions, counts and columns to an issue log
// (mode 3) or a replacement log (mode 6); Preview and Print hand the report on.
#pragma once

#include "platform/report/QuickRpt.h"
#include "platform/vcl/DBClient.h"
#include "platform/vcl/Forms.h"

class TfrmNaploPrint : public TForm {
 public:
  explicit TfrmNaploPrint(TComponent* AOwner);
  ~TfrmNaploPrint() override;

  void SetDataSets(TClientDataSet* header, TClientDataSet* lines);
  void SetUsageMode(int mode);
  // Through a temporary preview window, modal; a replacement log without subtitle, log type
  // and issue date.
  void Preview(int mode);
  void Print(int mode);
  void qrNaploPreview(TObject*) {}

  // One column of the line table: header label, line text and their separators.
  struct Column {
    TQRLabel* header;
    TQRDBText* text;
    TQRShape* headerLine;
    TQRShape* textLine;
  };
  static constexpr int kColumns = 5;
  Column Columns[kColumns];

  TQuickRep* qrNaplo;
  TQRBand* qrbFejlec;
  TQRLabel* qrlCim;
  TQRLabel* qrlAlcim;
  TQRLabel* qrlNaploTipusa;
  TQRDBText* qrdbNaploTipus;
  TQRLabel* qrlMegyeiFelugy;
  TQRDBText* qrdbMegyeiFelugyNeve;
  TQRLabel* qrlFelulvizsgalohelyNeve;
  TQRDBText* qrdbFelulvizsgalohelyNeve;
  TQRLabel* qrlNaploszam;
  TQRDBText* qrdbNaploszam;
  TQRLabel* qrlIktatoszam;
  TQRDBText* qrdbIktatoszam;
  TQRBand* qrbTablaFejlec;
  TQRLabel* qrlKiadottIglapSzama;
  TQRSubDetail* qrbTablaSorok;
  TQRBand* qrbOsszesito;
  TQRLabel* qrlKiadasDatuma;
  TQRDBText* qrdbKiadasDatum;
  TQRLabel* qrlNaplonyitasKelte;
  TQRDBText* qrdbNaploNyitasKelte;
  TQRLabel* qrlNaplozarasKelte;
  TQRDBText* qrdbNaplozarasKelte;
  TQRLabel* qrlKiadottPlakettSzamaS;
  TQRDBText* qrdbKiadottPlakettS;
  TQRLabel* qrlKiadottPlakettSzamaZ;
  TQRDBText* qrdbKiadottPlakettZ;
  TQRLabel* qrlKiadottIglapok;
  TQRDBText* qrdbIgazololapSzam;
  TQRBand* QRBand1;

 private:
  TClientDataSet* header_ = nullptr;
  TClientDataSet* lines_ = nullptr;
};

extern TfrmNaploPrint* frmNaploPrint;
