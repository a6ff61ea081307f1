/*
 * Shows one vehicle's codes, free texts and owner's payer type in the frame, and writes back what
 * the clerk changed. Init takes the database descriptions and fixed lists on its first call; later
 * calls read a row, fill the inputs and keep the values as read in openedValues. Input changes go
 * through DataChanged, whose flags, with the shared Editing flag, decide whether saving is
 * enabled. A save compares three values of each field: as opened, as the clerk has it and as
 * stored now. Conflicts go back to the clerk and the save runs again until it is written, refused
 * or failed.
 */
#include "masterdata/Dm_gepjarmus.h"

#include <algorithm>
#include <cstdint>
#include <string_view>

#include "core/SharedDataModule.h"
#include "masterdata/Fra_gepjarmus.h"
#include "masterdata/MasterData.h"
#include "platform/vcl/Dialogs.h"
#include "process/ProcessShared.h"

TdmGepjarmuS* dmGepjarmuS = nullptr;

namespace {

// The position travels in the pointer's own bits as item data. It points at no object, so it must
// be turned back with ItemPosition and never dereferenced.
TObject* PositionObject(size_t pos) { return reinterpret_cast<TObject*>(static_cast<intptr_t>(pos)); }

// Gives -1 for an index outside the box, which includes the -1 of a box with no chosen line. The
// callers still compare the result with the size of their entries.
int ItemPosition(const TComboBox* combo, int index) {
  if (index < 0 || index >= combo->Items().Count()) return -1;
  return static_cast<int>(reinterpret_cast<intptr_t>(combo->Items().Objects(index)));
}

// The handlers reach the frame through its global, so a call made while no frame exists ends in an
// exception here instead of a null dereference.
TfraGepjarmuS& Frame() {
  if (!fraGepjarmuS) throw QorExceptBaseArg(8, QOR_POS("TdmGepjarmuS"), StrVector("fraGepjarmuS"));
  return *fraGepjarmuS;
}

constexpr const char* kLog = "Gepjarmu";
constexpr const char* kOwnerLink = "Gepj_Ugyfel";
constexpr const char* kCustomer = "Ugyfel";
// The free texts of the vehicle row, in the order of the frame's edits, and their captions.
constexpr const char* kTextColumns[] = {"GJ_GYARTMANYKOD", "GJ_KIVITELKOD", "GJ_HENGERURT", "GJ_MOTORTELJ",
                                        "GJ_LEGNTOMEG"};
constexpr const char* kTextCaptions[] = {"Gyártmánykód", "Kivitelkód", "Hengerűrtartalom", "Motorteljesítmény",
                                         "Legnagyobb tömeg"};
// The code ids of the vehicle row, in the order of the frame's lists, and their captions.
constexpr const char* kIdColumns[] = {"GJF_ID", "HA_ID", "SZH_ID", "KVO_ID", "MKK_ID", "BES_ID"};
constexpr const char* kIdCaptions[] = {"Járműfajta", "Hajtóanyag", "Használat módja", "Környezetvédelmi osztály",
                                       "Motorkivitel/keverékképzés", "Üzembesorolás"};
constexpr const char* kPayerColumn = "UBFT_ID";
// Fuel, class, mixture formation and classification: the validity rules bind them, so a save
// writes them together.
constexpr const char* kBoundColumns[] = {"HA_ID", "KVO_ID", "MKK_ID", "BES_ID"};

// Compares the characters through string_view; comparing two const char* values directly would
// compare addresses, which need not be equal for equal names.
bool Bound(const char* column) {
  return std::any_of(std::begin(kBoundColumns), std::end(kBoundColumns),
                     [&](const char* bound) { return std::string_view(bound) == column; });
}

// A code table of the cascading lists and how a line names its row: its code, one blank and
// its name, or its name alone.
struct CodeTable {
  // The id column has the same name in the vehicle row and in the code table. Stored relies on
  // this when it matches a field to its table and then searches that table by the same name.
  const char* column;
  const char* table;
  const char* code;
  const char* name;
};
constexpr CodeTable kClassCodes{"KVO_ID", "Osztaly", "KVO_KOD", "KVO_NEV"};
constexpr CodeTable kMixtureCodes{"MKK_ID", "Motorkiv_keverek", "MKK_KOD", "MKK_NEV"};
constexpr CodeTable kClassificationCodes{"BES_ID", "Besorolas", nullptr, "BES_NEV"};

// The line of the row in the table's buffer.
AnsiString Line(DbDescription& db, const CodeTable& codes) {
  // Reads whatever row the table's buffer holds, so the caller must have just found the code row.
  // With code "5" and name "Euro" the line is "5 Euro"; without a code column it is "Euro".
  const AnsiString name = db.GetFieldValue(codes.table, codes.name);
  return codes.code ? db.GetFieldValue(codes.table, codes.code) + " " + name : name;
}

}  // namespace

