// The employee window on the demo station's employees: finding the host's employee, the
// navigation, the qualification lights, and the editing cycle and contact actions, which the
// window keeps hidden and these tests show.
#include "masterdata/Dolgozodatamodule.h"

#include <gtest/gtest.h>

#include <functional>

#include <cstring>

#include "masterdata/Fradolgozo.h"
#include "masterdata/Frm_elerhetoseg.h"
#include "masterdata/tests/MasterDataFixture.h"
#include "platform/qordb/QorDbHost.h"

namespace {

using namespace zovuzed;
using mdtest::HostText;
using mdtest::Id;
using mdtest::SetHostText;

class DolgozoTest : public mdtest::MasterDataTest {
 protected:
  void SetUp() override {
    MasterDataTest::SetUp();
    dmDolgozo = dm = new TdmDolgozo(nullptr);
    frDolgozo = f = new TfrDolgozo(form);
    f->SetParent(form);
    ASSERT_EQ(dm->Init(true, "", nullptr), 0);
    // The demo rows lack a mother's name and a birth place, which a save needs.
    for (int id : {101, 103}) {
      Dolgozo d = Stored(Id(id));
      SetHostText(d.DOL_ANYJANEVE, "Kiss Mária");
      SetHostText(d.DOL_SZULHELY, "Pécs");
      Rewrite(d);
    }
  }
  void TearDown() override {
    delete form;  // the frame takes the data module with it
    form = nullptr;
    EXPECT_EQ(dmDolgozo, nullptr);
    EXPECT_EQ(frDolgozo, nullptr);
    MasterDataTest::TearDown();
  }

  // Window code 0 for the identifier: kind 0 certifiers, 1 clerks.
  int Open(const std::string& identifier, uint8_t kind = 0) {
    HostEmployee e{};
    std::memcpy(e.id, identifier.data(), std::min(identifier.size(), sizeof e.id));
    e.kind = kind;
    return dm->Init(false, Id(kind == 0 ? 1 : 2), &e);
  }
  // The actions the window keeps hidden, shown as a station that edits here would have them.
  void ShowActions() {
    for (TAction* a : dm->DatasetActions()) a->SetVisible(true);
  }
  TControl* Button(const char* action) { return static_cast<TControl*>(f->FindComponent(AnsiString("tb") + action)); }
  // Clicks the action's tool button after the idle update.
  void Click(TAction* action) {
    action->Update();
    TUser::Click(Button(action->Name().c_str()));
  }
  Dolgozo Stored(const std::string& id) {
    Dolgozo d{};
    SetHostText(d.DOL_ID, id);
    EXPECT_TRUE(Find(kDbNumber, d, REC_Dolgozo, KEY_Dolgozo_DOL_ID)) << id;
    return d;
  }
  void Rewrite(Dolgozo d) { Replace(kDbNumber, REC_Dolgozo, KEY_Dolgozo_DOL_ID, d); }
  void MarkDeleted(int id) {
    Dolgozo d = Stored(Id(id));
    d.DOL_TOROLT = 1;
    Rewrite(d);
  }
  // The key the counter hands out next, on a fixed server clock: one drawn now, plus one.
  std::string NextKey(const char* counter) {
    qordb::SetClock(1800000000);
    const std::string key = shared->GetNextId(kDbNumber, counter);
    const std::string next = std::to_string(std::stoi(key.substr(14)) + 1);
    return key.substr(0, 14) + std::string(9 - next.size(), '0') + next;
  }
  // Another user's connection, for its record locks.
  DbHandler& Other() {
    if (!other) other = std::make_unique<DbHandler>(qordb::Connect());
    return *other;
  }

