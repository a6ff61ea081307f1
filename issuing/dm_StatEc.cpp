/*
 * Prints one certificate: its row and the rows that belong to it are gathered into a single record
 * of cdsTanusitvany, which the petrol or diesel layout of the print form then shows. Init has to
 * run before PrintCertificate, because it creates the database handler and the dataset and loads
 * the code tables that turn ids into names. The filling steps share Certificate, PrintKind and
 * SheetType and depend on their order: the log step adds the PrintKind bits by which the results
 * step picks the sheet number, and the results step sets the SheetType that selects the layout. An
 * error of type Exception ends in a message box and does not reach the caller.
 */
#include "issuing/dm_StatEc.h"

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <unordered_set>

#include "base/MadeAtLoad.h"
#include "core/HostRecords.h"
#include "core/SharedDataModule.h"
#include "core/frm_QorPreview.h"
#include "dbclient/dbHandler.h"
#include "platform/vcl/Dialogs.h"
#include "platform/win/WinLocale.h"
#include "process/TanShared.h"

// The constructor does not set this pointer; the destructor clears it if it still points to the
// object being destroyed.
TdmStatEc* dmStatEc = nullptr;

namespace {

using namespace ecknaplo;
using ec::HostText;

// Ids are compared as text, so the leading zeros count and a constant has to keep its full 23
// characters.
constexpr const char* kRating3 = "00000000000000000000003";
// This and the next id are compared with the certificate's IGT_ID to choose between the two
// layouts.
constexpr const char* kPetrolSheet = "00000000000000000000001";
constexpr const char* kDieselSheet = "00000000000000000000002";
constexpr const char* kPrintCaption = "Tanúsítvány nyomtatás";
constexpr const char* kInitCaption = "Tanúsítvány nyomtatás inicializáció";

// A measurement type: its name, the sizes of its four value fields (0: the dataset has no
// such field) and the print form's row label.
struct MeasurementType {
  const char* id;
  const char* name;
  int factory, fallback, measured, gas;  // cOG_, cOS_, cOM_, cOZ_
  // A pointer to member keeps the table constant and independent of a form; SetRowCaptions applies
  // it to the form it is given.
  TQRLabel* TfrmTanPrintView::*label;
};

using F = TfrmTanPrintView;
// Two ids may share a name: 1 and 11 both fill the MOT_HOM fields, 4 and 12 the ALAPJ_FORD fields,
// but each has its own label. DefineFields takes the sizes from the first of them, so rows with
// the same name have to keep the same sizes.
constexpr MeasurementType kMeasurementTypes[] = {
    {"00000000000000000000001", "MOT_HOM", 20, 20, 20, 20, &F::qrlMotHomB},
    {"00000000000000000000011", "MOT_HOM", 20, 20, 20, 20, &F::qrlMotHomD},
    {"00000000000000000000002", "ALAP_ELOGY", 15, 15, 15, 15, &F::qrlAlapElogy},
    {"00000000000000000000003", "ZARSZOG", 15, 15, 15, 15, &F::qrlZarszog},
    {"00000000000000000000004", "ALAPJ_FORD", 20, 10, 10, 20, &F::qrlAlapjFordB},
    {"00000000000000000000012", "ALAPJ_FORD", 20, 10, 10, 20, &F::qrlAlapjFordD},
    {"00000000000000000000005", "ALAPJ_CO", 10, 10, 10, 20, &F::qrlAlapjCo},
    {"00000000000000000000006", "ALAPJ_CH", 10, 10, 10, 20, &F::qrlAlapjCh},
    {"00000000000000000000007", "EMEL_UJAR_FORD", 10, 10, 20, 20, &F::qrlEmelUjarFord},
    {"00000000000000000000008", "EMEL_UJAR_CO", 20, 20, 10, 20, &F::qrlEmelUjarCo},
    {"00000000000000000000009", "LAMBDA", 20, 20, 20, 20, &F::qrlLambda},
    {"00000000000000000000010", "LAMBDA_SZAM", 20, 20, 20, 20, &F::qrlLambdaSzam},
    {"00000000000000000000013", "LE_FORD", 20, 20, 20, 20, &F::qrlLeFord},
    {"00000000000000000000014", "LE_FORD_IDO", 20, 20, 20, 20, &F::qrlLeFordIdo},
    {"00000000000000000000015", "GYORS_IDO", 20, 20, 20, 20, &F::qrlGyorsIdo},
    {"00000000000000000000016", "GEPK_FUST_JELL", 20, 20, 20, 20, &F::qrlGepkFustJell},
    {"00000000000000000000017", "MER_ALK_MJEL", 0, 0, 20, 0, &F::qrlMerAlkMjel},
    {"00000000000000000000018", "ALK_SZONDA", 0, 0, 10, 0, &F::qrlAlkSzonda},
    {"00000000000000000000019", "SZARAM_MUSZ_ATM", 0, 0, 20, 0, &F::qrlSzaramMuszAtm},
};
// These two ids also stand in the table above; FillResults tests them only after finding the type
// there, so removing a row would also stop its temperature sentence.
constexpr const char* kPetrolTemperature = "00000000000000000000001";
constexpr const char* kDieselTemperature = "00000000000000000000011";

// Null means a type that the print has no row for; both callers skip it.
const MeasurementType* FindMeasurementType(const std::string& id) {
  for (const MeasurementType& t : kMeasurementTypes)
    if (id == t.id) return &t;
  return nullptr;
}

// The dataset's fields.
struct FieldSpec {
  // The size counts for the text types; number and date fields carry 0.
  const char* name;
  TFieldType type;
  int size;
};
// The filling methods address these fields by name, so a name changed here has to change there
// too. TAN_ID is missing because DefineFields adds it separately as a hidden field.
constexpr FieldSpec kFields[] = {
    {"TAN_RENDSZAM", ftString, 7},       {"TAN_GYARTMANY", ftString, 15},     {"TAN_TIPUSKOD", ftString, 40},
    {"TAN_TIPUSKIVITEL", ftString, 30},  {"TAN_ALVAZSZAM", ftString, 30},     {"TAN_MOTORSZAM", ftString, 30},
    {"TAN_MOTORKOD", ftString, 30},      {"TAN_GYARTASI_EV", ftBCD, 0},       {"TAN_FORGALOMBA", ftString, 80},
    {"TAN_UF_NEV", ftString, 80},        {"TAN_KILOMETER", ftBCD, 0},         {"TAN_KIALLITAS", ftDateTime, 0},
    {"TAN_ERVENYES", ftDateTime, 0},     {"TAN_UGYINTEZO", ftString, 30},     {"TAN_TANADO", ftString, 30},
    {"TAN_GYARTMANYKOD", ftString, 40},  {"TAN_MUNKALAPSZAM", ftBCD, 0},      {"TAN_UGYINTEZONEV", ftString, 80},
    {"TAN_TANADONEV", ftString, 80},     {"TAN_FH_NEV", ftString, 80},        {"TAN_REGIIGLAP", ftString, 30},
    {"PPO_ID", ftString, 23},            {"MIN_NEV", ftString, 80},           {"HA_NEV", ftString, 80},
    {"MKK_KOD", ftFixedChar, 2},         {"BES_NEV", ftString, 180},          {"GJF_NEV", ftString, 80},
    {"SZH_NEV", ftString, 80},           {"KVO_KOD", ftBCD, 0},               {"cPLASZ_NEV", ftString, 30},
    {"cPPO_NEV", ftString, 80},          {"NAP_SZAM", ftFixedChar, 14},       {"cUF_CIM", ftString, 80},
    {"cVIZSGHELY_CIM", ftString, 80},    {"cS_EM_CSOK_EGY", ftString, 40},    {"cS_ALT_KORNY_ALL", ftString, 40},
    {"cS_KAT_GEP_TUZ", ftString, 40},    {"cS_MIL_LAMP_MUK", ftString, 40},   {"cS_TOLT_RUD_MUK", ftString, 40},
    {"cIGLAP_SZAM", ftString, 20},
};

// The field of a subjective check id; null for the ids the print skips.
const char* SubjectiveField(const std::string& svtId) {
  // Several ids lead to one field, for example 1 and 5 to cS_EM_CSOK_EGY. If a certificate had
  // both, the one read later would stay.
  static const std::map<std::string, const char*> fields = {
      {"00000000000000000000001", "cS_EM_CSOK_EGY"},   {"00000000000000000000005", "cS_EM_CSOK_EGY"},
      {"00000000000000000000002", "cS_ALT_KORNY_ALL"}, {"00000000000000000000006", "cS_ALT_KORNY_ALL"},
      {"00000000000000000000003", "cS_KAT_GEP_TUZ"},   {"00000000000000000000004", "cS_MIL_LAMP_MUK"},
      {"00000000000000000000008", "cS_MIL_LAMP_MUK"},  {"00000000000000000000007", "cS_TOLT_RUD_MUK"},
  };
  const auto it = fields.find(svtId);
  return it == fields.end() ? nullptr : it->second;
}
// Made as the library loads (base/MadeAtLoad.h).
[[maybe_unused]] const bool fieldsMadeAtLoad = forkfresh::MadeAtLoad([] { SubjectiveField(std::string()); });

// Any status other than 1 and 2, 0 included, reads as not passed.
const char* SubjectiveText(int32_t status) {
  if (status == 1) return "Megfelelt";
  if (status == 2) return "Nincs megadva";
  return "Nem felelt meg";
}

// The text of the last row whose id equals id; "" when none does.
template <class Row, class Text>
AnsiString NameOf(const std::vector<Row>& rows, const char (&id)[24], Text text) {
  AnsiString name;
  // The row's own address is read as its id, so a Row type used here has to begin with its 24-byte
  // id. The loop does not stop at a match, which is why the last one wins.
  for (const Row& r : rows)
    if (std::strncmp(reinterpret_cast<const char*>(&r), id, 24) == 0) name = text(r);
  return name;
}

// An engine temperature as the sentence prints it: the text trimmed and read as a whole
// decimal number, 0 when it is none.
int Temperature(const AnsiString& text) { return StrToIntDef(Trim(text), 0); }

// Both limits belong to the range. A petrol value of 69 gives a sentence and 70 gives "", while
// the diesel range of 50 to 70 still accepts 70. A text that is no number arrives as 0, below the
// low limits used here, and so prints nothing.
AnsiString TemperatureSentence(const char* kind, int value, int low, int high) {
  if (value < low || value > high) return "";
  char buf[160];
  std::snprintf(buf, sizeof buf, "A környezetvédelmi felülvizsgálaton mért motorolaj-hőmérséklet %s mérésnél: %d °C",
                kind, value);
  return buf;
}

// Without an Application the box simply has no owner window.
void ShowError(const char* caption, const AnsiString& text) {
  MessageBoxA(Application ? Application->Handle() : nullptr, text.c_str(), caption, MB_ICONERROR);
}

// A code table into its vector; a status that is no error is shown and stops the sequence.
template <class T>
bool LoadTable(DbHandler& db, std::vector<T>& out, int recType) {
  const int st = db.GetAllRec(kDbNumber, out, recType);
  if (st == 0) return true;
  ShowError(kInitCaption, DbHandler::FailureText(st));
  return false;
}

}  // namespace

