/*
 * Drives the certificate print of TdmStatEc from stored rows to the finished page. The fixture
 * opens a seeded database, and each test inserts a certificate with its sheet link, results,
 * limits, checks and replacement links, then calls PrintCertificate. The outcome is read back from
 * three places: the fields of cdsTanusitvany, the labels of the shared form frmTanPrintView, and
 * the text of the PDF job or the pages of the scripted preview. Rows must be inserted before the
 * print that reads them. Failures are told apart by how they surface, as a message box or as a
 * thrown DbStatusError.
 */
#include "issuing/dm_StatEc.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "core/HostRecords.h"
#include "core/frm_QorPreview.h"
#include "core/tests/CoreTestDb.h"
#include "platform/qordb/QorDbHost.h"
#include "dbclient/dbHandler.h"
#include "platform/report/Printers.h"
#include "platform/report/QRPreview.h"
#include "platform/vcl/Driver.h"
#include "platform/win/CodePage.h"
#include "schema/ECKRAKT.h"
#include "testsupport/LayoutCheck.h"
#include "testsupport/TestText.h"

namespace {

using namespace ecknaplo;
using ec::SetHostText;

using ectest::Id;


constexpr int kPetrolLogId = 101;   // "B..." of the demo station
constexpr int kDieselLog = 102;   // "D..."
constexpr int kReplacementLog = 201;  // "P...", added by the fixture
constexpr int kPetrolSheetItem = 101;  // descriptor of sheet B2600001

// Shared set-up for the print tests, with builders that insert one row each. Ids are passed as
// plain numbers and turned into the stored form by Id, so rows refer to each other by repeating
// the same number.
class StatEcTest : public coretest::SeededDb {
 protected:
  // The database comes first because the replacement log is inserted into it and dm->Init receives
  // its handle. The form is created before dm, so it already exists when a print starts.
  void SetUp() override {
    SeededDb::SetUp();
    Printer().Configure(TPrinter::PdfPrinterIn(dir.Linux("print")));
    // The printer outlives a single test, and jobs left from an earlier one would spoil the job
    // counts checked here.
    Printer().ClearJobs();
    Naplo log{};
    SetHostText(log.NAP_ID, Id(kReplacementLog));
    // Type 3 is the type of a replacement log, whose number starts with "P"; the print-kind test
    // depends on this row.
    SetHostText(log.NAT_ID, Id(3));
    SetHostText(log.NAA_ID, Id(1));
    SetHostText(log.NAP_SZAM, "P1401231000126");
    Insert(kDbNumber, REC_Naplo, log);
    // The form is held by a global raw pointer that the fixture owns. Tests read its captions
    // after a print, so it has to outlive the print.
    frmTanPrintView = new TfrmTanPrintView(nullptr);
    dm = std::make_unique<TdmStatEc>(nullptr);
    dm->Init(HostDb());
  }
  // Undoes SetUp in reverse: dm goes while the form and the database still exist. A test that has
  // already deleted the form must leave the pointer null, so that the delete here does nothing.
  void TearDown() override {
    dm.reset();
    delete frmTanPrintView;
    frmTanPrintView = nullptr;
    SeededDb::TearDown();
  }
  // Init takes the connection handle as a pointer. The integer is widened to pointer size first,
  // so the cast loses no bits.
  void* HostDb() const { return reinterpret_cast<void*>(static_cast<intptr_t>(handle)); }

