/*
 * Counts invoices by payer type over a period of days and puts the result into the frame's grid,
 * from which it is printed or previewed. Init(true) must run before Init(false), because it
 * creates the table that the later call reads to fill the grid. The counts map and the typeIds
 * list carry state from Init to aSelectExecute, with typeIds keeping the order of the grid rows.
 * The print and preview actions read the grid back instead of querying again, so they stay
 * disabled until a selection has written counts.
 */
#include "docreports/dm_BefizetoBontas.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "base/ThreadEnd.h"
#include "core/FormBuild.h"
#include "core/HostRecords.h"
#include "core/SharedDataModule.h"
#include "core/frm_QorPreview.h"
#include "dbclient/DbDescError.h"
#include "dbclient/dbHandler.h"
#include "docreports/DocHelpers.h"
#include "docreports/fra_BefizetoBontas.h"
#include "docreports/frm_BefizPrint.h"
#include "foundation/QorDateTime.h"
#include "foundation/QorExcept.h"
#include "schema/ecknaplo.h"

TdmBefizetoBontas* dmBefizetoBontas = nullptr;

using docreports::Text;

namespace {

constexpr const char* kInForce = "00000000000000000000002";
constexpr const char* kSelectCaption = "Bizonylat lekérdezési hiba";

TfraBefizetoBontas& Frame(const char* function) { return docreports::RequireFrame(fraBefizetoBontas, "fraBefizetoBontas", function); }

// The start of the picker's local day (moved on by days) in the stored UTC number form.
double DayStart(TDateTimePicker* picker, int days) {
  uint16_t y, m, d;
  DecodeDate(picker->Date(), y, m, d);
  qorDate::QorDateTime day;
  day.Set(y, m, d, 0, 0, 0, true);
  if (days) day.AddDays(days);
  return day.ToDouble();
}

// Runs body; every exception is shown under caption, an unknown one as code 1 at function.
void ShowFailures(const char* caption, const char* function, const std::function<void()>& body) {
  // The catch clauses are tried in order, so the project's own exception type keeps its own
  // message window and the catch-all takes what the three typed clauses leave.
  try {
    body();
  } catch (const QorExceptBase& e) {
    dmShared->ShowQorError(e, caption);
  } catch (const Exception& e) {
    dmShared->ShowVclError(e, caption);
  } catch (const std::exception& e) {
    dmShared->ShowStdError(e, caption);
  } catch (...) {
    ec::PassThreadEnd();
    dmShared->ShowQorError(QorExceptBase(1, QorErrPos::InUnit("dm_BefizetoBontas", function, 0)), caption);
  }
}

}  // namespace

TdmBefizetoBontas::TdmBefizetoBontas(TComponent* AOwner) : TDataModule(AOwner) {
  SetName("dmBefizetoBontas");
  ActionList1 = new TActionList(this);
  ActionList1->SetName("ActionList1");
  if (dmShared) ActionList1->Images = dmShared->ilSharedToolbar;
  aCancel = PlaceAction(this, ActionList1, "aCancel", "Mégsem", "", 0);
  aCancel->SetHint("Mégsem");
  // Hidden until Init makes it visible.
  aCancel->SetVisible(false);
  aCancel->OnExecute = [this](TObject* s) { aCancelExecute(s); };
  aSelect = PlaceAction(this, ActionList1, "aSelect", "Leválogatás", "", 15);
  aSelect->OnExecute = [this](TObject* s) { aSelectExecute(s); };
  aSelect->OnUpdate = [this](TObject* s) { aSelectUpdate(s); };
  aPrint = PlaceAction(this, ActionList1, "aPrint", "Nyomtatás", "", 10);
  aPrint->OnExecute = [this](TObject* s) { aPrintExecute(s); };
  aPrint->OnUpdate = [this](TObject* s) { aPrintUpdate(s); };
  aPreview = PlaceAction(this, ActionList1, "aPreview", "Nyomtatási kép", "", 9);
  aPreview->OnExecute = [this](TObject* s) { aPreviewExecute(s); };
  aPreview->OnUpdate = [this](TObject* s) { aPreviewUpdate(s); };
}

TdmBefizetoBontas::~TdmBefizetoBontas() {
  // The global is cleared only when it points at this instance, so destroying another instance
  // does not unhook the current one.
  if (dmBefizetoBontas == this) dmBefizetoBontas = nullptr;
}