TdmStatEc::TdmStatEc(TComponent* AOwner) : TDataModule(AOwner) {
  SetName("dmStatEc");
  cdsTanusitvany = new TClientDataSet(this);
  cdsTanusitvany->SetName("cdsTanusitvany");
  // Only the field definitions are made here; the dataset itself is created in Init.
  DefineFields();
}

TdmStatEc::~TdmStatEc() {
  // The flag is set only when Init created both objects, so a handler put in from outside is not
  // deleted here.
  if (OwnsObjects) {
    delete Db;
    delete PrintHelper;
  }
  if (dmStatEc == this) dmStatEc = nullptr;
}

void TdmStatEc::DefineFields() {
  TFieldDefs& defs = cdsTanusitvany->FieldDefs();
  defs.Add("TAN_ID", ftFixedChar, 23)->Hidden = true;
  for (const FieldSpec& f : kFields) defs.Add(f.name, f.type, f.size);
  // The names defined so far by their compare keys (as Find matches them): a field that
  // several measurement types share is defined once.
  std::unordered_set<std::string> defined;
  // Keys are taken from the definitions themselves, so the fixed fields added above count as
  // defined too.
  for (int i = 0; i < defs.Count(); ++i) defined.insert(defs.NameKey(i));
  for (const MeasurementType& t : kMeasurementTypes) {
    const std::string n = t.name;
    // Each type asks for up to four fields. Type 1 adds all four MOT_HOM fields, type 11 finds
    // them defined and adds none, and type 17 has only a measured size and adds just
    // cOM_MER_ALK_MJEL. The size is tested before the name is recorded, so a field that is left
    // out does not count as defined.
    const std::pair<const char*, int> values[] = {
        {"cOG_", t.factory}, {"cOS_", t.fallback}, {"cOM_", t.measured}, {"cOZ_", t.gas}};
    for (const auto& [prefix, size] : values)
      if (size > 0 && defined.insert(CompareKeyTextA(prefix + n)).second) defs.Add(prefix + n, ftString, size);
  }
}

