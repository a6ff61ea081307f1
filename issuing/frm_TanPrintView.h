// TfrmTanPrintView: the form that carries the two layouts of the printed certificate,
// PrintViewD (diesel) and PrintViewB (petrol), both filled from the one-record dataset of
// TdmStatEc. It is never shown. From the print kind it decides the title and which lines of
// the certificate print; TdmStatEc sets the measurement row captions and the oil-temperature
// sentences on its labels directly.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/report/QuickRpt.h"
#include "platform/vcl/DBClient.h"
#include "platform/vcl/Forms.h"

// The print kind bits.
enum TanPrintKind : uint16_t {
  pkSheetReplacement = 1,
  pkStickerReplacement = 2,
  pkMeasurementOnly = 4,
  pkNotRating3 = 8,
};

class TfrmTanPrintView : public TForm {
 public:
  explicit TfrmTanPrintView(TComponent* AOwner);
  // Clears frmTanPrintView when it names this form.
  ~TfrmTanPrintView() override;

  // Keeps the print kind, binds the dataset to every layout and data text of the form,
  // sets the title of both layouts and shows the replacement-reason lines for a
  // replacement, the certifier's name line otherwise.
  void Prepare(TClientDataSet* dataset, uint16_t printKind);
  // Binds the dataset to every report and data text owned by the form, at any depth.
  void BindDataSet(TClientDataSet* dataset);
  // Shows or hides the layout's subjective-check block (heading, checks, results, inner
  // lines); its outer frame stays.
  void ShowSubjectiveChecks(TQuickRep* layout, bool show);
  // The layouts' BeforePrint: enables the lines the print kind asks for and sets the
  // sheet-number and sticker-colour captions; leaves the print flag alone.
  void PrintViewBeforePrint(TQuickRep* sender, bool& print);
  // The layouts' OnPreview: nothing, so the report library's own preview never opens.
  void PrintViewBPreview(TObject* Sender);
  void PrintViewDPreview(TObject* Sender);

  uint16_t PrintKind() const { return printKind_; }
  TClientDataSet* DataSet() const { return dataSet_; }

  TQuickRep* PrintViewD;
  TQuickRep* PrintViewB;

  // Per-layout labels (D diesel, B petrol).
  TQRLabel *qrlDTitle, *qrlBTitle;
  TQRLabel *qrlDSubjTitle, *qrlBSubjTitle;
  TQRLabel *qrlDFelulvMin, *qrlBFelulvMin;
  TQRLabel *qrlDPotlasOka, *qrlBPotlasOka;
  TQRLabel *qrlDTanAdoNev, *qrlBTanAdoNev;
  TQRLabel *qrlDUgyintNev, *qrlBUgyintNev;
  TQRLabel *qrlDTanAdoNum, *qrlBTanAdoNum;
  TQRLabel *qrlDUgyintAdoNum, *qrlBUgyintAdoNum;
  TQRLabel *qrlDIglapNum, *qrlBIglapNum;
  TQRLabel *qrlDTanErv, *qrlBTanErv;
  TQRLabel *qrlDPlaSzin, *qrlBPlaSzin;
  TQRLabel *qrlDPIglapNum, *qrlBPIglapNum;
  TQRLabel *qrlDOlajHo, *qrlBOlajHo;
  TQRLabel *qrlDGOlajHo, *qrlBGOlajHo;

  // Measurement row captions, diesel layout.
  TQRLabel *qrlMotHomD, *qrlAlapjFordD, *qrlLeFord, *qrlLeFordIdo, *qrlGyorsIdo, *qrlGepkFustJell;
  TQRLabel *qrlMerAlkMjel, *qrlAlkSzonda, *qrlSzaramMuszAtm;
  // Measurement row captions, petrol layout.
  TQRLabel *qrlMotHomB, *qrlAlapElogy, *qrlZarszog, *qrlAlapjFordB, *qrlAlapjCo, *qrlAlapjCh;
  TQRLabel *qrlEmelUjarFord, *qrlEmelUjarCo, *qrlLambda, *qrlLambdaSzam;

  // The elements of one layout that the print kind switches.
  struct TLayoutParts {
    TQuickRep* report = nullptr;
    TQRLabel* title = nullptr;
    TQRLabel* rating = nullptr;
    std::vector<TQRPrintable*> replacementReason;  // label and cPPO_NEV
    std::vector<TQRPrintable*> certifierName;      // label and TAN_TANADONEV
    std::vector<TQRPrintable*> certifierNumber;    // label and TAN_TANADO
    std::vector<TQRPrintable*> clerkName;          // label and TAN_UGYINTEZONEV
    std::vector<TQRPrintable*> clerkNumber;        // label and TAN_UGYINTEZO
    std::vector<TQRPrintable*> sheetNumber;        // label and cIGLAP_SZAM
    std::vector<TQRPrintable*> validity;           // label and TAN_ERVENYES
    std::vector<TQRPrintable*> stickerColour;      // label and cPLASZ_NEV
    std::vector<TQRPrintable*> replacedSheet;      // label and TAN_REGIIGLAP
    std::vector<TQRPrintable*> subjectiveChecks;   // heading, checks, results, inner lines
    TQRLabel* sheetNumberLabel = nullptr;
    TQRLabel* stickerColourLabel = nullptr;
    const char* issuedStickerCaption = "";  // the layout's "Kiadott plakett színe" caption
  };
  const TLayoutParts& Parts(const TQuickRep* layout) const;

 private:
  TLayoutParts partsD_, partsB_;
  TClientDataSet* dataSet_ = nullptr;
  uint16_t printKind_ = 0;
};

extern TfrmTanPrintView* frmTanPrintView;