  // A certificate of the petrol or diesel sheet type, rating 1 unless changed.
  static Tanusitvany Cert(int id, int log = kPetrolLogId, int sheetType = 1) {
    // Value initialisation leaves every field not set below at zero or empty, which the print
    // treats as no value; a test overrides just the fields it is about.
    Tanusitvany t{};
    SetHostText(t.TAN_ID, Id(id));
    SetHostText(t.NAP_ID, Id(log));
    SetHostText(t.IGT_ID, Id(sheetType));
    SetHostText(t.MIN_ID, Id(1));
    SetHostText(t.PLASZ_ID, Id(1));
    SetHostText(t.HA_ID, Id(1));
    SetHostText(t.KVO_ID, Id(6));
    SetHostText(t.TAN_RENDSZAM, "ABC-123");
    SetHostText(t.TAN_UF_NEV, "Kovács János");
    SetHostText(t.TAN_UF_IRSZAM, "1111");
    SetHostText(t.TAN_UF_TELEPUL, "Budapest");
    SetHostText(t.TAN_UF_KUZTERHSZ, "Fő utca 1.");
    SetHostText(t.TAN_FH_IRSZ, "2000");
    SetHostText(t.TAN_FH_TELEPUL, "Szentendre");
    SetHostText(t.TAN_FH_KOZTERHSZ, "Dózsa út 5.");
    SetHostText(t.TAN_TANADONEV, "Nagy Péter");
    SetHostText(t.TAN_REGIIGLAP, "B1111111");
    t.TAN_GYARTASI_EV = 2005;
    // First registration is kept as year and month, 200112 printing as "2001.12.", while the two
    // dates below carry the day as well, 20260115 printing as "2026.01.15.".
    t.TAN_FORGALOMBA = 200112;
    t.TAN_KILOMETER = 123456;
    t.TAN_KIALLITAS = 20260115;
    t.TAN_ERVENYES = 20280115;
    t.TAN_MUNKALAPSZAM = 4711;
    return t;
  }
  void Add(const Tanusitvany& t) { Insert(kDbNumber, REC_Tanusitvany, t); }
  // Ties a certificate to the stock descriptor that carries its sheet number. The link lives in
  // the stock database, not in the log's, and without it the print stops with a message.
  void LinkSheet(int tan, int kel = kPetrolSheetItem) {
    ECKRAKT::TANUS_KESZLEI l{};
    SetHostText(l.KEL_ID, Id(kel));
    SetHostText(l.TAN_ID, Id(tan));
    Insert(ECKRAKT::kDbNumber, ECKRAKT::REC_TANUS_KESZLEI, l);
  }
  // One measured value of a certificate. The gas flag sends it to the cOZ_ field of its type
  // instead of the cOM_ field, so one type can have both.
  void AddResult(int mee, int tan, int type, const char* value, bool gas = false) {
    Meresi_eredmeny r{};
    SetHostText(r.MEE_ID, Id(mee));
    SetHostText(r.MTIP_ID, Id(type));
    SetHostText(r.TAN_ID, Id(tan));
    SetHostText(r.MEE_EREDMENY, value);
    r.MEE_GAZ = gas ? 1 : 0;
    Insert(kDbNumber, REC_Meresi_eredmeny, r);
  }
  // One limit of a measured value, attached to the result's id and not to the certificate's. Kind
  // 1 ends up in the cOG_ field and kind 2 in the cOS_ field.
  void AddLimit(int gya, int mee, int kind, const char* value) {
    Gyari_adat g{};
    SetHostText(g.GYA_ID, Id(gya));
    SetHostText(g.ADF_ID, Id(kind));
    SetHostText(g.MEE_ID, Id(mee));
    SetHostText(g.GYA_ERTEK, value);
    Insert(kDbNumber, REC_Gyari_adat, g);
  }
  // One subjective check. Status 1 prints as "Megfelelt", 0 as "Nem felelt meg" and 2 as "Nincs
  // megadva".
  void AddCheck(int sub, int tan, int svt, int status) {
    Szubjektiv s{};
    SetHostText(s.SUB_ID, Id(sub));
    SetHostText(s.TAN_ID, Id(tan));
    SetHostText(s.SVT_ID, Id(svt));
    s.SUB_STATUSZ = status;
    Insert(kDbNumber, REC_Szubjektiv, s);
  }
  void AddReplacement(int kind, int tan) {
    Potlas_Tanus p{};
    SetHostText(p.POT_ID, Id(kind));
    SetHostText(p.TAN_ID, Id(tan));
    Insert(kDbNumber, REC_Potlas_Tanus, p);
  }

