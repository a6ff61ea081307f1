// The measurement model loader: one certificate kind's configuration rows, the station's
// values and its instruments into the data map's tree.
#include <exception>

#include "certstore/GridRows.h"
#include "certstore/QorTanusBase.h"
#include "foundation/QorExcept.h"
#include "certstore/StoreCodes.h"

namespace {

using storecodes::kNotFound;

using storecodes::Text;

// The code of the first character of a column's text as a signed byte; 0 for an empty text.
int FirstCode(RdmTable& table, const char* column) {
  // The cast to signed char keeps the result between -128 and 127 whether or not plain char is
  // signed. A byte of value 1 gives 1, whereas the digit "1" would give 49.
  const std::string text = Text(table, column);
  return text.empty() ? 0 : static_cast<signed char>(text[0]);
}

// The cursors of one load, opened in this order and closed in the reverse one: the walk over
// the groups runs on a description of its own, so the finds of the group table inside the
// walk (on the data store's description) leave the walk's selection alone.
struct ModelCursors {
  ModelCursors(DbDescMap& registry, DbDescription& muszer, DbDescription& naplo)
      : merest(muszer, "TANF_MEREST"),
        meresTipus(naplo, "MERES_TIPUS"),
        cells(muszer, "MUSZERTAN_CELLAK"),
        cellFields(muszer, "MUSZ_CELLA_MEZOK"),
        columns(muszer, "MUSZERTAN_OSZLOPOK"),
        groups(muszer, "MERES_TIPUS_CSOPORT"),
        masks(muszer, "MERES_MASZK"),
        kinds(muszer, "TAN_FAJTA"),
        kindChecks(muszer, "TANF_SVT"),
        checkTypes(naplo, "SZUBJ_VIZS_TIP"),
        results(muszer, "SZUBJ_EREDMENY"),
        checkFields(muszer, "SZUBJ_ADATOK"),
        kindData(muszer, "TANF_ADATOK"),
        dataNames(muszer, "ADAT_NEVEK"),
        fields(naplo, "MUSZERTAN_MEZOK"),
        walk(registry["ECKMUSZER"]),
        walkGroups(walk, "MERES_TIPUS_CSOPORT"),
        print(walk, "TANF_NYOMTAT_ADATOK"),
        evaluated(walk, "MUSZERTAN_MEZO_ERTEKELES"),
        evaluations(walk, "ERTEKELES"),
        eidFields(naplo, "MUSZERTAN_MEZOK") {}

  // Members are built in the order of declaration, not of the initializer list. The walk
  // description therefore has to stand before the tables opened on it, and is destroyed after
  // them.
  RdmTable merest, meresTipus, cells, cellFields, columns, groups, masks, kinds, kindChecks, checkTypes, results,
      checkFields, kindData, dataNames, fields;
  DbDescription walk;
  RdmTable walkGroups, print, evaluated, evaluations, eidFields;
};

// One run of the loader: the tree, the kind, the error text and the cursors.
class ModelLoad {
 public:
  // Keeps references only, so the tree, the kind id and the cursors must outlive the object;
  // LoadModel holds them for the whole call.
  ModelLoad(QorTanusBase& base, MuszTree& tree, const std::string& tafId, std::string* errText, ModelCursors& c)
      : base(base), tree(tree), tafId(tafId), errText(errText), c(c) {}

  // 0, or a status with the error text set.
  int Run(InstrumentMap& instruments) {
    // The old content goes first, before the kind is even looked up. A load that fails later
    // leaves the tree with whatever was filled in up to then.
    tree.clear();
    c.kinds["TAF_ID"] = tafId;
    if (!c.kinds.Find("TAF_ID")) return Missing("TAN_FAJTA.TAF_ID", tafId);
    const std::string kindName = Text(c.kinds, "TAF_NEV");
    // Each step returns 0 or a status, and the first one that is not 0 ends the load.
    if (const int status = NamedData()) return status;
    if (const int status = SubjectiveChecks()) return status;
    if (!tafId.empty()) {
      tree["TANUSITVANY_TIPUSA"]["AZONOSITO"]["ERTEK"] = tafId;
      tree["TANUSITVANY_TIPUSA"]["CAPTION"]["ERTEK"] = Text(c.kinds, "TAF_CAPTION");
    }
    // Has to run before Evaluations, which asks IsCellField about the rows created here.
    if (const int status = Grid()) return status;
    if (const int status = StationValues()) return status;
    if (const int status = base.LoadInstruments(instruments)) {
      *errText = "A műszerek adatainak betöltése nem sikerült!";
      return status;
    }
    PrintTable();
    Evaluations();
    // The name read from the kind at the start is stored last; SetData receives the error text
    // itself, so none is set here.
    if (!base.SetData(tree, "MERESVEZERLO_PRG_SORSZAM", kindName, errText)) return kNotFound;
    return 0;
  }

