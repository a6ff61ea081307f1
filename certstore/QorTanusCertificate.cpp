// The certificate row of an archived certificate: its parties, the values of the map, the
// measurement results and factory values of its grid and its subjective-check results.
#include "certstore/QorTanusBase.h"

#include "base/MadeAtLoad.h"
#include "dbclient/RdmDateTimeFld.h"
#include "foundation/QorExcept.h"
#include "certstore/StoreCodes.h"

#include <cstdlib>
#include <map>
#include <string>
#include <tuple>
#include <vector>

namespace {

using storecodes::kNotFound;
// Result texts (MEE_EREDMENY, GYA_ERTEK) hold 80 characters.
constexpr size_t kResultWidth = 80;

// The 23-character record key of n.
std::string Key(int n) {
  // Pads with leading zeros to 23 characters, so 11 becomes 21 zeros and "11". Ids are compared as
  // text throughout these methods, so a number matches a stored id only in this padded form. The
  // numbers passed in are small and not negative.
  std::string digits = std::to_string(n);
  return std::string(23 - digits.size(), '0') + digits;
}

// Counts from the front and leaves a shorter or empty text as it is, so it can be applied to every
// value before it is stored.
std::string Bounded(const std::string& text) { return text.substr(0, kResultWidth); }

// The yyyymmdd number of a "YYYY.MM.DD" date text; 0 when it is not one.
long DateNumber(const std::string& text) {
  std::map<std::string, std::string> parts;
  // The return value is not looked at: a part that could not be cut out reads as empty text below
  // and makes the digit count wrong.
  QorTanusBase::SplitDateTime(text, &parts, true);
  const std::string digits = parts["YEAR"] + parts["MONTH"] + parts["DAY"];
  // Exactly eight digits are required. "2024.03.07" gives 20240307, while an empty text or one
  // with a missing part gives 0, which the callers take as "leave the column alone".
  if (digits.size() != 8 || digits.find_first_not_of("0123456789") != std::string::npos) return 0;
  return std::atol(digits.c_str());
}

}  // namespace

// The order of a list is the order in which WriteCertificate writes the groups: kind 4 gives
// groups 1, 2, 3 and 4, kind 13 gives group 10. A kind without an entry, such as 12, gives an
// empty list, and the certificate then gets no measurement rows.
std::vector<std::string> QorTanusBase::MeasurementGroupsOf(const std::string& kind) {
  static const std::map<int, std::vector<int>> groups = {
      {1, {1}},  {2, {1}},  {3, {1}},  {5, {1}},  {4, {1, 2, 3, 4}}, {6, {5}},   {7, {5}},  {8, {6}},
      {9, {6}},  {10, {7}}, {11, {7}}, {13, {10}}, {14, {11}},       {15, {11}}, {16, {11}}};
  std::vector<std::string> out;
  for (const auto& [k, list] : groups) {
    if (Key(k) != kind) continue;
    for (int g : list) out.push_back(Key(g));
  }
  return out;
}

// The row walk in WriteMeasurementValues begins at this position, runs to the last column and then
// takes the positions before it. Factory values are filed under the key of a result written
// earlier, so moving a start changes which key is at hand when a factory value is reached.
int QorTanusBase::WalkStart(const std::string& group) {
  if (group == Key(11)) return 2;
  if (group == Key(7)) return 1;
  if (group == Key(3)) return 4;
  return 3;
}

// The fixed pairs come first, for example row type 35 is written as 12 whatever the kind. Row type
// 1 alone depends on the kind: it becomes 11 for kinds 5, 7, 9, 11 and 16 and stays 1 for the
// others. A type without a rule is returned unchanged.
std::string QorTanusBase::ResultTypeOf(const std::string& rowType, const std::string& kind) {
  static const std::map<int, int> types = {{22, 7}, {35, 12}, {25, 13}, {27, 14}, {26, 16}, {28, 17}, {29, 18}, {42, 10}};
  for (const auto& [row, result] : types)
    if (rowType == Key(row)) return Key(result);
  if (rowType == Key(1)) {
    for (int k : {5, 7, 9, 11, 16})
      if (kind == Key(k)) return Key(11);
  }
  return rowType;
}