void TdmStatEc::Init(void* hostDb) {
  // A second call keeps the existing handler and helper, whatever hostDb it is given.
  if (!Db) {
    Db = new DbHandler(reinterpret_cast<QdbHandle>(hostDb));
    PrintHelper = NewTanShared(hostDb);
    OwnsObjects = true;
  }
  // Creating the dataset also opens it; it is closed again because PrintCertificate opens it for
  // each print and closes it afterwards.
  cdsTanusitvany->CreateDataSet();
  cdsTanusitvany->Close();
  DbHandler& db = *Db;
  // The && chain loads the tables in turn and stops at the first that fails, so the later ones are
  // not read. The caller gets no result; a name looked up in an empty table prints as "".
  LoadTable(db, Ratings, REC_Minosites) && LoadTable(db, StickerColours, REC_Plakett_szin) &&
      LoadTable(db, Fuels, REC_Hajtoanyag) && LoadTable(db, Mixtures, REC_Motorkiv_keverek) &&
      LoadTable(db, Classifications, REC_Besorolas) && LoadTable(db, VehicleKinds, REC_Gepj_fajtak) &&
      LoadTable(db, Usages, REC_Szolg_hasz) && LoadTable(db, EnvClasses, REC_Osztaly) &&
      LoadTable(db, ReplacementReasons, REC_Pla_potlas_ok) && LoadTable(db, MeasurementTypes, REC_Meres_tipus);
}