// ---- DictList

void DictList::Clear() {
  // Entries and lines go together: the lines carry positions in entries, and a line left behind
  // would point at an entry that is gone or at a later one.
  entries.clear();
  if (combo) combo->Items().Clear();
}

// The position is taken before the entry is appended, so it is the index the entry is about to
// get: with two entries present the new line carries 2, and the entry lands at index 2.
void DictList::Add(const AnsiString& text, const AnsiString& id) {
  if (combo) combo->Items().AddObject(text, PositionObject(entries.size()));
  entries.push_back(DictData{text, id});
}

bool DictList::Contains(const AnsiString& id) const {
  for (const DictData& d : entries)
    if (d.id == id) return true;
  return false;
}

void DictList::SelectById(const AnsiString& id) {
  // The choice is dropped first, so an id the list does not hold leaves the box without a chosen
  // line, and DataChanged then counts the window as incomplete.
  combo->SetItemIndex(-1);
  for (int line = 0; line < combo->Items().Count(); ++line) {
    const int pos = ItemPosition(combo, line);
    if (pos >= 0 && static_cast<size_t>(pos) < entries.size() && entries[static_cast<size_t>(pos)].id == id) {
      combo->SetItemIndex(line);
      return;
    }
  }
}

// Goes from the chosen line through its item data to the entry. No line, or a position beyond the
// entries, gives the empty id, which the fill methods take as nothing chosen.
AnsiString DictList::ChosenId() const {
  const int pos = ItemPosition(combo, combo->ItemIndex());
  if (pos < 0 || static_cast<size_t>(pos) >= entries.size()) return "";
  return entries[static_cast<size_t>(pos)].id;
}

// ---- TdmGepjarmuS

TdmGepjarmuS::TdmGepjarmuS(TComponent* AOwner) : TDataModule(AOwner) {
  SetName("dmGepjarmuS");
  ilGepjarmu = new TImageList(this);
  ilGepjarmu->SetName("ilGepjarmu");
  ilGepjarmu->SetCount(3);
  alGepjarmu = new TActionList(this);
  alGepjarmu->SetName("alGepjarmu");
  alGepjarmu->Images = ilGepjarmu;
  aCancel = masterdata::NewAction(this, alGepjarmu, "aCancel", "Mégsem", "", 0);
  aMod = masterdata::NewAction(this, alGepjarmu, "aMod", "Módosítás", "", 2);
  aSave = masterdata::NewAction(this, alGepjarmu, "aSave", "Mentés", "", 1);
  aCancel->OnExecute = [this](TObject* s) { aCancelExecute(s); };
  aMod->OnExecute = [this](TObject* s) { aModExecute(s); };
  // The update handlers recompute the enabled state from the flags, so code that changes Editing,
  // modified or complete does not have to touch the actions itself.
  aMod->OnUpdate = [this](TObject* s) { aModUpdate(s); };
  aSave->OnExecute = [this](TObject* s) { aSaveExecute(s); };
  aSave->OnUpdate = [this](TObject* s) { aSaveUpdate(s); };
}

void TdmGepjarmuS::BindLists() {
  TfraGepjarmuS& f = Frame();
  VehicleKinds.Bind(f.cbJarmufajta);
  Fuels.Bind(f.cbHajtoanyag);
  Usages.Bind(f.cbHasznalat);
  EnvClasses.Bind(f.cbKVO);
  Mixtures.Bind(f.cbKivitel);
  Classifications.Bind(f.cbUzem);
  PayerTypes.Bind(f.cbUgyfType);
}

