/*
 * Browses and edits the staff rows with their addresses, contacts and withdrawals, and passes them
 * to the frame for display. A row found by identifier or by stepping goes through TakeEmployee,
 * which makes it the current one and loads its details. SetMode is the switch between browsing,
 * editing and adding, and sets actions and inputs to match. Editing an existing employee takes a
 * record lock that must be released on both save and cancel. Writes to several tables run under
 * one transaction level, and contact changes are read back from the database afterwards.
 */
#include "masterdata/Dolgozodatamodule.h"

#include "core/SharedDataModule.h"
#include "masterdata/Fradolgozo.h"
#include "masterdata/Frm_elerhetoseg.h"
#include "masterdata/MasterData.h"
#include "platform/vcl/Dialogs.h"
#include "process/ProcessShared.h"

using namespace zovuzed;
using masterdata::HostText;
using masterdata::Key;
using masterdata::SetHostText;

TdmDolgozo* dmDolgozo = nullptr;

namespace {

DbHandler& StaffDb() { return masterdata::Db("TdmDolgozo"); }
TdmShared& Shared() { return tanbase::Shared("TdmDolgozo"); }

// Calls made while the frame does not exist end in an exception here, so the callers can use the
// reference without a test.
TfrDolgozo& StaffFrame() {
  if (!frDolgozo) throw QorExceptBaseArg(8, QOR_POS("TdmDolgozo"), StrVector("frDolgozo"));
  return *frDolgozo;
}

// A code list read whole; no rows is an empty list.
template <class T>
int ReadList(std::vector<T>& rows, int recType) {
  // Status 10002, no rows, becomes 0 here, so a caller can treat each nonzero result as a real
  // failure.
  const int status = StaffDb().GetAllRec(kDbNumber, rows, recType);
  return status == 10002 ? 0 : status;
}

}  // namespace

TdmDolgozo::TdmDolgozo(TComponent* AOwner) : TDataModule(AOwner) {
  SetName("dmDolgozo");
  ActionList1 = new TActionList(this);
  ActionList1->SetName("ActionList1");
  // The shared module may be absent when this one is created; the actions then simply have no
  // image list.
  if (dmShared) ActionList1->Images = dmShared->ilSharedToolbar;
  const auto action = [this](const char* name, const char* category, const char* caption, const char* hint,
                             int image, bool visible) {
    TAction* a = masterdata::NewAction(this, ActionList1, name, caption, hint, image);
    a->SetCategory(category);
    a->SetVisible(visible);
    return a;
  };
  DataSetFirst = action("DataSetFirst", "Dataset", "Első", "Első|Ugrás az első adatra", 7, true);
  DataSetPrior = action("DataSetPrior", "Dataset", "Előző", "Előző|Ugrás az előző adatra", 5, true);
  DataSetNext = action("DataSetNext", "Dataset", "Következő", "Következő|Ugrás a következő adatra", 6, true);
  DataSetLast = action("DataSetLast", "Dataset", "Utolsó", "Utolsó|Ugrás az utolsó adatra", 8, true);
  DataSetInsert = action("DataSetInsert", "Dataset", "Új adat", "Új adat|Új adat felvitele", 1, false);
  DataSetDelete = action("DataSetDelete", "Dataset", "Törlés", "Törlés|Az aktuális adat törlése", 3, false);
  DataSetEdit = action("DataSetEdit", "Dataset", "Szerkesztés", "Szerkesztés|Az aktuális adat szerkesztése", 2, false);
  DataSetPost = action("DataSetPost", "Dataset", "Rögzítés", "Rögzítés|Az aktuális adat rögzítése", 4, false);
  DataSetCancel =
      action("DataSetCancel", "Dataset", "Mégsem", "Mégsem|Az aktuális adat módosításainak eldobása", 0, true);
  CallElerhInsert = action("CallElerhInsert", "Elérhetőség", "Új", "", -1, true);
  CallElerhEdit = action("CallElerhEdit", "Elérhetőség", "Módosítás", "", -1, true);
  CallElerhDelete = action("CallElerhDelete", "Elérhetőség", "Törlés", "", -1, true);
  CallMegvonInsert = action("CallMegvonInsert", "Megvonás", "Új", "", -1, true);
  CallMegvonSInsert = action("CallMegvonSInsert", "Megvonás", "Fellebbezés", "", -1, true);
  CallMegvonValid = action("CallMegvonValid", "Megvonás", "Hatályosítás", "", -1, true);

  DataSetFirst->OnExecute = [this](TObject* s) { DataSetFirstExecute(s); };
  DataSetPrior->OnExecute = [this](TObject* s) { DataSetPriorExecute(s); };
  DataSetPrior->OnUpdate = [this](TObject* s) { DataSetPriorUpdate(s); };
  DataSetNext->OnExecute = [this](TObject* s) { DataSetNextExecute(s); };
  DataSetNext->OnUpdate = [this](TObject* s) { DataSetNextUpdate(s); };
  DataSetLast->OnExecute = [this](TObject* s) { DataSetLastExecute(s); };
  DataSetInsert->OnExecute = [this](TObject* s) { DataSetInsertExecute(s); };
  DataSetEdit->OnExecute = [this](TObject* s) { DataSetEditExecute(s); };
  DataSetPost->OnExecute = [this](TObject* s) { DataSetPostExecute(s); };
  DataSetPost->OnUpdate = [this](TObject* s) { DataSetPostUpdate(s); };
  DataSetCancel->OnExecute = [this](TObject* s) { DataSetCancelExecute(s); };
  CallElerhInsert->OnExecute = [this](TObject* s) { CallElerhInsertExecute(s); };
  CallElerhEdit->OnExecute = [this](TObject* s) { CallElerhEditExecute(s); };
  CallElerhEdit->OnUpdate = [this](TObject* s) { CallElerhEditUpdate(s); };
  CallElerhDelete->OnExecute = [this](TObject* s) { CallElerhDeleteExecute(s); };
  CallElerhDelete->OnUpdate = [this](TObject* s) { CallElerhDeleteUpdate(s); };

  imlJogok = new TImageList(this);
  imlJogok->SetName("imlJogok");
  imlJogok->SetCount(3);
}

