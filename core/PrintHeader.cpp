/*
 * Collects the values of a printed header in one map keyed by upper-cased names. Load empties that
 * map, binds the registry to the shared connection, opens both databases and hands over to
 * LoadStationValues, which scans the partner rows and follows the site's ids to its address and
 * county rows. SetValue and GetValue work on the same map, so values set before Load are lost.
 */
#include "core/PrintHeader.h"

#include "core/SharedDataModule.h"
#include "dbclient/ErrorBox.h"
#include "dbclient/RdmTable.h"
#include "foundation/QorExcept.h"

namespace {

// Partner types (PAT_ID) of the site and the station rows.
const char* const kSiteType = "00000000000000000000001";
const char* const kStationType = "00000000000000000000002";

}  // namespace

AnsiString TPrintHeader::GetValue(AnsiString key) {
  const auto it = values.find(AnsiUpperCase(key));
  return it == values.end() ? AnsiString() : it->second;
}

bool TPrintHeader::SetValue(AnsiString key, AnsiString value) {
  // try_emplace adds an empty value only for a new key, so added tells the two cases apart; the
  // next line then overwrites the value in both.
  const auto [it, added] = values.try_emplace(AnsiUpperCase(key));
  it->second = AnsiUpperCase(value);
  return !added;
}

int TPrintHeader::Load(AnsiString loadText) {
  text = loadText;
  values.clear();
  // The map is already empty here, so a load that fails on this check leaves no values of an
  // earlier one.
  if (!dmShared) throw QorExceptBaseArg(8, QOR_POS("TPrintHeader::Load"), StrVector("dmShared"));
  registry.SetHandle(dmShared->HostDb);
  registry.OpenTablespace("ZOVUZED", 21, 0, 0);
  registry.OpenTablespace("ECKNAPLO", 22, 0, 0);
  baseDb = registry["ZOVUzed"];
  logDb = registry["ECKNaplo"];
  return LoadStationValues();
}

int TPrintHeader::LoadStationValues() {
  // The tables are built outside the try block, so an error in building one leaves the method as
  // an exception instead of ending in the box and the result 1.
  RdmTable partner(baseDb, "PARTNER");
  RdmTable address(baseDb, "CIMEK");
  RdmTable county(logDb, "MEGYEKOD");
  try {
    AnsiString stationId, siteName, siteKey, siteId, siteCounty, siteAddress;
    partner.Select("", rdmBeforeFirst);
    while (partner.Fetch()) {
      // Rows with a nonzero PAR_TOROLT count for neither type. Among the rest the scan does not
      // stop at a match, so the last row of each type wins.
      if (static_cast<char>(partner["PAR_TOROLT"]) != 0) continue;
      if (partner["PAT_ID"] == kStationType) stationId = static_cast<std::string>(partner["PAR_AZONOSITO"]);
      if (partner["PAT_ID"] == kSiteType) {
        siteName = static_cast<std::string>(partner["PAR_NEV"]);
        siteKey = static_cast<std::string>(partner["PAR_ID"]);
        siteId = static_cast<std::string>(partner["PAR_AZONOSITO"]);
        siteCounty = static_cast<std::string>(partner["MEK_ID"]);
        siteAddress = static_cast<std::string>(partner["CIM_ID"]);
      }
    }

    AnsiString addressText;
    // The key column is set first because Find searches by the value it holds. Without a matching
    // row the address stays empty and loading goes on.
    address["CIM_ID"] = siteAddress;
    if (address.Find("CIM_ID"))
      addressText = static_cast<std::string>(address["CIM_IRSZAM"]) + " " +
                    static_cast<std::string>(address["CIM_TELEPULES"]) + " " +
                    static_cast<std::string>(address["CIM_KOZTER"]) + " " +
                    static_cast<std::string>(address["CIM_HAZSZAM"]);

    AnsiString countyCode;
    county["MEK_ID"] = siteCounty;
    if (county.Find("MEK_ID")) countyCode = static_cast<std::string>(county["MEK_RKOD"]);

    // Stored only after all reads have succeeded, so a failure leaves none of the four set. These
    // lines bypass SetValue: the keys must be written in upper case here, and the values keep
    // their case.
    values["NEV"] = siteName;
    values["PAR_ID"] = siteKey;
    // The parts are joined without separators: "05", "12" and "3" give "05123".
    values["ZUZ_AZON"] = countyCode + stationId + siteId;
    values["CIM"] = addressText;
    return 0;
  } catch (const QorExceptBase& e) {
    ShowErrorBox(e);
    return 1;
  }
}