  TdmDolgozo* dm = nullptr;
  TfrDolgozo* f = nullptr;
  std::unique_ptr<DbHandler> other;
};

TEST_F(DolgozoTest, StartUpHidesEveryActionButCancelAndTheFirstOpeningLoadsTheKindsOnce) {
  for (TAction* a : dm->DatasetActions()) EXPECT_EQ(a->Visible(), a == dm->DataSetCancel) << a->Name();
  // The start reads no code list; the window reads them when it first opens.
  EXPECT_EQ(f->cbx_Type->Items().Count(), 0);
  EXPECT_TRUE(dm->ContactKinds.empty());
  EXPECT_EQ(dm->Mode(), TdmDolgozo::kNone);
  Open("NINCS", 0);
  Open("NINCS", 0);
  ASSERT_EQ(f->cbx_Type->Items().Count(), 2);
  EXPECT_EQ(f->cbx_Type->Items()[0], "Tanúsítványadó");
  EXPECT_EQ(dm->ContactKinds.size(), 5u);
  EXPECT_EQ(dm->WithdrawalKinds.size(), 2u);
  EXPECT_EQ(dm->ReasonsCertifier1.size(), 1u);
}

TEST_F(DolgozoTest, TheHostsEmployeeIsFoundByKindAndIdentifierInUseOnly) {
  MarkDeleted(102);  // Nagy Éva, T0102
  // Each row: the host's identifier and kind, the name then shown (a miss keeps the last).
  const struct {
    const char* identifier;
    uint8_t kind;
    const char* shown;
    int status;
  } rows[] = {
      {"NINCS", 0, "", 10002},                 // first call, nobody: an empty window
      {"T0101", 0, "Kovács János", 0},
      {"U0201", 1, "Szabó Péter", 0},
      {"T0101", 1, "Szabó Péter", 10002},      // a certifier's identifier as a clerk
      {"T0102", 0, "Szabó Péter", 10002},      // deleted
      {"U0202", 1, "Tóth Anna", 0},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(Open(row.identifier, row.kind), row.status) << row.identifier;
    EXPECT_EQ(f->ed_Nev->Text(), row.shown) << row.identifier;
    EXPECT_EQ(dm->Mode(), TdmDolgozo::kBrowse);
  }
  EXPECT_EQ(f->ed_Azon->Text(), "U0202");
  EXPECT_EQ(f->cbx_Type->Text(), "Ügyintéző");
  EXPECT_EQ(f->ded_BelDat->Text(), "2021.06.01");
  EXPECT_EQ(f->ed_Telep->Text(), "Törökbálint");
  EXPECT_FALSE(f->frJogok->Visible());  // a clerk has no qualifications
  EXPECT_TRUE(Boxes().empty());
}

TEST_F(DolgozoTest, TheHostsIdentifierIsReadWithinItsThirtyOneBytes) {
  Dolgozo d = Stored(Id(103));
  SetHostText(d.DOL_AZONOSITO, std::string(30, 'A'));
  Rewrite(d);
  // 31 characters without a terminator, then the kind byte 1: the identifier is the 31
  // characters, cut to the field's 30.
  HostEmployee e{};
  std::memset(e.id, 'A', sizeof e.id);
  e.kind = 1;
  EXPECT_EQ(dm->Init(false, Id(2), &e), 0);
  EXPECT_EQ(f->ed_Nev->Text(), "Szabó Péter");
}

TEST_F(DolgozoTest, NavigationStepsOverDeletedRowsAndStopsAtBothEnds) {
  // By name: Kovács, Nagy, Szabó, Tóth; the first and the last are deleted.
  MarkDeleted(101);
  MarkDeleted(104);
  ShowActions();
  ASSERT_EQ(Open("NINCS"), 10002);
  Click(dm->DataSetFirst);
  EXPECT_EQ(f->ed_Nev->Text(), "Nagy Éva");
  Click(dm->DataSetPrior);  // nothing before in use: the first again
  EXPECT_EQ(f->ed_Nev->Text(), "Nagy Éva");
  Click(dm->DataSetNext);
  EXPECT_EQ(f->ed_Nev->Text(), "Szabó Péter");
  Click(dm->DataSetNext);  // nothing after in use: the last again
  EXPECT_EQ(f->ed_Nev->Text(), "Szabó Péter");
  Click(dm->DataSetFirst);
  Click(dm->DataSetLast);
  EXPECT_EQ(f->ed_Nev->Text(), "Szabó Péter");
  Click(dm->DataSetPrior);
  EXPECT_EQ(f->ed_Nev->Text(), "Nagy Éva");
  EXPECT_TRUE(Boxes().empty());
}

TEST_F(DolgozoTest, EveryDeletedRowEmptiesTheCurrentEmployee) {
  for (int id : {101, 102, 103, 104}) MarkDeleted(id);
  ShowActions();
  ASSERT_EQ(Open("U0201", 1), 10002);
  dm->Current = Stored(Id(103));  // as if one were shown
  dm->GoFirst();
  EXPECT_FALSE(dm->HasCurrent());
  EXPECT_TRUE(Boxes().empty());
}

TEST_F(DolgozoTest, ACertifiersQualificationsShowTheirLights) {
  Dolg_jog link{};
  SetHostText(link.DJ_ID, Id(102));  // Kovács's category @2
  ASSERT_TRUE(Find(kDbNumber, link, REC_Dolg_jog, KEY_Dolg_jog_DJ_ID));
  link.DJ_JELZO = 1;
  Replace(kDbNumber, REC_Dolg_jog, KEY_Dolg_jog_DJ_ID, link);
  ASSERT_EQ(Open("T0101"), 0);
  EXPECT_TRUE(f->frJogok->Visible());
  // Each row: the category and its light (2 green: held, 1 yellow: flagged, 0 red: none).
  const struct {
    const char* category;
    int light;
  } rows[] = {{"Benzinüzemű gépjárművek", 2}, {"Dízelüzemű gépjárművek", 1}, {"Gázüzemű gépjárművek", 0}};
  const TListItems& items = f->sgrJogok->Items();
  ASSERT_EQ(items.Count(), 3);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(items[i]->Caption(), rows[i].category);
    EXPECT_EQ(items[i]->ImageIndex, rows[i].light) << rows[i].category;
  }
}

