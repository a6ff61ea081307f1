// The vehicle data window on the seeded code lists: the cascade of classes, mixture formations
// and classifications, the combo lines' ids, the view and edit states and the save of the
// vehicle row with its owner's payer type.
#include "masterdata/Dm_gepjarmus.h"

#include <gtest/gtest.h>

#include <utility>

#include "core/SharedDataModule.h"
#include "masterdata/Fra_gepjarmus.h"
#include "masterdata/tests/MasterDataFixture.h"

namespace {

using namespace ecknaplo;
using mdtest::HostText;
using mdtest::Id;
using mdtest::SetHostText;

// The texts of a combo box's lines.
std::vector<AnsiString> Lines(const TComboBox* box) {
  std::vector<AnsiString> out;
  for (int i = 0; i < box->Items().Count(); ++i) out.push_back(box->Items()[i]);
  return out;
}

class GepjarmuSTest : public mdtest::MasterDataTest {
 protected:
  void SetUp() override {
    MasterDataTest::SetUp();
    AddOwnedVehicle();  // @201: petrol @1, class @6, mixture @7, classification @5, owner @201 payer @1
    dm = dmGepjarmuS = new TdmGepjarmuS(nullptr);
    f = fraGepjarmuS = new TfraGepjarmuS(form);
    f->SetParent(form);
    ASSERT_EQ(dm->Init("", true), 0);
  }
  void TearDown() override {
    delete form;  // the frame first
    form = nullptr;
    fraGepjarmuS = nullptr;
    delete dm;
    dmGepjarmuS = nullptr;
    MasterDataTest::TearDown();
  }
  void AddRule(int id, int fuel, int envClass) {
    Ervenyes_kapcs r{};
    SetHostText(r.ERK_ID, Id(id));
    SetHostText(r.HA_ID, Id(fuel));
    SetHostText(r.KVO_ID, Id(envClass));
    Insert(kDbNumber, REC_Ervenyes_kapcs, r);
  }
  void AddMixtureLink(int mixture, int rule) {
    Motkev_ervkap m{};
    SetHostText(m.MKK_ID, Id(mixture));
    SetHostText(m.ERK_ID, Id(rule));
    Insert(kDbNumber, REC_Motkev_ervkap, m);
  }
  void AddClassification(int envClass, int classification, int fuel) {
    Oszt_Besor o{};
    SetHostText(o.KVO_ID, Id(envClass));
    SetHostText(o.BES_ID, Id(classification));
    SetHostText(o.HA_ID, Id(fuel));
    Insert(kDbNumber, REC_Oszt_Besor, o);
  }
  Gepjarmu StoredVehicle(int id = 201) {
    Gepjarmu v{};
    SetHostText(v.GJ_ID, Id(id));
    EXPECT_TRUE(Find(kDbNumber, v, REC_Gepjarmu, KEY_Gepjarmu_GJ_ID));
    return v;
  }
  AnsiString StoredPayerType(int owner = 201) {
    Ugyfel u{};
    SetHostText(u.UF_ID, Id(owner));
    EXPECT_TRUE(Find(kDbNumber, u, REC_Ugyfel, KEY_Ugyfel_UF_ID));
    return HostText(u.UBFT_ID);
  }
  void Edit() {
    TUser::Execute(dm->aMod);
    dm->aMod->Update();
  }
  // The enabling as the idle update leaves it.
  bool SaveEnabled() {
    dm->aSave->Update();
    return dm->aSave->Enabled();
  }