void TdmBefizetoBontas::Init(bool first) {
  aCancel->SetVisible(true);
  if (first) {
    DbDescMap& map = *dmShared->GetDbDescMap();
    baseDb = map["zovuzed"];
    logDb = map["ecknaplo"];
    payerTypes = std::make_unique<RdmTable>(baseDb, "ugyfbefiztip");
    invoiceHeads = std::make_unique<RdmTable>(logDb, "szamla_fej");
    // The first call ends before the frame is requested, so the frame need not exist yet at this
    // stage.
    return;
  }
  TfraBefizetoBontas& frame = Frame("TdmBefizetoBontas::Init");
  TStringGrid* grid = frame.sgResult;
  // Both containers are rebuilt on each opening; otherwise typeIds would hold the types twice and
  // no longer match the rows.
  counts.clear();
  typeIds.clear();
  payerTypes->Select("", rdmBeforeFirst);
  const int n = payerTypes->Size();
  // The grid keeps at least one data row below the heading: 0 or 1 types give 2 rows, 5 types give
  // 6.
  grid->SetRowCount(n < 2 ? 2 : n + 1);
  grid->SetCells(0, 0, "Befizető típus");
  grid->SetCells(1, 0, "darabszám");
  // Without payer types the one data row shows no name left from an earlier opening.
  grid->SetCells(0, 1, "");
  for (int r = 1; payerTypes->Fetch(); ++r) {
    grid->SetCells(0, r, Text(*payerTypes, "UBFT_NEV"));
    const std::string id = Text(*payerTypes, "UBFT_ID");
    counts[id] = 0;
    // The type in grid row r is typeIds[r - 1]; aSelectExecute relies on this when it writes the
    // counts.
    typeIds.push_back(id);
  }
  // The blank counts keep printing and preview disabled until a selection has run. Without payer
  // types they stay blank even after a selection.
  for (int r = 1; r < grid->RowCount(); ++r) grid->SetCells(1, r, "");
  // The start is set before the end, so the two Now() values normally satisfy the start <= end
  // test of aSelectUpdate.
  frame.dtmBegin->SetDateTime(Now());
  frame.dtmEnd->SetDateTime(Now());
}

void TdmBefizetoBontas::aSelectUpdate(TObject*) {
  TfraBefizetoBontas& frame = Frame("TdmBefizetoBontas::aSelectUpdate");
  aSelect->SetEnabled(frame.dtmBegin->DateTime() <= frame.dtmEnd->DateTime());
}

void TdmBefizetoBontas::aSelectExecute(TObject*) {
  ShowFailures(kSelectCaption, "TdmBefizetoBontas::aSelectExecute", [this] {
    // Ends the busy state on each way out of the body, including an exception. It does so only if
    // ShowBusy(true) returned true, so a refused request is not answered with a ShowBusy(false).
    struct Busy {
      ~Busy() {
        if (on) dmShared->ShowBusy(false);
      }
      bool on = false;
    } busy;
    TfraBefizetoBontas& frame = Frame("TdmBefizetoBontas::aSelectExecute");
    const double lower = DayStart(frame.dtmBegin, 0);
    // The upper bound is the start of the day after the last one and is itself excluded, so the
    // whole last day is covered.
    const double upper = DayStart(frame.dtmEnd, 1);
    // The counts survive from one selection to the next, so without this reset a second run would
    // add to the first.
    for (const std::string& id : typeIds) counts[id] = 0;
    busy.on = dmShared->ShowBusy(true);
    // The invoices from the first day's start up to the day's after the last, by their date
    // key, a week at a time (each week up to the next one's start), so that only a week's
    // invoices are held at once.
    DbHandler db(static_cast<QdbHandle>(logDb.GetHandle()));
    std::vector<ecknaplo::SZAMLA_FEJ> invoices;
    double from = lower;
    for (int week = 1; from < upper; ++week) {
      // Each bound is worked out from the first day, not from the previous bound, and is capped at
      // the period's end. For 1 to 10 March the upper bound is the start of 11 March: week 1 runs
      // from the 1st up to the 8th, week 2 from the 8th up to the 11th, and the loop ends.
      const double to = std::min(DayStart(frame.dtmBegin, 7 * week), upper);
      ecknaplo::SZAMLA_FEJ low{}, high{};
      low.SZF_KELT = from;
      high.SZF_KELT = to;
      const int status = db.FindBetween(ecknaplo::kDbNumber, low, high, invoices, ecknaplo::REC_SZAMLA_FEJ,
                                        ecknaplo::KEY_SZAMLA_FEJ_SZF_KELT);
      // A status other than 0 and 10002 abandons the whole run. The grid then keeps its earlier
      // counts, because it is written only after the last week.
      if (status != 0 && status != 10002)
        throw DbDescError(status, QOR_POS("TdmBefizetoBontas::aSelectExecute"), StrVector() << "szamla_fej" << "SZF_KELT");
      for (const ecknaplo::SZAMLA_FEJ& invoice : invoices) {
        // An invoice dated exactly at the bound belongs to the next week and would otherwise be
        // counted twice. Leaving the loop instead of skipping the record relies on the records
        // coming in date order.
        if (invoice.SZF_KELT >= to) break;
        if (ec::HostText(invoice.SZA_ID) == kInForce) {
          // Looked up with find so that an invoice whose type is not in the grid is ignored and
          // adds no key to the map.
          const auto count = counts.find(ec::HostText(invoice.UBFT_ID));
          if (count != counts.end()) ++count->second;
        }
        Application->ProcessMessages();
      }
      from = to;
    }
    // A type without invoices gets "0", not a blank, so one finished selection is enough to enable
    // printing.
    for (size_t i = 0; i < typeIds.size(); ++i)
      frame.sgResult->SetCells(1, static_cast<int>(i) + 1, std::to_string(counts[typeIds[i]]));
  });
}