void TdmStatEc::SetText(const char* field, const AnsiString& text) {
  cdsTanusitvany->FieldByName(field)->SetAsString(text);
}

void TdmStatEc::PrintCertificate(AnsiString tanId, bool preview) {
  // These members outlive a print, so they are reset first. PrintKind in particular is only ever
  // added to later, and an old bit would change the next certificate's sheet number and checks.
  TanId = tanId;
  PrintKind = 0;
  SheetType.clear();
  std::memset(&Certificate, 0, sizeof Certificate);

  // A form that already exists is used and left alone; only one made here is deleted at the end.
  // It has to be in the global pointer because FillResults reaches the form through it.
  const bool ownForm = frmTanPrintView == nullptr;
  if (ownForm) frmTanPrintView = new TfrmTanPrintView(this);
  TfrmTanPrintView& form = *frmTanPrintView;
  // Ends the print whichever way it leaves.
  struct End {
    // The destructor runs when the function is left, after the catch block too, so the form and
    // dataset still exist while an error box is open.
    TdmStatEc* dm;
    bool ownForm;
    ~End() {
      if (ownForm) {
        delete frmTanPrintView;
        frmTanPrintView = nullptr;
      }
      dm->cdsTanusitvany->Close();
    }
  } end{this, ownForm};

  // The captions a certificate without engine-temperature rows must not inherit.
  for (TQRLabel* l : {form.qrlBOlajHo, form.qrlBGOlajHo, form.qrlDOlajHo, form.qrlDGOlajHo}) l->Caption = "";

  try {
    if (!cdsTanusitvany->Active()) cdsTanusitvany->Open();
    // The dataset may hold an earlier record; emptying it leaves exactly the one appended next,
    // which stays in insert state until Post.
    cdsTanusitvany->EmptyDataSet();
    cdsTanusitvany->Append();

    ec::SetHostText(Certificate.TAN_ID, tanId);
    const int st = Db->FindRec(kDbNumber, Certificate, REC_Tanusitvany, KEY_Tanusitvany_TAN_ID);
    if (st != 0) throw DbStatusError(st);
    // This bit has to be set before FillLogData, which tests it to recognise a print of the
    // measurement only.
    if (HostText(Certificate.MIN_ID) != kRating3) PrintKind |= pkNotRating3;

    FillCertificateFields();
    FillCodeNames();
    // The log data comes before the results because it sets the replacement and measurement-only
    // bits that FillResults reads.
    FillLogData();
    FillResults();

    // Posting ends the insert, and the form receives the dataset standing on its one record.
    cdsTanusitvany->Post();
    cdsTanusitvany->First();
    SetRowCaptions(form);
    form.Prepare(cdsTanusitvany, PrintKind);

    if (cdsTanusitvany->RecNo() == -1) throw Exception("A kiválasztott tanúsítvány adatai hiányosak!");
    // A sheet type that is neither petrol nor diesel leaves no layout to print and ends in the
    // error box.
    TQuickRep* layout = nullptr;
    if (SheetType == kPetrolSheet)
      layout = form.PrintViewB;
    else if (SheetType == kDieselSheet)
      layout = form.PrintViewD;
    else
      throw Exception("Tanúsítvány típusa nem meghatározható");
    // The subjective checks are switched off as soon as either replacement bit is set.
    form.ShowSubjectiveChecks(layout, !(PrintKind & (pkSheetReplacement | pkStickerReplacement)));

    TfrmQorPreview previewForm(nullptr);
    if (preview)
      previewForm.Preview(layout);
    else
      layout->Print();
  } catch (const Exception& e) {
    ShowError(kPrintCaption, e.Message());
  }
}