void TdmGepjarmuS::LoadFixedList(DictList& list, DbDescription& db, const char* table, const char* idColumn,
                                 const char* nameColumn, const char* activeColumn) {
  // The list is emptied before the read, so a table whose select fails leaves an empty list rather
  // than the former lines.
  list.Clear();
  if (!db.Select(table, "", rdmBeforeFirst)) return;
  while (db.Fetch(table)) {
    if (activeColumn) {
      const std::string active = db.GetFieldValue(table, activeColumn);
      // The flag is compared as a raw byte of value 1, not as the digit '1'. Rows with an empty
      // flag or another first byte are left out of the list.
      if (active.empty() || active[0] != '\x01') continue;
    }
    list.Add(db.GetFieldValue(table, nameColumn), db.GetFieldValue(table, idColumn));
  }
}

int TdmGepjarmuS::Init(const AnsiString& vehicleId, bool first) {
  TdmShared& shared = tanbase::Shared("TdmGepjarmuS::Init");
  // The first call ends before any vehicle is read. The later branch needs what it sets up: both
  // descriptions and lists bound to their boxes.
  if (first) {
    LogDb = (*shared.GetDbDescMap())["ECKNAPLO"];
    BaseDb = (*shared.GetDbDescMap())["ZOVUZED"];
    BindLists();
    // The fixed lists are read once, at the module's start; every opening shows them as read.
    LoadFixedList(VehicleKinds, LogDb, "Gepj_fajtak", "GJF_ID", "GJF_NEV");
    LoadFixedList(Fuels, LogDb, "Hajtoanyag", "HA_ID", "HA_NEV");
    LoadFixedList(Usages, LogDb, "Szolg_hasz", "SZH_ID", "SZH_NEV");
    LoadFixedList(PayerTypes, BaseDb, "UgyfBefizTip", "UBFT_ID", "UBFT_NEV", "UBFT_Aktiv");
    return 0;
  }
  TfraGepjarmuS& f = Frame();
  EnableInputs(false);
  ownerFound = false;
  // The key value goes into the row buffer first, because FindByKey searches with what the buffer
  // holds. The columns read below come from the row this search finds.
  LogDb.SetFieldValue(vehicleId, kLog, "GJ_ID");
  const bool found = LogDb.FindByKey(kLog, "GJ_ID");
  vehicleKey = vehicleId;
  ownerId.clear();
  // These are the values a save later compares with, both to see what the clerk changed and to see
  // what was changed elsewhere. A missing row gives empty values.
  openedValues.clear();
  for (const char* column : kTextColumns)
    openedValues.emplace_back(column, found ? AnsiString(LogDb.GetFieldValue(kLog, column)) : AnsiString());
  for (const char* column : kIdColumns)
    openedValues.emplace_back(column, found ? AnsiString(LogDb.GetFieldValue(kLog, column)) : AnsiString());
  shared.Editing = false;
  modified = false;
  TEdit* edits[] = {f.eGyartmanykod, f.eKivitelkod, f.eHengerUrt, f.eMotTelj, f.eLegnTom};
  for (size_t i = 0; i < std::size(edits); ++i)
    edits[i]->SetText(found ? AnsiString(LogDb.GetFieldValue(kLog, kTextColumns[i])) : AnsiString());
  const auto column = [&](const char* name) { return found ? AnsiString(LogDb.GetFieldValue(kLog, name)) : AnsiString(); };
  VehicleKinds.SelectById(column("GJF_ID"));
  Fuels.SelectById(column("HA_ID"));
  Usages.SelectById(column("SZH_ID"));
  // The order matters: the classes depend on the chosen fuel, and the mixtures and classifications
  // on fuel and class. Each list must be filled after the choice above it is made and before its
  // own stored id is selected.
  FillEnvClassList();
  EnvClasses.SelectById(column("KVO_ID"));
  FillMixtureAndClassificationLists();
  Mixtures.SelectById(column("MKK_ID"));
  Classifications.SelectById(column("BES_ID"));
  f.cbUgyfType->SetItemIndex(-1);
  if (found) {
    LogDb.SetFieldValue(vehicleId, kOwnerLink, "GJ_ID");
    // Both values are set before the search by GJ_AKTIV, so the owner link looked for is the one
    // of this vehicle with 0 in GJUF_VEGE.
    LogDb.SetFieldValue("0", kOwnerLink, "GJUF_VEGE");
    if (LogDb.FindByKey(kOwnerLink, "GJ_AKTIV")) {
      LogDb.SetFieldValue(LogDb.GetFieldValue(kOwnerLink, "UF_ID"), kCustomer, "UF_ID");
      if (LogDb.FindByKey(kCustomer, "UF_ID")) {
        ownerId = LogDb.GetFieldValue(kCustomer, "UF_ID");
        // The payer type is remembered only when link and customer are both found. FieldsNow uses
        // ownerFound in the same way, so without an owner the field is neither compared nor
        // written.
        openedValues.emplace_back(kPayerColumn, LogDb.GetFieldValue(kCustomer, kPayerColumn));
        PayerTypes.SelectById(LogDb.GetFieldValue(kCustomer, kPayerColumn));
        ownerFound = true;
      }
    }
  }
  // Saving stays disabled until an input change makes DataChanged look at the boxes again, even if
  // every list got its line here.
  complete = false;
  return found ? 0 : 10002;
}