namespace {

// One line of the series table: result type, gas column or not, value names.
struct SeriesLine {
  // Compared with the type that ResultTypeOf returns, not with the row type of the grid.
  int resultType;
  bool gas;
  // Tried in this order by the writer, the first value that is not empty being taken. An empty
  // list goes with the types read from the evaluation cells.
  std::vector<const char*> names;
};

// WriteMeasurementValues keeps a flag for each line by its index, so the table must keep its size
// and order while a group is being written. It is built once and handed out by reference.
const std::vector<SeriesLine>& SeriesLines() {
  static const std::vector<SeriesLine> lines = {
      {12, false, {"N_ALAPJARAT_0", "N_ALAPJARAT_N", "N_ALAPJARAT_N1", "N_ALAPJARAT_N2"}},
      {12, true, {"G_ALAPJARAT_0", "G_ALAPJARAT_N", "G_ALAPJARAT_N1", "G_ALAPJARAT_N2"}},
      {13, false, {"N_LESZABALYOZAS_0", "N_LESZABALYOZAS_N", "N_LESZABALYOZAS_N1", "N_LESZABALYOZAS_N2"}},
      {13, true, {"G_LESZABALYOZAS_0", "G_LESZABALYOZAS_N", "G_LESZABALYOZAS_N1", "G_LESZABALYOZAS_N2"}},
      {15, false, {"N_GYORSITASI_IDO_0", "N_GYORSITASI_IDO_N", "N_GYORSITASI_IDO_N1", "N_GYORSITASI_IDO_N2"}},
      {15, true, {"G_GYORSITASI_IDO_0", "G_GYORSITASI_IDO_N", "G_GYORSITASI_IDO_N1", "G_GYORSITASI_IDO_N2"}},
      {14, false, {"N_FORDULATONTARTAS_ERT"}},
      {14, true, {"G_FORDULATONTARTAS_ERT"}},
      {16, false, {"N_JELLEMZO_FUSTOLES"}},
      {16, true, {"G_JELLEMZO_FUSTOLES"}},
      {17, false, {}},  // from the evaluation cells, any column
      {18, false, {}}};
  return lines;
}

// The summary checks of a kind's subjective results, each fed by its detailed checks.
struct SubjectiveGroup {
  int summary;
  // A detailed check may feed more than one summary: in kind 3, check 20 counts for summaries 2
  // and 3, and check 22 for summaries 1 and 4.
  std::vector<int> details;
};

// Returns a pointer into the static table, which stays valid and must not be freed, or null for a
// kind that has no summary checks.
const std::vector<SubjectiveGroup>* SubjectiveGroups(const std::string& kind) {
  static const std::map<int, std::vector<SubjectiveGroup>> table = {
      {1, {{1, {11, 13, 14, 15}}, {2, {9, 16, 17, 18, 19}}}},
      {2, {{1, {11, 13, 14, 10}}, {2, {9, 15, 16, 17, 18}}, {3, {20}}}},
      {3, {{1, {11, 13, 14, 15, 10, 21, 22}}, {2, {9, 16, 17, 18, 19, 20}}, {3, {20}}, {4, {22}}}},
      {4, {{1, {10, 11, 13, 14, 23, 25, 26}}, {2, {16, 17, 18, 27, 19}}, {3, {24}}, {4, {22}}}},
      {5, {{5, {11, 14, 15, 22, 19}}, {6, {9, 16, 17, 18}}, {7, {31}}, {8, {22}}}}};
  // Kind 13 borrows the groups of kind 1. For other kinds k is 0, which is no key of the table, so
  // just the direct match counts.
  const int k = kind == Key(13) ? 1 : 0;
  for (const auto& [n, groups] : table)
    if (kind == Key(n) || k == n) return &groups;
  return nullptr;
}

}  // namespace