TdmDolgozo::~TdmDolgozo() {
  // The global is cleared only when it points at this object, so destroying one module does not
  // cut off another that has taken its place.
  if (dmDolgozo == this) dmDolgozo = nullptr;
}

std::vector<TAction*> TdmDolgozo::DatasetActions() const {
  return {DataSetFirst, DataSetPrior, DataSetNext, DataSetLast, DataSetInsert,
          DataSetDelete, DataSetEdit, DataSetPost, DataSetCancel};
}

void TdmDolgozo::ReportStatus(const char* caption, int status) {
  Shared().MsgBox(caption, DbHandler::FailureText(status), MB_ICONERROR);
}

// ---- start-up and window calls

int TdmDolgozo::Init(bool first, const AnsiString& kind, const HostEmployee* employee) {
  // The first call only prepares keys and actions and touches no frame. Later calls load what the
  // window shows, search for the employee if a kind and a host record are given, and end in browse
  // mode.
  DbHandler& db = StaffDb();
  if (first) {
    HideEditActions();
    db.DefineKey(kDbNumber, REC_Cimek, KEY_Cimek_CIM_ID);
    db.DefineKey(kDbNumber, REC_Elerhetoseg, KEY_Elerhetoseg_ele_id);
    db.DefineKey(kDbNumber, REC_Dolg_eler, KEY_Dolg_eler_ele_id);
    db.DefineKey(kDbNumber, REC_Dolgozo, KEY_Dolgozo_DOL_NEV);
    db.DefineKey(kDbNumber, REC_Dolgozo_jel, KEY_Dolgozo_jel_DJE_ID);
    db.DefineKey(kDbNumber, REC_Dolgozo_megvonas, KEY_Dolgozo_megvonas_MEG_ID);
    db.DefineKey(kDbNumber, REC_Dolgozo, KEY_Dolgozo_DOL_NEV);
    codeListsLoaded = false;
    return 0;
  }
  // The code lists are read when the window first opens, not at the module's start.
  if (!codeListsLoaded) {
    // A failure returns before codeListsLoaded is set, so the next opening tries to read the lists
    // again.
    if (const int status = LoadCodeLists()) {
      ReportStatus("adatbázis hiba", status);
      return status;
    }
    StaffFrame().FillKinds();
    codeListsLoaded = true;
  }
  // Unlike the code lists, the users are read at every opening. An empty table is accepted;
  // another nonzero status stops the opening.
  const int users = db.GetAllRec(kDbNumber, Users, REC_Felhasznalo);
  if (users != 0 && users != 10002) {
    ReportStatus("adatbázis hiba", users);
    return users;
  }
  int status = 0;
  // The identifier stands at the start of the record, within its 31 bytes.
  if (!kind.empty() && employee) status = FindEmployee(kind, HostText(employee->id));
  // Browse mode is set whether or not the employee was found; the caller learns the outcome from
  // the returned status.
  SetMode(kBrowse);
  return status;
}