TEST_F(DolgozoTest, EditingLocksTheEmployeeAndSavingOrCancellingReleasesTheLock) {
  ShowActions();
  ASSERT_EQ(Open("T0101"), 0);
  for (bool save : {true, false}) {
    Click(dm->DataSetEdit);
    ASSERT_EQ(dm->Mode(), TdmDolgozo::kEdit);
    EXPECT_TRUE(f->ed_Nev->Enabled());
    EXPECT_FALSE(f->ed_Nev->ReadOnly);
    std::string holder;
    EXPECT_EQ(Other().LockRecord(kDbNumber, REC_Dolgozo, Id(101), &holder), 10005);
    Click(save ? dm->DataSetPost : dm->DataSetCancel);
    EXPECT_EQ(dm->Mode(), TdmDolgozo::kBrowse) << save;
    EXPECT_FALSE(f->ed_Nev->Enabled());
    // Released: another user may lock the employee now.
    ASSERT_EQ(Other().LockRecord(kDbNumber, REC_Dolgozo, Id(101)), 0) << save;
    ASSERT_EQ(Other().UnlockRecord(kDbNumber, REC_Dolgozo, Id(101)), 0);
  }
  EXPECT_TRUE(Boxes().empty());
}

TEST_F(DolgozoTest, AnEmployeeLockedByAnotherUserCannotBeEdited) {
  ShowActions();
  ASSERT_EQ(Open("T0101"), 0);
  ASSERT_EQ(Other().LockRecord(kDbNumber, REC_Dolgozo, Id(101)), 0);
  Click(dm->DataSetEdit);
  EXPECT_EQ(Boxes(), (std::vector<std::string>{"Zárolási hiba: Ez a dolgozó nem módosítható, mert már valaki módosítha!"}));
  EXPECT_EQ(dm->Mode(), TdmDolgozo::kBrowse);
}

