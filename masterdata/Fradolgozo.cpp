/*
 * Builds the employee window and carries one employee between the host records and the controls.
 * ShowEmployee writes records to the screen, GetFields reads the screen back into records, and
 * ClearFields empties it. The two combo boxes hold names only: a line of cbx_Type stands for the
 * same index in dmDolgozo's EmployeeKinds, and a line of cbx_Login for the same index in its
 * Users. Those lists must therefore keep their order and be filled before an employee is shown.
 * The constructor copes without dmDolgozo, but FillKinds, ShowEmployee and GetFields need it.
 */
#include "masterdata/Fradolgozo.h"

#include <type_traits>

#include "core/FormBuild.h"
#include "core/SharedDataModule.h"
#include "masterdata/Dolgozodatamodule.h"
#include "masterdata/MasterData.h"

using namespace zovuzed;
using masterdata::HostText;
using masterdata::Key;
using masterdata::SetHostText;

TfrDolgozo* frDolgozo = nullptr;

namespace {

// The form description's input: greyed, disabled and read-only.
template <class T>
T* Input(TComponent* owner, TWinControl* parent, const char* caption, const char* name, int left, int top, int width) {
  auto* label = Place<TLabel>(owner, parent, "", left, top, width, 13);
  label->SetCaption(caption);
  T* c = Place<T>(owner, parent, name, left, top + 15, width, 21);
  c->Color = clBtnFace;
  c->SetEnabled(false);
  c->TabStop = true;
  // The test is made at compile time, so a type not derived from TCustomEdit, such as the combo
  // box, needs no ReadOnly member.
  if constexpr (std::is_base_of_v<TCustomEdit, T>) c->ReadOnly = true;
  return c;
}

// A stored day that is no date shows as no date.
void ShowDate(TDateEdit* edit, int32_t value) {
  // When IntToDate throws, the assignment is skipped and this 0 remains, the same empty date
  // ClearFields sets. The caller goes on with its remaining fields. Exceptions of other types pass
  // through.
  TDateTime date = 0;
  try {
    date = TdmShared::IntToDate(value);
  } catch (const EConvertError&) {
  }
  edit->SetDate(date);
}
int32_t DateOf(const TDateEdit* edit) { return TdmShared::DateToInt(edit->Date()); }

}  // namespace