// The indexes come in the order of the group's detailed checks, with unanswered checks already
// left out, so the list may be empty.
std::string QorTanusBase::SubjectiveStatus(const std::string& svtId, const std::vector<std::string>& indexes) {
  // Summary checks 3, 4 and 8 take the last answer's status; the others fail on any "1".
  if (svtId == Key(3) || svtId == Key(4) || svtId == Key(8)) {
    // Index "0" is stored as "1", "1" as "0", and "2" stays "2"; another index leaves the status
    // reached so far. The list {"0", "2"} therefore gives "2", and a list without a known index
    // gives an empty status.
    std::string mapped;
    for (const std::string& index : indexes) {
      if (index == "0") mapped = "1";
      else if (index == "1") mapped = "0";
      else if (index == "2") mapped = "2";
    }
    return mapped;
  }
  // One "1" is enough for "0", wherever it stands. The list {"0", "2"} gives "1", and so does an
  // empty list: a summary without answers counts as passed.
  for (const std::string& index : indexes)
    if (index == "1") return "0";
  return "1";
}

int QorTanusBase::FillCertificateParties(std::map<std::string, std::string>* params) {
  // Reads through the map's index operator, so a parameter the caller did not supply counts as
  // empty text and is added to the caller's map as an empty entry.
  auto param = [params](const char* key) -> std::string& { return (*params)[key]; };
  RdmTable certificate(ecknaplo, "TANUSITVANY"), vehicle(ecknaplo, "GEPJARMU"), owners(ecknaplo, "ugyfel"),
      ownerLinks(ecknaplo, "gepj_ugyfel"), employees(zovuzed, "DOLGOZO"), addresses(zovuzed, "cimek");
  StationDataMap station;
  int result = 0;
  try {
    std::string tanId;
    if (const int st = GetNextId("ECKNAPLO", "NAPLO", &tanId)) return st;
    certificate["TAN_ID"] = tanId;
    if (const int st = LoadStationData(&station)) return st;
    auto street = [](TextMap& row) { return row["CIM_KOZTER"] + " " + row["CIM_HAZSZAM"]; };
    // A section that was not loaded is created empty here, and its columns then read as empty
    // text.
    TextMap& fu = station["FELULVIZSGALOHELY"];
    TextMap& fh = station["TELEPHELY"];
    certificate["TAN_FU_IRSZ"] = fu["CIM_IRSZAM"];
    certificate["TAN_FU_NEV"] = fu["PAR_NEV"];
    certificate["TAN_FU_TELEPUL"] = fu["CIM_TELEPULES"];
    certificate["TAN_FU_KOZTERHSZ"] = street(fu);
    certificate["TAN_FH_IRSZ"] = fh["CIM_IRSZAM"];
    certificate["TAN_FH_NEV"] = fh["PAR_NEV"];
    certificate["TAN_FH_TELEPUL"] = fh["CIM_TELEPULES"];
    certificate["TAN_FH_KOZTERHSZ"] = street(fh);
    // Any text other than "1", a missing parameter included, is stored as 0.
    certificate["TAN_ELSOFORG"] = static_cast<char>(param("ELSOFORG") == "1" ? 1 : 0);
    for (const char* column : {"IGT_ID", "PLASZ_ID", "NAP_ID"}) certificate[column] = param(column);

    vehicle["GJ_ID"] = param("GJ_ID");
    if (!vehicle.Find("GJ_ID")) {
      // Sets the status without returning: control goes on to the Append below, so the key still
      // reaches params "TAN_ID" although the result is not 0. Callers have to check the status,
      // not the presence of the key.
      result = kNotFound;
    } else {
      auto text = [](RdmTable& table, const char* column) { return static_cast<std::string>(table[column]); };
      certificate["BES_ID"] = text(vehicle, "BES_ID");
      certificate["MIN_ID"] = param("MIN_ID");
      for (const char* column : {"KVO_ID", "HA_ID", "MKK_ID", "GJF_ID", "SZH_ID"})
        certificate[column] = text(vehicle, column);
      certificate["TAN_RENDSZAM"] = text(vehicle, "GJ_RENDSZAM");
      certificate["TAN_GYARTMANY"] = text(vehicle, "GJ_GYARTMANY");
      certificate["TAN_TIPUSKOD"] = text(vehicle, "GJ_TIPUSKOD");
      certificate["TAN_GYARTMANYKOD"] = text(vehicle, "GJ_GYARTMANYKOD");
      // Type and model are joined without a blank between them and cut to 30, the same limit
      // WriteCertificate applies when it later refills this column from the map.
      certificate["TAN_TIPUSKIVITEL"] = (text(vehicle, "GJ_TIPUS") + text(vehicle, "GJ_MODELL")).substr(0, 30);
      certificate["TAN_ALVAZSZAM"] = text(vehicle, "GJ_ALVAZSZAM");
      certificate["TAN_MOTORSZAM"] = text(vehicle, "GJ_MOTORSZAM");
      certificate["TAN_MOTORKOD"] = text(vehicle, "GJ_MOTORKOD");
      certificate["TAN_GYARTASI_EV"] = text(vehicle, "GJ_GYARTASIEV");
      certificate["TAN_FORGALOMBA"] = text(vehicle, "GJ_FORGALOMBA");

      // Both fields must be set before the search by "GJ_AKTIV". From the link the path goes to
      // the owner and on to the owner's address; where a step finds nothing, the columns beyond it
      // stay unset and the result is still 0.
      ownerLinks["GJ_ID"] = text(vehicle, "GJ_ID");
      ownerLinks["GJUF_VEGE"] = 0L;
      if (ownerLinks.Find("GJ_AKTIV")) {
        owners["UF_ID"] = text(ownerLinks, "UF_ID");
        if (owners.Find("UF_ID")) {
          certificate["TAN_UF_NEV"] = text(owners, "UF_NEV");
          addresses["CIM_ID"] = text(owners, "CIM_ID");
          if (addresses.Find("CIM_ID")) {
            certificate["TAN_UF_IRSZAM"] = text(addresses, "CIM_IRSZAM");
            certificate["TAN_UF_TELEPUL"] = text(addresses, "CIM_TELEPULES");
            certificate["TAN_UF_KUZTERHSZ"] = text(addresses, "CIM_KOZTER") + " " + text(addresses, "CIM_HAZSZAM");
          }
        }
      }
      certificate["TAN_KILOMETER"] = param("KM_ORA_ALLAS");
      certificate["TAN_KIALLITAS"] = param("KIALLITAS");
      RdmDateTimeFld now;
      now.Now(&ecknaplo);
      certificate["TAN_LETREHOZAS"] = static_cast<long>(qorDate::CreationTime(now));
      certificate["TAN_ERVENYES"] = param("ERVENYESSEG");
      // The clerk and the certifier are handled alike: parameter, id column, name column. The id
      // is stored just when the employee exists, so id and name are filled together or not at all.
      for (auto [key, idColumn, nameColumn] : {std::tuple{"UGYI_DOL_ID", "TAN_UGYINTEZO", "TAN_UGYINTEZONEV"},
                                               std::tuple{"TANA_DOL_ID", "TAN_TANADO", "TAN_TANADONEV"}}) {
        employees["DOL_ID"] = param(key);
        if (!employees.Find("DOL_ID")) continue;
        certificate[idColumn] = param(key);
        certificate[nameColumn] = text(employees, "DOL_NEV");
      }
      certificate["TAN_NYOMTATHATO"] = static_cast<char>(1);
      certificate["TAN_MUNKALAPSZAM"] = param("MUNKALAPSZAM");
      certificate["PPO_ID"] = param("PPO_ID");
    }
    certificate.Append();
    // Handed back for the later steps, which find the row by this key.
    param("TAN_ID") = static_cast<std::string>(certificate["TAN_ID"]);
  } catch (const QorExceptBase& e) {
    return e.GetCode();
  }
  return result;
}

