/*
 * Starts the log summary either for a period with a log state or for a single log chosen from a
 * list. Init(true) must come first, as it opens the log cursor that the number search and the
 * single-log request share. The search timer fills the list and stores cursor positions in its
 * items; aStartNapExecute goes back to such a position to read the log's id. Both requests use a
 * fresh builder and show a message when it reports that nothing was found.
 */
#include "docreports/dm_BizOssz.h"

#include "core/FormBuild.h"
#include "core/SharedDataModule.h"
#include "docreports/DocHelpers.h"
#include "dbclient/RdmDateTimeFld.h"
#include "docreports/fra_BizOssz.h"
#include "foundation/QoString.h"
#include "foundation/QorExcept.h"

TdmBizOssz* dmBizOssz = nullptr;

namespace {

constexpr const char* kNoData = "A megadott paraméterek alapján nem található adat!";

TfraBizOssz& SummaryFrame(const char* function) { return docreports::RequireFrame(fraBizOssz, "fraBizOssz", function); }

// The day of a picker as a date.
qorDate::QorDate PickerDate(TDateTimePicker* picker) {
  TDateTime value = picker->Date();
  qorDate::QorDate day;
  day = TdmShared::ToQorDateTime(value);
  return day;
}

}  // namespace

TdmBizOssz::TdmBizOssz(TComponent* AOwner) : TDataModule(AOwner) {
  SetName("dmBizOssz");
  alActions = new TQorActionList(this);
  alActions->SetName("alActions");
  if (dmShared) alActions->Images = dmShared->ilSharedToolbar;
  aMegsem = PlaceAction(this, alActions, "aMegsem", "Mégsem", "", 0);
  aMegsem->SetVisible(false);
  aMegsem->OnExecute = [this](TObject* s) { aMegsemExecute(s); };
  aStartType = PlaceAction(this, alActions, "aStartType", "Nyomtatás", "", 10);
  aStartType->OnExecute = [this](TObject* s) { aStartTypeExecute(s); };
  aStartType->OnUpdate = [this](TObject* s) { aStartTypeUpdate(s); };
  aStartNap = PlaceAction(this, alActions, "aStartNap", "Nyomtatás", "", 10);
  aStartNap->OnExecute = [this](TObject* s) { aStartNapExecute(s); };
  aStartNap->OnUpdate = [this](TObject* s) { aStartNapUpdate(s); };
  tmrEdit = new TTimer(this);
  tmrEdit->SetName("tmrEdit");
  // The timer is created stopped and is switched off again by its own handler, so each start gives
  // one search after 1000 ms.
  tmrEdit->SetEnabled(false);
  tmrEdit->SetInterval(1000);
  tmrEdit->OnTimer = [this](TObject* s) { tmrEditTimer(s); };
}

TdmBizOssz::~TdmBizOssz() {
  NaploTable.reset();
  if (dmBizOssz == this) dmBizOssz = nullptr;
}

int TdmBizOssz::Init(bool first) {
  aMegsem->SetVisible(true);
  if (first) {
    // This part touches no frame, so it can run before the frame exists.
    NaploDesc = *dmShared->GetDbDescMap()->GetDescriptor("ECKNAPLO");
    NaploTable = std::make_unique<RdmTable>(NaploDesc, "NAPLO");
    return 0;
  }
  RdmDateTimeFld now;
  now.Now(&NaploDesc);
  short y = 0, m = 0, d = 0;
  now.GetDate(y, m, d, true);
  TfraBizOssz& frame = SummaryFrame("TdmBizOssz::Init");
  // Presets the first to the last day of the current month, for example 1 to 30 in April.
  frame.dtpFrom->SetDateTime(EncodeDate(y, m, 1));
  frame.dtpTo->SetDateTime(EncodeDate(y, m, now.DaysInMonth(true)));
  frame.cbNaplo->SetItemIndex(0);
  return 0;
}