void TdmStatEc::FillCertificateFields() {
  const Tanusitvany& t = Certificate;
  SetText("TAN_ID", HostText(t.TAN_ID));
  const std::pair<const char*, AnsiString> texts[] = {
      {"TAN_RENDSZAM", HostText(t.TAN_RENDSZAM)},
      {"TAN_GYARTMANY", HostText(t.TAN_GYARTMANY)},
      {"TAN_TIPUSKOD", HostText(t.TAN_TIPUSKOD)},
      {"TAN_TIPUSKIVITEL", HostText(t.TAN_TIPUSKIVITEL)},
      {"TAN_ALVAZSZAM", HostText(t.TAN_ALVAZSZAM)},
      {"TAN_MOTORSZAM", HostText(t.TAN_MOTORSZAM)},
      {"TAN_MOTORKOD", HostText(t.TAN_MOTORKOD)},
      {"TAN_UF_NEV", HostText(t.TAN_UF_NEV)},
      {"TAN_UGYINTEZO", HostText(t.TAN_UGYINTEZO)},
      {"TAN_TANADO", HostText(t.TAN_TANADO)},
      {"TAN_GYARTMANYKOD", HostText(t.TAN_GYARTMANYKOD)},
      {"TAN_UGYINTEZONEV", HostText(t.TAN_UGYINTEZONEV)},
      {"TAN_TANADONEV", HostText(t.TAN_TANADONEV)},
      {"TAN_FH_NEV", HostText(t.TAN_FH_NEV)},
      {"TAN_REGIIGLAP", HostText(t.TAN_REGIIGLAP)},
  };
  for (const auto& [field, text] : texts) SetText(field, text);
  // Year and month; the stored value may also carry a day (yyyymmdd).
  const int32_t reg = t.TAN_FORGALOMBA;
  // 20150312 is above 999999, so its day is divided away to 201503; a value of 201503 stays as it
  // is. Both print as "2015.3.", with no leading zero in the month.
  const int32_t yearMonth = reg > 999999 || reg < -999999 ? reg / 100 : reg;
  SetText("TAN_FORGALOMBA", std::to_string(yearMonth / 100) + "." + std::to_string(yearMonth % 100) + ".");
  cdsTanusitvany->FieldByName("TAN_GYARTASI_EV")->SetAsInteger(t.TAN_GYARTASI_EV);
  cdsTanusitvany->FieldByName("TAN_KILOMETER")->SetAsInteger(t.TAN_KILOMETER);
  cdsTanusitvany->FieldByName("TAN_MUNKALAPSZAM")->SetAsInteger(t.TAN_MUNKALAPSZAM);
  cdsTanusitvany->FieldByName("TAN_KIALLITAS")->SetAsDateTime(TdmShared::IntToDate(t.TAN_KIALLITAS));
  // A validity date of 0 leaves the field unset instead of converting 0 to a date.
  if (t.TAN_ERVENYES != 0)
    cdsTanusitvany->FieldByName("TAN_ERVENYES")->SetAsDateTime(TdmShared::IntToDate(t.TAN_ERVENYES));
  if (t.PPO_ID[0]) SetText("PPO_ID", HostText(t.PPO_ID));
}