namespace {
// The certificate row's text columns by the values that fill them.
const std::vector<std::pair<const char*, const char*>> kCertificateTexts = {
    {"RENDSZAM", "TAN_RENDSZAM"},
    {"ALVAZSZAM", "TAN_ALVAZSZAM"},
    {"GYARTMANY", "TAN_GYARTMANY"},
    {"TIPUS", "TAN_TIPUSKIVITEL"},
    {"MOTORKOD", "TAN_MOTORKOD"},
    {"GYARTASI_EV", "TAN_GYARTASI_EV"},
    {"KM_ALLAS", "TAN_KILOMETER"},
    {"OSSZESEN_EREDMENY_ID", "MIN_ID"},
    {"HAJTOANYAG_ID", "HA_ID"},
    {"KORNYEZETVEDELMI_OSZTALY_ID", "KVO_ID"},
    {"KIVITEL_KEVEREKKEPZES_ID", "MKK_ID"},
    {"JARMUFAJTA_ID", "GJF_ID"},
    {"HASZNALAT_MODJA_ID", "SZH_ID"}};
}  // namespace

int QorTanusBase::WriteCertificate(MuszTree& tree, std::string tanId, std::string stickerColour, int replacement,
                                   std::string* errText) {
  try {
    RdmTable certificate(ecknaplo, "TANUSITVANY");
    certificate["TAN_ID"] = tanId;
    // The row must exist already, as FillCertificateParties appends it. Finding it also loads its
    // present values, which is why columns not assigned below keep their content through the
    // update.
    if (!certificate.Find("TAN_ID")) {
      *errText = "A keresett tanúsítvány nem található!";
      return kNotFound;
    }
    std::string value;
    // A value the map holds empty leaves the column as the row's creation filled it.
    for (const auto& [name, column] : kCertificateTexts) {
      if (!GetData(tree, name, &value) || value.empty()) continue;
      // A text column takes what fits; a number column the number.
      certificate[column] = value.substr(0, 30);
    }
    // Dates "YYYY.MM.DD" are kept as yyyymmdd.
    if (GetData(tree, "MERES_KEZDET", &value) && DateNumber(value) != 0)
      certificate["TAN_KIALLITAS"] = DateNumber(value);
    // For an instrument certificate this date is provisional: the validity rules below replace it
    // when one of them applies.
    if (GetData(tree, "ERVENYESSEG_IDO", &value) && DateNumber(value) != 0)
      certificate["TAN_ERVENYES"] = DateNumber(value);
    if (!stickerColour.empty()) certificate["PLASZ_ID"] = stickerColour;

    // An instrument certificate: its validity by the rules, counted from the issue date.
    if (replacement == 0) {
      std::string ha, kvo, szh, mkk, year;
      // The results of these reads are not checked, since a value that is not found comes back
      // empty. An empty year of manufacture becomes 0 for the rule search.
      GetData(tree, "HAJTOANYAG_ID", &ha);
      GetData(tree, "KORNYEZETVEDELMI_OSZTALY_ID", &kvo);
      GetData(tree, "HASZNALAT_MODJA_ID", &szh);
      GetData(tree, "KIVITEL_KEVEREKKEPZES_ID", &mkk);
      GetData(tree, "GYARTASI_EV", &year);
      int years = 0;
      // Read back from the row, so a start of measurement stored just above is the date the
      // validity counts from.
      const long issued = certificate["TAN_KIALLITAS"];
      // Without an issue date, or when no rule applies, TAN_ERVENYES keeps what it held; a failed
      // rule search does not fail the certificate.
      if (issued > 0 &&
          FindValidity(std::atoi(year.c_str()), ha, kvo, szh, static_cast<std::string>(certificate["IGT_ID"]), mkk,
                       &years) == 0)
        certificate["TAN_ERVENYES"] = issued + years * 10000L;
    }
    // The row is written before its results. No transaction level is opened in this method, so a
    // caller that wants the row and its results to stand or fall together must have one open
    // around the call.
    if (!certificate.Update(0)) {
      *errText = "A keresett tanúsítvány nem található!";
      return kNotFound;
    }
    for (const std::string& group : MeasurementGroupsOf(GetCertificateKind(tree))) {
      // The first refusal ends the work, with the row and the earlier groups already written. The
      // status comes without a text, as the writer leaves errText alone.
      if (const int st = WriteMeasurementValues(tree, group, tanId, errText)) return st;
    }
    return WriteSubjectiveResults(tree, tanId, errText);
  } catch (const QorExceptBase& e) {
    *errText = e.what();
    return e.GetCode();
  }
}