void TdmDolgozo::HideEditActions() {
  // Goes by the action itself, so the visibility given in the constructor no longer counts: after
  // this only the cancel action of the group is visible.
  for (TAction* a : DatasetActions()) a->SetVisible(a == DataSetCancel);
}

int TdmDolgozo::LoadCodeLists() {
  std::vector<Dolgozo_tipus> kinds;
  // The first failure ends the loading and is returned, apart from the withdrawal kinds, so lists
  // further down may then be unread. Lists already filled stay filled.
  int status = ReadList(kinds, REC_Dolgozo_tipus);
  if (status) return status;
  EmployeeKinds.clear();
  // Only the kinds with key 1 or 2 are taken over; others in the table never reach EmployeeKinds.
  for (const Dolgozo_tipus& k : kinds)
    if (HostText(k.DGT_ID) == Key(1) || HostText(k.DGT_ID) == Key(2)) EmployeeKinds.push_back(k);
  std::vector<Eler_tipus> contactKinds;
  if ((status = ReadList(contactKinds, REC_Eler_tipus))) return status;
  ContactKinds.clear();
  // Kept by id, so a contact's or withdrawal's kind can be looked up directly from the key in its
  // row.
  for (const Eler_tipus& k : contactKinds) ContactKinds[HostText(k.ELT_ID)] = k;
  std::vector<Dolgozo_mv_tipus> withdrawalKinds;
  WithdrawalKinds.clear();
  if (ReadList(withdrawalKinds, REC_Dolgozo_mv_tipus) == 0)  // a failure leaves the map empty
    for (const Dolgozo_mv_tipus& k : withdrawalKinds) WithdrawalKinds[HostText(k.DMT_ID)] = k;
  if ((status = ReadList(ReasonsClerk, REC_Oka_Ugy))) return status;
  if ((status = ReadList(DurationsClerk, REC_Ido_Ugy))) return status;
  if ((status = ReadList(ReasonsClerk1, REC_Oka_Ugy1))) return status;
  if ((status = ReadList(DurationsClerk1, REC_Ido_Ugy1))) return status;
  if ((status = ReadList(ReasonsCertifier, REC_Oka_Tan))) return status;
  if ((status = ReadList(DurationsCertifier, REC_Ido_Tan))) return status;
  if ((status = ReadList(ReasonsCertifier1, REC_Oka_Tan1))) return status;
  return ReadList(DurationsCertifier1, REC_Ido_Tan1);
}

// ---- reading

int TdmDolgozo::FindEmployee(const AnsiString& kind, const AnsiString& identifier) {
  // The search record starts zeroed and gets exactly the three values the key is searched by:
  // kind, deleted mark and identifier. With the mark at 0, a deleted employee with the same
  // identifier is not the one looked for.
  Dolgozo search{};
  SetHostText(search.DGT_ID, kind);
  SetHostText(search.DOL_AZONOSITO, identifier);
  search.DOL_TOROLT = 0;
  const int status = StaffDb().FindRec(kDbNumber, search, REC_Dolgozo, KEY_Dolgozo_DGT_TOR_AZON);
  // On success the same record holds the whole row found. A missing employee is returned as 10002
  // without a message, and the current employee stays as it was.
  if (status == 0) return TakeEmployee(search);
  if (status != 10002) ReportStatus("Adatbázis hiba", status);
  return status;
}

int TdmDolgozo::TakeEmployee(const Dolgozo& row) {
  // The row becomes current before the details are read, because LoadEmployeeDetails takes its
  // keys from Current.
  Current = row;
  CurrentKind = HostText(row.DGT_ID);
  const int status = LoadEmployeeDetails();
  if (status) ReportStatus("Adatbázis hiba", status);
  // The employee is shown even when a detail failed to load; what could not be read then appears
  // empty, after the message.
  StaffFrame().ShowEmployee(&Current, &CurrentAddress, &Withdrawals, &Contacts);
  return status;
}

int TdmDolgozo::LoadEmployeeDetails() {
  // Emptied first, so an employee without an address, or with a key that finds no row, does not
  // show the address of the one before.
  CurrentAddress = Cimek{};
  if (!HostText(Current.CIM_ID).empty()) {
    Cimek address{};
    SetHostText(address.CIM_ID, HostText(Current.CIM_ID));
    const int status = StaffDb().FindRec(kDbNumber, address, REC_Cimek, KEY_Cimek_CIM_ID);
    if (status == 0)
      CurrentAddress = address;
    else if (status != 10002)
      return status;
  }
  // Contacts and withdrawals are both read even if the first fails, and the status of the contacts
  // takes precedence. A failed address read, however, returns earlier, before either is touched.
  const int contacts = LoadContacts(HostText(Current.DOL_ID));
  const int withdrawals = LoadWithdrawals(HostText(Current.DOL_ID));
  return contacts ? contacts : withdrawals;
}

