// TdmNaploPrint: the inspection log of one log row: a header with the log's type, county,
// site, number and filing number; one line per certificate; the issue, opening and closing
// dates and the sticker and sheet counts. The values go into cdsNaploFej (one row) and
// cdsNaploSor (one row per certificate), which frmNaploPrint previews or prints. A log whose
// number begins with "P" is a replacement log and prints in replacement mode.
#pragma once

#include <map>
#include <string>

#include "dbclient/dbHandler.h"
#include "platform/vcl/DBClient.h"
#include "platform/vcl/Forms.h"
#include "process/TanShared.h"
#include "schema/ECKRAKT.h"
#include "schema/ecknaplo.h"

class TdmNaploPrint : public TDataModule {
 public:
  explicit TdmNaploPrint(TComponent* AOwner);
  ~TdmNaploPrint() override;

  // Creates the handler and the certificate print helper over the host's connection once,
  // the datasets and the store name cache; failures are shown under
  // "Napló-nyomtatás inicializáció".
  void Init(void* hostDb);
  // Builds the datasets of the log and previews (true) or prints it. A log or row not found
  // ends it without a message; a failed lookup is thrown as a DbStatusError, and like any other
  // exception but a form-library one (shown under "Napló nyomtatás") reaches the caller.
  void PrintLog(AnsiString napId, bool preview);

  int FillHeader(ecknaplo::Naplo* log);
  int FillLine(const ecknaplo::Tanusitvany& certificate);
  int FillTotals();
  int LoadStores();
  int FindStockItemBySerial(AnsiString serial, ECKRAKT::KESZLET_LEIRO* item);

  TClientDataSet* cdsNaploFej;
  TClientDataSet* cdsNaploSor;

  AnsiString LogId;
  int YellowStickers = 0;
  int GreenStickers = 0;
  int IssuedSheets = 0;
  int UsageMode = 3;  // 1 sheets, 2 stickers, 4 replacement log
  int EarliestIssue = 0;
  int LatestIssue = 0;
  bool Settled = false;
  TanShared* PrintHelper = nullptr;
  DbHandler* Db = nullptr;
  std::map<AnsiString, ECKRAKT::RAKTAR> Stores;
};

extern TdmNaploPrint* dmNaploPrint;