TEST_F(DolgozoTest, SavingChangesKeepsTheLoginTheEmptyLoginListCannotShow) {
  Dolgozo d = Stored(Id(101));
  SetHostText(d.FEL_ID, Id(7));
  SetHostText(d.DOL_ANYJANEVE, "Kiss Mária");
  SetHostText(d.DOL_SZULHELY, "Pécs");
  Rewrite(d);
  ShowActions();
  ASSERT_EQ(Open("T0101"), 0);
  Click(dm->DataSetEdit);
  TUser::Clear(f->ed_Kozter);
  TUser::Type(f->ed_Kozter, "Fő tér");
  TUser::Type(f->ed_PenzForgSzam, "11111111-22222222");
  Click(dm->DataSetPost);
  const Dolgozo saved = Stored(Id(101));
  EXPECT_EQ(HostText(saved.FEL_ID), Id(7));
  EXPECT_EQ(HostText(saved.DOL_PENZFORGSZ), "11111111-22222222");
  EXPECT_EQ(HostText(saved.DOL_NEV), "Kovács János");
  Cimek address{};
  SetHostText(address.CIM_ID, Id(103));
  ASSERT_TRUE(Find(kDbNumber, address, REC_Cimek, KEY_Cimek_CIM_ID));
  EXPECT_EQ(HostText(address.CIM_KOZTER), "Fő tér");
  EXPECT_EQ(HostText(address.CIM_TELEPULES), "Budapest");
  EXPECT_TRUE(Boxes().empty());
}

TEST_F(DolgozoTest, SavingAnEmployeeWithoutAnAddressRowCreatesIt) {
  // Each row: the employee's CIM_ID; none, or one whose row is missing.
  for (const std::string& cimId : {std::string(), Id(555)}) {
    Dolgozo d = Stored(Id(103));
    SetHostText(d.CIM_ID, cimId);
    Rewrite(d);
    ShowActions();
    ASSERT_EQ(Open("U0201", 1), 0);
    EXPECT_EQ(f->ed_Irszam->Text(), "");
    Click(dm->DataSetEdit);
    TUser::Type(f->ed_Irszam, "7621");
    TUser::Type(f->ed_Telep, "Pécs");
    Click(dm->DataSetPost);
    EXPECT_TRUE(Boxes().empty()) << cimId;
    const Dolgozo saved = Stored(Id(103));
    const std::string key = HostText(saved.CIM_ID);
    ASSERT_FALSE(key.empty());
    if (!cimId.empty()) {
      EXPECT_EQ(key, cimId);
    }
    Cimek address{};
    SetHostText(address.CIM_ID, key);
    ASSERT_TRUE(Find(kDbNumber, address, REC_Cimek, KEY_Cimek_CIM_ID)) << cimId;
    EXPECT_EQ(HostText(address.CIM_TELEPULES), "Pécs");
  }
}

TEST_F(DolgozoTest, AFailingEmployeeRowTakesTheAddressChangeBack) {
  ShowActions();
  ASSERT_EQ(Open("T0101"), 0);
  Click(dm->DataSetEdit);
  TUser::Clear(f->ed_Kozter);
  TUser::Type(f->ed_Kozter, "Új utca");
  Delete(kDbNumber, Stored(Id(101)), REC_Dolgozo, KEY_Dolgozo_DOL_ID);  // removed elsewhere meanwhile
  Click(dm->DataSetPost);
  ASSERT_EQ(driver.Boxes().size(), 1u);
  EXPECT_EQ(driver.Boxes()[0].caption, "Adatbázis hiba");
  Cimek address{};
  SetHostText(address.CIM_ID, Id(103));
  ASSERT_TRUE(Find(kDbNumber, address, REC_Cimek, KEY_Cimek_CIM_ID));
  EXPECT_EQ(HostText(address.CIM_KOZTER), "Bartók Béla út");
  EXPECT_EQ(dm->Mode(), TdmDolgozo::kBrowse);
  EXPECT_EQ(shared->Db->GetDepth(), 0);
}