// A contact is reached in two steps: the link rows of the employee give the contact ids, and each
// id is then looked up in its own table.
int TdmDolgozo::LoadContacts(const AnsiString& employeeId) {
  Contacts.clear();
  DbHandler& db = StaffDb();
  Dolg_eler key{};
  SetHostText(key.DOL_ID, employeeId);
  std::vector<Dolg_eler> links;
  const int listed = db.FindList(kDbNumber, &key, links, REC_Dolg_eler, KEY_Dolg_eler_DOL_ID);
  // A status that IsAnswer accepts counts as an employee without contacts; anything else is handed
  // on as a failure.
  if (listed != 0) return DbHandler::IsAnswer(listed) ? 0 : listed;
  for (const Dolg_eler& link : links) {
    Elerhetoseg contact{};
    SetHostText(contact.ele_id, HostText(link.ele_id));
    const int status = db.FindRec(kDbNumber, contact, REC_Elerhetoseg, KEY_Elerhetoseg_ele_id);
    if (status == 10002) return 0;
    if (status != 0) {
      // A real failure drops the contacts already read, so a partly loaded list is not taken for
      // the whole one.
      Contacts.clear();
      return status;
    }
    Contacts.push_back(contact);
  }
  return 0;
}

int TdmDolgozo::LoadWithdrawals(const AnsiString& employeeId) {
  Withdrawals.clear();
  Dolgozo_megvonas key{};
  SetHostText(key.DOL_ID, employeeId);
  const int status =
      StaffDb().FindList(kDbNumber, &key, Withdrawals, REC_Dolgozo_megvonas, KEY_Dolgozo_megvonas_DOL_ID);
  return DbHandler::IsAnswer(status) ? 0 : status;
}

void TdmDolgozo::ReloadContacts() {
  const int status = LoadContacts(HostText(Current.DOL_ID));
  // The grid is refreshed before the message, so while the box is open it already matches
  // Contacts, empty after a failure.
  ShowContacts();
  if (status != 0) ReportStatus("adatbázis hiba", status);
}

void TdmDolgozo::ClearCurrent() {
  // With the id emptied HasCurrent turns false, which is what keeps the edit action from working
  // on a row that is no longer there.
  Current = Dolgozo{};
  CurrentAddress = Cimek{};
  CurrentKind.clear();
  Contacts.clear();
  Withdrawals.clear();
}

void TdmDolgozo::FillQualifications(TListView* list, const AnsiString& employeeId) {
  list->Items().Clear();
  DbHandler& db = StaffDb();
  std::vector<Oklev_erv_kat> categories;
  const int listed = db.GetAllRec(kDbNumber, categories, REC_Oklev_erv_kat);
  if (listed != 0) {
    if (!DbHandler::IsAnswer(listed)) ReportStatus("adatbázis hiba", listed);
    return;
  }
  for (const Oklev_erv_kat& category : categories) {
    TListItem* item = list->Items().Add();
    item->SetCaption(HostText(category.OEK_NEV));
    Dolg_jog link{};
    SetHostText(link.OEK_ID, HostText(category.OEK_ID));
    SetHostText(link.DOL_ID, employeeId);
    // Searches by category and employee together, one search per category. The zeroed record
    // matters, since its DJ_JELZO is read below only when a row was found.
    const int status = db.FindRec(kDbNumber, link, REC_Dolg_jog, KEY_Dolg_jog_OEK_DOL);
    // Without a row the category is not held; a failed read shows no lights at all.
    if (!DbHandler::IsAnswer(status)) {
      list->Items().Clear();
      ReportStatus("adatbázis hiba", status);
      return;
    }
    // No row gives image 0, a row with a nonzero DJ_JELZO gives 1, and a row with 0 gives 2. So a
    // missing right and a flagged one look different.
    item->ImageIndex = status != 0 ? 0 : link.DJ_JELZO != 0 ? 1 : 2;
  }
}

// ---- navigation: deleted rows are stepped over

int TdmDolgozo::StepOverDeleted(Dolgozo& row, int status, bool backwards) {
  DbHandler& db = StaffDb();
  // Steps on in the given direction while the row read is marked deleted. The loop also ends on a
  // nonzero status, so running past the end comes back as that status and row must not be used
  // then.
  while (status == 0 && row.DOL_TOROLT == 1)
    status = backwards ? db.PrevRec(kDbNumber, row, REC_Dolgozo) : db.NextRec(kDbNumber, row, REC_Dolgozo);
  return status;
}

