// TdmElsoForg: the data module of the first-registration job (window code 13, "Első
// forgalomba helyezés"). A new vehicle gets its certificate from its factory data: the
// technical-data grid's factory values go back into the host's measured-values record and,
// as limits with their middle as the measured value, into the certificate's data map.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "certstore/QorMuszMap.h"
#include "core/HostRecords.h"
#include "platform/vcl/ActnList.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Grids.h"
#include "process/uTanusitvanyBase.h"

namespace elsoforg {

// The seven texts save-and-print needs, blanks trimmed by the rule itself.
struct ActionInputs {
  AnsiString clerk, certifier, log, sheet, worksheetNo, kmReading, colour;
};

// Save-and-print is allowed when every input is filled and the grid is complete, or the
// grid is empty and the selected rating is the one that needs no values ("...3").
bool SaveAndPrintAllowed(const ActionInputs& in, bool gridComplete, bool gridEmpty, const AnsiString& ratingId);

// The screen texts the data map takes.
struct MapScreen {
  AnsiString kmReading, worksheetNo, log, sheet, colour, manufacturer, issued, validity;
};

// One measured quantity: its grid row, limit names, measured-value names, evaluation keys.
struct Quantity {
  int row;
  const char* minName;
  const char* maxName;
  const char* normalName;
  const char* gasName;
  const char* normalEid;
  const char* gasEid;
};
// Quantities 1-6 (idle speed to lambda) and 7-8 (governed speed, light absorption).
const std::vector<Quantity>& Quantities();

// A yyyymmdd date as "yyyy.mm.dd"; parts beyond the text's end are empty ("0..").
AnsiString FirstRegistrationDate(int32_t yyyymmdd);

using ParamMap = std::map<std::string, std::string>;

}  // namespace elsoforg

class TdmElsoForg : public TDataModule {
 public:
  explicit TdmElsoForg(TComponent* AOwner);
  ~TdmElsoForg() override;

  // One grid row's factory text into the host's record (row 1 is the first data row);
  // nothing without a record. A text that does not convert ends the row silently.
  void StoreHostValue(int row, AnsiString value, bool petrolSheet);
  // The factory limits of the grid cell (col, row) under minName and maxName (equal names:
  // an upper limit only), both marked; the middle of the interval, laid into the cell mask,
  // as the normal and the gas-operation measured value where the map's grid shows them.
  void StoreFactoryLimits(int col, int row, QorMuszMap* map, AnsiString errText, AnsiString minName,
                          AnsiString maxName, AnsiString normalName, AnsiString gasName, AnsiString groupId);

  // Fills the certificate's data map: the kind by the vehicle's codes (letter "U", group 10,
  // else "F", group 11), serial, certificate keys, factory limits and evaluations; then the
  // archive parameters. 0, else the failing status (every failure is shown, nothing to archive).
  int FillMeasurementMap(QorMuszMap& map, const elsoforg::MapScreen& screen, elsoforg::ParamMap& params,
                         std::string* errText);
  // Builds the data map on the module's connection and archives it; 0 when archived.
  int StoreMeasurementMap(const elsoforg::MapScreen& screen);
  // Archives a filled map; the status, with the message in *errText.
  std::function<int(QorMuszMap&, elsoforg::ParamMap&, std::string*)> Archive;

  // Releases the reserved sheet; 0 when none was reserved.
  int ReleaseSheet();
  // The frame is left: the reserved sheet is released whatever else fails.
  void OnFrameClose(TControl* parent);

  TActionList* alElsoForg;
  TAction* aFindRsz;
  TAction* aFindAlvsz;
  TAction* aNyomtat;
  TAction* aMegsem;
  TAction* aUgyintKeres;
  TAction* aTanadKeres;

  AnsiString reservedSheetNo;
  TTanusitvanyBase* tanBase;
  HostMeasurementValues* hostValues = nullptr;  // not owned
  // The technical-data grid of the screen; not owned.
  TStringGrid* sgTechnikaiAdatok = nullptr;
};

extern TdmElsoForg* dmElsoForg;
