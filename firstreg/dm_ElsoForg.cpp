#include "firstreg/dm_ElsoForg.h"

#include <cctype>
#include <cstddef>
#include <cstdio>
#include <cstdlib>

#include "core/SharedDataModule.h"
#include "platform/vcl/Mask.h"
#include "process/ProcessUi.h"

TdmElsoForg* dmElsoForg = nullptr;

namespace {

using namespace tanbase;
using H = HostMeasurementValues;

// The rating that needs no measured values.
constexpr const char* kNoValuesRating = "00000000000000000000003";

// The text with only digits, "," and "-" kept, in their order.
AnsiString NumberChars(const AnsiString& text) {
  AnsiString out;
  for (char c : text)
    if (std::isdigit(static_cast<unsigned char>(c)) || c == ',' || c == '-') out += c;
  return out;
}

// The longest leading decimal number, "," read as the point; 0 for none.
double Leading(const AnsiString& text) { return std::strtod(PointsForCommas(text).c_str(), nullptr); }

}  // namespace

namespace elsoforg {

bool SaveAndPrintAllowed(const ActionInputs& in, bool gridComplete, bool gridEmpty, const AnsiString& ratingId) {
  for (const AnsiString* text :
       {&in.clerk, &in.certifier, &in.log, &in.sheet, &in.worksheetNo, &in.kmReading, &in.colour})
    if (Trim(*text).empty()) return false;
  return gridComplete || (gridEmpty && ratingId == kNoValuesRating);
}

}  // namespace elsoforg

TdmElsoForg::TdmElsoForg(TComponent* AOwner) : TDataModule(AOwner) {
  SetName("dmElsoForg");
  alElsoForg = new TActionList(this);
  alElsoForg->SetName("alElsoForg");
  if (dmShared) alElsoForg->Images = dmShared->ilSharedToolbar;
  const auto action = [this](const char* name, const char* caption, const char* hint, int image) {
    auto* a = new TAction(this);
    a->SetName(name);
    a->SetCaption(caption);
    a->SetHint(hint);
    a->SetImageIndex(image);
    a->SetActionList(alElsoForg);
    return a;
  };
  aFindRsz = action("aFindRsz", "Rendszám keresése", "Rendszám keresése", 14);
  aFindAlvsz = action("aFindAlvsz", "Alvázszám keresése", "Alvázszám keresése", 12);
  aNyomtat = action("aNyomtat", "Mentés-Nyomtatás", "Nyomtatás", 10);
  aMegsem = action("aMegsem", "Mégsem", "Mégsem", 0);
  aMegsem->SetVisible(false);
  aUgyintKeres = action("aUgyintKeres", "...", "", -1);
  aTanadKeres = action("aTanadKeres", "...", "", -1);
  tanBase = new TTanusitvanyBase(this);
}

TdmElsoForg::~TdmElsoForg() {
  if (dmElsoForg == this) dmElsoForg = nullptr;
}

void TdmElsoForg::StoreHostValue(int row, AnsiString value, bool petrolSheet) {
  if (!hostValues) return;
  H& v = *hostValues;
  const AnsiString text = NumberChars(value);
  const size_t dash = text.find('-');
  // Before the dash (empty without one) and after it (the whole text without one).
  const AnsiString low = dash == AnsiString::npos ? AnsiString() : text.substr(0, dash);
  const AnsiString high = dash == AnsiString::npos ? text : text.substr(dash + 1);
  const bool hasHigh = dash == AnsiString::npos ? !text.empty() : dash + 1 < text.size();
  const auto put = [&](size_t offset, auto number) { PutHostValue(v, offset, number); };
  const auto intPair = [&](size_t lo, size_t hi) {
    put(lo, static_cast<int32_t>(StrToInt(low)));
    if (hasHigh) put(hi, static_cast<int32_t>(StrToInt(high)));
  };
  const auto realPair = [&](size_t lo, size_t hi) {
    put(lo, Leading(low));
    if (hasHigh) put(hi, Leading(high));
  };
  // The conversions read "," as the decimal separator themselves; nothing process-wide changes.
  try {
    if (petrolSheet) {
      switch (row) {
        case 1:
        case 4: {
          const size_t lo = row == 1 ? offsetof(H, low4) : offsetof(H, aLow106);
          const size_t hi = row == 1 ? offsetof(H, high8) : offsetof(H, aHigh110);
          put(lo, int32_t{0});
          put(hi, int32_t{0});
          intPair(lo, hi);
          break;
        }
        case 2: realPair(offsetof(H, aLow74), offsetof(H, aHigh82)); break;
        case 3: put(offsetof(H, aValue98), Leading(text)); break;
        case 5: put(offsetof(H, aValue122), Leading(text)); break;
        case 6: realPair(offsetof(H, aLow184), offsetof(H, aHigh192)); break;
        default: break;
      }
    } else {
      switch (row) {
        case 1: intPair(offsetof(H, bLow130), offsetof(H, bHigh134)); break;
        case 2: put(offsetof(H, bValue146), CommaToDouble(text)); break;
        case 3: put(offsetof(H, bValue174), Leading(text)); break;
        default: break;
      }
    }
  } catch (const EConvertError&) {
    // A text that does not convert leaves the rest of the row as it was.
  }
}

void TdmElsoForg::StoreFactoryLimits(int col, int row, QorMuszMap* map, AnsiString errText, AnsiString minName,
                                     AnsiString maxName, AnsiString normalName, AnsiString gasName,
                                     AnsiString groupId) {
  if (!map) return;
  const AnsiString text = sgTechnikaiAdatok ? sgTechnikaiAdatok->Cells(col, row) : AnsiString();
  AnsiString low = text, high = text;
  if (minName != maxName) {
    const size_t dash = text.find('-');
    low = dash == AnsiString::npos ? AnsiString() : text.substr(0, dash);
    high = dash == AnsiString::npos ? text : text.substr(dash + 1);
  }
  map->SetDataByName(minName.c_str(), low, &errText);
  map->SetDataByName(maxName.c_str(), high, &errText);
  map->SetHashmark(minName, true);
  map->SetHashmark(maxName, true);
  for (const AnsiString& name : {normalName, gasName}) {
    int c = 0, r = 0;
    if (!map->GetFieldColumn(name, &c) || !map->GetFieldRow(name, &r)) continue;
    const AnsiString mask = map->GetCellMask(groupId, c, r);
    const double middle = (QorMuszMap::ToDouble(low) + QorMuszMap::ToDouble(high)) * 0.5;
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.3f", middle);
    AnsiString s = buffer;
    for (size_t i = 0; i < s.size() && i < mask.size(); ++i)
      if (s[i] == '.' && mask[i] == ',') s[i] = ',';
    AnsiString value = FormatMaskText(mask, s);
    if (!value.empty() && value.back() == '.') value.pop_back();
    map->SetData(groupId, c, r, value);
  }
}

int TdmElsoForg::ReleaseSheet() {
  if (reservedSheetNo.empty()) return 0;
  const AnsiString sheet = reservedSheetNo;
  reservedSheetNo.clear();
  return tanBase->UnlockSheetCertificate(sheet);
}

void TdmElsoForg::OnFrameClose(TControl*) {
  try {
    ReleaseSheet();
  } catch (const QorExceptBase&) {
    reservedSheetNo.clear();
  }
}