int TdmDolgozo::GoEnd(bool last) {
  DbHandler& db = StaffDb();
  Dolgozo row{};
  const int first = last ? db.LastRec(kDbNumber, row, REC_Dolgozo, 1) : db.FirstRec(kDbNumber, row, REC_Dolgozo, 1);
  // From the last row the steps go backwards and from the first forwards, so the result is the
  // outermost row not deleted. If rows 1 and 2 are deleted, going to the first takes row 3.
  const int status = StepOverDeleted(row, first, last);
  if (status == 0) return TakeEmployee(row);
  // No usable row, or a failed read, leaves no current employee; only the failure gets a message.
  ClearCurrent();
  if (status != 10002) ReportStatus("Adatbázis hiba", status);
  return status;
}

int TdmDolgozo::GoFirst() { return GoEnd(false); }

int TdmDolgozo::GoLast() { return GoEnd(true); }

int TdmDolgozo::GoPrior() {
  Dolgozo row{};
  // The row is passed by reference, and the database call in the arguments has filled it by the
  // time StepOverDeleted starts, so its deleted mark is the one just read.
  const int status = StepOverDeleted(row, StaffDb().PrevRec(kDbNumber, row, REC_Dolgozo), true);
  // With no earlier row to take, the first one is taken again, so stepping back at the start stays
  // on the first employee.
  return status == 0 ? TakeEmployee(row) : GoFirst();
}

int TdmDolgozo::GoNext() {
  Dolgozo row{};
  const int status = StepOverDeleted(row, StaffDb().NextRec(kDbNumber, row, REC_Dolgozo), false);
  // The mirror of GoPrior: past the end, the last row not deleted is taken. A read failure leads
  // there too and is reported if it happens again.
  return status == 0 ? TakeEmployee(row) : GoLast();
}

// ---- modes

bool TdmDolgozo::HasCurrent() const { return !HostText(Current.DOL_ID).empty(); }

void TdmDolgozo::SetMode(int value) {
  mode = value;
  // Derived from mode here and nowhere else, so mode must be changed through this method; the
  // actions and inputs below go by it.
  editing = mode == kEdit || mode == kNew;
  UpdateActions();
  TfrDolgozo& f = StaffFrame();
  Shared().EnableControls(&f, editing);
  // The form description disables the inputs; editing makes them usable.
  for (TWinControl* c : std::initializer_list<TWinControl*>{
           f.ed_Nev, f.ed_AnyN, f.ed_LekN, f.ed_SzulHely, f.ded_SzulIdo, f.ed_Irszam, f.ed_Telep, f.ed_Kozter, f.ed_Hsz,
           f.ed_Azon, f.ded_BelDat, f.ded_KilDat, f.ed_PenzForgSzam, f.ed_Adoszam}) {
    c->SetEnabled(editing);
    c->Color = editing ? clWindow : clBtnFace;
  }
  // Focus is set last, when the name field has been enabled, and only if it can take it.
  if (editing && f.ed_Nev->CanFocus()) f.ed_Nev->SetFocus();
}

void TdmDolgozo::UpdateActions() {
  for (TAction* a : {DataSetFirst, DataSetLast, DataSetInsert, DataSetPrior, DataSetNext}) a->SetEnabled(!editing);
  DataSetEdit->SetEnabled(!editing && HasCurrent());
  DataSetDelete->SetEnabled(!editing && HasCurrent());
  DataSetPost->SetEnabled(editing);
  DataSetCancel->SetEnabled(true);
  // Contacts and withdrawals can be added only while an existing employee is edited. A new one has
  // no stored id yet for them to refer to.
  CallElerhInsert->SetEnabled(mode == kEdit);
  CallMegvonInsert->SetEnabled(mode == kEdit);
}

bool TdmDolgozo::IsComplete() {
  const TfrDolgozo& f = StaffFrame();
  // Name, mother's name, birthplace, birth date, identifier and a chosen kind are required; the
  // address and the other inputs may stay empty.
  if (f.ed_Nev->Text().empty() || f.ed_AnyN->Text().empty() || f.ed_SzulHely->Text().empty() ||
      f.ded_SzulIdo->Text().empty() || f.ed_Azon->Text().empty() || f.cbx_Type->ItemIndex() < 0)
    return false;
  const TDateTime entry = f.ded_BelDat->Date();
  const TDateTime leaving = f.ded_KilDat->Date();
  // A date of 0 stands for an empty field. Entry is required and leaving is optional, but it may
  // not precede entry: entry 100 with leaving 0, 100 or 120 passes, with 99 it does not.
  return entry != 0 && (leaving == 0 || leaving >= entry);
}