  // A field of the last print's record.
  std::string Field(const char* name) {
    // Opens the dataset just for the read and closes it again, so the tests that expect it
    // inactive after a failed print are not disturbed by an earlier lookup.
    dm->cdsTanusitvany->Open();
    std::string v = dm->cdsTanusitvany->FieldByName(name)->AsString();
    dm->cdsTanusitvany->Close();
    return v;
  }
  bool IsNull(const char* name) {
    dm->cdsTanusitvany->Open();
    const bool null = dm->cdsTanusitvany->FieldByName(name)->IsNull();
    dm->cdsTanusitvany->Close();
    return null;
  }
  // The text of the only printed PDF, in UTF-8.
  std::string PrintedText() {
    // This expectation does not end the test, so the empty list has to be handled before back() is
    // called on it.
    EXPECT_EQ(Printer().Jobs().size(), 1u);
    if (Printer().Jobs().empty()) return "";
    return ectest::PdfText(Printer().Jobs().back().FileName);
  }
  // Test literals are Windows-1250 while the PDF text is UTF-8; both sides must be in one encoding
  // before a search.
  static std::string U(const char* cp1250) { return Cp1250ToUtf8(cp1250); }

  // The scope refers to the driver, so the driver is declared first: members are destroyed in
  // reverse order, and the scope ends before the driver does.
  TScriptedDriver driver;
  TUserDriverScope scope{driver};
  std::unique_ptr<TdmStatEc> dm;
};

// Each field is defined once, also those several measurement types share (MOT_HOM is the
// name of two); the certificate's id comes first and is hidden.
TEST_F(StatEcTest, EachFieldIsDefinedOnce) {
  TFieldDefs& defs = dm->cdsTanusitvany->FieldDefs();
  ASSERT_GT(defs.Count(), 1);
  EXPECT_EQ(defs.Items(0)->Name, "TAN_ID");
  EXPECT_TRUE(defs.Items(0)->Hidden);
  // Compares each pair once, ignoring case, since two names that differ just in case would count
  // as the same field.
  for (int i = 0; i < defs.Count(); ++i)
    for (int j = i + 1; j < defs.Count(); ++j)
      EXPECT_NE(AnsiCompareText(defs.Items(i)->Name, defs.Items(j)->Name), 0) << defs.Items(i)->Name;
  // The lower-case spelling is deliberate: the lookup has to find cOG_MOT_HOM and its three
  // siblings whatever the case.
  for (const char* prefix : {"cOG_", "cOS_", "cOM_", "cOZ_"}) EXPECT_NE(defs.Find(std::string(prefix) + "mot_hom"), nullptr) << prefix;
}

// Follows one petrol certificate through the whole print: rows to dataset fields, fields to form,
// form to PDF text. Result 11 has both limits, so type 5 fills the cOG_, cOS_ and cOM_ fields, and
// the gas result 12 fills the cOZ_ field beside them.
TEST_F(StatEcTest, PrintsAnIssuedPetrolCertificateWithItsValuesToPdf) {
  Add(Cert(5001));
  LinkSheet(5001);
  AddCheck(1, 5001, 1, 1);
  AddCheck(2, 5001, 2, 2);
  AddCheck(3, 5001, 3, 0);
  AddCheck(4, 5001, 8, 1);
  AddResult(11, 5001, 5, "0,12");
  AddLimit(21, 11, 1, "0,30");
  AddLimit(22, 11, 2, "0,50");
  AddResult(12, 5001, 5, "0,08", true);
  AddResult(13, 5001, 1, "65");

  dm->PrintCertificate(Id(5001), false);

  // No message box may appear on a good print, so this comes before the values are looked at.
  EXPECT_TRUE(driver.Boxes().empty());
  EXPECT_EQ(dm->PrintKind, pkNotRating3);
  EXPECT_EQ(dm->SheetType, Id(1));
  EXPECT_EQ(Field("cIGLAP_SZAM"), "B2600001");
  EXPECT_EQ(Field("TAN_FORGALOMBA"), "2001.12.");
  EXPECT_EQ(Field("TAN_KIALLITAS"), "2026.01.15.");
  EXPECT_EQ(Field("TAN_ERVENYES"), "2028.01.15.");
  EXPECT_EQ(Field("NAP_SZAM"), "B1401231000126");
  EXPECT_EQ(Field("MIN_NEV"), "Megfelelt");
  EXPECT_EQ(Field("cPLASZ_NEV"), "Zöld");
  EXPECT_EQ(Field("KVO_KOD"), "5");
  EXPECT_EQ(Field("cUF_CIM"), "1111. Budapest, Fő utca 1.");
  EXPECT_EQ(Field("cVIZSGHELY_CIM"), "2000. Szentendre, Dózsa út 5. ");
  EXPECT_EQ(Field("cS_EM_CSOK_EGY"), "Megfelelt");
  EXPECT_EQ(Field("cS_ALT_KORNY_ALL"), "Nincs megadva");
  EXPECT_EQ(Field("cS_KAT_GEP_TUZ"), "Nem felelt meg");
  EXPECT_EQ(Field("cS_MIL_LAMP_MUK"), "Megfelelt");
  EXPECT_EQ(Field("cOG_ALAPJ_CO"), "0,30");
  EXPECT_EQ(Field("cOS_ALAPJ_CO"), "0,50");
  EXPECT_EQ(Field("cOM_ALAPJ_CO"), "0,12");
  EXPECT_EQ(Field("cOZ_ALAPJ_CO"), "0,08");
  EXPECT_TRUE(IsNull("cOZ_MOT_HOM"));  // the gas row before was of another type
  EXPECT_TRUE(IsNull("PPO_ID"));
  // The row captions come from the measurement types.
  EXPECT_EQ(frmTanPrintView->qrlAlapjCo->Caption, "Alapjárati CO");
  EXPECT_EQ(frmTanPrintView->qrlLeFord->Caption, "Leszabályozási fordulatszám");

  // The fields were right above; this proves that they also reach the paper.
  const std::string text = PrintedText();
  for (const char* expected :
       {"TANÚSÍTVÁNY", "Ottó - motoros gépkocsi környezetvédelmi felülvizsgálata", "ABC-123", "B2600001",
        "Kovács János", "0,12", "0,30", "0,50", "0,08", "123456", "4711", "Nagy Péter", "Zöld", "Nem felelt meg",
        "A környezetvédelmi felülvizsgálaton mért motorolaj-hőmérséklet benzines mérésnél: 65 °C"})
    EXPECT_NE(text.find(U(expected)), std::string::npos) << U(expected);
  // The petrol and diesel layouts share one form, so the title of the other layout must be absent.
  EXPECT_EQ(text.find("Diesel - motoros"), std::string::npos);
}

// Two prints run on the same form. The first fills the diesel oil sentences, the second has no
// type 11 row, and the captions must be emptied in between or the second sheet would show the
// first one's temperatures.
TEST_F(StatEcTest, DieselCertificateWithPreviewAndTheOilSentencesOfTheNextPrintStartEmpty) {
  Add(Cert(5002, kDieselLog, 2));
  LinkSheet(5002, 106);
  AddResult(11, 5002, 11, "55");
  AddResult(12, 5002, 11, "60", true);
  // The preview is modal, so its handling is scripted before the print starts. The handler checks
  // the pages while the window is open and then closes it.
  driver.Modal("TfrmQorPreview", [](TCustomForm& f) {
    TQRPrinter* shown = static_cast<TfrmQorPreview&>(f).QRPreview->QRPrinter();
    ASSERT_NE(shown, nullptr);
    ectest::ExpectReadableLayout(shown->Pages);
    f.SetModalResult(mrCancel);
  });
  dm->PrintCertificate(Id(5002), true);
  // Nothing pending proves that the preview really opened and its checks ran; the empty job list
  // shows that previewing alone prints nothing.
  EXPECT_EQ(driver.PendingModals(), 0u);
  EXPECT_TRUE(Printer().Jobs().empty());
  EXPECT_EQ(Field("cIGLAP_SZAM"), "D2600001");
  EXPECT_EQ(frmTanPrintView->qrlDOlajHo->Caption,
            "A környezetvédelmi felülvizsgálaton mért motorolaj-hőmérséklet dízeles mérésnél: 55 °C");
  EXPECT_EQ(frmTanPrintView->qrlDGOlajHo->Caption,
            "A környezetvédelmi felülvizsgálaton mért motorolaj-hőmérséklet gázos mérésnél: 60 °C");

  // A certificate without engine-temperature rows does not inherit the sentences.
  Add(Cert(5003, kDieselLog, 2));
  LinkSheet(5003, 107);
  // Type 12 gives the certificate a value to print without giving it an engine temperature.
  AddResult(13, 5003, 12, "800");
  dm->PrintCertificate(Id(5003), false);
  for (TQRLabel* l : {frmTanPrintView->qrlDOlajHo, frmTanPrintView->qrlDGOlajHo, frmTanPrintView->qrlBOlajHo,
                      frmTanPrintView->qrlBGOlajHo})
    EXPECT_EQ(l->Caption, "") << l->Name();
  const std::string text = PrintedText();
  EXPECT_NE(text.find("Diesel - motoros"), std::string::npos);
  EXPECT_NE(text.find("800"), std::string::npos);
  EXPECT_EQ(text.find("motorolaj"), std::string::npos);
}

// Tests both ends of each range. Type 1 gets its sentence from 40 to 69. Type 11 gets it from 50
// to 70, but as a gas result 40 is enough and 70 is too much. Surrounding blanks are accepted, and
// "55.5" is not, as it is no whole number.
TEST_F(StatEcTest, EngineTemperatureSentencesKeepTheirRanges) {
  struct Case {
    int type;
    const char* value;
    bool gas;
    bool sentence;
  };
  const Case cases[] = {
      {1, "40", false, true},  {1, "69", false, true},  {1, "39", false, false}, {1, "70", false, false},
      {1, "40", true, true},   {1, "70", true, false},  {1, " 55 ", false, true}, {1, "55.5", false, false},
      {11, "50", false, true}, {11, "70", false, true}, {11, "49", false, false}, {11, "71", false, false},
      {11, "40", true, true},  {11, "70", true, false},
  };
  int id = 6000;
  for (const Case& c : cases) {
    // A new id per case keeps the certificates apart. The result reuses the same number, which is
    // fine because it is the key of another table.
    ++id;
    Add(Cert(id, c.type == 1 ? kPetrolLogId : kDieselLog, c.type == 1 ? 1 : 2));
    LinkSheet(id);
    AddResult(id, id, c.type, c.value, c.gas);
    dm->PrintCertificate(Id(id), true);
    TQRLabel* l = c.type == 1 ? (c.gas ? frmTanPrintView->qrlBGOlajHo : frmTanPrintView->qrlBOlajHo)
                              : (c.gas ? frmTanPrintView->qrlDGOlajHo : frmTanPrintView->qrlDOlajHo);
    EXPECT_EQ(!l->Caption.empty(), c.sentence) << c.type << " '" << c.value << "' " << c.gas;
    if (c.sentence) {
      // The sentence shows the trimmed value: " 55 " has to appear as ": 55 °C".
      EXPECT_NE(l->Caption.find(": " + std::string(Trim(c.value)) + " °C"), std::string::npos);
    }
  }
  EXPECT_TRUE(driver.Boxes().empty());
}

// The kind is a sum of bits. A rating other than 3 gives 8, replacement link 1 adds 1 and link 2
// adds 2, so both links give 8 + 1 + 2 = 11. The replacement log without links gives 8 + 4 = 12,
// and rating 3 gives 0 on either log.
TEST_F(StatEcTest, LogNumberReplacementLinksAndRatingMakeThePrintKind) {
  struct Case {
    int log;
    int rating;
    int reason;            // PPO_ID, 0 none
    std::vector<int> pot;  // replacement links
    uint16_t kind;
    const char* sheetNo;  // nullptr: null field
  };
  // The sheet number follows the kind: null for 0, the linked sheet's number for 8 and 9, empty
  // for 12, and the certificate's own TAN_REGIIGLAP, "B1111111", as soon as link 2 is present.
  const Case cases[] = {
      {kPetrolLogId, 3, 0, {}, 0, nullptr},
      {kPetrolLogId, 1, 0, {}, 8, "B2600001"},
      {kReplacementLog, 1, 0, {}, 12, ""},
      {kReplacementLog, 3, 0, {}, 0, nullptr},
      {kReplacementLog, 1, 2, {1}, 9, "B2600001"},
      {kReplacementLog, 1, 2, {2}, 10, "B1111111"},
      {kReplacementLog, 1, 2, {1, 2}, 11, "B1111111"},
  };
  int id = 7000;
  for (const Case& c : cases) {
    Tanusitvany t = Cert(++id, c.log);
    SetHostText(t.MIN_ID, Id(c.rating));
    if (c.reason) SetHostText(t.PPO_ID, Id(c.reason));
    Add(t);
    LinkSheet(id);
    for (int kind : c.pot) AddReplacement(kind, id);
    dm->PrintCertificate(Id(id), true);
    EXPECT_EQ(dm->PrintKind, c.kind) << id;
    // The form keeps its own copy of the kind, and it must agree with the one dm worked out.
    EXPECT_EQ(frmTanPrintView->PrintKind(), c.kind) << id;
    if (c.sheetNo)
      EXPECT_EQ(Field("cIGLAP_SZAM"), c.sheetNo) << id;
    else
      EXPECT_TRUE(IsNull("cIGLAP_SZAM")) << id;
    // The subjective checks print only without a replacement.
    const bool replacement = c.kind & 3;
    // The two low bits are the replacement links: 9 & 3 is 1, so the title is off, while 12 & 3 is
    // 0 and it stays on.
    EXPECT_EQ(frmTanPrintView->qrlBSubjTitle->Enabled, !replacement) << id;
  }
  EXPECT_TRUE(driver.Boxes().empty());
}

// Gathers the odd inputs that must not stop a print: a code without a row, zero dates, two checks
// for one field, two results of one type and an unknown type.
TEST_F(StatEcTest, CodeNamesTakeTheLastMatchAndLaterResultsWin) {
  Tanusitvany t = Cert(5004);
  SetHostText(t.MKK_ID, Id(999));  // no such row
  SetHostText(t.PPO_ID, Id(3));
  // The two zero dates end differently: the first registration prints as "0.0.", the expiry
  // becomes a null field.
  t.TAN_FORGALOMBA = 0;
  t.TAN_ERVENYES = 0;
  Add(t);
  LinkSheet(5004);
  // Checks 1 and 5 share one field. The first would print "Nincs megadva", the second "Megfelelt",
  // and the later row decides.
  AddCheck(1, 5004, 1, 2);
  AddCheck(2, 5004, 5, 1);  // the same field as check 1
  AddResult(11, 5004, 4, "800");
  AddResult(12, 5004, 4, "850");
  AddResult(13, 5004, 99, "1");  // a type the print does not know
  dm->PrintCertificate(Id(5004), true);
  EXPECT_EQ(Field("MKK_KOD"), "");
  EXPECT_EQ(Field("PPO_ID"), Id(3));
  EXPECT_EQ(Field("cPPO_NEV"), "Megrongálódott");
  EXPECT_EQ(Field("TAN_FORGALOMBA"), "0.0.");
  EXPECT_TRUE(IsNull("TAN_ERVENYES"));
  EXPECT_EQ(Field("cS_EM_CSOK_EGY"), "Megfelelt");
  EXPECT_EQ(Field("cOM_ALAPJ_FORD"), "850");
}

// Both layouts with every data text at the longest value it can hold stay whole inside their
// boxes and off each other: the certificate's texts at their widths (names 80 characters,
// towns 30, streets 80, addresses cut to their 80, vehicle texts and codes at theirs; the
// replaced sheet's number as its masked edit gives it), the measured values and limits at
// their fields' sizes; code names are the seeded ones.
TEST_F(StatEcTest, EveryDataTextAtItsFullLengthStaysWholeInItsBox) {
  using ectest::LongCode;
  using ectest::LongNumber;
  using ectest::LongText;
  const struct {
    int id, log, sheetType;
    bool replacement;
  } cases[] = {{5101, kPetrolLogId, 1, false}, {5102, kDieselLog, 2, true}};
  // One counter numbers checks, results and limits alike and is not reset between the
  // certificates. The first uses 101 to 222 (8 checks, then 19 types × 2 × 3 rows), so the second
  // starts at 223 without a clash.
  int row = 100;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sheetType);
    Tanusitvany t = Cert(c.id, c.log, c.sheetType);
    SetHostText(t.MIN_ID, Id(2));
    SetHostText(t.PPO_ID, c.replacement ? Id(1) : "");
    // An array put into a pair turns into a pointer, so field points into t itself and strcpy
    // fills the record. Each field needs room for the given length plus the closing zero.
    for (auto [field, size] : {std::pair{t.TAN_RENDSZAM, 7}, {t.TAN_GYARTMANY, 15}, {t.TAN_TIPUSKOD, 40},
                               {t.TAN_GYARTMANYKOD, 40}, {t.TAN_ALVAZSZAM, 30}, {t.TAN_MOTORSZAM, 30},
                               {t.TAN_MOTORKOD, 30}, {t.TAN_UF_IRSZAM, 4}, {t.TAN_FH_IRSZ, 4},
                               {t.TAN_UGYINTEZO, 30}, {t.TAN_TANADO, 30}, {t.TAN_REGIIGLAP, 12}})
      std::strcpy(field, LongCode(static_cast<size_t>(size)).c_str());
    for (auto [field, size] : {std::pair{t.TAN_TIPUSKIVITEL, 30}, {t.TAN_UF_NEV, 80}, {t.TAN_UF_TELEPUL, 30},
                               {t.TAN_UF_KUZTERHSZ, 80}, {t.TAN_UGYINTEZONEV, 80}, {t.TAN_TANADONEV, 80},
                               {t.TAN_FH_NEV, 80}, {t.TAN_FH_TELEPUL, 30}, {t.TAN_FH_KOZTERHSZ, 80}})
      std::strcpy(field, LongText(static_cast<size_t>(size)).c_str());
    t.TAN_KILOMETER = 99999999;
    t.TAN_MUNKALAPSZAM = 99999999;
    Add(t);
    if (c.replacement) AddReplacement(1, c.id);
    LinkSheet(c.id, c.sheetType == 1 ? kPetrolSheetItem : 106);
    for (int svt = 1; svt <= 8; ++svt) AddCheck(++row, c.id, svt, 0);
    // Every measurement type with a measured and a gas value, each with both limits.
    for (int type = 1; type <= 19; ++type)
      for (bool gas : {false, true}) {
        // The result's id is kept, because both limits refer to it after the counter has moved on.
        const int mee = ++row;
        AddResult(mee, c.id, type, LongNumber(20).c_str(), gas);
        AddLimit(++row, mee, 1, LongNumber(20).c_str());
        AddLimit(++row, mee, 2, LongNumber(20).c_str());
      }
    // A handler serves one preview, so it is scripted anew for each certificate.
    driver.Modal("TfrmQorPreview", [](TCustomForm& f) {
      TQRPrinter* shown = static_cast<TfrmQorPreview&>(f).QRPreview->QRPrinter();
      ASSERT_NE(shown, nullptr);
      ectest::ExpectReadableLayout(shown->Pages);
      f.SetModalResult(mrCancel);
    });
    dm->PrintCertificate(Id(c.id), true);
    EXPECT_EQ(driver.PendingModals(), 0u);
    EXPECT_TRUE(driver.Boxes().empty());
    // Complements the layout check: the name has to arrive uncut in the field, not merely fit its
    // box.
    EXPECT_EQ(Field("TAN_UF_NEV"), LongText(80));
  }
}

