// TdmCsakMeres: the data module of the measurement-only job (window code 9, "Csak mérés"):
// a measurement of a vehicle is recorded as a certificate without sheet, sticker or invoice.
// It holds the job's process component, the code lists the window offers, the measurement
// types of the technical-data grid and the host's record of the vehicle's factory values.
// Its screen is the frame fraCsakMeres; each reaches the other through its global.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/HostRecords.h"
#include "core/ModuleRegistry.h"
#include "platform/vcl/ActnList.h"
#include "platform/vcl/Forms.h"
#include "process/ProcessUi.h"
#include "process/uTanusitvanyBase.h"

using Minosites = ecknaplo::Minosites;
using Plakett_szin = ecknaplo::Plakett_szin;
using Szubj_vizs_tip = ecknaplo::Szubj_vizs_tip;
using Igazololap_tipus = ecknaplo::Igazololap_tipus;
using Meres_tipus = ecknaplo::Meres_tipus;
using Meresi_eredmeny = ecknaplo::Meresi_eredmeny;
using Gyari_adat = ecknaplo::Gyari_adat;
using Szubjektiv = ecknaplo::Szubjektiv;

class TdmCsakMeres : public TDataModule {
 public:
  explicit TdmCsakMeres(TComponent* AOwner);
  ~TdmCsakMeres() override;

  // --- set-up and display ---

  // Prepares the window: at start-up (firstLoad) the code lists only; for a job also the
  // vehicle (vehicleId null: none), the worksheet number and kilometre reading (refused when
  // they do not fit the 8-digit edits) and the host's factory values (null allowed).
  // 0, or the first failing status.
  int Init(bool firstLoad, const char* vehicleId, int worksheetNo, int odometer, HostMeasurementValues* values);
  // The component's selections into the frame's labels and combos; decides the colour combo.
  virtual void ShowCertificateData();
  // Forgets the vehicle, its code rows, the worksheet and kilometre inputs and the checks.
  virtual void ClearInput();
  // Lists the subjective checks of a format, the first selected; 0 or the failing status.
  int LoadSubjectiveChecks(AnsiString formatId);

  // --- technical-data grid ---

  // The grid of a format, pre-filled from the host's factory values; 0 or the failing status.
  int BuildGrid(AnsiString formatId);
  // Whether every required cell is filled (rows 9 and 10, diesel rows 8 and 9 alternatives).
  bool IsGridComplete();
  // Every data cell exactly empty.
  bool IsGridEmpty();
  // Save and print states (apply: onto aMent and aNyomtat); print state or save state.
  // Without a chosen format the print state is false.
  bool UpdateActionState(bool apply);

  // --- format and validation ---

  // The format chosen in cbFormatum: subjective checks, grid, validity and sticker colour.
  void ApplySheetFormat();
  // False (with its message) when a qualifying rating goes with a failed subjective check.
  bool CheckQualifiedRating();
  // True when the grid's values may be saved; at most one message.
  bool CheckLimits();
  // frmInfoWin with the texts, the buttons' visibility and the size; its modal result.
  int ShowInfoWindow(AnsiString caption, AnsiString title, AnsiString text, bool ok, bool yes, bool cancel,
                     int width, int height);

  // --- save ---

  // Checks, then the certificate, its results, factory values and subjective checks and the
  // worksheet link in one transaction; 0 when committed, nonzero (already reported) otherwise.
  int SaveMeasurement();
  // One grid row's factory limit into the host's record (layout 1: the petrol format's set).
  void WriteBackFactoryValue(int row, AnsiString text, bool layout1);

  // --- action handlers ---

  void aMegsemExecute(TObject* Sender);
  void aRendszamKeresesExecute(TObject* Sender);
  void aAlvazszamKeresesExecute(TObject* Sender);
  void aUgyintKeresExecute(TObject* Sender);
  void aMentExecute(TObject* Sender);
  void aNyomtatExecute(TObject* Sender);
  void aTanadKeresExecute(TObject* Sender);

  // --- what the frame and the save read ---

  // The id of the selected rating, format (by the combo's text) and sticker colour; "" for none.
  AnsiString SelectedRatingId() const;
  const Igazololap_tipus* SelectedFormat() const;
  AnsiString SelectedColourId() const;
  bool IsDieselFormat() const;
  // The vehicle's fuel is id 4 or id 5 (gas only) / id 4 to id 7 (gas-fuelled).
  bool IsGasOnly() const;
  bool IsGasFuelled() const;
  // The measurement-type id of a grid row (1-based); "" outside the list.
  AnsiString RowTypeId(int row) const;

  TActionList* CsakMeresActionList;
  TAction* aMegsem;
  TAction* aRendszamKereses;
  TAction* aAlvazszamKereses;
  TAction* aUgyintKeres;
  TAction* aMent;
  TAction* aNyomtat;
  TAction* aTanadKeres;

  std::vector<Minosites> Ratings;
  std::vector<Plakett_szin> StickerColours;
  std::vector<Szubj_vizs_tip> SubjectiveChecks;
  std::vector<Igazololap_tipus> Formats;
  // Installed by the module core for every job: writes the worksheet link, asks the host.
  SaveLinkHook SaveLink;
  TTanusitvanyBase* Process;
  std::vector<Meres_tipus> MeasurementTypes;
  HostMeasurementValues* HostValues = nullptr;  // not owned

 private:
  void ResetFrame();
  void ShowWindowDates(bool valid);
  void VehicleSearch(int searchKey);
  void PickStaff(bool clerk);
  // The save (and with print the certificate's print) with the actions held; once saved
  // both save actions disabled and the holding form closed with 1.
  void RunSave(bool print);
  int InsertResultRows(const AnsiString& tanId, bool layout1, bool writeBack);
  bool CheckRowLimits(int row, uint8_t mode);
};

extern TdmCsakMeres* dmCsakMeres;


// A number as text through a converter routine (value, buffer, radix) into a 20-byte buffer.
template <class T>
std::string NumberToString(T value, short radix, char* (*convert)(T, char*, int)) {
  char buffer[20] = {};
  convert(value, buffer, radix);
  buffer[sizeof buffer - 1] = '\0';
  return std::string(buffer);
}
// The C library's long-to-text routine; at most 19 characters are written.
char* LongToText(long value, char* buffer, int radix);