TfrDolgozo::TfrDolgozo(TComponent* AOwner) : TFrame(AOwner) {
  SetName("frDolgozo");
  Align = alClient;
  HelpKeyword = "html\\Dolgozok.htm";
  HelpContext = 1600;
  TdmDolgozo* dm = dmDolgozo;

  // The button entries keep only pointers into these strings. All names are therefore collected
  // before the first c_str is taken, as a growing vector would move its strings and leave the
  // pointers dangling. The vector must stay unchanged until the toolbar is built.
  std::vector<std::string> names;
  std::vector<ToolButtonEntry> buttons;
  if (dm)
    for (TAction* action : dm->DatasetActions()) names.push_back("tb" + action->Name());
  // Without dm there are no names, so the loop body, which uses dm, does not run.
  for (size_t i = 0; i < names.size(); ++i) buttons.push_back({names[i].c_str(), dm->DatasetActions()[i]});
  ToolBar1 = PlaceActionToolBar(this, this, "ToolBar1", 760, 75, dmShared ? dmShared->ilSharedToolbar : nullptr, buttons);

  ed_Nev = Input<TEdit>(this, this, "Név", "ed_Nev", 8, 44, 360);
  ed_AnyN = Input<TEdit>(this, this, "Anyja neve", "ed_AnyN", 8, 84, 360);
  ed_LekN = Input<TEdit>(this, this, "Születéskori név", "ed_LekN", 8, 124, 360);
  ed_SzulHely = Input<TEdit>(this, this, "Születési hely", "ed_SzulHely", 8, 164, 240);
  ded_SzulIdo = Input<TDateEdit>(this, this, "Születési idő", "ded_SzulIdo", 256, 164, 112);

  gb_Cim = PlaceGroup(this, this, "gb_Cim", "Cím", 8, 204, 360, 104);
  ed_Irszam = Input<TEdit>(this, gb_Cim, "Irányítószám", "ed_Irszam", 8, 16, 80);
  ed_Telep = Input<TEdit>(this, gb_Cim, "Település", "ed_Telep", 96, 16, 256);
  ed_Kozter = Input<TEdit>(this, gb_Cim, "Közterület", "ed_Kozter", 8, 56, 256);
  ed_Hsz = Input<TEdit>(this, gb_Cim, "Házszám", "ed_Hsz", 272, 56, 80);

  gb_Munkahely = PlaceGroup(this, this, "gb_Munkahely", "Munkahelyi adatok", 376, 44, 376, 144);
  ed_Azon = Input<TEdit>(this, gb_Munkahely, "Azonosító", "ed_Azon", 8, 16, 176);
  cbx_Login = Input<TComboBox>(this, gb_Munkahely, "Bejelentkezési név", "cbx_Login", 192, 16, 176);
  cbx_Login->Style = csDropDownList;
  cbx_Type = Input<TComboBox>(this, gb_Munkahely, "Beosztás", "cbx_Type", 8, 56, 176);
  cbx_Type->Style = csDropDownList;
  ded_BelDat = Input<TDateEdit>(this, gb_Munkahely, "Belépés dátuma", "ded_BelDat", 8, 96, 112);
  ded_KilDat = Input<TDateEdit>(this, gb_Munkahely, "Kilépés dátuma", "ded_KilDat", 192, 96, 112);

  gb_Eler = PlaceGroup(this, this, "gb_Eler", "Elérhetőség", 376, 192, 376, 116);
  // Disabling the group also blocks input to the grid inside it, which is not disabled itself.
  gb_Eler->SetEnabled(false);
  sgr_Eler = Place<TStringGrid>(this, gb_Eler, "sgr_Eler", 8, 16, 360, 92);
  sgr_Eler->SetColCount(2);
  sgr_Eler->SetFixedCols(0);
  // One header row and one blank data row. The fixed rows must stay fewer than all rows, so a grid
  // without contacts still has two.
  sgr_Eler->SetRowCount(2);
  sgr_Eler->SetFixedRows(1);
  sgr_Eler->SetColWidths(0, 76);
  sgr_Eler->SetColWidths(1, 190);
  sgr_Eler->Options |= goRowSelect;
  sgr_Eler->SetCells(0, 0, "Típus");
  sgr_Eler->SetCells(1, 0, "Adat");

  ed_PenzForgSzam = Input<TEdit>(this, this, "Pénzforgalmi szám", "ed_PenzForgSzam", 8, 316, 240);
  ed_Adoszam = Input<TEdit>(this, this, "Adószám", "ed_Adoszam", 256, 316, 112);

  frJogok = PlaceGroup(this, this, "frJogok", "Jogok", 376, 312, 376, 100);
  sgrJogok = Place<TListView>(this, frJogok, "sgrJogok", 8, 16, 360, 76);
  sgrJogok->ViewStyle = vsReport;
  sgrJogok->ReadOnly = true;
  sgrJogok->Columns().Add()->AutoSize = true;
  if (dm) sgrJogok->SmallImages = dm->imlJogok;

  lNote = Place<TLabel>(this, this, "lNote", 8, 420, 744, 16);
  lNote->Font.Style = fsBold;
  lNote->Font.Height = -13;
  lNote->SetCaption("A dolgozók adatait csak a Közlekedési Felügyelet módosíthatja!");
  // Runs last because it touches edits from every group, and all of them must exist by then.
  SetMaxLengths();
}