  TdmGepjarmuS* dm = nullptr;
  TfraGepjarmuS* f = nullptr;
};

TEST_F(GepjarmuSTest, OpeningShowsTheStoredVehicleReadOnly) {
  ASSERT_EQ(dm->Init(Id(201), false), 0);
  dm->aMod->Update();
  EXPECT_EQ(f->cbJarmufajta->Text(), "Személygépkocsi");
  EXPECT_EQ(f->cbHajtoanyag->Text(), "Benzin");
  EXPECT_EQ(f->cbHasznalat->Text(), "Magáncélú");
  EXPECT_EQ(f->cbKVO->Text(), "5 5. osztály");
  EXPECT_EQ(f->cbKivitel->Text(), "07 Szabályozott keverékképzés, háromutas katalizátor");
  EXPECT_EQ(f->cbUzem->Text(), "Szabályozott keverékképzés, háromutas katalizátorral");
  EXPECT_EQ(f->cbUgyfType->Text(), "Magánszemély");
  EXPECT_EQ(f->eGyartmanykod->Text(), "OPL");
  EXPECT_EQ(f->eHengerUrt->Text(), "1598");
  EXPECT_TRUE(dm->OwnerFound());
  for (TWinControl* c : std::initializer_list<TWinControl*>{f->cbJarmufajta, f->cbUgyfType, f->eGyartmanykod, f->eLegnTom})
    EXPECT_FALSE(c->Enabled()) << c->Name();
  EXPECT_TRUE(dm->aMod->Enabled());
  EXPECT_FALSE(SaveEnabled());
  EXPECT_FALSE(tanbase::Shared("test").Editing);
}

TEST_F(GepjarmuSTest, AMissingVehicleRowGivesAnEmptyWindowAnd10002) {
  ASSERT_EQ(dm->Init(Id(201), false), 0);  // a full window first
  EXPECT_EQ(dm->Init(Id(999), false), 10002);
  for (const TComboBox* box : {f->cbJarmufajta, f->cbHajtoanyag, f->cbHasznalat, f->cbKVO, f->cbKivitel, f->cbUzem,
                               f->cbUgyfType})
    EXPECT_EQ(box->ItemIndex(), -1) << box->Name();
  for (const TEdit* e : {f->eGyartmanykod, f->eKivitelkod, f->eHengerUrt, f->eMotTelj, f->eLegnTom})
    EXPECT_EQ(e->Text(), "") << e->Name();
  EXPECT_EQ(f->cbKVO->Items().Count(), 0);  // no fuel: no classes
  EXPECT_EQ(f->cbKivitel->Items().Count(), 0);
  EXPECT_FALSE(dm->OwnerFound());
  EXPECT_TRUE(Boxes().empty());
}

TEST_F(GepjarmuSTest, ClassesFollowTheFuelWithoutDuplicatesAndASortedLineMapsToItsOwnId) {
  ASSERT_EQ(dm->Init(Id(201), false), 0);
  // Rules @1 and @2 both join petrol to class @6: one line; rule @5 joins class @2.
  EXPECT_EQ(Lines(f->cbKVO), (std::vector<AnsiString>{"1 1. osztály", "5 5. osztály"}));
  // The list holds @6 first, the sorted box shows it second.
  ASSERT_EQ(dm->EnvClasses.Entries().size(), 2u);
  EXPECT_EQ(dm->EnvClasses.Entries()[0].id, Id(6));
  f->cbKVO->SetItemIndex(0);
  EXPECT_EQ(dm->EnvClasses.ChosenId(), Id(2));
  f->cbKVO->SetItemIndex(1);
  EXPECT_EQ(dm->EnvClasses.ChosenId(), Id(6));
  dm->EnvClasses.SelectById(Id(2));
  EXPECT_EQ(f->cbKVO->ItemIndex(), 0);
  dm->EnvClasses.SelectById(Id(3));  // not offered
  EXPECT_EQ(f->cbKVO->ItemIndex(), -1);
  EXPECT_EQ(dm->EnvClasses.ChosenId(), "");
  // No fuel: no classes, and no mixtures or classifications.
  f->cbHajtoanyag->SetItemIndex(-1);
  dm->FillEnvClassList();
  dm->FillMixtureAndClassificationLists();
  EXPECT_EQ(f->cbKVO->Items().Count(), 0);
  EXPECT_EQ(f->cbKivitel->Items().Count(), 0);
  EXPECT_EQ(f->cbUzem->Items().Count(), 0);
}

TEST_F(GepjarmuSTest, MixturesAreUniqueClassificationsRepeatAsTheyCome) {
  AddMixtureLink(6, 2);             // rule @2 (petrol, class @6) also links mixture @6
  AddMixtureLink(6, 1);             // and rule @1 the same one again
  AddClassification(6, 5, 1);      // classification @5 a second time
  AddClassification(6, 3, 1);
  ASSERT_EQ(dm->Init(Id(201), false), 0);
  EXPECT_EQ(Lines(f->cbKivitel), (std::vector<AnsiString>{
                                     "06 Többpontos befecskendezés, szabályozott katalizátorral",
                                     "07 Szabályozott keverékképzés, háromutas katalizátor"}));
  EXPECT_EQ(Lines(f->cbUzem), (std::vector<AnsiString>{"Szabályozott keverékképzés",
                                                       "Szabályozott keverékképzés, háromutas katalizátorral",
                                                       "Szabályozott keverékképzés, háromutas katalizátorral"}));
}

TEST_F(GepjarmuSTest, AMissingCodeRowStopsItsListWithTheLinesFoundBeforeIt) {
  AddRule(6, 1, 99);  // petrol with a class that has no row
  AddRule(7, 1, 3);   // never reached
  ASSERT_EQ(dm->Init(Id(201), false), 0);
  EXPECT_EQ(Lines(f->cbKVO), (std::vector<AnsiString>{"1 1. osztály", "5 5. osztály"}));

  AddMixtureLink(99, 1);  // a mixture formation without a row: the mixtures stop, no classifications
  ASSERT_EQ(dm->Init(Id(201), false), 0);
  EXPECT_EQ(Lines(f->cbKivitel), (std::vector<AnsiString>{"07 Szabályozott keverékképzés, háromutas katalizátor"}));
  EXPECT_EQ(f->cbUzem->Items().Count(), 0);
  EXPECT_TRUE(Boxes().empty());
}

// The four fixed lists are read at the module's start (the fixture's first Init) and kept: an
// opening reads none of them again, the next start does. Inactive payer types are not offered.
TEST_F(GepjarmuSTest, TheFixedListsAreReadAtTheStartWithTheActivePayerTypes) {
  for (const TComboBox* box : {f->cbJarmufajta, f->cbHajtoanyag, f->cbHasznalat})
    EXPECT_FALSE(Lines(box).empty()) << box->Name();
  const std::vector<AnsiString> seeded{"Magánszemély", "Saját telephely", "Gazdálkodó szervezet"};
  EXPECT_EQ(Lines(f->cbUgyfType), seeded);
  for (const auto& [id, active] : {std::pair{4, "\x00"}, std::pair{5, "\x02"}, std::pair{6, "\x01"}}) {
    zovuzed::UgyfBefizTip t{};
    SetHostText(t.UBFT_ID, Id(id));
    SetHostText(t.UBFT_NEV, "Típus " + std::to_string(id));
    t.UBFT_Aktiv = active[0];
    Insert(zovuzed::kDbNumber, zovuzed::REC_UgyfBefizTip, t);
  }
  ASSERT_EQ(dm->Init(Id(201), false), 0);
  EXPECT_EQ(Lines(f->cbUgyfType), seeded);
  ASSERT_EQ(dm->Init("", true), 0);
  EXPECT_EQ(Lines(f->cbUgyfType),
            (std::vector<AnsiString>{"Magánszemély", "Saját telephely", "Gazdálkodó szervezet", "Típus 6"}));
}

TEST_F(GepjarmuSTest, SaveIsEnabledOnlyAfterAChangeWithEveryListChosen) {
  ASSERT_EQ(dm->Init(Id(201), false), 0);
  EXPECT_FALSE(SaveEnabled());  // view state
  Edit();
  EXPECT_FALSE(dm->aMod->Enabled());
  EXPECT_FALSE(SaveEnabled());  // edit state, nothing changed yet
  TUser::Type(f->eMotTelj, "5");
  EXPECT_TRUE(SaveEnabled());
  // Another fuel empties the classes: nothing can be saved until class, mixture and
  // classification are chosen again.
  TUser::Pick(f->cbHajtoanyag, "Dízel");
  EXPECT_EQ(Lines(f->cbKVO), (std::vector<AnsiString>{"5 5. osztály"}));
  EXPECT_FALSE(SaveEnabled());
  TUser::Pick(f->cbKVO, "5 5. osztály");
  EXPECT_EQ(Lines(f->cbKivitel), (std::vector<AnsiString>{"16 Közvetlen befecskendezésű dízel"}));
  EXPECT_EQ(f->cbKVO->Hint, "5 5. osztály");
  EXPECT_TRUE(f->cbKVO->ShowHint);
  EXPECT_FALSE(SaveEnabled());
  TUser::Pick(f->cbKivitel, 0);
  EXPECT_FALSE(SaveEnabled());
  TUser::Pick(f->cbUzem, "Dízel, nem szabályozott");
  EXPECT_TRUE(SaveEnabled());
}

TEST_F(GepjarmuSTest, WithoutAnOwnerThePayerTypeMustStillBeChosenButOnlyTheVehicleIsWritten) {
  Gepj_ugyfel link{};
  SetHostText(link.GJUF_ID, Id(201));
  Delete(kDbNumber, link, REC_Gepj_ugyfel, KEY_Gepj_ugyfel_GJUF_ID);
  ASSERT_EQ(dm->Init(Id(201), false), 0);
  EXPECT_FALSE(dm->OwnerFound());
  EXPECT_EQ(f->cbUgyfType->ItemIndex(), -1);
  Edit();
  TUser::Type(f->eKivitelkod, "K1");
  EXPECT_FALSE(SaveEnabled());
  TUser::Pick(f->cbUgyfType, "Gazdálkodó szervezet");
  ASSERT_TRUE(SaveEnabled());
  TUser::Execute(dm->aSave);
  EXPECT_EQ(form->ModalResult(), mrOk);
  EXPECT_EQ(HostText(StoredVehicle().GJ_KIVITELKOD), "K1");
  EXPECT_EQ(StoredPayerType(), Id(1));
}

TEST_F(GepjarmuSTest, SavingWritesTheVehicleRowWholeAndTheOwnersPayerType) {
  ASSERT_EQ(dm->Init(Id(201), false), 0);
  Edit();
  TUser::Pick(f->cbJarmufajta, "Kistehergépkocsi");
  TUser::Pick(f->cbHasznalat, "Taxi");
  TUser::Clear(f->eGyartmanykod);
  TUser::Type(f->eKivitelkod, "5D");
  TUser::Pick(f->cbUgyfType, "Gazdálkodó szervezet");
  ASSERT_TRUE(SaveEnabled());
  TUser::Execute(dm->aSave);
  EXPECT_EQ(form->ModalResult(), mrOk);
  EXPECT_FALSE(tanbase::Shared("test").Editing);
  EXPECT_FALSE(f->cbJarmufajta->Enabled());
  const Gepjarmu v = StoredVehicle();
  EXPECT_EQ(HostText(v.GJF_ID), Id(2));
  EXPECT_EQ(HostText(v.SZH_ID), Id(3));
  EXPECT_EQ(HostText(v.KVO_ID), Id(6));
  EXPECT_EQ(HostText(v.GJ_GYARTMANYKOD), "");  // written as typed, empty too
  EXPECT_EQ(HostText(v.GJ_KIVITELKOD), "5D");
  EXPECT_EQ(HostText(v.GJ_RENDSZAM), "ABC123");  // columns the window does not show are kept
  EXPECT_EQ(v.GJ_GYARTASIEV, 2005);
  EXPECT_EQ(StoredPayerType(), Id(3));
  EXPECT_TRUE(Boxes().empty());
}

TEST_F(GepjarmuSTest, AMissingCustomerRowLeavesTheVehicleRowUnwrittenAndTheWindowEditing) {
  ASSERT_EQ(dm->Init(Id(201), false), 0);
  Edit();
  TUser::Type(f->eKivitelkod, "X9");
  TUser::Pick(f->cbUgyfType, "Gazdálkodó szervezet");
  Ugyfel owner{};
  SetHostText(owner.UF_ID, Id(201));
  Delete(kDbNumber, owner, REC_Ugyfel, KEY_Ugyfel_UF_ID);  // removed elsewhere meanwhile
  ASSERT_TRUE(SaveEnabled());
  TUser::Execute(dm->aSave);
  ASSERT_EQ(Boxes(), (std::vector<std::string>{
                         "Hiba történt!: Hiba lépett fel az adatok rögzítése közben!\nKérem ismételje meg a műveletet."}));
  // One transaction: the vehicle row was taken back with the failed customer row.
  EXPECT_EQ(HostText(StoredVehicle().GJ_KIVITELKOD), "");
  EXPECT_EQ(form->ModalResult(), mrNone);
  EXPECT_TRUE(tanbase::Shared("test").Editing);
  EXPECT_TRUE(f->eKivitelkod->Enabled());
  EXPECT_EQ(shared->Db->GetDepth(), 0);
}

TEST_F(GepjarmuSTest, CancelAsksOnlyAfterAChangeAndClosesFromTheViewState) {
  ASSERT_EQ(dm->Init(Id(201), false), 0);
  // Edit state without a change: back to the view state without a question.
  Edit();
  TUser::Execute(dm->aCancel);
  EXPECT_TRUE(Boxes().empty());
  EXPECT_FALSE(tanbase::Shared("test").Editing);
  EXPECT_EQ(form->ModalResult(), mrNone);
  // After a change: asked once; No keeps the edit state and the change.
  Edit();
  TUser::Type(f->eMotTelj, "9");
  driver.Answer(IDNO);
  TUser::Execute(dm->aCancel);
  ASSERT_EQ(Boxes(), (std::vector<std::string>{"Figyelem!: Kilépéskor a módosítások elvesznek!\nValóban kilép?"}));
  EXPECT_TRUE(tanbase::Shared("test").Editing);
  EXPECT_EQ(f->eMotTelj->Text(), "749");
  // Yes: the view state, the inputs keep their values, nothing is written.
  driver.Answer(IDYES);
  TUser::Execute(dm->aCancel);
  EXPECT_FALSE(tanbase::Shared("test").Editing);
  EXPECT_EQ(f->eMotTelj->Text(), "749");
  EXPECT_EQ(HostText(StoredVehicle().GJ_MOTORTELJ), "74");
  EXPECT_EQ(form->ModalResult(), mrNone);
  // Cancel in the view state closes the window with the cancel result.
  TUser::Execute(dm->aCancel);
  EXPECT_EQ(form->ModalResult(), mrCancel);
}

TEST_F(GepjarmuSTest, AClassNotValidForTheFuelOpensWithoutAChosenClass) {
  Gepjarmu v = StoredVehicle();
  SetHostText(v.KVO_ID, Id(3));  // no rule joins petrol and class @3
  Replace(kDbNumber, REC_Gepjarmu, KEY_Gepjarmu_GJ_ID, v);
  ASSERT_EQ(dm->Init(Id(201), false), 0);
  EXPECT_EQ(f->cbKVO->ItemIndex(), -1);
  EXPECT_EQ(f->cbKivitel->Items().Count(), 0);
  Edit();
  TUser::Type(f->eMotTelj, "1");
  EXPECT_FALSE(SaveEnabled());
}

// The clerk chooses another fuel with class, mixture formation and classification while the
// validity rules change elsewhere: the four are written only while a rule still allows them.
struct RuleChange {
  const char* name;
  std::vector<int> rules;                       // rules deleted
  std::vector<std::pair<int, int>> mixtureLinks;  // mixture formation, rule: links deleted
  bool classificationGone;                      // the classifications of class @6 and fuel @3 deleted
  bool allowed;
};

void PrintTo(const RuleChange& c, std::ostream* os) { *os << c.name; }

// Fuel @3 with class @6 has rules @21 and @22, each linking mixture @7; classification @5 is
// given to the class and fuel.
class GepjarmuSRuleTest : public GepjarmuSTest, public ::testing::WithParamInterface<RuleChange> {
 protected:
  void ChangeRulesElsewhere(const RuleChange& c) {
    for (int id : c.rules) {
      Ervenyes_kapcs r{};
      SetHostText(r.ERK_ID, Id(id));
      Delete(kDbNumber, r, REC_Ervenyes_kapcs, KEY_Ervenyes_kapcs_ERK_ID);
    }
    for (const auto& [mixture, rule] : c.mixtureLinks) {
      Motkev_ervkap m{};
      SetHostText(m.MKK_ID, Id(mixture));
      SetHostText(m.ERK_ID, Id(rule));
      Delete(kDbNumber, m, REC_Motkev_ervkap, KEY_Motkev_ervkap_MKK_ERK);
    }
    if (c.classificationGone) {
      Oszt_Besor o{};
      SetHostText(o.KVO_ID, Id(6));
      SetHostText(o.HA_ID, Id(3));
      Delete(kDbNumber, o, REC_Oszt_Besor, KEY_Oszt_Besor_KVO_HA);
    }
  }
};

INSTANTIATE_TEST_SUITE_P(Cases, GepjarmuSRuleTest,
                         ::testing::Values(RuleChange{"OneOfTwoRulesGone", {21}, {}, false, true},
                                           RuleChange{"BothRulesGone", {21, 22}, {}, false, false},
                                           RuleChange{"MixtureLinksGone", {}, {{7, 21}, {7, 22}}, false, false},
                                           RuleChange{"ClassificationGone", {}, {}, true, false}),
                         [](const ::testing::TestParamInfo<RuleChange>& info) { return std::string(info.param.name); });

TEST_P(GepjarmuSRuleTest, TheFuelsGroupIsWrittenOnlyWhileARuleAllowsIt) {
  ASSERT_EQ(dm->Init(Id(201), false), 0);
  Edit();
  TUser::Pick(f->cbHajtoanyag, "Benzin-alkohol");
  TUser::Pick(f->cbKVO, "5 5. osztály");
  TUser::Pick(f->cbKivitel, "07 Szabályozott keverékképzés, háromutas katalizátor");
  TUser::Pick(f->cbUzem, "Szabályozott keverékképzés, háromutas katalizátorral");
  TUser::Type(f->eKivitelkod, "K3");
  ASSERT_TRUE(SaveEnabled());
  ChangeRulesElsewhere(GetParam());
  TUser::Execute(dm->aSave);
  const Gepjarmu v = StoredVehicle();
  EXPECT_EQ(shared->Db->GetDepth(), 0);
  if (GetParam().allowed) {
    EXPECT_TRUE(Boxes().empty());
    EXPECT_EQ(form->ModalResult(), mrOk);
    EXPECT_EQ(HostText(v.HA_ID), Id(3));
    EXPECT_EQ(HostText(v.GJ_KIVITELKOD), "K3");
    return;
  }
  // Nothing written; the window stays in its edit state with the clerk's choice.
  EXPECT_EQ(Boxes(), (std::vector<std::string>{"Hiba!: A gépjármű adatai nincsenek megfelelően kitöltve!"}));
  EXPECT_EQ(form->ModalResult(), mrNone);
  EXPECT_TRUE(tanbase::Shared("test").Editing);
  EXPECT_EQ(f->cbHajtoanyag->Text(), "Benzin-alkohol");
  EXPECT_EQ(HostText(v.HA_ID), Id(1));
  EXPECT_EQ(HostText(v.GJ_KIVITELKOD), "");
}

}  // namespace