 private:
  // Names the table, the column and the value that had no match, for example
  // "(TAN_FAJTA.TAF_ID=7)", and returns the status so that callers can leave in one statement.
  int Missing(const std::string& tableColumn, const std::string& value) {
    *errText = "Hibás az alap adatbázis! (" + tableColumn + "=" + value + ")";
    return kNotFound;
  }

  // The four properties of a field from the field dictionary.
  int RegisterField(const std::string& name) {
    // The key column is set before Find, which looks the row up by it. A field met again simply
    // gets its entries written anew.
    c.fields["MTM_NAME"] = name;
    if (!c.fields.Find("MTM_NAME")) return Missing("MUSZERTAN_MEZOK.MTM_NAME", name);
    MuszSubsections& checked = tree["ELLENORIZENDO"];
    // The flag is stored as one character, 48 being the code of "0": a byte of 0 or 1 becomes "0"
    // or "1". The type and the read-only flag go through to_string instead, so a type byte of 12
    // is stored as "12", the form that GetDataByCell reads back as a number.
    checked["MEZONEVEK"][name] = std::string(1, static_cast<char>(48 + FirstCode(c.fields, "MTM_CHECKABLE")));
    checked["MEZOTIPUSOK"][name] = std::to_string(FirstCode(c.fields, "MTM_TYPE"));
    checked["CSAK_OLVASHATO"][name] = std::to_string(FirstCode(c.fields, "MTM_READONLY"));
    checked["HASHMARK"][name] = "0";
    return 0;
  }

  // The print group of a field for the kind, "-1" when the kind does not print it.
  void PrintType(const std::string& name) {
    // Both key columns must be set, since the lookup is by kind and field together. The same
    // cursor later serves PrintTable, after the last call from here.
    c.print["TAF_ID"] = tafId;
    c.print["MTM_NAME"] = name;
    tree["ELLENORIZENDO"]["NYOMTATASI_TIPUSOK"][name] =
        c.print.Find("TAF_ID_MTM_NAME") ? Text(c.print, "NYOM_CSOPORT") : std::string("-1");
  }

  int NamedData() {
    c.kindData["TAF_ID"] = tafId;
    c.kindData.Select("TAF_ID", 5);
    while (c.kindData.Fetch()) {
      const std::string anId = Text(c.kindData, "AN_ID");
      // The value starts empty; only the caption is known from the configuration.
      tree["ADATOK"]["ERTEKEK"][Text(c.kindData, "MTM_NAME")] = "";
      c.dataNames["AN_ID"] = anId;
      if (!c.dataNames.Find("AN_ID")) return Missing("ADAT_NEVEK.AN_ID", anId);
      tree["ADATOK"]["AZONOSITOK"][Text(c.kindData, "MTM_NAME")] = Text(c.dataNames, "AN_CAPTION");
      // These fields get their properties but no print group, unlike those of the checks and the
      // grid cells.
      if (const int status = RegisterField(Text(c.kindData, "MTM_NAME"))) return status;
    }
    return 0;
  }