TfrDolgozo::~TfrDolgozo() {
  // Cleared only when it points to this frame, so a frame that has since taken the global keeps
  // it.
  if (frDolgozo == this) frDolgozo = nullptr;
  delete dmDolgozo;  // clears the global
}

void TfrDolgozo::SetMaxLengths() {
  for (TEdit* e : {ed_Nev, ed_AnyN, ed_LekN, ed_SzulHely, ed_Kozter}) e->MaxLength = 80;
  for (TEdit* e : {ed_Irszam, ed_Telep, ed_Hsz, ed_Azon, ed_PenzForgSzam, ed_Adoszam}) e->MaxLength = 30;
}

void TfrDolgozo::FillKinds() {
  for (const Dolgozo_tipus& kind : dmDolgozo->EmployeeKinds) cbx_Type->Items().Add(HostText(kind.DGT_NEV));
}

// A null pointer leaves its part of the screen as it was, so the fields of an earlier employee
// stay until ClearFields or another call replaces them.
void TfrDolgozo::ShowEmployee(const Dolgozo* employee, const Cimek* address,
                              const std::vector<Dolgozo_megvonas>* /*withdrawals*/,
                              const std::vector<Elerhetoseg>* contacts) {
  TdmDolgozo& dm = *dmDolgozo;
  if (employee) {
    ed_Nev->SetText(HostText(employee->DOL_NEV));
    ed_AnyN->SetText(HostText(employee->DOL_ANYJANEVE));
    ed_LekN->SetText(HostText(employee->DOL_SZULNEV));
    ed_SzulHely->SetText(HostText(employee->DOL_SZULHELY));
    ShowDate(ded_SzulIdo, employee->DOL_SZULIDO);
    ed_Azon->SetText(HostText(employee->DOL_AZONOSITO));
    ShowDate(ded_BelDat, employee->DOL_BELEPES);
    ShowDate(ded_KilDat, employee->DOL_KILEPES);
    ed_PenzForgSzam->SetText(HostText(employee->DOL_PENZFORGSZ));
    ed_Adoszam->SetText(HostText(employee->DOL_ADOSZAM));
    const AnsiString kind = HostText(employee->DGT_ID);
    // Turns the stored kind key into a combo line. With keys A, B, C and a stored B the loop stops
    // at index 1; an unknown key leaves -1, which selects nothing. The first of equal keys wins.
    int typeIndex = -1;
    for (size_t i = 0; i < dm.EmployeeKinds.size(); ++i)
      if (HostText(dm.EmployeeKinds[i].DGT_ID) == kind) {
        typeIndex = static_cast<int>(i);
        break;
      }
    cbx_Type->SetItemIndex(typeIndex);
    // The same search over Users; a login that is not among them shows as no selection.
    int loginIndex = -1;
    for (size_t i = 0; i < dm.Users.size(); ++i)
      if (HostText(dm.Users[i].FEL_ID) == HostText(employee->FEL_ID)) {
        loginIndex = static_cast<int>(i);
        break;
      }
    cbx_Login->SetItemIndex(loginIndex);
    // Only employees whose kind is the fixed key 1 have qualifications to show. For the others the
    // group is hidden and the fill is skipped.
    frJogok->SetVisible(kind == Key(1));
    if (frJogok->Visible()) dm.FillQualifications(sgrJogok, HostText(employee->DOL_ID));
  }
  if (address) {
    ed_Irszam->SetText(HostText(address->CIM_IRSZAM));
    ed_Telep->SetText(HostText(address->CIM_TELEPULES));
    ed_Kozter->SetText(HostText(address->CIM_KOZTER));
    ed_Hsz->SetText(HostText(address->CIM_HAZSZAM));
  }
  if (contacts) {
    // An empty list cannot go through the branch below: its row count would equal the fixed rows
    // and leave no data row.
    if (contacts->empty()) {
      dmShared->ClearGrid(sgr_Eler);
    } else {
      const int fixed = sgr_Eler->FixedRows();
      // With one fixed row and 3 contacts the grid gets 4 rows, and the contacts fill rows 1 to 3.
      sgr_Eler->SetRowCount(fixed + static_cast<int>(contacts->size()));
      for (size_t i = 0; i < contacts->size(); ++i) {
        const int row = fixed + static_cast<int>(i);
        // Searching with find adds no entry for an unknown kind, as operator[] would; the
        // contact's text is shown either way.
        const auto kind = dm.ContactKinds.find(HostText((*contacts)[i].ELT_ID));
        if (kind != dm.ContactKinds.end()) sgr_Eler->SetCells(0, row, HostText(kind->second.ELT_NEV));
        sgr_Eler->SetCells(1, row, HostText((*contacts)[i].ELE_ADAT));
      }
    }
  }
}