// ---- saving

int TdmDolgozo::PostNew() {
  TdmShared& shared = Shared();
  StaffFrame().GetFields(Current, CurrentAddress);
  Current.DOL_FELVITEL = shared.GetServerSeconds();
  Current.DOL_TOROLT = 0;
  const AnsiString employeeId = shared.GetNextId(kDbNumber, "DOLGOZO");
  const AnsiString addressId = shared.GetNextId(kDbNumber, "CIMEK");
  // Both ids are fetched before the transaction opens, so a missing one ends the save with nothing
  // written.
  if (employeeId.empty() || addressId.empty()) return -1;
  SetHostText(Current.DOL_ID, employeeId);
  SetHostText(CurrentAddress.CIM_ID, addressId);
  DbHandler& db = StaffDb();
  masterdata::TransactionLevel level(db, "Új dolgozó rögzítése");
  int status = level.Begun();
  // The address goes first because the employee row refers to it by CIM_ID. Each step runs only
  // while status is 0, so the first failure skips the rest, the commit included.
  if (status == 0) status = db.NewRec(kDbNumber, &CurrentAddress, REC_Cimek);
  if (status == 0) {
    SetHostText(Current.CIM_ID, addressId);
    status = db.NewRec(kDbNumber, &Current, REC_Dolgozo);
  }
  if (status == 0) status = level.End(true);
  if (status != 0) {
    // The level is rolled back before the box opens, so the transaction does not stay open until
    // the clerk answers.
    level.End(false);
    shared.MsgBox("Rögzítési hiba", std::to_string(status) + ": " + DbHandler::FailureText(status), MB_ICONERROR);
  }
  return status;
}

int TdmDolgozo::PostModify() {
  TdmShared& shared = Shared();
  StaffFrame().GetFields(Current, CurrentAddress);
  DbHandler& db = StaffDb();
  masterdata::TransactionLevel level(db, "Dolgozó módosítása");
  int status = level.Begun();
  AnsiString addressId = HostText(CurrentAddress.CIM_ID);
  if (status == 0 && !addressId.empty()) status = db.ModRec(kDbNumber, &CurrentAddress, REC_Cimek, KEY_Cimek_CIM_ID);
  // An address without an id is treated like one whose row was not found, so both cases meet in
  // the branch below.
  if (status == 0 && addressId.empty()) status = 10002;
  if (status == 10002) {
    // No address row yet: it is created, under the key the employee names if it names one.
    addressId = HostText(Current.CIM_ID);
    // The employee's own address key is used again if there is one, so the new row repairs the
    // reference; only an employee without a key gets a new id.
    if (addressId.empty()) addressId = shared.GetNextId(kDbNumber, "CIMEK");
    SetHostText(CurrentAddress.CIM_ID, addressId);
    status = db.NewRec(kDbNumber, &CurrentAddress, REC_Cimek);
  }
  if (status == 0) {
    SetHostText(Current.CIM_ID, addressId);
    // The row is to be changed by its id, while browsing uses the name, so the key is redefined
    // just for this write.
    status = db.DefineKey(kDbNumber, REC_Dolgozo, KEY_Dolgozo_DOL_ID);
    if (status == 0) status = db.ModRec(kDbNumber, &Current, REC_Dolgozo, 1);
    // The name key is put back whatever the write returned; without it later stepping would no
    // longer follow the names.
    db.DefineKey(kDbNumber, REC_Dolgozo, KEY_Dolgozo_DOL_NEV);
  }
  if (status == 0) status = level.End(true);
  if (status != 0) {
    level.End(false);
    ReportStatus("Adatbázis hiba", status);
  }
  return status;
}

void TdmDolgozo::ReleaseLock() {
  // Unlocks by the id in Current, so this must run while Current is still the employee that was
  // locked.
  const int status = StaffDb().UnlockRecord(kDbNumber, REC_Dolgozo, HostText(Current.DOL_ID));
  if (status != 0) ReportStatus("adatbázis hiba", status);
}

void TdmDolgozo::CancelEdit() {
  // The inputs are copied into Current only by a save, so showing Current again undoes what was
  // typed, after an abandoned new employee too.
  StaffFrame().ShowEmployee(&Current, &CurrentAddress, &Withdrawals, &Contacts);
  // Only editing took a lock, a new employee has none. The test must come before SetMode, which
  // overwrites mode.
  if (mode == kEdit) ReleaseLock();
  SetMode(kBrowse);
}