  int SubjectiveChecks() {
    c.kindChecks["TAF_ID"] = tafId;
    c.kindChecks.Select("TAF_ID", 5);
    c.kindChecks.OrderBy("SORSZAM", 0);
    while (c.kindChecks.Fetch()) {
      const std::string svtId = Text(c.kindChecks, "SVT_ID");
      c.checkTypes["SVT_ID"] = svtId;
      // A check without its type or its data field is an error in the base data and ends the load,
      // as both are needed for the entries below.
      if (!c.checkTypes.Find("SVT_ID")) return Missing("SZUBJ_VIZS_TIP.SVT_ID", svtId);
      c.checkFields["SVT_ID"] = svtId;
      if (!c.checkFields.Find("SVT_ID")) return Missing("SZUBJ_ADATOK.SVT_ID", svtId);
      const std::string field = Text(c.checkFields, "MTM_NAME");
      MuszSubsections& checks = tree["SZUBJEKTIV"];
      checks["AZONOSITOK"][svtId] = Text(c.checkTypes, "SVT_NEV");
      checks["ERTEKEK"][svtId] = "";
      checks["SORREND"][svtId] = Text(c.kindChecks, "SORSZAM");
      // The reverse direction of the other entries: from the field name to the id of the check it
      // belongs to.
      checks["MEZONEVEK"][field] = svtId;
      if (const int status = RegisterField(field)) return status;
      PrintType(field);
    }
    c.results.Select("", 5);
    c.results.OrderBy("SZUE_ID", 0);
    // The index is the place of a result in the order of its id, counted from 0: the ids 3, 5 and
    // 9 get 0, 1 and 2. These entries do not depend on the kind.
    for (int index = 0; c.results.Fetch(); ++index) {
      const std::string id = Text(c.results, "SZUE_ID");
      tree["SZUBJEKTIV"]["SZOTARELEMEK"][id] = Text(c.results, "SZUE_NEV");
      tree["SZUBJEKTIV"]["SZOTARELEM_INDEXEK"][id] = std::to_string(index);
    }
    return 0;
  }

  // Groups, the kind's rows of each, their cells and the cells' fields.
  int Grid() {
    c.walkGroups.Select("", 5);
    // The number counts each group fetched, also those in which the kind has no rows. It becomes
    // the second part of the section name, so row 3 of the second group is stored under "3_2".
    for (int group = 1; c.walkGroups.Fetch(); ++group) {
      c.merest["MTCS_ID"] = Text(c.walkGroups, "MTCS_ID");
      c.merest["TAF_ID"] = tafId;
      c.merest.Select("TAF_ID_MTCS_ID", 5);
      c.merest.OrderBy("SORSZAM", 0);
      while (c.merest.Fetch())
        if (const int status = Row(Text(c.merest, "SORSZAM") + "_" + std::to_string(group))) return status;
    }
    return 0;
  }

  int Row(const std::string& section) {
    // Reads the current record of c.merest, which Grid is still walking. Nothing called from here
    // may move that cursor, or the walk would lose its place.
    const std::string mtipId = Text(c.merest, "MTIP_ID");
    // This reference is used while Cell adds further sections to the same tree, so it relies on
    // insertions leaving existing sections where they are.
    MuszSubsections& row = tree[section];
    c.masks["MTIP_ID"] = mtipId;
    if (c.masks.Find("MTIP_ID")) {
      row["ERTEK_MASZK"]["ERTEK"] = Text(c.masks, "ERTEK_MASZK");
      row["FU_MASZK"]["ERTEK"] = Text(c.masks, "FU_MASZK");
      row["GYARI_MASZK"]["ERTEK"] = Text(c.masks, "GYARI_MASZK");
      row["ELLENORZES"]["ERTEK"] = std::string(1, static_cast<char>(48 + FirstCode(c.masks, "ELLENORZES")));
    } else {
      // A measurement type may lack masks: it gets empty ones and "0" for the check, so the
      // entries are there in either case. A missing type record, below, is an error instead.
      row["ERTEK_MASZK"]["ERTEK"] = "";
      row["FU_MASZK"]["ERTEK"] = "";
      row["GYARI_MASZK"]["ERTEK"] = "";
      row["ELLENORZES"]["ERTEK"] = "0";
    }
    // Rows start out visible; GetVisibleRowCount counts those that still have "1" here.
    row["LATHATO"]["ERTEK"] = "1";
    row["MTIP_ID"]["ERTEK"] = mtipId;
    c.meresTipus["MTIP_ID"] = mtipId;
    if (!c.meresTipus.Find("MTIP_ID")) return Missing("MERES_TIPUS.MTIP_ID", mtipId);
    row["CAPTION"]["ERTEK"] = Text(c.meresTipus, "MTIP_NEV");

    c.cells["MTIP_ID"] = mtipId;
    c.cells["MTCS_ID"] = Text(c.merest, "MTCS_ID");
    c.cells.Select("MTCS_ID_MTIP_ID", 5);
    // Taken once from the row record, since the cells of the row all share this position.
    const long rowPosition = c.merest["SORSZAM"];
    while (c.cells.Fetch())
      if (const int status = Cell(row, mtipId, rowPosition)) return status;
    return 0;
  }