// Overwrites just the fields that have a control, so the caller passes records whose other fields
// are already set.
void TfrDolgozo::GetFields(Dolgozo& employee, Cimek& address) {
  SetHostText(employee.DOL_NEV, ed_Nev->Text());
  SetHostText(employee.DOL_AZONOSITO, ed_Azon->Text());
  SetHostText(employee.DOL_ANYJANEVE, ed_AnyN->Text());
  SetHostText(employee.DOL_SZULNEV, ed_LekN->Text());
  SetHostText(employee.DOL_SZULHELY, ed_SzulHely->Text());
  SetHostText(employee.DOL_PENZFORGSZ, ed_PenzForgSzam->Text());
  SetHostText(employee.DOL_ADOSZAM, ed_Adoszam->Text());
  const TdmDolgozo& dm = *dmDolgozo;
  const int type = cbx_Type->ItemIndex();
  // Reverses the lookup in ShowEmployee. The test for a negative index comes first, since -1 cast
  // to size_t would be a huge number. No selection stores an empty key.
  SetHostText(employee.DGT_ID, type >= 0 && static_cast<size_t>(type) < dm.EmployeeKinds.size()
                                   ? HostText(dm.EmployeeKinds[static_cast<size_t>(type)].DGT_ID)
                                   : std::string());
  // A login list without lines offers no choice: the stored login stays.
  if (cbx_Login->Items().Count() > 0) {
    const int login = cbx_Login->ItemIndex();
    // Here the list has lines, so having none selected is taken as a choice and stores an empty
    // login.
    SetHostText(employee.FEL_ID, login >= 0 && static_cast<size_t>(login) < dm.Users.size()
                                     ? HostText(dm.Users[static_cast<size_t>(login)].FEL_ID)
                                     : std::string());
  }
  SetHostText(address.CIM_IRSZAM, ed_Irszam->Text());
  SetHostText(address.CIM_TELEPULES, ed_Telep->Text());
  SetHostText(address.CIM_KOZTER, ed_Kozter->Text());
  SetHostText(address.CIM_HAZSZAM, ed_Hsz->Text());
  employee.DOL_SZULIDO = DateOf(ded_SzulIdo);
  employee.DOL_BELEPES = DateOf(ded_BelDat);
  employee.DOL_KILEPES = DateOf(ded_KilDat);
}

void TfrDolgozo::ClearFields() {
  for (TEdit* e : {ed_Nev, ed_AnyN, ed_LekN, ed_SzulHely, ed_Irszam, ed_Telep, ed_Kozter, ed_Hsz, ed_Azon,
                   ed_PenzForgSzam, ed_Adoszam})
    e->SetText("");
  for (TDateEdit* d : {ded_SzulIdo, ded_BelDat, ded_KilDat}) d->SetDate(0);
  // Only the selection goes; the lines stay, so FillKinds need not run again. The qualification
  // group is left alone too, because ShowEmployee sets its visibility for the next employee.
  cbx_Type->SetItemIndex(-1);
  cbx_Login->SetItemIndex(-1);
  dmShared->ClearGrid(sgr_Eler);
}