void TdmStatEc::FillCodeNames() {
  const Tanusitvany& t = Certificate;
  SetText("MIN_NEV", NameOf(Ratings, t.MIN_ID, [](const Minosites& r) { return HostText(r.MIN_NEV); }));
  SetText("HA_NEV", NameOf(Fuels, t.HA_ID, [](const Hajtoanyag& r) { return HostText(r.HA_NEV); }));
  SetText("MKK_KOD", NameOf(Mixtures, t.MKK_ID, [](const Motorkiv_keverek& r) { return HostText(r.MKK_KOD); }));
  SetText("BES_NEV", NameOf(Classifications, t.BES_ID, [](const Besorolas& r) { return HostText(r.BES_NEV); }));
  SetText("GJF_NEV", NameOf(VehicleKinds, t.GJF_ID, [](const Gepj_fajtak& r) { return HostText(r.GJF_NEV); }));
  SetText("SZH_NEV", NameOf(Usages, t.SZH_ID, [](const Szolg_hasz& r) { return HostText(r.SZH_NEV); }));
  // The class code goes into its number field as text, so a missing class can be passed as "" and
  // is not mistaken for code 0.
  SetText("KVO_KOD", NameOf(EnvClasses, t.KVO_ID, [](const Osztaly& r) { return std::to_string(r.KVO_KOD); }));
  SetText("cPLASZ_NEV",
          NameOf(StickerColours, t.PLASZ_ID, [](const Plakett_szin& r) { return HostText(r.PLASZ_NEV); }));
  SetText("cPPO_NEV",
          NameOf(ReplacementReasons, t.PPO_ID, [](const Pla_potlas_ok& r) { return HostText(r.PPO_NEV); }));
}