TEST_F(DolgozoTest, ANewEmployeeIsSavedWithAnAddressOfItsOwn) {
  ShowActions();
  ASSERT_EQ(Open("T0101"), 0);
  Click(dm->DataSetInsert);
  EXPECT_EQ(dm->Mode(), TdmDolgozo::kNew);
  EXPECT_EQ(f->ed_Nev->Text(), "");
  EXPECT_EQ(f->cbx_Type->ItemIndex(), -1);
  TUser::Type(f->ed_Nev, "Fekete Gábor");
  TUser::Type(f->ed_AnyN, "Fehér Ilona");
  TUser::Type(f->ed_SzulHely, "Győr");
  TUser::Type(f->ded_SzulIdo, "19800101");
  TUser::Type(f->ed_Azon, "U0303");
  TUser::Pick(f->cbx_Type, "Ügyintéző");
  TUser::Type(f->ded_BelDat, "20250102");
  TUser::Type(f->ed_Telep, "Sopron");
  const size_t employees = Rows<Dolgozo>(kDbNumber, REC_Dolgozo).size();
  Click(dm->DataSetPost);
  EXPECT_TRUE(Boxes().empty());
  const std::vector<Dolgozo> rows = Rows<Dolgozo>(kDbNumber, REC_Dolgozo);
  ASSERT_EQ(rows.size(), employees + 1);
  const Dolgozo* added = nullptr;
  for (const Dolgozo& d : rows)
    if (HostText(d.DOL_AZONOSITO) == "U0303") added = &d;
  ASSERT_NE(added, nullptr);
  EXPECT_EQ(HostText(added->DGT_ID), Id(2));
  EXPECT_EQ(added->DOL_SZULIDO, 19800101);
  EXPECT_EQ(added->DOL_KILEPES, 0);
  EXPECT_EQ(added->DOL_TOROLT, 0);
  EXPECT_NE(added->DOL_FELVITEL, 0);
  Cimek address{};
  SetHostText(address.CIM_ID, HostText(added->CIM_ID));
  ASSERT_TRUE(Find(kDbNumber, address, REC_Cimek, KEY_Cimek_CIM_ID));
  EXPECT_EQ(HostText(address.CIM_TELEPULES), "Sopron");
  // The host finds the new clerk.
  EXPECT_EQ(Open("U0303", 1), 0);
  EXPECT_EQ(f->ed_Nev->Text(), "Fekete Gábor");
}

TEST_F(DolgozoTest, ANewEmployeeThatCannotBeWrittenLeavesNoAddressBehind) {
  const std::string taken = NextKey("DOLGOZO");
  Dolgozo clash = Stored(Id(104));
  SetHostText(clash.DOL_ID, taken);
  Insert(kDbNumber, REC_Dolgozo, clash);
  ShowActions();
  ASSERT_EQ(Open("T0101"), 0);
  Click(dm->DataSetInsert);
  for (auto [edit, text] : {std::pair{f->ed_Nev, "Fekete Gábor"}, std::pair{f->ed_AnyN, "Fehér Ilona"},
                            std::pair{f->ed_SzulHely, "Győr"}, std::pair{f->ed_Azon, "U0303"}})
    TUser::Type(edit, text);
  TUser::Type(f->ded_SzulIdo, "19800101");
  TUser::Type(f->ded_BelDat, "20250102");
  TUser::Pick(f->cbx_Type, "Ügyintéző");
  const size_t addresses = Rows<Cimek>(kDbNumber, REC_Cimek).size();
  Click(dm->DataSetPost);  // the employee's key is taken: the level ends with a roll-back
  EXPECT_EQ(driver.Boxes().size(), 1u);
  EXPECT_EQ(Rows<Cimek>(kDbNumber, REC_Cimek).size(), addresses);
  EXPECT_EQ(dm->Mode(), TdmDolgozo::kBrowse);
  EXPECT_EQ(shared->Db->GetDepth(), 0);
}

TEST_F(DolgozoTest, ADatabaseExceptionInsideTheSaveEndsItsLevelAndReleasesTheLock) {
  ShowActions();
  ASSERT_EQ(Open("T0101"), 0);
  Click(dm->DataSetEdit);
  TUser::Type(f->ed_Hsz, "/B");
  qordb::SetFault("ModRec", 10010, 1);
  Click(dm->DataSetPost);
  EXPECT_EQ(driver.Boxes().size(), 1u);  // the application's error box
  EXPECT_EQ(dm->Mode(), TdmDolgozo::kBrowse);
  EXPECT_EQ(shared->Db->GetDepth(), 0);
  EXPECT_EQ(Fnc.pfBeginTransaction(handle, "próba", 0, nullptr), 0);
  Fnc.pfEndTransaction(handle, 0);
  EXPECT_EQ(Other().LockRecord(kDbNumber, REC_Dolgozo, Id(101)), 0);
}