// ---- action handlers

void TdmDolgozo::DataSetFirstExecute(TObject*) { GoFirst(); }
void TdmDolgozo::DataSetLastExecute(TObject*) { GoLast(); }
void TdmDolgozo::DataSetPriorExecute(TObject*) { GoPrior(); }
void TdmDolgozo::DataSetNextExecute(TObject*) { GoNext(); }
void TdmDolgozo::DataSetPriorUpdate(TObject*) { DataSetPrior->SetEnabled(mode == kBrowse && HasCurrent()); }
void TdmDolgozo::DataSetNextUpdate(TObject*) { DataSetNext->SetEnabled(mode == kBrowse && HasCurrent()); }

void TdmDolgozo::DataSetInsertExecute(TObject*) {
  // Current is left as it is while the fields are emptied, so a cancel can bring back the employee
  // shown before.
  SetMode(kNew);
  StaffFrame().ClearFields();
}

void TdmDolgozo::DataSetEditExecute(TObject*) {
  std::string holder;
  // The lock is taken before the inputs open, and edit mode starts only when it is held. Status
  // 10005 means someone else has it, and holder then names them for the message.
  const int status = StaffDb().LockRecord(kDbNumber, REC_Dolgozo, HostText(Current.DOL_ID), &holder);
  if (status == 10005) {
    char text[160];
    // The write is bounded by the buffer, so a long holder name is cut off instead of running over
    // it.
    std::snprintf(text, sizeof text, "Ez a dolgozó nem módosítható, mert már %s módosítha!", holder.c_str());
    Shared().MsgBox("Zárolási hiba", text, MB_ICONERROR);
  } else if (status != 0) {
    ReportStatus("Zárolási hiba", status);
  } else {
    SetMode(kEdit);
  }
}

void TdmDolgozo::DataSetPostExecute(TObject*) {
  // The mode is noted at the start, so the closing steps release a lock exactly when this save
  // began as an edit.
  const int saving = mode;
  // Whatever the save's outcome, an exception included: the edit lock goes and browse mode follows.
  struct Finish {
    TdmDolgozo& dm;
    int saving;
    ~Finish() {
      // A destructor may run while another exception is passing, and one escaping from it would
      // end the program. If releasing the lock throws, the change to browse mode is skipped as
      // well.
      try {
        if (saving == kEdit) dm.ReleaseLock();
        dm.SetMode(kBrowse);
      } catch (...) {
      }
    }
  } finish{*this, saving};
  if (saving == kEdit)
    PostModify();
  else if (saving == kNew)
    PostNew();
  else
    Shared().MsgBox("Rögzítés", "Nem megengedett művelet!", MB_ICONERROR);
}

void TdmDolgozo::DataSetPostUpdate(TObject*) {
  // Saving needs both an editing mode and filled inputs. This update check replaces the simpler
  // state UpdateActions has set.
  DataSetPost->SetEnabled((mode == kEdit || mode == kNew) && IsComplete());
}

void TdmDolgozo::DataSetCancelExecute(TObject*) {
  // The same action has two meanings: during editing it drops the changes and stays in the window,
  // otherwise it closes the window.
  if (editing)
    CancelEdit();
  else
    masterdata::CloseHoldingForm(&StaffFrame(), mrCancel);
}

// ---- contacts

TfrmElerhetoseg* TdmDolgozo::NewContactDialog() {
  // The former dialog goes only when a new one is asked for, so the caller can still read its
  // Contact after ShowModal has returned.
  delete ContactDialog;
  ContactDialog = new TfrmElerhetoseg(&StaffFrame());
  return ContactDialog;
}

const Elerhetoseg* TdmDolgozo::GridContact() const {
  const TStringGrid* grid = StaffFrame().sgr_Eler;
  // The heading rows are subtracted: with one fixed row, grid row 3 is contact 2. A heading or an
  // empty row past the contacts gives null.
  const int pos = grid->Row() - grid->FixedRows();
  if (pos < 0 || static_cast<size_t>(pos) >= Contacts.size()) return nullptr;
  // The pointer leads into Contacts and is good only until the list is loaded again.
  return &Contacts[static_cast<size_t>(pos)];
}

void TdmDolgozo::ShowContacts() { StaffFrame().ShowEmployee(nullptr, nullptr, nullptr, &Contacts); }

