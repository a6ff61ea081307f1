// TdmShared::FindValidity: a certificate's validity period and sticker colour from the
// validity rules of the log database.
#include <algorithm>
#include <cstring>
#include <vector>

#include "core/SharedDataModule.h"
#include "dbclient/dbHandler.h"
#include "schema/ecknaplo.h"

namespace {

namespace nl = ecknaplo;
constexpr int kDb = ecknaplo::kDbNumber;

using IdField = char[24];

// The field may fill all 24 bytes with no terminator, so the length is bounded by its size.
AnsiString Id(const IdField& field) { return AnsiString(field, strnlen(field, sizeof field)); }

void SetId(IdField& field, const AnsiString& id) {
  std::memset(field, 0, sizeof field);
  // At most 23 bytes are copied, so the cleared last byte stays zero; a longer id is cut.
  std::memcpy(field, id.data(), std::min(id.size(), sizeof field - 1));
}

// The comparison code of a condition: its leading decimal digits (leading zeros ignored;
// a generated key reads as 0).
int ComparisonCode(const IdField& field) {
  int value = 0;
  // The cap of 1000 keeps a long run of digits from overflowing, while "00000000000000000000002"
  // still gives 2.
  for (size_t i = 0; i < sizeof field && field[i] >= '0' && field[i] <= '9'; ++i)
    value = std::min(value * 10 + (field[i] - '0'), 1000);
  return value;
}

}  // namespace

// The first rule in the order read that matches the four ids, is linked to the mixture and meets
// its conditions decides; later rules are not looked at. False means either that no rule fits or
// that a needed read failed.
bool TdmShared::FindValidity(int yearOfManufacture, AnsiString fuelId, AnsiString classId, AnsiString useId,
                             AnsiString sheetTypeId, AnsiString mixtureId, ValidityResult* result) {
  ValidityResult found;
  // Reset before the first read, so a false return leaves default values and not those of an
  // earlier call.
  if (result) *result = found;
  DbHandler& db = RequireDb("TdmShared::FindValidity");
  // A difference of calendar years by the server's clock: made in 2020, a vehicle is 4 throughout
  // 2024.
  const int age = StrToInt(FormatDateTime("yyyy", GetServerTime())) - yearOfManufacture;

  std::vector<nl::Ervenyes_kapcs> rules;
  if (db.GetAllRec(kDb, rules, nl::REC_Ervenyes_kapcs) != 0) return false;
  for (const nl::Ervenyes_kapcs& rule : rules) {
    if (Id(rule.HA_ID) != fuelId || Id(rule.SZH_ID) != useId || Id(rule.KVO_ID) != classId ||
        Id(rule.IGT_ID) != sheetTypeId)
      continue;
    nl::Motkev_ervkap link{};
    SetId(link.MKK_ID, mixtureId);
    std::memcpy(link.ERK_ID, rule.ERK_ID, sizeof link.ERK_ID);
    // Any nonzero answer, not only a missing link, passes over this rule.
    if (db.FindRec(kDb, link, nl::REC_Motkev_ervkap, nl::KEY_Motkev_ervkap_MKK_ERK) != 0) continue;

    nl::ErvRelKap_ErvKap key{};
    std::memcpy(key.ERK_ID, rule.ERK_ID, sizeof key.ERK_ID);
    std::vector<nl::ErvRelKap_ErvKap> conditions;
    const int listed = db.FindList(kDb, &key, conditions, nl::REC_ErvRelKap_ErvKap, nl::KEY_ErvRelKap_ErvKap_ERK_ID);
    // A rule without conditions holds for every age; the list then answers "not found".
    if (listed != 0 && listed != 10002) continue;

    bool holds = true;
    // Conditions are joined by AND; the first that fails ends the loop.
    for (size_t i = 0; i < conditions.size() && holds; ++i) {
      nl::ERV_REL_KAPCS condition{};
      std::memcpy(condition.EREK_ID, conditions[i].EREK_ID, sizeof condition.EREK_ID);
      // A condition that cannot be read ends the whole search, so no later rule is used in its
      // place.
      if (db.FindRec(kDb, condition, nl::REC_ERV_REL_KAPCS, nl::KEY_ERV_REL_KAPCS_EREK_ID) != 0) return false;
      nl::ELETKOR limit{};
      std::memcpy(limit.ELK_ID, condition.ELK_ID, sizeof limit.ELK_ID);
      if (db.FindRec(kDb, limit, nl::REC_ELETKOR, nl::KEY_ELETKOR_ELK_ID) != 0) return false;
      switch (ComparisonCode(condition.ERR_ID)) {
        // At age 4 with limit 4, codes 1 and 2 fail and code 3 holds.
        case 1: holds = age > limit.ELK_EV; break;
        case 2: holds = age < limit.ELK_EV; break;
        case 3: holds = age <= limit.ELK_EV; break;
        default: return false;
      }
    }
    if (!holds) continue;

    nl::ERVENYESSEG validity{};
    std::memcpy(validity.ERV_ID, rule.ERV_ID, sizeof validity.ERV_ID);
    if (db.FindRec(kDb, validity, nl::REC_ERVENYESSEG, nl::KEY_ERVENYESSEG_ERV_ID) != 0) return false;
    found.years = validity.ERV_EV;
    found.colourId = Id(rule.PLASZ_ID);
    if (result) *result = found;
    return true;
  }
  return false;
}