void TdmGepjarmuS::FillEnvClassList() {
  const AnsiString fuel = Fuels.ChosenId();
  // Clearing comes before the test for a fuel, so with no fuel chosen the classes of an earlier
  // fuel do not stay on offer.
  EnvClasses.Clear();
  if (fuel.empty()) return;
  if (!LogDb.Select("Ervenyes_kapcs", "", rdmBeforeFirst)) return;
  while (LogDb.Fetch("Ervenyes_kapcs")) {
    if (LogDb.GetFieldValue("Ervenyes_kapcs", "HA_ID") != fuel) continue;
    const std::string classId = LogDb.GetFieldValue("Ervenyes_kapcs", "KVO_ID");
    // Several rules can name the same fuel and class. For rules with classes 4, 4 and 6 the box
    // gets two lines, 4 and 6.
    if (EnvClasses.Contains(classId)) continue;
    LogDb.SetFieldValue(classId, "Osztaly", "KVO_ID");
    if (!LogDb.FindByKey("Osztaly", "KVO_ID")) return;  // a rule names a missing class
    EnvClasses.Add(Line(LogDb, kClassCodes), LogDb.GetFieldValue("Osztaly", "KVO_ID"));
  }
}

// Both lists hang on the pair of fuel and class. Mixtures are reached in two steps, from each
// matching rule to its links by ERK_ID and from a link to the code row; classifications come from
// Oszt_Besor by the pair itself.
void TdmGepjarmuS::FillMixtureAndClassificationLists() {
  const AnsiString fuel = Fuels.ChosenId();
  const AnsiString envClass = EnvClasses.ChosenId();
  Mixtures.Clear();
  Classifications.Clear();
  if (fuel.empty() || envClass.empty()) return;
  if (LogDb.Select("Ervenyes_kapcs", "", rdmBeforeFirst)) {
    while (LogDb.Fetch("Ervenyes_kapcs")) {
      if (LogDb.GetFieldValue("Ervenyes_kapcs", "HA_ID") != fuel ||
          LogDb.GetFieldValue("Ervenyes_kapcs", "KVO_ID") != envClass)
        continue;
      LogDb.SetFieldValue(LogDb.GetFieldValue("Ervenyes_kapcs", "ERK_ID"), "Motkev_ervkap", "ERK_ID");
      // A rule without links offers no mixture of its own, and the walk goes on to the next rule.
      if (!LogDb.Select("Motkev_ervkap", "ERK_ID", rdmBeforeFirst)) continue;
      while (LogDb.Fetch("Motkev_ervkap")) {
        const std::string mixtureId = LogDb.GetFieldValue("Motkev_ervkap", "MKK_ID");
        // Two rules for the same pair may link the same mixture, which still gets a single line.
        if (Mixtures.Contains(mixtureId)) continue;
        LogDb.SetFieldValue(mixtureId, "Motorkiv_keverek", "MKK_ID");
        if (!LogDb.FindByKey("Motorkiv_keverek", "MKK_ID")) return;  // a link names a missing row
        Mixtures.Add(Line(LogDb, kMixtureCodes), LogDb.GetFieldValue("Motorkiv_keverek", "MKK_ID"));
      }
    }
  }
  // Both columns of the KVO_HA key must stand in the buffer before the select, since it picks the
  // rows by them.
  LogDb.SetFieldValue(envClass, "Oszt_Besor", "KVO_ID");
  LogDb.SetFieldValue(fuel, "Oszt_Besor", "HA_ID");
  if (!LogDb.Select("Oszt_Besor", "KVO_HA", rdmBeforeFirst)) return;
  while (LogDb.Fetch("Oszt_Besor")) {
    const std::string classificationId = LogDb.GetFieldValue("Oszt_Besor", "BES_ID");
    LogDb.SetFieldValue(classificationId, "Besorolas", "BES_ID");
    if (!LogDb.FindByKey("Besorolas", "BES_ID")) return;
    Classifications.Add(Line(LogDb, kClassificationCodes), classificationId);
  }
}

