// Certificate kinds of a vehicle, validity periods, the instrument register and the check of
// an instrument set as a certificate's.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "certstore/QorTanusBase.h"
#include "dbclient/DbDescError.h"
#include "foundation/QorDateTime.h"
#include "foundation/QorExcept.h"
#include "certstore/StoreCodes.h"

namespace {

using storecodes::kNotFound;

using storecodes::Text;

// A bounded copy of a record key into a working record's field.
template <size_t N>
void CopyKey(char (&field)[N], const std::string& text) {
  // Keeps at most N - 1 characters and the zero byte. A 23-digit id, the width KindId builds,
  // fills a 24-byte field exactly; a longer key would be cut and then no longer equal its source.
  std::snprintf(field, N, "%s", text.c_str());
}

// One validity rule and one link of a rule to an age condition, as the rule check reads them.
struct Ervenyes_kapcs {
  char ERK_ID[24], ERV_ID[24], PLASZ_ID[24], IGT_ID[24], KVO_ID[24], HA_ID[24], SZH_ID[24];
};
struct ErvRelKap_ErvKap {
  char EREK_ID[24], ERK_ID[24];
};

// Relation codes of an age condition: 1 age > limit, 2 age < limit, 3 age <= limit. false
// for another code (*known then false).
bool AgeHolds(long code, long age, long limit, bool* known) {
  *known = true;
  // At the limit itself the codes differ: with age 4 and limit 4, codes 1 and 2 fail and code 3
  // holds.
  switch (code) {
    case 1:
      return age > limit;
    case 2:
      return age < limit;
    case 3:
      return age <= limit;
    default:
      *known = false;
      // The result alone cannot tell a condition that fails from a code that is not understood, so
      // the caller has to test *known before it uses the result.
      return false;
  }
}

// yyyymmdd as "%Y.%m.%d."; empty for 0 or a number that is no date.
std::string DateText(long number) {
  // Splits by decimal places: 20240229 gives year 2024, month 2 and day 29.
  const long year = number / 10000, month = number / 100 % 100, day = number % 100;
  static const int kDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // The month is tested before it indexes kDays, so the table is not read outside its twelve
  // entries. February counts as 29 days here; the leap-year test below narrows that.
  if (number <= 0 || year < 1 || month < 1 || month > 12 || day < 1 || day > kDays[month - 1]) return "";
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  if (month == 2 && day == 29 && !leap) return "";
  char text[48];
  // The zero padding matters beyond looks: SetInstrument compares these texts byte by byte with
  // the current time, and that order equals date order only with fixed widths and the year first.
  std::snprintf(text, sizeof text, "%04ld.%02ld.%02ld.", year, month, day);
  return text;
}

const char* const kInstrumentColumns[] = {"MUS_ID",         "MUF_ID",       "MUS_GYARISZ", "MUS_GYART",    "MUS_TIP",
                                          "MUS_CHK",        "MUS_ALK",      "MUS_JOVHSZ",  "MUS_KFFENGSZ", "MUS_AKTIV",
                                          "MUS_HITINTEZET", "MUS_HITVEGZO", "MUS_PONTCEG", "MUS_PONTVEGZO"};
// Stored as yyyymmdd numbers, so LoadInstruments passes them through DateText instead of copying
// them as text.
const char* const kInstrumentDates[] = {"MUS_HITELERV", "MUS_KALIB_VEG"};
// These columns hold CIMEK ids in the table; in the loaded map the same names hold the joined
// address text.
const char* const kInstrumentAddresses[] = {"MUS_HIT_CIM", "MUS_PONT_CIM"};

// The suitability position of MUS_ALK a certificate kind tests, with its refusal.
struct Suitability {
  // Both ends belong to the range, and position counts from 0: kind 7 lies in 6 to 11 and needs a
  // '1' as the eighth character of MUS_ALK.
  int firstKind, lastKind;
  size_t position;
  const char* message;
};
const Suitability kSuitability[] = {
    {1, 1, 0, "A műszer nem alkalmas A1 típusú tanúsítvány mérésére!"},
    {2, 2, 1, "A műszer nem alkalmas A2 típusú tanúsítvány mérésére!"},
    {3, 3, 2, "A műszer nem alkalmas A3 típusú tanúsítvány mérésére!"},
    {4, 4, 3, "A műszer nem alkalmas A4 típusú tanúsítvány mérésére!"},
    {5, 5, 5, "A műszer nem alkalmas B1 típusú tanúsítvány mérésére!"},
    {6, 11, 7, "A műszer nem alkalmas adminisztratív tanúsítvány kiállítására!"},
    {13, 16, 7, "A műszer nem alkalmas adminisztratív tanúsítvány kiállítására!"},
};

// "00000000000000000000007" for 7.
std::string KindId(int n) {
  // 23 digits and the zero byte fill the buffer exactly.
  char text[24];
  std::snprintf(text, sizeof text, "%023d", n);
  return text;
}

// The values an accepted instrument gives the certificate, from its register entry.
struct InstrumentValue {
  const char* name;
  const char* column;
};
const InstrumentValue kInstrumentValues[] = {
    {"MUSZER_GYARTO", "MUS_GYART"},
    {"MUSZER_VERZIO", "MUS_TIP"},
    {"MUSZER_CRC", "MUS_CHK"},
    {"MUSZER_ALKALMAS", "MUS_ALK"},
    {"MUSZER_JOVAHAGYASI_SZAM", "MUS_JOVHSZ"},
    {"MUSZER_KFF_ENGEDELYSZAM", "MUS_KFFENGSZ"},
    {"MUSZER_HITELESITES_ERVENYES", "MUS_HITELERV"},
    {"MUSZER_HITELESITES_NEV", "MUS_HITINTEZET"},
    {"MUSZER_HITELESITES_CIM", "MUS_HIT_CIM"},
    {"MUSZER_HITELESITES_VEGEZTE", "MUS_HITVEGZO"},
    {"MUSZER_PONTOSSAG_NEV", "MUS_PONTCEG"},
    {"MUSZER_PONTOSSAG_CIM", "MUS_PONT_CIM"},
    {"MUSZER_PONTOSSAG_VEGEZTE", "MUS_PONTVEGZO"},
    {"MUSZER_PONTOSSAG_ERVENYES", "MUS_KALIB_VEG"},
};

std::string Entry(const TextMap& entry, const char* column) {
  // Looks up without inserting, as the register entry is const. A column that was not loaded reads
  // as empty text, which in SetInstrument means not active, expired or not suitable, depending on
  // the column.
  const auto it = entry.find(column);
  return it == entry.end() ? std::string() : it->second;
}

}  // namespace