namespace {

// Filled by position in the calls below: type, certificate, text, column id, passed, gas.
// Inserting or reordering a field would shift the values silently, the first four being texts and
// the last two flags.
struct ResultRow {
  std::string type, tanId, text, moId;
  bool passed = true;
  bool gas = false;
};

}  // namespace

int QorTanusBase::WriteMeasurementValues(MuszTree& tree, std::string mtcsId, std::string tanId,
                                         std::string* /*errText*/) {
  // Appends one result row under a fresh id. When the counter refuses, nothing is appended and the
  // status goes back to the caller.
  auto insertResult = [&](const ResultRow& row, std::string* key) {
    RdmTable results(ecknaplo, "MERESI_EREDMENY");
    std::string id;
    if (const int st = GetNextId("ECKNAPLO", "10035", &id)) return st;
    results["MEE_ID"] = id;
    results["MUS_ID"] = std::string();
    results["MTIP_ID"] = row.type;
    results["TAN_ID"] = row.tanId;
    results["MEE_EREDMENY"] = Bounded(row.text);
    results["MEE_SIKERES"] = static_cast<char>(row.passed ? 1 : 0);
    results["MEE_GAZ"] = static_cast<char>(row.gas ? 1 : 0);
    results["MO_ID"] = row.moId;
    results.Append();
    // Handed out after the append, so a key held by the caller belongs to a row that was written.
    if (key) *key = id;
    return 0;
  };
  // A factory value belongs to a measurement result: meeId is the key insertResult gave for it, so
  // that result has to be written first.
  auto insertFactory = [&](int adf, const std::string& meeId, const std::string& text) {
    RdmTable factory(ecknaplo, "GYARI_ADAT");
    std::string id;
    if (const int st = GetNextId("ECKNAPLO", "10041", &id)) return st;
    factory["GYA_ID"] = id;
    factory["ADF_ID"] = Key(adf);
    factory["MEE_ID"] = meeId;
    factory["GYA_ERTEK"] = Bounded(text);
    factory.Append();
    return 0;
  };

  try {
    const int rows = GetVisibleRowCount(tree, mtcsId);
    const int columns = GetColumnCount(tree, mtcsId);
    std::string fuel;
    // The code is 3, 4 or 5, or -1 when the fuel is missing or unknown. It matters for column 1 of
    // group 7, where -1 means that nothing is written.
    const int fuelOffset = GetData(tree, "HAJTOANYAG_ID", &fuel) && !fuel.empty() ? GetFuelColumnCode(fuel) : -1;
    // One flag for each series line: a series is written once per call, at the first cell that
    // fits it, however many rows and columns fit later.
    std::vector<bool> pending(SeriesLines().size(), true);
    // The keys of the last normal and the last gas result. They outlive the cell and the row,
    // because the factory columns are visited after the result columns.
    std::string normalKey, gasKey;
    const int start = WalkStart(mtcsId);
    // A start beyond the columns visits nothing.
    if (start > columns) return 0;
    std::vector<int> walk;
    // With five columns and a start of 3 the order is 3, 4, 5, 1, 2.
    for (int c = start; c <= columns; ++c) walk.push_back(c);
    for (int c = 1; c < start; ++c) walk.push_back(c);

    for (int row = 1; row <= rows; ++row) {
      for (int col : walk) {
        const std::string rowType = GetVisibleRowId(tree, mtcsId, row);
        std::string text = GetDataByCell(tree, mtcsId, col, row);
        // The kind is looked up for row type 1 alone, since ResultTypeOf does not use it for
        // another type.
        const std::string kind = rowType == Key(1) ? GetCertificateKind(tree) : std::string();
        const std::string resultType = ResultTypeOf(rowType, kind);
        std::vector<std::string> fields;
        int fieldType = -1;
        // For fields of type 9 and 13 the stored value is taken by name in place of the text the
        // grid shows. If the name is not found, the text becomes empty.
        if (FindCell(tree, mtcsId, col, row, &fields) && !fields.empty() && GetFieldType(tree, fields[0], &fieldType) &&
            (fieldType == 9 || fieldType == 13)) {
          std::string name = fields[0];
          // These two fields are read under another name, so the result row receives the value of
          // that field and not of the cell's own.
          if (name == "N_FENYELNYELES_0") name = "N_JELLEMZO_FUSTOLES";
          else if (name == "G_FENYELNYELES_0") name = "G_JELLEMZO_FUSTOLES";
          GetData(tree, name, &text);
        }
        // The walk counts positions, but the decisions below go by column id, because a column's
        // position is configured in the tree.
        const std::string columnId = GetColumnIdByOrder(tree, mtcsId, col);
        bool passed = true;
        // The evaluation cells, column ids 5 and 8, judge the whole row: a text other than
        // "Rendben" in either marks the results of the row as failed. A cell that is missing or
        // empty does not count against it.
        for (int evaluation : {5, 8}) {
          std::string shown;
          if (passed && GetCellData(tree, mtcsId, rowType, Key(evaluation), &shown) && !shown.empty() &&
              shown != "Rendben")
            passed = false;
        }
        const bool gas = columnId == Key(4);

        // Series rows come in addition to the cell's own result. For result type 12, the first
        // column whose id is not 4 writes the N_ALAPJARAT series, and the first with id 4 writes
        // the G_ALAPJARAT series.
        for (size_t i = 0; i < SeriesLines().size(); ++i) {
          const SeriesLine& line = SeriesLines()[i];
          if (!pending[i] || resultType != Key(line.resultType)) continue;
          const bool evaluationSeries = line.resultType == 17 || line.resultType == 18;
          // The evaluation series skip this test and are written at the first column visited,
          // whichever it is.
          if (!evaluationSeries && line.gas != gas) continue;
          pending[i] = false;
          ResultRow series{resultType, tanId, "", columnId, passed, gas};
          if (evaluationSeries) {
            // The text itself carries the evaluation here, so the row is stored as passed whatever
            // it says.
            series.passed = true;
            series.text = GetDataByCell(tree, mtcsId, 5, row);
            series.moId = Key(5);
            // Position 5 is preferred; when it shows nothing, position 6 is used and the row is
            // filed under column id 8.
            if (series.text.empty()) {
              series.text = GetDataByCell(tree, mtcsId, 6, row);
              series.moId = Key(8);
            }
          } else {
            // When none of the names has a value, the row is still written, with an empty text.
            for (const char* name : line.names) {
              if (!series.text.empty()) break;
              GetData(tree, name, &series.text);
            }
          }
          // No key is kept for a series row, so factory values are never attached to it.
          if (const int st = insertResult(series, nullptr)) return st;
        }

        // True when the row shows a cell in that column, even an empty one; it keeps factory rows
        // from being written for columns the row does not have.
        auto hasCell = [&](int column) {
          std::string ignored;
          return GetCellData(tree, mtcsId, rowType, Key(column), &ignored);
        };
        int st = 0;
        if (columnId == Key(3)) {
          st = insertResult({resultType, tanId, text, Key(3), passed, false}, &normalKey);
        } else if (columnId == Key(4)) {
          st = insertResult({resultType, tanId, text, Key(4), passed, true}, &gasKey);
        } else if (columnId == Key(1) && hasCell(1)) {
          if (mtcsId == Key(7)) {
            // Code 3 gives the normal pair of result and factory value, 4 the gas pair, and 5
            // both, four rows in all. Each factory value uses the key of the result written just
            // before it.
            if (fuelOffset == 3 || fuelOffset == 5) {
              st = insertResult({resultType, tanId, text, Key(1), passed, false}, &normalKey);
              if (st == 0) st = insertFactory(1, normalKey, text);
            }
            if (st == 0 && (fuelOffset == 4 || fuelOffset == 5)) {
              st = insertResult({resultType, tanId, text, Key(1), passed, true}, &gasKey);
              if (st == 0) st = insertFactory(1, gasKey, text);
            }
          } else {
            st = insertFactory(1, gasKey, text);
            if (st == 0 && mtcsId == Key(11)) st = insertFactory(1, gasKey, text);
          }
        } else if (columnId == Key(2) && hasCell(2)) {
          st = insertFactory(2, normalKey, text);
          if (st == 0 && mtcsId == Key(11)) st = insertFactory(1, gasKey, text);
        }
        // Ends the group at the first refused row; the rows appended before it stay for the
        // surrounding transaction to keep or undo.
        if (st != 0) return st;
      }
    }
  } catch (const QorExceptBase& e) {
    return e.GetCode();
  }
  return 0;
}