void TdmGepjarmuS::DataChanged() {
  modified = true;
  const TfraGepjarmuS& f = Frame();
  // Starts from true and falls to false at the first box without a line. The free texts are not
  // looked at, so empty ones do not hold back a save.
  complete = true;
  for (const TComboBox* box : {f.cbJarmufajta, f.cbHajtoanyag, f.cbHasznalat, f.cbKVO, f.cbKivitel, f.cbUzem,
                               f.cbUgyfType})
    if (box->ItemIndex() < 0) complete = false;
}

void TdmGepjarmuS::EnableInputs(bool enable) {
  TfraGepjarmuS& f = Frame();
  for (TWinControl* c : std::initializer_list<TWinControl*>{
           f.cbJarmufajta, f.cbHajtoanyag, f.cbHasznalat, f.cbKVO, f.cbKivitel, f.cbUzem, f.cbUgyfType,
           f.eGyartmanykod, f.eKivitelkod, f.eHengerUrt, f.eMotTelj, f.eLegnTom})
    c->SetEnabled(enable);
}

void TdmGepjarmuS::aModUpdate(TObject*) { aMod->SetEnabled(!tanbase::Shared("TdmGepjarmuS::aModUpdate").Editing); }

void TdmGepjarmuS::aSaveUpdate(TObject*) {
  // Three conditions must hold together: something was changed, the window is in editing, and
  // every list had a line at the last change.
  aSave->SetEnabled(modified && tanbase::Shared("TdmGepjarmuS::aSaveUpdate").Editing && complete);
}

void TdmGepjarmuS::aModExecute(TObject*) {
  // Editing starts with nothing changed and nothing counted as complete, so saving becomes
  // possible only after the first input change.
  modified = false;
  complete = false;
  tanbase::Shared("TdmGepjarmuS::aModExecute").Editing = true;
  EnableInputs(true);
  Frame().cbJarmufajta->SetFocus();
}

std::vector<TdmGepjarmuS::SavedField> TdmGepjarmuS::FieldsNow() const {
  const auto opened = [this](const char* column) {
    // A column with no remembered value gives an empty text, so it compares equal to an input left
    // empty.
    for (const auto& [name, value] : openedValues)
      if (name == column) return value;
    return AnsiString();
  };
  const TfraGepjarmuS& f = Frame();
  const TEdit* edits[] = {f.eGyartmanykod, f.eKivitelkod, f.eHengerUrt, f.eMotTelj, f.eLegnTom};
  // The order must match kIdColumns and kIdCaptions, as the edits above must match kTextColumns;
  // the index alone ties an input to its column.
  const DictList* lists[] = {&VehicleKinds, &Fuels, &Usages, &EnvClasses, &Mixtures, &Classifications};
  std::vector<SavedField> fields;
  for (size_t i = 0; i < std::size(edits); ++i)
    fields.push_back({kTextCaptions[i], kLog, kTextColumns[i], edits[i]->Text(), opened(kTextColumns[i]), nullptr});
  for (size_t i = 0; i < std::size(lists); ++i)
    fields.push_back({kIdCaptions[i], kLog, kIdColumns[i], lists[i]->ChosenId(), opened(kIdColumns[i]), lists[i]});
  if (ownerFound)
    fields.push_back({"Ügyfél típusa", kCustomer, kPayerColumn, PayerTypes.ChosenId(), opened(kPayerColumn), &PayerTypes});
  return fields;
}

