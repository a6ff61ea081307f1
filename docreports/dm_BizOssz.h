// TdmBizOssz: the itemised document summary window (window 17): a period of invoice dates
// with the state of their logs, or one log picked by its number; each request builds the
// summary through RdmBizOssz and shows it in the print preview. Its frame is fraBizOssz.
#pragma once

#include <memory>

#include "core/QorActionList.h"
#include "dbclient/DbDesc.h"
#include "dbclient/RdmTable.h"
#include "docreports/rdm_BizOssz.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Forms.h"

class TdmBizOssz : public TDataModule {
 public:
  explicit TdmBizOssz(TComponent* AOwner);
  ~TdmBizOssz() override;

  // first: takes the log database's description and the log cursor. Otherwise presets the
  // server's current month and "Lezárt naplók". Returns 0.
  int Init(bool first);
  void aStartTypeExecute(TObject* Sender);
  void aStartTypeUpdate(TObject* Sender);
  void aStartNapExecute(TObject* Sender);
  void aStartNapUpdate(TObject* Sender);
  void aMegsemExecute(TObject* Sender);
  // Lists the logs from the typed number on, once the typing has paused.
  void tmrEditTimer(TObject* Sender);
  // The shared message window with the text under "Napló összesítő" / "Hiba".
  void ShowError(AnsiString text);

  TQorActionList* alActions;
  TAction* aMegsem;
  TAction* aStartType;
  TAction* aStartNap;
  TTimer* tmrEdit;

  DbDescription NaploDesc;
  std::unique_ptr<RdmTable> NaploTable;
  // Tests replace how the builder shows its report.
  std::function<void(TQuickRep* report)> ShowReport;

 private:
  std::unique_ptr<RdmBizOssz> NewBuilder();
};

extern TdmBizOssz* dmBizOssz;