TEST_F(DolgozoTest, SavingNeedsTheRequiredFieldsAndALeavingDateNotBeforeTheEntry) {
  ShowActions();
  ASSERT_EQ(Open("T0101"), 0);
  Click(dm->DataSetEdit);
  // Kovács has a birth date and an entry date; mother's name and birth place are typed.
  TUser::Type(f->ed_AnyN, "Kiss Mária");
  TUser::Type(f->ed_SzulHely, "Pécs");
  // Each row: a field to change, its new text, whether saving is then allowed.
  const struct {
    TCustomEdit* edit;
    const char* text;
    bool complete;
  } rows[] = {
      {f->ded_KilDat, "", true},            // no leaving date
      {f->ded_KilDat, "20150301", true},    // leaving on the entry day
      {f->ded_KilDat, "20150228", false},   // leaving before the entry
      {f->ded_KilDat, "20200101", true},
      {f->ded_BelDat, "", false},           // no entry date
      {f->ded_BelDat, "20150301", true},
      {f->ed_Nev, "", false},
      {f->ed_Nev, "Kovács János", true},
      {f->ed_Azon, "", false},
      {f->ed_Azon, "T0101", true},
      {f->ded_SzulIdo, "", false},
  };
  for (const auto& row : rows) {
    TUser::Clear(row.edit);
    if (*row.text) TUser::Type(row.edit, row.text);
    dm->DataSetPost->Update();
    EXPECT_EQ(dm->DataSetPost->Enabled(), row.complete) << row.edit->Name() << " " << row.text;
  }
  TUser::Type(f->ded_SzulIdo, "19750312");
  f->cbx_Type->SetItemIndex(-1);
  EXPECT_FALSE(dm->IsComplete());
}

TEST_F(DolgozoTest, SavingOutsideTheEditModesIsRefused) {
  ASSERT_EQ(Open("T0101"), 0);
  dm->DataSetPostExecute(nullptr);
  EXPECT_EQ(Boxes(), (std::vector<std::string>{"Rögzítés: Nem megengedett művelet!"}));
  EXPECT_EQ(dm->Mode(), TdmDolgozo::kBrowse);
}

// ---- contacts