// Walks the conditions stored for the haId and kvoId pair, looks up the kind each one names and
// keeps those whose TAF_FAJTA equals letter. A condition naming a kind that is not in TAN_FAJTA
// ends the search with kNotFound, and the kinds gathered until then stay in the map.
int QorTanusBase::GetCertificateKindFor(std::string haId, std::string kvoId, std::string letter,
                                        std::map<std::string, TextMap>* kinds) {
  try {
    RdmTable conditions(eckmuszer, "TAN_FAJTA_FELTETEL");
    RdmTable kindTable(eckmuszer, "TAN_FAJTA");
    kinds->clear();
    conditions["HA_ID"] = haId;
    conditions["KVO_ID"] = kvoId;
    conditions.Select("HA_ID_KVO_ID", 5);
    int matches = 0;
    while (conditions.Fetch()) {
      kindTable["TAF_ID"] = Text(conditions, "TAF_ID");
      if (!kindTable.Find("TAF_ID")) return kNotFound;
      if (!(kindTable["TAF_FAJTA"] == letter)) continue;
      // The counter advances on a kept kind alone, so the keys run "0", "1", "2" without gaps.
      // They sort as text: "10" would come before "2".
      TextMap& entry = (*kinds)[std::to_string(matches++)];
      for (const char* column : {"TAF_ID", "TAF_NEV", "TAF_CAPTION", "TAF_TOROLT", "TAF_JELLEG", "TAF_FAJTA"})
        entry[column] = Text(kindTable, column);
    }
  } catch (const QorExceptBase& e) {
    return e.GetCode();
  }
  return 0;  // also with no kind found: each caller decides what that means
}