// Adds the worksheet number and the PrintKind bits that come from the log and the replacement
// links. A non-zero status that ThrowIfFailed does not throw ends the step early and keeps the
// bits found so far.
void TdmStatEc::FillLogData() {
  Naplo log{};
  std::memcpy(log.NAP_ID, Certificate.NAP_ID, sizeof log.NAP_ID);
  // A failed read is thrown as its status, as the certificate's own read is.
  if (ThrowIfFailed(Db->FindRec(kDbNumber, log, REC_Naplo, KEY_Naplo_NAP_ID)) != 0) return;
  const AnsiString number = HostText(log.NAP_SZAM);
  SetText("NAP_SZAM", number);
  // Three things together make a print of the measurement only: a log number beginning with 'P',
  // no replacement reason, and a rating other than 3.
  if (!number.empty() && number[0] == 'P' && Certificate.PPO_ID[0] == '\0' && (PrintKind & pkNotRating3))
    PrintKind |= pkMeasurementOnly;

  Potlas_Tanus key{};
  std::memcpy(key.TAN_ID, Certificate.TAN_ID, sizeof key.TAN_ID);
  std::vector<Potlas_Tanus> links;
  if (ThrowIfFailed(Db->FindList(kDbNumber, &key, links, REC_Potlas_Tanus, KEY_Potlas_Tanus_TAN_ID)) != 0) return;
  // Both bits may end up set when the certificate has a link of each kind; FillResults then
  // follows the sticker bit.
  for (const Potlas_Tanus& l : links) {
    const AnsiString kind = HostText(l.POT_ID);
    if (kind == "00000000000000000000001") PrintKind |= pkSheetReplacement;
    if (kind == "00000000000000000000002") PrintKind |= pkStickerReplacement;
  }
}