// A read of the employee's details that fails (a status returned, or the handler's error
// state after a failed call) is reported, and its list stays empty rather than partial or
// unlit; once it has passed, the same reads report nothing.
TEST_F(DolgozoTest, AFailedReadOfTheDetailsIsReportedNotShownAsNone) {
  ASSERT_EQ(Open("T0101"), 0);
  const auto details = [this] { dm->TakeEmployee(Stored(Id(101))); };
  const auto lights = [this] { dm->FillQualifications(f->sgrJogok, Id(101)); };
  const struct {
    const char* name;
    std::function<void()> fail;
    std::function<void()> action;
    const char* told;
    int rights;  // the qualification rows shown meanwhile
  } cases[] = {
      {"the contacts", [] { qordb::SetFault("FindList", 10000, 1); }, details, "Adatbázis hiba: Lockolási hiba!", 3},
      {"the withdrawals", [] { qordb::SetFault("FindList", 10000, 1, 1); }, details,
       "Adatbázis hiba: Lockolási hiba!", 3},
      {"a qualification's row", [] { qordb::SetFault("FindRec", 10000, 1, 1); }, lights,
       "adatbázis hiba: Lockolási hiba!", 0},
      {"the qualifications in the error state",
       [this] {
         qordb::SetFault("GetAllRec", 10011, 1);
         std::vector<Oklev_erv_kat> rows;
         EXPECT_THROW(shared->Db->GetAllRec(kDbNumber, rows, REC_Oklev_erv_kat), QorExceptBase);
       },
       lights, "adatbázis hiba: Hibás kapcsolat!", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    c.fail();
    driver.ClearRecords();
    c.action();
    EXPECT_EQ(Boxes(), std::vector<std::string>{c.told});
    EXPECT_TRUE(dm->Contacts.empty());
    EXPECT_TRUE(dm->Withdrawals.empty());
    EXPECT_EQ(f->sgrJogok->Items().Count(), c.rights);
    qordb::ClearFaults();
    DbHandler::EndPieceOfWork();
    driver.ClearRecords();
    c.action();
    EXPECT_TRUE(Boxes().empty());
    EXPECT_EQ(f->sgrJogok->Items().Count(), 3);
  }
}

class DolgozoContactTest : public DolgozoTest {
 protected:
  void SetUp() override {
    DolgozoTest::SetUp();
    ShowActions();
    ASSERT_EQ(Open("T0101"), 0);
    Click(dm->DataSetEdit);
    ASSERT_EQ(dm->Mode(), TdmDolgozo::kEdit);
  }
  // The dialog played: a kind picked (none: left) and the text typed over, then "Ment".
  void PlayDialog(const char* kind, const char* text) {
    driver.Modal("TfrmElerhetoseg", [kind, text](TCustomForm& form) {
      auto& d = static_cast<TfrmElerhetoseg&>(form);
      if (kind) TUser::Pick(d.cbTipus, kind);
      TUser::Clear(d.eAdat);
      TUser::Type(d.eAdat, text);
      TUser::Click(d.bOk);
    });
  }
  std::vector<AnsiString> GridRow(int row) { return {f->sgr_Eler->Cells(0, row), f->sgr_Eler->Cells(1, row)}; }
  bool EditAndDeleteEnabled() {
    dm->CallElerhEdit->Update();
    dm->CallElerhDelete->Update();
    EXPECT_EQ(dm->CallElerhEdit->Enabled(), dm->CallElerhDelete->Enabled());
    return dm->CallElerhEdit->Enabled();
  }
};

TEST_F(DolgozoContactTest, AContactIsAddedChangedAndDeleted) {
  EXPECT_FALSE(EditAndDeleteEnabled());
  PlayDialog("Telefon", "+36 1 111 2222");
  TUser::Execute(dm->CallElerhInsert);
  ASSERT_EQ(dm->Contacts.size(), 1u);
  const std::string id = HostText(dm->Contacts[0].ele_id);
  EXPECT_EQ(GridRow(1), (std::vector<AnsiString>{"Telefon", "+36 1 111 2222"}));
  Dolg_eler link{};
  SetHostText(link.ele_id, id);
  ASSERT_TRUE(Find(kDbNumber, link, REC_Dolg_eler, KEY_Dolg_eler_ele_id));
  EXPECT_EQ(HostText(link.DOL_ID), Id(101));
  EXPECT_TRUE(EditAndDeleteEnabled());

  // Changing keeps the contact's key and its link; kind and text change.
  f->sgr_Eler->SetRow(1);
  PlayDialog("E-mail", "kovacs@minta.hu");
  TUser::Execute(dm->CallElerhEdit);
  ASSERT_EQ(dm->Contacts.size(), 1u);
  EXPECT_EQ(HostText(dm->Contacts[0].ele_id), id);
  EXPECT_EQ(HostText(dm->Contacts[0].ELT_ID), Id(4));
  EXPECT_EQ(GridRow(1), (std::vector<AnsiString>{"E-mail", "kovacs@minta.hu"}));
  EXPECT_TRUE(Find(kDbNumber, link, REC_Dolg_eler, KEY_Dolg_eler_ele_id));

  // Deleting asks first; No keeps it, Yes removes the contact and its link.
  driver.Answer(IDNO);
  TUser::Execute(dm->CallElerhDelete);
  EXPECT_EQ(dm->Contacts.size(), 1u);
  driver.Answer(IDYES);
  TUser::Execute(dm->CallElerhDelete);
  EXPECT_EQ(Boxes(), (std::vector<std::string>{"Elérhetőség törlés: Biztos, hogy törli?",
                                              "Elérhetőség törlés: Biztos, hogy törli?"}));
  EXPECT_TRUE(dm->Contacts.empty());
  EXPECT_FALSE(Find(kDbNumber, link, REC_Dolg_eler, KEY_Dolg_eler_ele_id));
  Elerhetoseg contact{};
  SetHostText(contact.ele_id, id);
  EXPECT_FALSE(Find(kDbNumber, contact, REC_Elerhetoseg, KEY_Elerhetoseg_ele_id));
  EXPECT_EQ(GridRow(1), (std::vector<AnsiString>{"", ""}));
  EXPECT_EQ(f->sgr_Eler->RowCount(), 2);
  EXPECT_FALSE(EditAndDeleteEnabled());
}

TEST_F(DolgozoContactTest, AContactWhoseLinkCannotBeWrittenIsTakenBack) {
  const std::string taken = NextKey("ELERHETOSEG");
  Dolg_eler clash{};
  SetHostText(clash.ele_id, taken);
  SetHostText(clash.DOL_ID, Id(104));
  Insert(kDbNumber, REC_Dolg_eler, clash);
  PlayDialog("Telefon", "+36 1 111 2222");
  TUser::Execute(dm->CallElerhInsert);  // the contact row is written, then its link fails
  EXPECT_EQ(driver.Boxes().size(), 1u);
  Elerhetoseg contact{};
  SetHostText(contact.ele_id, taken);
  EXPECT_FALSE(Find(kDbNumber, contact, REC_Elerhetoseg, KEY_Elerhetoseg_ele_id));
  EXPECT_TRUE(dm->Contacts.empty());
  EXPECT_EQ(shared->Db->GetDepth(), 0);
}

TEST_F(DolgozoContactTest, ADeleteThatFailsOnTheContactRowKeepsItsLink) {
  PlayDialog("Telefon", "+36 1 111 2222");
  TUser::Execute(dm->CallElerhInsert);
  ASSERT_EQ(dm->Contacts.size(), 1u);
  const std::string id = HostText(dm->Contacts[0].ele_id);
  Delete(kDbNumber, dm->Contacts[0], REC_Elerhetoseg, KEY_Elerhetoseg_ele_id);  // removed elsewhere meanwhile
  f->sgr_Eler->SetRow(1);
  driver.Answer(IDYES);
  TUser::Execute(dm->CallElerhDelete);  // the link row goes, then the contact row is missing
  ASSERT_EQ(driver.Boxes().size(), 2u);
  EXPECT_EQ(driver.Boxes()[1].caption, "adatbázis hiba");
  Dolg_eler link{};
  SetHostText(link.ele_id, id);
  EXPECT_TRUE(Find(kDbNumber, link, REC_Dolg_eler, KEY_Dolg_eler_ele_id));  // rolled back
  EXPECT_EQ(shared->Db->GetDepth(), 0);
}

TEST_F(DolgozoContactTest, ADatabaseExceptionInsideTheSaveEndsItsLevel) {
  shared->GetNextId(kDbNumber, "ELERHETOSEG");  // the counter exists: the fault meets the contact row
  qordb::SetFault("NewRec", 10010, 1);
  PlayDialog("Telefon", "+36 1 111 2222");
  TUser::Execute(dm->CallElerhInsert);
  EXPECT_EQ(driver.Boxes().size(), 1u);  // the application's error box
  EXPECT_EQ(shared->Db->GetDepth(), 0);
  // No transaction is left open on the connection.
  EXPECT_EQ(Fnc.pfBeginTransaction(handle, "próba", 0, nullptr), 0);
  Fnc.pfEndTransaction(handle, 0);
  EXPECT_TRUE(Rows<Dolg_eler>(kDbNumber, REC_Dolg_eler).empty());
}

TEST_F(DolgozoContactTest, OutsideTheEditModeTheContactActionsAreOff) {
  PlayDialog("Telefon", "+36 1 111 2222");
  TUser::Execute(dm->CallElerhInsert);
  Click(dm->DataSetCancel);
  EXPECT_FALSE(dm->CallElerhInsert->Enabled());
  EXPECT_FALSE(EditAndDeleteEnabled());
}

}  // namespace