  int Cell(MuszSubsections& row, const std::string& mtipId, long rowPosition) {
    const long columnPosition = c.cells["SORSZAM"];
    const std::string columnId = Text(c.cells, "MO_ID");
    // Compares the byte value with 1, not with the digit "1".
    const bool editable = static_cast<char>(c.cells["SZERKESZTHETO"]) == 1;
    const std::string cellGroup = Text(c.cells, "MTCS_ID");
    c.groups["MTCS_ID"] = cellGroup;
    // The group and the column must both exist before anything of the cell is stored.
    if (!c.groups.Find("MTCS_ID")) return Missing("MERES_TIPUS_CSOPORT.MTCS_ID", cellGroup);
    c.columns["MO_ID"] = columnId;
    if (!c.columns.Find("MO_ID")) return Missing("MUSZERTAN_OSZLOPOK.MO_ID", columnId);
    const std::string mtcsId = Text(c.groups, "MTCS_ID");
    const std::string moId = Text(c.columns, "MO_ID");
    const std::string groupCaption = Text(c.groups, "MTCS_CAPTION");
    // This caption is what GetColumnIdAt returns for position 0.
    tree["OSZLOPOK"]["MERES_TIPUS_CSOPORT"][mtcsId] = groupCaption;
    tree["CSOPORT_OSZLOP"][mtcsId][moId] = Text(c.columns, "MO_CAPTION");
    // Keyed by group and column, so each further cell of the column writes it again and the last
    // one sets the position that GetColumnIdAt searches.
    tree["CSOPORT_OSZLOP_SORREND"][mtcsId][moId] = std::to_string(columnPosition);
    row["MERES_TIPUS_CSOPORT"]["AZONOSITO"] = mtcsId;
    row["MERES_TIPUS_CSOPORT"]["CAPTION"] = groupCaption;

    const std::string cellId = Text(c.cells, "MMO_ID");
    row["CELLAK"][cellId] = Text(c.cells, "MCT_ID");
    row["CELLAK_SZERKESZTHETOSEGE"][cellId] = editable ? "1" : "0";
    // HasCell compares its key with this text, so the order of the parts and the underscores must
    // stay the same in both places.
    tree["CELLAK"]["CSOPORTOK_MERESTIPUSOK_OSZLOPOK"][cellId] = mtcsId + "_" + mtipId + "_" + columnId;
    c.cellFields["MMO_ID"] = cellId;
    c.cellFields.Select("MMO_ID", 5);
    // GetColumnCount takes the highest of these positions as the width of the grid.
    row["CELLA_OSZLOP_POZICIOK"][cellId] = std::to_string(columnPosition);
    row["CELLA_OSZLOP_LATHATO"][cellId] = "1";
    row["CELLA_SOR_POZICIOK"][cellId] = std::to_string(rowPosition);
    while (c.cellFields.Fetch()) {
      const std::string field = Text(c.cellFields, "MTM_NAME");
      row["CELLAMEZOK"][field] = Text(c.cells, "MMO_ID");
      row["CELLAMEZO_TIPUSOK"][field] = Text(c.cellFields, "MMT_ID");
      // Creates the empty value of the field. The entry matters even without content: IsCellField
      // recognises grid fields by its presence, and GetDataByCell reads the value from here.
      row["CELLAMEZOK_ADATAI"][field] = "";
      if (const int status = RegisterField(field)) return status;
      PrintType(field);
    }
    return 0;
  }

  // The station's name, address and county, its codes and full address, by name.
  int StationValues() {
    StationDataMap station;
    if (const int status = base.LoadStationData(&station)) {
      *errText = "A telephely adatai nem taláhatóak!";
      return status;
    }
    TextMap& site = station["TELEPHELY"];
    TextMap& inspection = station["FELULVIZSGALOHELY"];
    // Some values are joined from several parts without a separator. With the parts "01", "23" and
    // "456", ZUZ_KOD becomes "0123456" and ZUZ_SZAM, which lacks the first part, "23456". The full
    // address has a blank between its parts.
    const std::pair<const char*, std::string> values[] = {
        {"ZUZ_CIM_IRSZAM", site["CIM_IRSZAM"]},
        {"ZUZ_CIM_TELEPULES", site["CIM_TELEPULES"]},
        {"ZUZ_CIM_KOZTER", site["CIM_KOZTER"]},
        {"ZUZ_CIM_HAZSZAM", site["CIM_HAZSZAM"]},
        {"ZUZ_NEV", site["PAR_NEV"]},
        {"MEGYE", inspection["MEK_MEGYE"]},
        {"KOZLEKEDESI_FELUGYELET", inspection["MEK_NEV"]},
        {"ZUZ_KOD", inspection["MEK_RKOD"] + inspection["PAR_AZONOSITO"] + site["PAR_AZONOSITO"]},
        {"ZUZ_SZAM", inspection["PAR_AZONOSITO"] + site["PAR_AZONOSITO"]},
        {"ZUZ_CIM",
         site["CIM_IRSZAM"] + " " + site["CIM_TELEPULES"] + " " + site["CIM_KOZTER"] + " " + site["CIM_HAZSZAM"]},
    };
    // The first value that cannot be stored ends the load; SetData is given the error text to
    // fill.
    for (const auto& [name, value] : values)
      if (!base.SetData(tree, name, value, errText)) return kNotFound;
    return 0;
  }