// Here the date has eight digits instead of six. The day is dropped and the month loses its
// leading zero, 20050314 giving "2005.3.".
TEST_F(StatEcTest, StoredYearMonthAndDayPrintsYearAndMonth) {
  Tanusitvany t = Cert(5005);
  t.TAN_FORGALOMBA = 20050314;
  Add(t);
  LinkSheet(5005);
  dm->PrintCertificate(Id(5005), true);
  EXPECT_EQ(Field("TAN_FORGALOMBA"), "2005.3.");
}

// These errors are reported to the user in a box and do not throw: a sheet type that is unknown
// (9) or zero, and a certificate without a linked sheet.
TEST_F(StatEcTest, FailuresAreShownAndNothingPrints) {
  struct Case {
    int sheetType;
    bool linked;
    const char* message;
  };
  const Case cases[] = {
      {9, true, "Tanúsítvány típusa nem meghatározható"},
      {0, true, "Tanúsítvány típusa nem meghatározható"},
      {1, false, "Igazolólap száma nem található!"},
  };
  int id = 8000;
  for (const Case& c : cases) {
    Add(Cert(++id, kPetrolLogId, c.sheetType));
    if (c.linked) LinkSheet(id);
    // Forgets the box of the previous case, so exactly one box per case can be required.
    driver.ClearRecords();
    dm->PrintCertificate(Id(id), false);
    const auto boxes = driver.Boxes();
    ASSERT_EQ(boxes.size(), 1u) << id;
    EXPECT_EQ(boxes[0].caption, "Tanúsítvány nyomtatás");
    EXPECT_EQ(boxes[0].text, c.message);
    EXPECT_EQ(boxes[0].flags & MB_ICONERROR, static_cast<unsigned>(MB_ICONERROR));
    // An early exit must not leave the dataset open.
    EXPECT_FALSE(dm->cdsTanusitvany->Active());
  }
  EXPECT_TRUE(Printer().Jobs().empty());
}