// Takes the first rule, in table order, that equals all four ids, is linked to mkkId and has an
// age condition that holds; its ERVENYESSEG row gives the years. A rule failing one of these tests
// is passed over, but a broken reference between the tables ends the whole search with kNotFound.
int QorTanusBase::FindValidity(int firstYear, std::string haId, std::string kvoId, std::string szhId, std::string igtId,
                               std::string mkkId, int* years) {
  // Tells a failure while the tables are being opened, which leaves *years as the caller had it,
  // from a later one, which sets it to 0.
  bool opened = false;
  try {
    RdmTable rulesTable(ecknaplo, "ERVENYES_KAPCS");
    RdmTable designs(ecknaplo, "MOTKEV_ERVKAP");
    RdmTable links(ecknaplo, "ERVRELKAP_ERVKAP");
    RdmTable conditions(ecknaplo, "ERV_REL_KAPCS");
    RdmTable ages(ecknaplo, "ELETKOR");
    RdmTable periods(ecknaplo, "ERVENYESSEG");
    opened = true;
    *years = 0;
    qorDate::QorDateTime now;
    now.SetUnixTime(WorkstationNow());
    // Age in calendar years, without month or day: for firstYear 2015 it is 9 throughout 2024.
    const long age = std::atol(now.Format("%Y", true).c_str()) - firstYear;

    std::vector<Ervenyes_kapcs> rules;
    rulesTable.Select("", 5);
    while (rulesTable.Fetch()) {
      Ervenyes_kapcs r{};
      CopyKey(r.ERK_ID, Text(rulesTable, "ERK_ID"));
      CopyKey(r.ERV_ID, Text(rulesTable, "ERV_ID"));
      CopyKey(r.PLASZ_ID, Text(rulesTable, "PLASZ_ID"));
      CopyKey(r.IGT_ID, Text(rulesTable, "IGT_ID"));
      CopyKey(r.KVO_ID, Text(rulesTable, "KVO_ID"));
      CopyKey(r.HA_ID, Text(rulesTable, "HA_ID"));
      CopyKey(r.SZH_ID, Text(rulesTable, "SZH_ID"));
      rules.push_back(r);
    }
    for (const Ervenyes_kapcs& rule : rules) {
      if (haId != rule.HA_ID || szhId != rule.SZH_ID || kvoId != rule.KVO_ID || igtId != rule.IGT_ID) continue;
      designs["ERK_ID"] = rule.ERK_ID;
      designs["MKK_ID"] = mkkId;
      designs.SetIndex("MKK_ERK");
      if (!designs.Find("MKK_ERK")) continue;
      std::vector<ErvRelKap_ErvKap> ruleLinks;
      links["ERK_ID"] = Text(designs, "ERK_ID");
      links.Select("ERK_ID", 5);
      while (links.Fetch()) {
        ErvRelKap_ErvKap l{};
        CopyKey(l.EREK_ID, Text(links, "EREK_ID"));
        CopyKey(l.ERK_ID, Text(links, "ERK_ID"));
        ruleLinks.push_back(l);
      }
      // One condition that holds is enough, and the loop stops there. A rule without links keeps
      // false and is skipped.
      bool holds = false;
      for (const ErvRelKap_ErvKap& link : ruleLinks) {
        conditions["EREK_ID"] = link.EREK_ID;
        if (!conditions.Find("EREK_ID")) return kNotFound;
        ages["ELK_ID"] = Text(conditions, "ELK_ID");
        if (!ages.Find("ELK_ID")) return kNotFound;
        bool known = false;
        // ERR_ID is read as a number, so leading zeros do not matter. With code 2, age 3 and
        // ELK_EV 4, the condition 3 < 4 holds.
        holds = AgeHolds(std::atol(Text(conditions, "ERR_ID").c_str()), age, static_cast<long>(ages["ELK_EV"]), &known);
        if (!known) return kNotFound;
        if (holds) break;
      }
      if (!holds) continue;
      periods["ERV_ID"] = rule.ERV_ID;
      if (!periods.Find("ERV_ID")) return kNotFound;
      *years = static_cast<int>(static_cast<long>(periods["ERV_EV"]));
      return 0;
    }
  } catch (const QorExceptBase& e) {
    if (opened) *years = 0;
    return e.GetCode();
  }
  return kNotFound;
}