  void PrintTable() {
    // Stores each printed field under its print group with the column before the row: column 2 and
    // row 5 give "2,5".
    c.print["TAF_ID"] = tafId;
    c.print.Select("TAF_ID", 5);
    while (c.print.Fetch())
      tree["NYOMTATASI_TABLAZAT"][Text(c.print, "NYOM_CSOPORT")][Text(c.print, "MTM_NAME")] =
          Text(c.print, "NYOM_COL") + "," + Text(c.print, "NYOM_ROW");
  }

  // Evaluation-id fields of the grid's fields, with their properties, and the evaluation texts.
  void Evaluations() {
    // The selection is not limited to the kind, so fields that do not occur in the grid just
    // loaded are skipped by the test below.
    c.evaluated.Select("", 5);
    while (c.evaluated.Fetch()) {
      const std::string source = Text(c.evaluated, "MTM_NAME");
      if (!QorTanusBase::IsCellField(tree, source)) continue;
      const std::string eid = Text(c.evaluated, "MTM_NAME_EID");
      // Links the source field to its evaluation field, which then appears among the named data
      // with its own name as caption and an empty value.
      tree["SZOTARAK"]["EIDK"][source] = eid;
      tree["ADATOK"]["AZONOSITOK"][eid] = eid;
      tree["ADATOK"]["ERTEKEK"][eid] = "";
      c.eidFields["MTM_NAME"] = eid;
      // A field without a dictionary entry is no error here, unlike in RegisterField: it keeps the
      // entries above and gets no properties.
      if (!c.eidFields.Find("MTM_NAME")) continue;
      MuszSubsections& checked = tree["ELLENORIZENDO"];
      checked["CSAK_OLVASHATO"][eid] = static_cast<long>(c.eidFields["MTM_READONLY"]) == 1 ? "1" : "0";
      checked["HASHMARK"][eid] = "0";
      checked["MEZONEVEK"][eid] = static_cast<long>(c.eidFields["MTM_CHECKABLE"]) == 1 ? "1" : "0";
      checked["MEZOTIPUSOK"][eid] = std::to_string(FirstCode(c.eidFields, "MTM_TYPE"));
    }
    // The texts of the evaluations by id, loaded in full whatever the kind.
    c.evaluations.Select("", 5);
    while (c.evaluations.Fetch())
      tree["SZOTARAK"]["ERTEKEK"][Text(c.evaluations, "E_ID")] = Text(c.evaluations, "E_NEV");
  }

  QorTanusBase& base;
  MuszTree& tree;
  const std::string& tafId;
  std::string* errText;
  ModelCursors& c;
};

}  // namespace

bool QorTanusBase::IsCellField(MuszTree& tree, const std::string& name) {
  // Searches the rows of all groups, hidden ones included. An empty value counts as found, since
  // only the name is looked for.
  for (auto section : gridrows::GridSections(tree)) {
    const MuszEntries& cells = section->second["CELLAMEZOK_ADATAI"];
    if (cells.find(name) != cells.end()) return true;
  }
  return false;
}

int QorTanusBase::LoadModel(MuszTree& tree, std::string tafId, std::string* errText) {
  try {
    // Declared inside the try block, so the cursors are closed before a handler below runs.
    ModelCursors cursors(registry, eckmuszer, ecknaplo);
    return ModelLoad(*this, tree, tafId, errText, cursors).Run(instruments);
  } catch (const QorExceptBase& e) {
    *errText = e.what();
    // This handler stands before the general one so that the exception's own code reaches the
    // caller instead of the common status.
    return e.GetCode();
  } catch (const std::exception& e) {
    // Nothing else leaves the loader either: its callers take a status.
    *errText = e.what();
    return kNotFound;
  }
}