// Unlike the failures above, a missing certificate is the caller's business: the not-found status
// 10002 is thrown and no box is shown.
TEST_F(StatEcTest, AnUnknownCertificateReachesTheCallerAsItsStatus) {
  try {
    dm->PrintCertificate(Id(4242), false);
    ADD_FAILURE() << "no status thrown";
  } catch (const DbStatusError& e) {
    EXPECT_EQ(e.Status(), 10002);
  }
  EXPECT_TRUE(driver.Boxes().empty());
  EXPECT_TRUE(Printer().Jobs().empty());
  EXPECT_FALSE(dm->cdsTanusitvany->Active());
}

// A read of the print that fails reaches the caller as its status, as the certificate's own
// read does: nothing prints with the log number, the replacement kind, the checks, the results
// or the limits missing; once it has passed, the certificate prints.
TEST_F(StatEcTest, AFailedReadOfThePrintReachesTheCallerAndNothingPrints) {
  Add(Cert(5001));
  LinkSheet(5001);
  AddCheck(1, 5001, 1, 1);
  AddResult(11, 5001, 5, "0,12");
  AddLimit(21, 11, 1, "0,30");
  // The last number is how many calls of that entry succeed before the fault strikes. FindRec
  // passes once for the certificate and then fails for the log. FindList is called for links,
  // checks, results and limits in that order, so an extra list read in the print would shift which
  // case hits which read.
  const struct {
    const char* name;
    const char* entry;
    int after;
  } cases[] = {{"the log", "FindRec", 1},
               {"the replacement links", "FindList", 0},
               {"the checks", "FindList", 1},
               {"the results", "FindList", 2},
               {"a result's limits", "FindList", 3}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    qordb::SetFault(c.entry, 10000, 1, c.after);
    try {
      dm->PrintCertificate(Id(5001), false);
      ADD_FAILURE() << "no status thrown";
    } catch (const DbStatusError& e) {
      EXPECT_EQ(e.Status(), 10000);
    }
    // The fault has to be gone before the next case and before the final print, which must succeed
    // on the same rows.
    qordb::ClearFaults();
    EXPECT_TRUE(Printer().Jobs().empty());
    EXPECT_FALSE(dm->cdsTanusitvany->Active());
  }
  dm->PrintCertificate(Id(5001), false);
  EXPECT_EQ(Printer().Jobs().size(), 1u);
}