// Fills the addresses, checks, measured values and sheet number. It writes to the form's
// temperature captions as well as to the dataset, so it needs the form that PrintCertificate has
// put in place.
void TdmStatEc::FillResults() {
  const Tanusitvany& t = Certificate;
  // The separators are added even when a part is empty: "1111", "Budapest" and "Fő utca 1." give
  // "1111. Budapest, Fő utca 1.".
  SetText("cUF_CIM", HostText(t.TAN_UF_IRSZAM) + ". " + HostText(t.TAN_UF_TELEPUL) + ", " +
                         HostText(t.TAN_UF_KUZTERHSZ));
  SetText("cVIZSGHELY_CIM", HostText(t.TAN_FH_IRSZ) + ". " + HostText(t.TAN_FH_TELEPUL) + ", " +
                                HostText(t.TAN_FH_KOZTERHSZ) + " ");

  Szubjektiv subjectiveKey{};
  std::memcpy(subjectiveKey.TAN_ID, t.TAN_ID, sizeof subjectiveKey.TAN_ID);
  std::vector<Szubjektiv> checks;
  ThrowIfFailed(Db->FindList(kDbNumber, &subjectiveKey, checks, REC_Szubjektiv, KEY_Szubjektiv_TAN_ID));
  for (const Szubjektiv& c : checks)
    if (const char* field = SubjectiveField(HostText(c.SVT_ID))) SetText(field, SubjectiveText(c.SUB_STATUSZ));

  Meresi_eredmeny resultKey{};
  std::memcpy(resultKey.TAN_ID, t.TAN_ID, sizeof resultKey.TAN_ID);
  std::vector<Meresi_eredmeny> results;
  ThrowIfFailed(Db->FindList(kDbNumber, &resultKey, results, REC_Meresi_eredmeny, KEY_Meresi_eredmeny_TAN_ID));
  // Set here for PrintCertificate, which picks the layout by it after this step.
  SheetType = HostText(t.IGT_ID);

  // Gas and other results of one type arrive as separate rows. The maps keep what was read before,
  // so a later row can write both values again without losing the first.
  std::map<std::string, AnsiString> measured, gas;  // by measurement type, the last read so far
  for (const Meresi_eredmeny& r : results) {
    const std::string type = HostText(r.MTIP_ID);
    (r.MEE_GAZ == 1 ? gas : measured)[type] = HostText(r.MEE_EREDMENY);

    // The limits belong to this one result row and start empty. ADF_ID 1 gives the factory value
    // and any other id the fallback; of several for the same slot, the last read stays.
    AnsiString factory, fallback;
    Gyari_adat limitKey{};
    std::memcpy(limitKey.MEE_ID, r.MEE_ID, sizeof limitKey.MEE_ID);
    std::vector<Gyari_adat> limits;
    ThrowIfFailed(Db->FindList(kDbNumber, &limitKey, limits, REC_Gyari_adat, KEY_Gyari_adat_MEE_ID));
    for (const Gyari_adat& l : limits)
      (HostText(l.ADF_ID) == "00000000000000000000001" ? factory : fallback) = HostText(l.GYA_ERTEK);

    const MeasurementType* mt = FindMeasurementType(type);
    if (!mt) continue;
    const std::string n = mt->name;
    const std::pair<std::string, AnsiString> values[] = {
        {"cOG_" + n, factory}, {"cOS_" + n, fallback}, {"cOM_" + n, measured[type]}, {"cOZ_" + n, gas[type]}};
    // An empty text does not overwrite a value set by an earlier row, and FindField passes over
    // the fields that a type does not have, such as cOG_ALK_SZONDA.
    for (const auto& [field, text] : values)
      if (!text.empty() && cdsTanusitvany->FindField(field)) SetText(field.c_str(), text);

    TfrmTanPrintView& form = *frmTanPrintView;
    // Both captions are rewritten for each row of the type. A measured "65" gives the petrol
    // sentence while the gas one stays empty, as its missing text reads as 0; a following gas row
    // of "60" then fills both.
    if (type == kPetrolTemperature) {
      form.qrlBOlajHo->Caption = TemperatureSentence("benzines", Temperature(measured[type]), 40, 69);
      form.qrlBGOlajHo->Caption = TemperatureSentence("gázos", Temperature(gas[type]), 40, 69);
    } else if (type == kDieselTemperature) {
      form.qrlDOlajHo->Caption = TemperatureSentence("dízeles", Temperature(measured[type]), 50, 70);
      form.qrlDGOlajHo->Caption = TemperatureSentence("gázos", Temperature(gas[type]), 40, 69);
    }
  }

  // The order of the tests decides: measurement only prints no number, a sticker replacement
  // prints the old sheet's number even if the sheet bit is set too, and the remaining prints with
  // a sheet look up the present one. Rating 3 without a replacement leaves the field unset.
  if (PrintKind & pkMeasurementOnly) {
    SetText("cIGLAP_SZAM", "");
  } else if (PrintKind & pkStickerReplacement) {
    SetText("cIGLAP_SZAM", HostText(t.TAN_REGIIGLAP));
  } else if (PrintKind & (pkNotRating3 | pkSheetReplacement)) {
    ECKRAKT::KESZLET_LEIRO sheet{};
    // The sticker is not asked for, hence the null. A sheet that is not found throws, so the
    // certificate is not printed without its number.
    if (!PrintHelper->GetSheetAndSticker(HostText(t.TAN_ID), &sheet, nullptr))
      throw Exception("Igazolólap száma nem található!");
    SetText("cIGLAP_SZAM", HostText(sheet.KEL_EGYAZON));
  }
}

// Captions come from the code table loaded by Init. A type missing there keeps the caption its
// label already has, and a table row unknown to the print is skipped.
void TdmStatEc::SetRowCaptions(TfrmTanPrintView& form) {
  for (const Meres_tipus& row : MeasurementTypes)
    if (const MeasurementType* mt = FindMeasurementType(HostText(row.MTIP_ID)))
      (form.*(mt->label))->Caption = HostText(row.MTIP_NEV);
}
