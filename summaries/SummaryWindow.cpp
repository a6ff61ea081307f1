/*
 * Gives the summary windows their common pieces: database access, the busy state of a run, the
 * no-data message, closing the window, and a frame with two date pickers. A RunGuard spans a run,
 * so the flag and the busy window are reset even when an exception leaves it. The global dmShared
 * may be null: Databases::Open throws then, while the guard and the frame do without it.
 */
#include "summaries/SummaryWindow.h"

#include "core/FormBuild.h"
#include "core/SharedDataModule.h"
#include "core/frm_InfoWin.h"
#include "foundation/QorExcept.h"

namespace summary {

void Databases::Open() {
  if (!dmShared) throw QorExceptBaseArg(8, QOR_POS("summary::Databases::Open"), StrVector("dmShared"));
  // The handle is set first because OpenCopies may have to open a database through dbMap.
  dbMap.SetHandle(dmShared->HostDb);
  dbMap.OpenCopies(*dmShared->GetDbDescMap(), {{"ECKNAPLO", 22, &naploDb}, {"ECKRAKT", 23, &raktDb}});
}

RunGuard::RunGuard(bool& busy) : busy_(busy) {
  busy_ = true;
  if (dmShared) dmShared->ShowBusy(true);
}

RunGuard::~RunGuard() {
  // The flag is cleared last, so a start that arrives while the busy window is being hidden still
  // finds the run busy.
  if (dmShared) dmShared->ShowBusy(false);
  busy_ = false;
}

void ShowNoData(const AnsiString& caption) {
  if (!frmInfoWin) return;
  // The form is shared, so texts, buttons and size are set again on each call rather than left as
  // another caller had them.
  frmInfoWin->SetCaption(caption);
  frmInfoWin->InfoCaption->SetCaption("Hiba");
  frmInfoWin->Text->SetText("A megadott paraméterek alapján nem található adat!");
  frmInfoWin->bbOk->SetVisible(true);
  frmInfoWin->bbYes->SetVisible(false);
  frmInfoWin->bbCancel->SetVisible(false);
  frmInfoWin->Width = 600;
  frmInfoWin->Height = 300;
  frmInfoWin->ShowModal();
}

void CloseHolder(TControl* frame) {
  if (!frame) return;
  if (TCustomForm* form = TdmShared::GetParentForm(frame)) form->SetModalResult(2);
}

AnsiString NameOf(RdmTable& table, const char* key, const AnsiString& id, const char* nameField) {
  // The id goes into the key field as the search value and Find then moves the table to the match,
  // so a caller loses its current row.
  table[key] = id;
  return table.Find(key) ? Text(table[nameField]) : AnsiString();
}

void DateParts(const TDateTimePicker* picker, unsigned short& year, unsigned short& month, unsigned short& day) {
  DecodeDate(picker->Date(), year, month, day);
}

}  // namespace summary

TfraPeriodSummary::TfraPeriodSummary(TComponent* AOwner, const char* name, int helpContext, int groupHeight,
                                     TAction* cancel, TAction* start)
    : TFrame(AOwner) {
  SetName(name);
  HelpContext = helpContext;
  Align = alClient;
  Width = 443;
  Height = 277;
  ToolBar1 = PlaceActionToolBar(this, this, "ToolBar1", 443, 82, dmShared ? dmShared->ilSharedToolbar : nullptr,
                                {{"ToolButton2", cancel}, {"tbSep", nullptr}, {"ToolButton1", start}});
  ToolBar1->Align = alTop;
  GroupBox1 = PlaceGroup(this, this, "GroupBox1", "Lekérdezés paraméterei", 0, 36, 443, groupHeight);
  GroupBox1->Align = alTop;
  Label1 = Place<TLabel>(this, GroupBox1, "Label1", 16, 24, 110, 13);
  Label1->SetCaption("Lekérdezés kezdete");
  DateTimePicker1 = Place<TDateTimePicker>(this, GroupBox1, "DateTimePicker1", 136, 20, 89, 21);
  Label2 = Place<TLabel>(this, GroupBox1, "Label2", 16, 56, 110, 13);
  Label2->SetCaption("Lekérdezés vége");
  DateTimePicker2 = Place<TDateTimePicker>(this, GroupBox1, "DateTimePicker2", 136, 52, 89, 21);
}