// Has no catch of its own: a database exception passes to WriteCertificate, which turns it into a
// code and text.
int QorTanusBase::WriteSubjectiveResults(MuszTree& tree, std::string tanId, std::string* /*errText*/) {
  const std::vector<SubjectiveGroup>* groups = SubjectiveGroups(GetCertificateKind(tree));
  if (!groups) return 0;
  // The index is found in two steps: the check's id leads to the chosen evaluation id, and that id
  // leads to its dictionary index. Reading the tree this way creates the two sections when they
  // are absent.
  auto& answers = tree["SZUBJEKTIV"]["ERTEKEK"];
  auto& indexes = tree["SZUBJEKTIV"]["SZOTARELEM_INDEXEK"];
  for (const SubjectiveGroup& group : *groups) {
    std::vector<std::string> list;
    for (int detail : group.details) {
      auto answer = answers.find(Key(detail));
      // An unanswered check, or an answer without an index, is passed over. The group's row is
      // written even if none is left, with the status SubjectiveStatus gives an empty list.
      if (answer == answers.end()) continue;
      auto index = indexes.find(answer->second);
      if (index != indexes.end()) list.push_back(index->second);
    }
    const std::string svtId = Key(group.summary);
    std::string id;
    // A row whose id cannot be had is left out; the other groups are still written.
    if (GetNextId("ECKNAPLO", "10039", &id) != 0) continue;
    RdmTable rows(ecknaplo, "SZUBJEKTIV");
    rows["SUB_ID"] = id;
    rows["TAN_ID"] = tanId;
    rows["SVT_ID"] = svtId;
    rows["SUB_STATUSZ"] = SubjectiveStatus(svtId, list);
    rows.Append();
  }
  return 0;
}

namespace {
// The tables made as the library loads (base/MadeAtLoad.h).
[[maybe_unused]] const bool tablesMadeAtLoad = forkfresh::MadeAtLoad([] {
  // The results of these calls are dropped; they are made so that the static table inside each
  // function is built now and not at its first use.
  QorTanusBase::MeasurementGroupsOf(std::string());
  QorTanusBase::ResultTypeOf(std::string(), std::string());
  SeriesLines();
  SubjectiveGroups(std::string());
});
}  // namespace