// For a list field the id is replaced by the text of its entry; an id the list does not hold is
// shown as it is, and an empty result as "(üres)".
AnsiString TdmGepjarmuS::Shown(const SavedField& field, const AnsiString& value) {
  AnsiString text = value;
  if (field.list)
    for (const DictData& entry : field.list->Entries())
      if (entry.id == value) text = entry.text;
  return text.empty() ? AnsiString("(üres)") : text;
}

TdmGepjarmuS::StoredField TdmGepjarmuS::Stored(const SavedField& field) {
  // Reads from the row buffer, so the vehicle or customer row must have been found before, and the
  // clerk's value must not have been put over this column yet.
  StoredField out{field, LogDb.GetFieldValue(field.table, field.column), ""};
  out.shown = Shown(field, out.stored);
  // A class, mixture formation or classification the clerk's fuel and class do not offer is
  // named from its code row.
  for (const CodeTable* codes : {&kClassCodes, &kMixtureCodes, &kClassificationCodes}) {
    if (std::string_view(codes->column) != field.column || out.stored.empty() || field.list->Contains(out.stored))
      continue;
    // Only the code table's buffer is moved by this search; the vehicle row waiting to be updated
    // stays as it was.
    LogDb.SetFieldValue(out.stored, codes->table, codes->column);
    if (LogDb.FindByKey(codes->table, codes->column)) out.shown = Line(LogDb, *codes);
  }
  return out;
}

bool TdmGepjarmuS::RuleAllows(const AnsiString& fuel, const AnsiString& envClass, const AnsiString& mixture,
                              const AnsiString& classification) {
  // The search stops at the first rule of this fuel and class that links the mixture. A pair may
  // have several rules, so one without the link does not decide the matter.
  bool linked = false;
  if (LogDb.Select("Ervenyes_kapcs", "", rdmBeforeFirst))
    while (!linked && LogDb.Fetch("Ervenyes_kapcs")) {
      if (LogDb.GetFieldValue("Ervenyes_kapcs", "HA_ID") != fuel ||
          LogDb.GetFieldValue("Ervenyes_kapcs", "KVO_ID") != envClass)
        continue;
      LogDb.SetFieldValue(mixture, "Motkev_ervkap", "MKK_ID");
      LogDb.SetFieldValue(LogDb.GetFieldValue("Ervenyes_kapcs", "ERK_ID"), "Motkev_ervkap", "ERK_ID");
      linked = LogDb.FindByKey("Motkev_ervkap", "MKK_ERK");
    }
  if (!linked) return false;
  LogDb.SetFieldValue(envClass, "Oszt_Besor", "KVO_ID");
  LogDb.SetFieldValue(fuel, "Oszt_Besor", "HA_ID");
  if (!LogDb.Select("Oszt_Besor", "KVO_HA", rdmBeforeFirst)) return false;
  while (LogDb.Fetch("Oszt_Besor"))
    if (LogDb.GetFieldValue("Oszt_Besor", "BES_ID") == classification) return true;
  return false;
}