void TdmBefizetoBontas::aCancelExecute(TObject*) {
  if (TCustomForm* form = TdmShared::GetParentForm(fraBefizetoBontas)) form->SetModalResult(mrCancel);
}

void TdmBefizetoBontas::aPrintUpdate(TObject*) {
  // Testing the first data row is enough, since a selection fills the rows together after
  // counting.
  aPrint->SetEnabled(!Frame("TdmBefizetoBontas::aPrintUpdate").sgResult->Cells(1, 1).empty());
}

void TdmBefizetoBontas::aPreviewUpdate(TObject*) {
  aPreview->SetEnabled(!Frame("TdmBefizetoBontas::aPreviewUpdate").sgResult->Cells(1, 1).empty());
}

void TdmBefizetoBontas::aPrintExecute(TObject*) {
  ShowFailures("", "TdmBefizetoBontas::aPrintExecute", [this] {
    std::unique_ptr<TfrmBefizPrint> form(new TfrmBefizPrint(nullptr));
    FillPrintForm(form.get());
    form->QuickRep1->Print();
  });
}

void TdmBefizetoBontas::aPreviewExecute(TObject*) {
  ShowFailures("", "TdmBefizetoBontas::aPreviewExecute", [this] {
    std::unique_ptr<TfrmQorPreview> preview(new TfrmQorPreview(nullptr));
    std::unique_ptr<TfrmBefizPrint> form(new TfrmBefizPrint(nullptr));
    FillPrintForm(form.get());
    preview->Preview(form->QuickRep1);
  });
}

void TdmBefizetoBontas::FillPrintForm(TfrmBefizPrint* form) {
  TfraBefizetoBontas& frame = Frame("TdmBefizetoBontas::FillPrintForm");
  // The data set is emptied and refilled from the grid, so the report shows the same rows as the
  // screen.
  form->cds->EmptyDataSet();
  for (int r = 1; r < frame.sgResult->RowCount(); ++r) {
    form->cds->Append();
    form->cds->FieldByName("name")->SetAsString(frame.sgResult->Cells(0, r));
    form->cds->FieldByName("count")->SetAsString(frame.sgResult->Cells(1, r));
    form->cds->Post();
  }
  // Appending leaves the cursor on the last row; the report has to start from the first.
  form->cds->First();
  form->qrlBegin->Caption = docreports::DotDate(frame.dtmBegin->Date());
  form->qrlEnd->Caption = docreports::DotDate(frame.dtmEnd->Date());
  RdmTable partner(baseDb, "PARTNER");
  RdmTable address(baseDb, "CIMEK");
  RdmTable county(logDb, "MEGYEKOD");
  partner["PAT_ID"] = "00000000000000000000002";
  partner.Find("PAT_ID");
  county["MEK_ID"] = Text(partner, "MEK_ID");
  county.Find("MEK_ID");
  // The identifier is joined from three parts: the county's MEK_RKOD, then PAR_AZONOSITO of the
  // first partner record and of the second. With "01", "23" and "45" it would read "012345".
  std::string identifier = Text(county, "MEK_RKOD");
  identifier += Text(partner, "PAR_AZONOSITO");
  // The same cursor now moves to the other partner record. The county lookup above must be done
  // before this, and the name and address below belong to the record found here.
  partner["PAT_ID"] = "00000000000000000000001";
  partner.Find("PAT_ID");
  identifier += Text(partner, "PAR_AZONOSITO");
  address["CIM_ID"] = Text(partner, "CIM_ID");
  address.Find("CIM_ID");
  form->qrlFVHazonosito->Caption = identifier;
  form->qrlName->Caption = Text(partner, "PAR_NEV");
  form->qrlCim->Caption = Text(address, "CIM_IRSZAM") + ", " + Text(address, "CIM_TELEPULES") + " " +
                          Text(address, "CIM_KOZTER") + " " + Text(address, "CIM_HAZSZAM");
}
