// TdmStatEc: prints one issued certificate. It reads the certificate row and what hangs on it
// (log, replacement links, subjective checks, measurement results and their limits) from the
// log database through a record wrapper of its own, fills the one record of cdsTanusitvany,
// sets the captions the print form cannot take from the dataset and hands the petrol or the
// diesel layout of TfrmTanPrintView to the print preview or straight to the printer.
#pragma once

#include <cstdint>
#include <vector>

#include "issuing/frm_TanPrintView.h"
#include "platform/vcl/DBClient.h"
#include "platform/vcl/Forms.h"
#include "schema/ecknaplo.h"

class DbHandler;
class TanShared;

class TdmStatEc : public TDataModule {
 public:
  explicit TdmStatEc(TComponent* AOwner);
  // Deletes the record wrapper and the print helper when Init made them.
  ~TdmStatEc() override;

  // Once at module start with the host's database handle: the record wrapper and the print
  // helper (when there are none yet), the dataset's table, then the ten code tables in order.
  // A load answering a status that is no error shows it under "Tanúsítvány nyomtatás
  // inicializáció" and leaves the later tables empty; an error status's exception passes.
  void Init(void* hostDb);

  // Prints the certificate with that TAN_ID: with preview through the module's print
  // preview, else straight on the layout's printer. A certificate that cannot be read with a
  // status that is no error (10002: none with that id) is thrown as a DbStatusError; the
  // record wrapper's exceptions pass through too. Incomplete data, an unknown sheet type, a
  // missing sheet number and any VCL failure of the dataset, form or report are shown under
  // "Tanúsítvány nyomtatás"; nothing is printed then.
  void PrintCertificate(AnsiString tanId, bool preview);

  TClientDataSet* cdsTanusitvany;

  // Code tables, read once by Init.
  std::vector<ecknaplo::Minosites> Ratings;
  std::vector<ecknaplo::Plakett_szin> StickerColours;
  std::vector<ecknaplo::Hajtoanyag> Fuels;
  std::vector<ecknaplo::Motorkiv_keverek> Mixtures;
  std::vector<ecknaplo::Besorolas> Classifications;
  std::vector<ecknaplo::Gepj_fajtak> VehicleKinds;
  std::vector<ecknaplo::Szolg_hasz> Usages;
  std::vector<ecknaplo::Osztaly> EnvClasses;
  std::vector<ecknaplo::Pla_potlas_ok> ReplacementReasons;
  std::vector<ecknaplo::Meres_tipus> MeasurementTypes;

  // The current print.
  AnsiString TanId;
  AnsiString SheetType;  // "...1" petrol, "...2" diesel, from the certificate's result read
  ecknaplo::Tanusitvany Certificate{};
  uint16_t PrintKind = 0;  // TanPrintKind bits

  TanShared* PrintHelper = nullptr;
  DbHandler* Db = nullptr;
  bool OwnsObjects = false;

 private:
  void DefineFields();
  void FillCertificateFields();
  void FillCodeNames();
  void FillLogData();
  void FillResults();
  void SetRowCaptions(TfrmTanPrintView& form);
  void SetText(const char* field, const AnsiString& text);
};

extern TdmStatEc* dmStatEc;