// Reloads the whole register, keyed by serial number, which is how SetInstrument looks an
// instrument up. Rows sharing a serial share one entry, the later row writing over the earlier.
// After an exception the map holds just what was read before it.
int QorTanusBase::LoadInstruments(InstrumentMap& target) {
  try {
    RdmTable rows(ecknaplo, "MUSZER");
    RdmTable addresses(zovuzed, "CIMEK");
    if (!target.empty()) target.clear();
    rows.Select("", 5);
    while (rows.Fetch()) {
      TextMap& entry = target[Text(rows, "MUS_GYARISZ")];
      for (const char* column : kInstrumentColumns) entry[column] = Text(rows, column);
      for (const char* column : kInstrumentDates) entry[column] = DateText(static_cast<long>(rows[column]));
      for (const char* column : kInstrumentAddresses) {
        addresses["CIM_ID"] = Text(rows, column);
        // An address id without a row is no error: the column stays unset for a new entry and
        // Entry reads it as empty.
        if (!addresses.Find("CIM_ID")) continue;
        entry[column] = Text(addresses, "CIM_IRSZAM") + " " + Text(addresses, "CIM_TELEPULES") + " " +
                        Text(addresses, "CIM_KOZTER") + " " + Text(addresses, "CIM_HAZSZAM");
      }
    }
  } catch (const QorExceptBase& e) {
    return e.GetCode();
  }
  return 0;
}

// Does every check before the first SetData, so a refused instrument leaves no values of its own
// in the tree. It needs instruments to have been filled by LoadInstruments.
int QorTanusBase::SetInstrument(MuszTree& tree, std::string serial, std::string* errText) {
  try {
    const auto found = instruments.find(serial);
    if (found == instruments.end()) {
      *errText = "A műszer nem található (ismeretlen gyáriszám)!";
      return kNotFound;
    }
    const TextMap& entry = found->second;
    if (Entry(entry, "MUS_AKTIV") != "1") {
      *errText = "Inaktív műszer (a műszer mérésre nem használható)!";
      return kNotFound;
    }
    qorDate::QorDateTime now;
    now.SetUnixTime(WorkstationNow());
    const std::string current = now.Format("%Y.%m.%d. %H:%M:%S", true);
    // Byte-wise, the shorter text first where they agree: today's date sorts before now.
    if (Entry(entry, "MUS_HITELERV") < current) {
      *errText = "A műszer hitelesség érvényessége lejárt!";
      return kNotFound;
    }
    // An empty date, which DateText gives for 0 or an invalid number, sorts before any current
    // time, so an instrument without a date is refused as expired.
    if (Entry(entry, "MUS_KALIB_VEG") < current) {
      *errText = "A műszer pontosságellenőrzés érvényessége lejárt!";
      return kNotFound;
    }
    const std::string flags = Entry(entry, "MUS_ALK");
    const std::string kind = GetCertificateKind(tree);
    for (const Suitability& rule : kSuitability) {
      bool listed = false;
      for (int k = rule.firstKind; k <= rule.lastKind && !listed; ++k) listed = kind == KindId(k);
      if (!listed) continue;
      // The length test comes first: a MUS_ALK too short to have the position counts as not
      // suitable and is not read past its end.
      if (flags.size() <= rule.position || flags[rule.position] != '1') {
        *errText = rule.message;
        return kNotFound;
      }
      // The ranges do not overlap, so one match settles it. A kind outside all of them, such as
      // 12, goes on without a suitability test.
      break;
    }
    // From here the tree changes step by step: when a later SetData fails, the values set before
    // it remain.
    if (!SetData(tree, "MUSZER_GYARTO_VERZIO", Entry(entry, "MUS_GYART") + "/" + Entry(entry, "MUS_TIP"), errText))
      return kNotFound;
    for (const InstrumentValue& value : kInstrumentValues)
      if (!SetData(tree, value.name, Entry(entry, value.column), errText)) return kNotFound;
  } catch (const DbDescError& e) {
    return e.GetCode();
  }
  return 0;
}