std::unique_ptr<RdmBizOssz> TdmBizOssz::NewBuilder() {
  auto builder = std::make_unique<RdmBizOssz>(dmShared->GetDbDescMap());
  // The builder's own way of showing the report stays in place unless a replacement has been set
  // here.
  if (ShowReport) builder->ShowReport = ShowReport;
  return builder;
}

void TdmBizOssz::aStartTypeUpdate(TObject*) {
  TfraBizOssz& frame = SummaryFrame("TdmBizOssz::aStartTypeUpdate");
  aStartType->SetEnabled(frame.dtpFrom->DateTime() <= frame.dtpTo->DateTime());
}

void TdmBizOssz::aStartTypeExecute(TObject*) {
  // Stops a pending number search, so that it does not fire while the summary is being built.
  tmrEdit->SetEnabled(false);
  TfraBizOssz& frame = SummaryFrame("TdmBizOssz::aStartTypeExecute");
  std::unique_ptr<RdmBizOssz> builder = NewBuilder();
  // Translates the position in the combo box into the builder's state code: 0 gives 1, 1 gives 0
  // and 2 gives 2. An index outside the list, such as -1 for no choice, falls back to 1, the same
  // as the preset first entry.
  static const char kStates[] = {1, 0, 2};
  const int index = frame.cbNaplo->ItemIndex();
  const char state = index >= 0 && index < 3 ? kStates[index] : 1;
  if (!builder->StartType(PickerDate(frame.dtpFrom), PickerDate(frame.dtpTo), state)) ShowError(kNoData);
}

void TdmBizOssz::aStartNapUpdate(TObject*) {
  aStartNap->SetEnabled(SummaryFrame("TdmBizOssz::aStartNapUpdate").lvNaplok->Selected() != nullptr);
}

void TdmBizOssz::aStartNapExecute(TObject*) {
  const TListItem* selected = SummaryFrame("TdmBizOssz::aStartNapExecute").lvNaplok->Selected();
  // Checked again here because the action's enabled state is only as fresh as its last update.
  if (!selected) return;
  std::unique_ptr<RdmBizOssz> builder = NewBuilder();
  // Data holds a cursor position, not an address. It is meaningful only for the selection that
  // filled the list, so NaploTable must not be reselected without also rebuilding the list.
  NaploTable->SetCursorPos(static_cast<int>(reinterpret_cast<intptr_t>(selected->Data)));
  const std::string napId = static_cast<std::string>((*NaploTable)["NAP_ID"]);
  if (!builder->StartNap(napId)) ShowError(kNoData);
}

void TdmBizOssz::aMegsemExecute(TObject*) {
  if (TCustomForm* form = TdmShared::GetParentForm(fraBizOssz)) form->SetModalResult(mrCancel);
}

void TdmBizOssz::tmrEditTimer(TObject*) {
  // Stopping the timer first makes the search run once per start instead of repeating each second.
  tmrEdit->SetEnabled(false);
  TfraBizOssz& frame = SummaryFrame("TdmBizOssz::tmrEditTimer");
  // Cleared before the search, so a number without matches leaves an empty list, and no item keeps
  // a position from the previous selection.
  frame.lvNaplok->Items().Clear();
  (*NaploTable)["NAP_SZAM"] = Trim(frame.meNaploszam->Text());
  if (!NaploTable->SelectGe("NAP_SZAM", rdmBeforeFirst)) return;
  while (NaploTable->Fetch()) {
    TListItem* item = frame.lvNaplok->Items().Add();
    item->SetCaption(static_cast<std::string>((*NaploTable)["NAP_SZAM"]));
    // The integer position is widened to pointer size before it is stored; aStartNapExecute
    // reverses the same casts.
    item->Data = reinterpret_cast<void*>(static_cast<intptr_t>(NaploTable->GetCursorPos()));
  }
}

void TdmBizOssz::ShowError(AnsiString text) { docreports::ShowInfo("Napló összesítő", text); }
