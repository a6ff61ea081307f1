// The station's master data, its county row, journal numbers and the replacement log.
#include <cstdio>
#include <cstdlib>
#include <optional>

#include "certstore/QorTanusBase.h"
#include "certstore/StoreLevel.h"
#include "dbclient/RdmDateTimeFld.h"
#include "foundation/QorExcept.h"
#include "certstore/StoreCodes.h"

namespace {

using storecodes::kNotFound;
// Ids belong to their own columns: the first two are PAT_ID values of PARTNER, the next a NAT_ID
// and the last a NAA_ID of NAPLO. Equal digits in two constants mean nothing in common.
const char* const kStationType = "00000000000000000000002";
const char* const kSiteType = "00000000000000000000001";
const char* const kReplacementLog = "00000000000000000000003";
const char* const kOpenLog = "00000000000000000000001";

// The partner columns copied, in order; the two flags as one character.
struct PartnerColumn {
  const char* name;
  // True for a column read as a single character and stored as a one-character text; the others go
  // through Text.
  bool flag;
};
const PartnerColumn kPartnerColumns[] = {
    {"PAR_ID", false},     {"CIM_ID", false},        {"PAR_PAR_ID", false},       {"PAT_ID", false},
    {"PAR_NEV", false},    {"PAR_AZONOSITO", false}, {"PAR_MUNKALAPSZAM", false}, {"PAR_UZENETSZAM", false},
    {"PAR_TOROLT", true},  {"PAR_FELVITEL", false},  {"PAR_FELHASZNALO", false},  {"PAR_PENZFORGSZ", false},
    {"MEK_ID", false},     {"PAR_UZSZAMBE", false},  {"PAR_SZAMLASZAM", false},   {"PAR_NEEDUPDATE", true},
    {"PAR_TANSZAM", false}};
const char* const kCountyColumns[] = {"MEK_RKOD", "MEK_MEGYE", "MEK_NEV"};
const char* const kAddressColumns[] = {"CIM_ID", "CIM_IRSZAM", "CIM_TELEPULES", "CIM_KOZTER", "CIM_HAZSZAM"};

using storecodes::Text;

// "%fmt" of the number a text begins with (atol rules).
std::string Number(const char* format, long value) {
  // 32 bytes hold any 64-bit long with its sign. A width in the format pads and does not cut:
  // 12345 at width 4 stays 12345.
  char text[32];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

// The two-digit year of the journal database's server clock.
long ServerYear(DbDescription& journal) {
  // Two digits, 24 for 2024, to be comparable with the year GetLastJournalYear reads from the end
  // of a journal number. The clock is the server's, so workstations with differing clocks agree on
  // the year.
  RdmDateTimeFld now;
  now.Now(&journal);
  return std::atol(now.Format("%y", true).c_str());
}

}  // namespace

// Fills one section per partner type, each joined from the partner, its county and its address. A
// missing partner or address gives kNotFound, and whatever was filled before that stays in *out.
int QorTanusBase::LoadStationData(StationDataMap* out) {
  try {
    RdmTable partners(zovuzed, "PARTNER");
    RdmTable addresses(zovuzed, "CIMEK");
    RdmTable counties(ecknaplo, "MEGYEKOD");
    out->clear();
    const std::pair<const char*, const char*> partnerTypes[] = {{kStationType, "FELULVIZSGALOHELY"},
                                                                {kSiteType, "TELEPHELY"}};
    for (const auto& [type, sectionName] : partnerTypes) {
      partners["PAT_ID"] = type;
      if (!partners.Find("PAT_ID")) return kNotFound;
      TextMap& section = (*out)[sectionName];
      for (const PartnerColumn& column : kPartnerColumns)
        section[column.name] =
            column.flag ? std::string(1, static_cast<char>(partners[column.name])) : Text(partners, column.name);
      // Both lookups take their keys from the section, so the partner columns have to be copied
      // first. A missing county is tolerated and leaves its columns unset, unlike a missing
      // address.
      counties["MEK_ID"] = section["MEK_ID"];
      if (counties.Find("MEK_ID"))
        for (const char* column : kCountyColumns) section[column] = Text(counties, column);
      addresses["CIM_ID"] = section["CIM_ID"];
      if (!addresses.Find("CIM_ID")) return kNotFound;
      for (const char* column : kAddressColumns) section[column] = Text(addresses, column);
    }
  } catch (const QorExceptBase& e) {
    return e.GetCode();
  }
  return 0;
}

int QorTanusBase::FindCounty(std::string mekId, TextMap* row) {
  try {
    RdmTable counties(ecknaplo, "MEGYEKOD");
    // Cleared before the lookup, so after kNotFound the caller holds an empty row and not an
    // earlier county.
    row->clear();
    counties["MEK_ID"] = mekId;
    if (!counties.Find("MEK_ID")) return kNotFound;
    for (const char* column : {"MEK_ID", "MEK_NEV", "MEK_KOD", "MEK_RKOD", "MEK_MEGYE"})
      (*row)[column] = Text(counties, column);
  } catch (const QorExceptBase& e) {
    return e.GetCode();
  }
  return 0;
}

// Joins letter, county code, station number, site number, counter and year. For 'P', county 5,
// station 12, site 3, counter 7 and year 24 the parts are P, 05, 0012, 3, 0007 and 24, giving
// P0500123000724. The year has to stay last, since GetLastJournalYear reads the final two
// characters.
int QorTanusBase::MakeLogNumber(char letter, int counter, std::string* number) {
  number->assign(1, letter);
  StationDataMap station;
  LoadStationData(&station);
  TextMap county;
  if (const int status = FindCounty(station["FELULVIZSGALOHELY"]["MEK_ID"], &county)) return status;
  *number += Number("%#02ld", std::atol(county["MEK_KOD"].c_str()));
  *number += Number("%#04ld", std::atol(station["FELULVIZSGALOHELY"]["PAR_AZONOSITO"].c_str()));
  *number += Number("%ld", std::atol(station["TELEPHELY"]["PAR_AZONOSITO"].c_str()));
  *number += Number("%#04ld", counter);
  *number += Number("%02ld", ServerYear(ecknaplo));
  return 0;
}

// Returns the open replacement log, creating it when there is none. Either way the row is copied
// from the record buffer, which holds the found or the just appended record.
int QorTanusBase::GetPotloNaplo(TextMap* log) {
  try {
    RdmTable logs(ecknaplo, "NAPLO");
    logs["NAT_ID"] = kReplacementLog;
    logs["NAA_ID"] = kOpenLog;
    // Engaged only when a log has to be created, so a plain lookup opens no level and has nothing
    // to commit.
    std::optional<StoreLevel> level;
    if (!logs.Find("NAT_NAA")) {
      level.emplace(*this, "QorTanusBase::GetPotloNaplo");
      if (const int status = level->Status()) return status;
      std::string id;
      if (const int status = GetNextId("ECKNAPLO", "NAPLO", &id)) return status;
      int counter = 0;
      // The order counts: the counter is read before it is raised, so the new log gets the value
      // read and the next log the one after it. Reading also creates a missing counter row, which
      // the increment needs.
      if (const int status = GetJournalCounter(kReplacementLog, &counter)) return status;
      if (const int status = IncrementJournalCounter(kReplacementLog)) return status;
      std::string number;
      if (const int status = MakeLogNumber('P', counter, &number)) return status;
      // The counter's year test walked this table's selection: start from an empty record.
      logs.ClearRecBuffer();
      logs["NAT_ID"] = kReplacementLog;
      logs["NAA_ID"] = kOpenLog;
      logs["NAP_SZAM"] = number;
      logs["NAP_ID"] = id;
      logs.Append();
    }
    for (const char* column : {"NAP_ID", "NAT_ID", "NAA_ID", "NAP_SZAM", "NAP_IKTATOSZAM"})
      (*log)[column] = Text(logs, column);
    if (level)
      if (const int status = level->Commit()) return status;
  } catch (const QorExceptBase& e) {
    return e.GetCode();
  }
  return 0;
}

// Gives the number the next journal is to use, without using it up. A counter that does not exist
// yet is created at 1.
int QorTanusBase::GetJournalCounter(std::string natId, int* value) {
  *value = 0;
  try {
    RdmTable counters(ecknaplo, "NAPLO_INC");
    counters["NAT_ID"] = natId;
    if (!counters.Find("NAT_ID")) {
      std::string id;
      if (const int status = GetNextId("ECKNAPLO", "Naplo_inc", &id)) return status;
      counters["NAI_ID"] = id;
      counters["NAT_ID"] = natId;
      counters["NAI_ERTEK"] = 1L;
      counters.Append();
    } else {
      const long year = ServerYear(ecknaplo);
      int last = 0;
      const int status = GetLastJournalYear(natId, &last);
      // The first journal of a new year restarts at 1: with 23 as the highest year stored and 24
      // now, the counter is reset. The reset repeats on each call until a journal numbered with
      // the new year is stored.
      if (status == 0 && year > last) {
        counters["NAI_ERTEK"] = 1L;
        counters.SetIndex("NAI_ID");
        counters.Update(0);
      } else if (status != 0 && status != kNotFound) {
        return status;
      }
    }
    *value = static_cast<int>(static_cast<long>(counters["NAI_ERTEK"]));
  } catch (const QorExceptBase& e) {
    return e.GetCode();
  }
  return 0;
}

int QorTanusBase::IncrementJournalCounter(std::string natId) {
  try {
    RdmTable counters(ecknaplo, "NAPLO_INC");
    counters["NAT_ID"] = natId;
    // Does not create the row: call GetJournalCounter for the same natId first.
    if (!counters.Find("NAT_ID")) return kNotFound;
    counters["NAI_ERTEK"] = static_cast<long>(counters["NAI_ERTEK"]) + 1;
    counters.SetIndex("NAI_ID");
    if (!counters.Update(0)) return kNotFound;
  } catch (const QorExceptBase& e) {
    return e.GetCode();
  }
  return 0;
}

int QorTanusBase::GetLastJournalYear(std::string natId, int* year) {
  *year = 0;
  try {
    RdmTable logs(ecknaplo, "NAPLO");
    logs["NAT_ID"] = natId;
    logs.Select("NAT_ID", 5);
    while (logs.Fetch()) {
      const std::string number = Text(logs, "NAP_SZAM");
      // P0500123000724 gives 24. A number shorter than two characters is read whole, and an ending
      // that does not begin with a number gives 0, which leaves the maximum as it is.
      const int y = static_cast<int>(std::atol(number.substr(number.size() < 2 ? 0 : number.size() - 2).c_str()));
      // Keeps the highest year, so the order of the rows does not matter; with no journals the
      // result is 0.
      if (y > *year) *year = y;
    }
  } catch (const QorExceptBase& e) {
    return e.GetCode();
  }
  return 0;
}
