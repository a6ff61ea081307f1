/*
 * Builds the vehicle data entry frame in code and forwards each edit to the shared data module
 * dmGepjarmuS. The constructor places the toolbar, lists and text boxes, then connects their
 * change events to the handlers. The handlers keep no state: they call DataChanged, and two of
 * them first have the module refill dependent lists. The module must exist before the frame is
 * built, because the toolbar takes its images and actions once, at construction, and the handlers
 * call the module without testing it.
 */
#include "masterdata/Fra_gepjarmus.h"

#include "core/FormBuild.h"
#include "masterdata/Dm_gepjarmus.h"

TfraGepjarmuS* fraGepjarmuS = nullptr;

namespace {

// A caption label at left and, beside it, the control named name.
template <class T>
T* Labelled(TFrame* frame, const char* caption, const char* name, int left, int top, int width) {
  // The label sits 3 lower than the control so that their texts line up, and its height of 26
  // leaves room for the two-line captions.
  auto* label = Place<TLabel>(frame, frame, "", left, top + 3, 110, 26);
  label->SetCaption(caption);
  // The control starts 115 after the label's left edge. A list at 8 thus spans 123 to 343, clear
  // of the second column at 360.
  return Place<T>(frame, frame, name, left + 115, top, width, 21);
}

TComboBox* List(TFrame* frame, const char* caption, const char* name, int left, int top, int lines, bool sorted) {
  auto* c = Labelled<TComboBox>(frame, caption, name, left, top, 220);
  c->Style = csDropDownList;
  c->DropDownCount = lines;
  c->SetSorted(sorted);
  c->TabStop = true;
  return c;
}

TEdit* FreeText(TFrame* frame, const char* caption, const char* name, int left, int top, bool tabStop) {
  auto* e = Labelled<TEdit>(frame, caption, name, left, top, 120);
  e->MaxLength = 40;
  e->TabStop = tabStop;
  return e;
}

}  // namespace

TfraGepjarmuS::TfraGepjarmuS(TComponent* AOwner) : TFrame(AOwner) {
  SetName("fraGepjarmuS");
  Align = alClient;
  TdmGepjarmuS* dm = dmGepjarmuS;

  // Named apart from the other frames' buttons on the host form.
  ToolBar1 = PlaceActionToolBar(this, this, "ToolBar1", 700, 75, dm ? dm->ilGepjarmu : nullptr,
                                {{"tbGepjCancel", dm ? dm->aCancel : nullptr},
                                 {"", nullptr},
                                 {"tbGepjMod", dm ? dm->aMod : nullptr},
                                 {"tbGepjSave", dm ? dm->aSave : nullptr}});

  cbJarmufajta = List(this, "Járműfajta:", "cbJarmufajta", 8, 44, 12, false);
  cbHajtoanyag = List(this, "Hajtóanyag:", "cbHajtoanyag", 8, 72, 10, false);
  eGyartmanykod = FreeText(this, "Gyártmánykód:", "eGyartmanykod", 360, 72, false);
  cbHasznalat = List(this, "Használat\r\nmódja:", "cbHasznalat", 8, 100, 5, false);
  eKivitelkod = FreeText(this, "Kivitelkód:", "eKivitelkod", 360, 100, false);
  cbKVO = List(this, "Környezetvédelmi\r\nosztály:", "cbKVO", 8, 128, 15, true);
  cbKivitel = List(this, "Motorkivitel/\r\nkeverékképzés:", "cbKivitel", 8, 156, 25, true);
  cbUzem = List(this, "Üzembesorolás:", "cbUzem", 8, 184, 10, true);
  // Three text boxes share this row at a step of 240; each pair takes 115 + 120 = 235, leaving a
  // gap of 5.
  eHengerUrt = FreeText(this, "Hengerűrtartalom:", "eHengerUrt", 8, 212, true);
  eMotTelj = FreeText(this, "Motorteljesítmény:", "eMotTelj", 248, 212, true);
  eLegnTom = FreeText(this, "Legnagyobb tömeg:", "eLegnTom", 488, 212, true);
  cbUgyfType = List(this, "Ügyfél típusa:", "cbUgyfType", 8, 240, 10, false);

  // Connected only after every control is placed and set up, so the setup above cannot reach the
  // handlers.
  cbJarmufajta->OnChange = [this](TObject* s) { cbJarmufajtaChange(s); };
  cbHajtoanyag->OnChange = [this](TObject* s) { cbHajtoanyagChange(s); };
  cbHasznalat->OnChange = [this](TObject* s) { cbHasznalatChange(s); };
  cbKVO->OnChange = [this](TObject* s) { cbKVOChange(s); };
  cbKivitel->OnChange = [this](TObject* s) { cbKivitelChange(s); };
  cbUzem->OnChange = [this](TObject* s) { cbUzemChange(s); };
  eGyartmanykod->OnChange = [this](TObject* s) { eGyartmanykodChange(s); };
  // One handler serves these four boxes; it ignores the sender, so it needs no way to tell them
  // apart.
  for (TEdit* e : {eKivitelkod, eHengerUrt, eMotTelj, eLegnTom}) e->OnChange = [this](TObject* s) { eKivitelkodChange(s); };
  cbUgyfType->OnChange = [this](TObject* s) { cbUgyfTypeChange(s); };
}

void TfraGepjarmuS::ShowTextAsHint(TComboBox* box) {
  box->Hint = box->Text();
  box->ShowHint = !box->Hint.empty();
}

void TfraGepjarmuS::cbJarmufajtaChange(TObject*) { dmGepjarmuS->DataChanged(); }

// The refill comes before DataChanged, so the module is notified with the environment class list
// already rebuilt.
void TfraGepjarmuS::cbHajtoanyagChange(TObject*) {
  dmGepjarmuS->FillEnvClassList();
  dmGepjarmuS->DataChanged();
}

void TfraGepjarmuS::cbHasznalatChange(TObject*) { dmGepjarmuS->DataChanged(); }

// Same order as for cbHajtoanyag: the dependent lists are refilled first, then the change is
// reported.
void TfraGepjarmuS::cbKVOChange(TObject*) {
  dmGepjarmuS->FillMixtureAndClassificationLists();
  dmGepjarmuS->DataChanged();
  ShowTextAsHint(cbKVO);
}

void TfraGepjarmuS::cbKivitelChange(TObject*) {
  dmGepjarmuS->DataChanged();
  ShowTextAsHint(cbKivitel);
}

void TfraGepjarmuS::cbUzemChange(TObject*) {
  dmGepjarmuS->DataChanged();
  ShowTextAsHint(cbUzem);
}

void TfraGepjarmuS::eGyartmanykodChange(TObject*) { dmGepjarmuS->DataChanged(); }

void TfraGepjarmuS::eKivitelkodChange(TObject*) { dmGepjarmuS->DataChanged(); }

void TfraGepjarmuS::cbUgyfTypeChange(TObject*) { dmGepjarmuS->DataChanged(); }