int TdmGepjarmuS::SaveRows(const std::vector<std::string>& keptElsewhere, Merge* merge) {
  *merge = Merge();
  // The inputs are collected again on each pass, so a pass after a question sees the opened values
  // that OverwriteAgreed has moved.
  const std::vector<SavedField> fields = FieldsNow();
  const auto kept = [&](const SavedField& field) {
    return std::find(keptElsewhere.begin(), keptElsewhere.end(), field.column) != keptElsewhere.end();
  };
  // A change of any bound field writes the clerk's four.
  const bool boundChanged = std::any_of(fields.begin(), fields.end(), [&](const SavedField& field) {
    return Bound(field.column) && !kept(field) && field.value != field.opened;
  });
  // A bound field stays if any of the four changed, another field only if it changed itself. With
  // just the fuel altered, the fuel, class, mixture and classification all remain, while an
  // untouched engine power drops out.
  std::vector<SavedField> changed = fields;
  std::erase_if(changed, [&](const SavedField& field) {
    return kept(field) || (Bound(field.column) ? !boundChanged : field.value == field.opened);
  });
  const auto changes = [&](const char* table) {
    return std::any_of(changed.begin(), changed.end(), [&](const SavedField& field) { return AnsiString(field.table) == table; });
  };
  const auto value = [&](const char* column) {
    for (const SavedField& field : fields)
      if (std::string_view(field.column) == column) return field.value;
    return AnsiString();
  };
  // Both rows or neither: a failing customer row takes the vehicle row back with it.
  bool saved = false;
  bool allowed = true;
  {
    // The block ends the level before any message box opens, so the transaction is not held while
    // the clerk reads. Leaving without a successful End(true) rolls back.
    masterdata::TransactionLevel level(masterdata::Db("TdmGepjarmuS::aSaveExecute"), "Gépjármű adatok mentése");
    // The rows as they stand now, read under the level: what others saved meanwhile stays.
    bool found = level.Begun() == 0;
    if (found) {
      LogDb.SetFieldValue(vehicleKey, kLog, "GJ_ID");
      found = LogDb.FindByKey(kLog, "GJ_ID");
    }
    if (found && ownerFound) {
      LogDb.SetFieldValue(ownerId, kCustomer, "UF_ID");
      found = LogDb.FindByKey(kCustomer, "UF_ID");
    }
    if (found) {
      // The kept fields are read before the loop below puts the clerk's values into the same
      // buffers; these values are what TellMerged reports.
      for (const SavedField& field : fields)
        if (kept(field)) merge->kept.push_back(Stored(field));
      // The bound fields changed elsewhere too, to other values than the clerk's: all four are asked about.
      bool boundElsewhere = false, boundSame = true;
      // With opened fuel 1, clerk's 2 and stored 3, the stored value differs from both, so all
      // four conflict. If the stored four already equal the clerk's four, boundSame holds and
      // there is nothing to ask.
      for (const SavedField& field : changed) {
        if (!Bound(field.column)) continue;
        const AnsiString stored = LogDb.GetFieldValue(field.table, field.column);
        boundElsewhere = boundElsewhere || stored != field.opened;
        boundSame = boundSame && stored == field.value;
      }
      const bool boundConflict = boundElsewhere && !boundSame;
      for (const SavedField& field : changed) {
        // For a free text opened as "A" and changed to "B", a stored "A" or "B" is no conflict,
        // while a stored "C" is.
        const AnsiString stored = LogDb.GetFieldValue(field.table, field.column);
        const bool conflict =
            Bound(field.column) ? boundConflict : stored != field.opened && stored != field.value;
        if (conflict) {
          merge->conflicts.push_back(Stored(field));
        } else {
          // This only fills the row buffer. Nothing reaches the database until the updates below,
          // which a single conflict or a refused rule prevents.
          LogDb.SetFieldValue(field.value, field.table, field.column);
          merge->written.push_back(field);
        }
      }
      // The rules are asked only when the bound four are written, so an older combination that the
      // rules no longer allow does not stop a change of another field.
      if (merge->conflicts.empty() && boundChanged)
        allowed = RuleAllows(value("HA_ID"), value("KVO_ID"), value("MKK_ID"), value("BES_ID"));
      saved = merge->conflicts.empty() && allowed;
      // Each table is updated only if one of its fields changed, and the commit comes last: a
      // failed update skips End(true).
      if (saved && changes(kLog)) saved = LogDb.Update(kLog, false);
      if (saved && changes(kCustomer)) saved = LogDb.Update(kCustomer, false);
      if (saved) saved = level.End(true) == 0;
    }
  }
  // Conflicts are answered before the failure boxes, as they too leave saved false but are a
  // question for the caller, not an error.
  if (!merge->conflicts.empty()) return 0;
  TdmShared& shared = tanbase::Shared("TdmGepjarmuS::aSaveExecute");
  // Told once the level has rolled back.
  if (!allowed)
    shared.MsgBox("Hiba!", "A gépjármű adatai nincsenek megfelelően kitöltve!", MB_ICONERROR);
  else if (!saved)
    shared.MsgBox("Hiba történt!", "Hiba lépett fel az adatok rögzítése közben!\nKérem ismételje meg a műveletet.",
                  MB_ICONERROR);
  return saved ? 1 : -1;
}

