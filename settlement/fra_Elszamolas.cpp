/*
 * Builds the settlement screen and keeps its list of unsettled logs filled. Reload and a change of
 * the filter both end in cbFilterChange, which gets the log numbers from ListLogs and turns them
 * into rows. ListLogs reads the open logs first, then the certificates of each, and for filter 1
 * also the store of each certificate until one decides. The rows hold the number text alone, so no
 * log record is kept between calls.
 */
#include "settlement/fra_Elszamolas.h"

#include <cstring>

#include "core/FormBuild.h"
#include "core/HostRecords.h"
#include "core/SharedDataModule.h"
#include "dbclient/dbHandler.h"
#include "schema/ecknaplo.h"
#include "settlement/CaughtError.h"
#include "settlement/dm_Elszamolas.h"

TfraElszamolas* fraElszamolas = nullptr;

using ec::HostText;
using ec::SetHostText;

namespace {

TFont ListFont() {
  TFont f;
  f.Name = "MS Sans Serif";
  f.Height = -16;
  return f;
}

// The unsettled logs that pass the filter, in the order read: 0, or the status of a lookup
// that failed (anything but 0 and 10002).
int ListLogs(int filter, std::vector<std::string>* numbers) {
  DbHandler& db = *dmShared->Db;
  ecknaplo::Naplo key{};
  SetHostText(key.NAA_ID, settlement::kLogOpen);
  std::vector<ecknaplo::Naplo> logs;
  int st = db.FindList(ecknaplo::kDbNumber, &key, logs, ecknaplo::REC_Naplo, ecknaplo::KEY_Naplo_NAA_ID);
  // Without open logs the lookup gives 10002, which counts as an answer: the result is then 0 with
  // no numbers, not an error.
  if (st != 0) return DbHandler::IsAnswer(st) ? 0 : st;
  for (const auto& log : logs) {
    ecknaplo::Tanusitvany cert{};
    // The id is copied as raw bytes between the two records. The size is that of the certificate's
    // field, so the log's field must be at least as long.
    std::memcpy(cert.NAP_ID, log.NAP_ID, sizeof cert.NAP_ID);
    std::vector<ecknaplo::Tanusitvany> certificates;
    st = db.FindList(ecknaplo::kDbNumber, &cert, certificates, ecknaplo::REC_Tanusitvany,
                     ecknaplo::KEY_Tanusitvany_NAP_ID);
    if (!DbHandler::IsAnswer(st)) return st;
    // A log without certificates is left out under both filters.
    if (certificates.empty()) continue;
    bool keep = true;
    if (filter == 1) {
      // If a lookup leaves store untouched, it still holds the previous certificate's value. That
      // value cannot be the issuable store, because finding that one ends the loop.
      std::string store;  // remembered over the log's certificates
      for (const auto& c : certificates) {
        st = settlement::StoreOfCertificate(HostText(c.TAN_ID), &store);
        if (!DbHandler::IsAnswer(st)) return st;
        // One certificate in the issuable store is enough to drop the log: if the second of three
        // is there, the third is not looked up.
        if (store == settlement::kIssuableStore) {
          keep = false;
          break;
        }
      }
    }
    if (keep) numbers->push_back(HostText(log.NAP_SZAM));
  }
  return 0;
}

}  // namespace

TfraElszamolas::TfraElszamolas(TComponent* AOwner) : TFrame(AOwner) {
  SetName("fraElszamolas");
  HelpKeyword = "html\\elszamolas.htm";
  HelpContext = 2200;
  Align = alClient;
  Width = 480;
  Height = 360;
  ToolBar1 = PlaceToolBar(this, this, "ToolBar1", 480, 40, dmShared ? dmShared->ilSharedToolbar : nullptr);
  ToolBar1->Align = alTop;
  tbnCancel = Place<TToolButton>(this, ToolBar1, "tbnCancel", 0, 0, 111, 36);
  tbnSelectAll = Place<TToolButton>(this, ToolBar1, "tbnSelectAll", 111, 0, 111, 36);
  tbnDeselectAll = Place<TToolButton>(this, ToolBar1, "tbnDeselectAll", 222, 0, 111, 36);
  tbnElszamolas = Place<TToolButton>(this, ToolBar1, "tbnElszamolas", 341, 0, 111, 36);
  tbn_Vegelsz = Place<TToolButton>(this, ToolBar1, "tbn_Vegelsz", 460, 0, 111, 36);
  Label1 = Place<TLabel>(this, this, "Label1", 8, 52, 40, 13);
  Label1->SetCaption("Szűrés:");
  cbFilter = Place<TComboBox>(this, this, "cbFilter", 56, 48, 280, 24);
  cbFilter->Style = csDropDownList;
  cbFilter->Font = ListFont();
  cbFilter->OnChange = [this](TObject* s) { cbFilterChange(s); };
  lvNaploList = Place<TListView>(this, this, "lvNaploList", 0, 80, 480, 280);
  lvNaploList->Align = alBottom;
  lvNaploList->ViewStyle = vsReport;
  lvNaploList->ReadOnly = true;
  lvNaploList->RowSelect = true;
  lvNaploList->HideSelection = false;
  lvNaploList->Font = ListFont();
  // The view sorts by caption, so a row's position need not match the order in which ListLogs read
  // the logs.
  lvNaploList->SetSortType(stText);
  TListColumn* column = lvNaploList->Columns().Add();
  column->Caption = "Naplószám";
  column->AutoSize = true;
  column->Width = column->MinWidth = 200;
  if (dmElszamolas) {
    tbnCancel->SetAction(dmElszamolas->aCancel);
    tbnSelectAll->SetAction(dmElszamolas->aSelectAll);
    tbnDeselectAll->SetAction(dmElszamolas->aDeselectAll);
    tbnElszamolas->SetAction(dmElszamolas->aElszamolas);
    tbn_Vegelsz->SetAction(dmElszamolas->aVegelsz);
  }
}

void TfraElszamolas::Reload() {
  cbFilter->Items().Clear();
  // The position of an entry is the filter number given to ListLogs: this one is 0, the next is 1.
  cbFilter->Items().Add("Összes elszámolatlan napló");
  cbFilter->Items().Add("Elszámolatlan felhasznált naplók");
  lvNaploList->Items().Clear();
  cbFilter->SetItemIndex(1);
  // In VCL, setting the index from code does not raise OnChange, so the handler is called here;
  // SelectAll must follow it to find the new rows.
  cbFilterChange(cbFilter);
  SelectAll();
}

void TfraElszamolas::cbFilterChange(TObject*) {
  // Emptied before the checks, so that no choice or a failed lookup leaves an empty list and not
  // the rows of the previous filter.
  lvNaploList->Items().Clear();
  const int filter = cbFilter->ItemIndex();
  if (filter != 0 && filter != 1) return;
  std::vector<std::string> numbers;
  // ListLogs may fail after it has already collected some numbers; these are dropped, so a partial
  // list is not shown.
  if (!settlement::TellIfFailed("Napló elszámolás", ListLogs(filter, &numbers))) return;
  for (const std::string& number : numbers) lvNaploList->Items().Add()->SetCaption(number);
}

void TfraElszamolas::SelectAll() { lvNaploList->SelectAll(); }

void TfraElszamolas::ClearSelection() { lvNaploList->ClearSelection(); }