// With the global form missing, the print has to build one, use it and drop it without leaving a
// pointer behind.
TEST_F(StatEcTest, WithoutAPrintFormThePrintMakesAndDropsItsOwn) {
  delete frmTanPrintView;
  frmTanPrintView = nullptr;
  Add(Cert(5006));
  LinkSheet(5006);
  dm->PrintCertificate(Id(5006), false);
  EXPECT_EQ(frmTanPrintView, nullptr);
  EXPECT_NE(PrintedText().find("B2600001"), std::string::npos);
}

// The code tables load in order; the first empty one stops the rest.
class StatEcEmptyTest : public StatEcTest {
 protected:
  // Opens the database without the seeding and skips the rest of the usual set-up, so dm stays
  // null. The inherited TearDown still runs and copes with that.
  void SetUp() override { Open(false); }
};

TEST_F(StatEcEmptyTest, AnEmptyCodeTableIsShownAndStopsTheLoad) {
  // A local module is used because Init itself is under test and its message box must be the first
  // one recorded.
  TdmStatEc m(nullptr);
  m.Init(HostDb());
  const auto boxes = driver.Boxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].caption, "Tanúsítvány nyomtatás inicializáció");
  EXPECT_EQ(boxes[0].text, DbHandler::ErrorText(10002));
  // Both lists being empty shows that loading ended at the first table; the database handler is
  // nevertheless kept.
  EXPECT_TRUE(m.Ratings.empty());
  EXPECT_TRUE(m.MeasurementTypes.empty());
  ASSERT_NE(m.Db, nullptr);
  EXPECT_TRUE(m.OwnsObjects);
}

}  // namespace