bool TdmGepjarmuS::OverwriteAgreed(const std::vector<StoredField>& conflicts) {
  AnsiString text = "A jármű alábbi adatait időközben máshol módosították:\r\n";
  for (const StoredField& c : conflicts)
    text += AnsiString(c.field.caption) + ": most " + c.shown + ", Ön: " + Shown(c.field, c.field.value) + "\r\n";
  text += "Felülírja őket az Ön által megadott értékekkel?";
  if (tanbase::Shared("TdmGepjarmuS::aSaveExecute").AskBox("Módosított adatok!", text, MB_YESNO) != IDYES) return false;
  // Taking the stored value as the opened one lets the next pass write over it without asking.
  // Should the field change elsewhere once more in between, it conflicts again and is asked about
  // again.
  for (const StoredField& c : conflicts)
    for (auto& [column, value] : openedValues)
      if (column == c.field.column) value = c.stored;
  return true;
}

void TdmGepjarmuS::TellMerged(const Merge& merge) {
  AnsiString text = "Az Ön módosításai közül mentve:\r\n";
  bool any = false;
  // The written fields can include bound ones the clerk never touched, written only because
  // another of the four changed. These are not listed as the clerk's changes.
  for (const SavedField& field : merge.written)
    if (field.value != field.opened) {
      text += AnsiString(field.caption) + ": " + Shown(field, field.value) + "\r\n";
      any = true;
    }
  if (!any) text += "(nincs)\r\n";
  text += "A máshol megadott értékek maradtak:\r\n";
  for (const StoredField& c : merge.kept) text += AnsiString(c.field.caption) + ": " + c.shown + "\r\n";
  tanbase::Shared("TdmGepjarmuS::aSaveExecute").MsgBox("Módosított adatok!", text, MB_ICONINFORMATION);
}

void TdmGepjarmuS::aSaveExecute(TObject*) {
  // A field changed elsewhere meanwhile is written over only with the clerk's word; without
  // it the field keeps the value stored elsewhere and the clerk's other changes are written.
  std::vector<std::string> keptElsewhere;
  Merge merge;
  // Each round either ends the save or settles the conflicts met: agreed ones get a new opened
  // value, refused ones join keptElsewhere and are not written. Another round comes only from
  // conflicts.
  for (;;) {
    const int saved = SaveRows(keptElsewhere, &merge);
    if (saved < 0) return;
    if (saved > 0) break;
    if (!OverwriteAgreed(merge.conflicts))
      for (const StoredField& c : merge.conflicts) keptElsewhere.emplace_back(c.field.column);
  }
  if (!keptElsewhere.empty()) {
    // The window tells what it saved and shows the row as it is stored now.
    TellMerged(merge);
    // Reading the row again replaces the refused inputs by the stored values and also ends
    // editing, so the window stays open in the view state.
    Init(vehicleKey, false);
    return;
  }
  tanbase::Shared("TdmGepjarmuS::aSaveExecute").Editing = false;
  modified = false;
  EnableInputs(false);
  masterdata::CloseHoldingForm(&Frame(), mrOk);
}

void TdmGepjarmuS::aCancelExecute(TObject*) {
  TdmShared& shared = tanbase::Shared("TdmGepjarmuS::aCancelExecute");
  if (!shared.Editing) {
    masterdata::CloseHoldingForm(&Frame(), mrCancel);
    return;
  }
  // The question comes only when something was changed; without changes editing ends at once.
  if (modified && shared.AskBox("Figyelem!", "Kilépéskor a módosítások elvesznek!\nValóban kilép?", MB_YESNO) != IDYES)
    return;
  shared.Editing = false;
}