int TdmDolgozo::InsertContact(Elerhetoseg& contact, const AnsiString& employeeId) {
  const AnsiString key = Shared().GetNextId(kDbNumber, "ELERHETOSEG");
  // Without an id nothing is written and the grid is not reloaded.
  if (key.empty()) return -1;
  DbHandler& db = StaffDb();
  int status;
  {
    masterdata::TransactionLevel level(db, "Elérhetőség rögzítése");
    status = level.Begun();
    SetHostText(contact.ele_id, key);
    if (status == 0) status = db.NewRec(kDbNumber, &contact, REC_Elerhetoseg);
    if (status == 0) {
      Dolg_eler link{};
      SetHostText(link.ele_id, key);
      SetHostText(link.DOL_ID, employeeId);
      // The link joins the contact to the employee. Both rows share one transaction, so no contact
      // is left that belongs to nobody.
      status = db.NewRec(kDbNumber, &link, REC_Dolg_eler);
    }
    // The comma expression rolls back and then keeps the original failure; the result of
    // End(false) is not used.
    status = status == 0 ? level.End(true) : (level.End(false), status);
  }
  // Reading back comes after the block, when the transaction has ended, so the grid shows what is
  // really stored, also after a failure.
  ReloadContacts();
  if (status != 0) ReportStatus("adatbázis hiba", status);
  return status;
}

int TdmDolgozo::ModifyContact(Elerhetoseg& contact) {
  const int status = StaffDb().ModRec(kDbNumber, &contact, REC_Elerhetoseg, KEY_Elerhetoseg_ele_id);
  // Reloaded on failure too, so a change that was not stored does not stay in the grid.
  ReloadContacts();
  if (status != 0) ReportStatus("adatbázis hiba", status);
  return status;
}

int TdmDolgozo::DeleteContact(const AnsiString& contactId) {
  DbHandler& db = StaffDb();
  int status;
  {
    masterdata::TransactionLevel level(db, "Elérhetőség rögzítése");
    status = level.Begun();
    if (status == 0) {
      Dolg_eler link{};
      SetHostText(link.ele_id, contactId);
      // The link is removed before the contact it refers to. If either deletion fails, both rows
      // stay.
      status = db.DelRec(kDbNumber, &link, REC_Dolg_eler, KEY_Dolg_eler_ele_id);
    }
    if (status == 0) {
      Elerhetoseg contact{};
      SetHostText(contact.ele_id, contactId);
      status = db.DelRec(kDbNumber, &contact, REC_Elerhetoseg, KEY_Elerhetoseg_ele_id);
    }
    status = status == 0 ? level.End(true) : (level.End(false), status);
  }
  ReloadContacts();
  if (status != 0) ReportStatus("adatbázis hiba", status);
  return status;
}

void TdmDolgozo::CallElerhInsertExecute(TObject*) {
  TfrmElerhetoseg* dialog = NewContactDialog();
  dialog->Prepare();
  if (dialog->ShowModal() != mrOk) return;
  InsertContact(dialog->Contact, HostText(Current.DOL_ID));
  ShowContacts();
}

void TdmDolgozo::CallElerhEditExecute(TObject*) {
  const Elerhetoseg* contact = GridContact();
  if (Contacts.empty() || !contact) return;
  TfrmElerhetoseg* dialog = NewContactDialog();
  // The dialog works on a copy, so cancelling leaves Contacts untouched. The copy is set before
  // Prepare and carries the id that ModifyContact later writes by.
  dialog->Contact = *contact;
  dialog->Prepare();
  if (dialog->ShowModal() == mrOk) ModifyContact(dialog->Contact);
}

void TdmDolgozo::CallElerhDeleteExecute(TObject*) {
  const Elerhetoseg* contact = GridContact();
  if (Contacts.empty() || !contact) return;
  // The id is copied out at once, because the pointer into Contacts does not survive the reload
  // that follows the deletion.
  const AnsiString id = HostText(contact->ele_id);
  if (Shared().AskBox("Elérhetőség törlés", "Biztos, hogy törli?", MB_YESNO) != IDYES) return;
  DeleteContact(id);
}

void TdmDolgozo::CallElerhEditUpdate(TObject*) {
  const TStringGrid* grid = StaffFrame().sgr_Eler;
  // An empty first cell means the selected grid row holds no contact, so there is nothing to
  // change.
  CallElerhEdit->SetEnabled(mode == kEdit && !grid->Cells(0, grid->Row()).empty());
}

void TdmDolgozo::CallElerhDeleteUpdate(TObject*) {
  const TStringGrid* grid = StaffFrame().sgr_Eler;
  CallElerhDelete->SetEnabled(mode == kEdit && !grid->Cells(0, grid->Row()).empty());
}
