// The stock issue of an archived certificate's sheet and sticker and its links.
#include "certstore/QorTanusBase.h"
#include "certstore/StoreLevel.h"
#include "dbclient/RdmDateTimeFld.h"
#include "base/ClassicText.h"
#include "foundation/QorExcept.h"
#include "certstore/StoreCodes.h"

#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

using storecodes::kNotFound;
// The first two choose the MOZG_TIP row whose running number a document takes; the third is the
// store an item is drawn from when it names none.
const char* const kIssueType = "00000000000000000000002";
const char* const kReceiptType = "00000000000000000000001";
const char* const kDefaultSource = "00000000000000000000004";
const char* const kOutOfStock = "Nincs készleten.";

double Number(const std::string& text) { return classic::ReadDouble(text); }

bool IsStickerArticle(const std::string& id) {
  return id == "00000000000000000000003" || id == "00000000000000000000004";
}

}  // namespace

// Moves each item from its source store to targetStore under one issue and one receipt document.
// Every item gets a line on both, lowers the source stock, raises the target stock, gets a new
// descriptor in the target store and uses up descriptors of the source store. Each item's new
// KEL_ID is written back into *items.
int QorTanusBase::OldGiveOut(std::string targetStore, std::map<std::string, TextMap>* items, std::string* errText) {
  // Optional so that the tables can be opened inside the try and still live on for the lambdas
  // below. Source and target stock are two records on the same table, so finding the target row
  // does not displace the source row.
  std::optional<RdmTable> types, documents, sourceStock, targetStock, lines, descriptors, links;
  try {
    types.emplace(eckrakt, "MOZG_TIP");
    documents.emplace(eckrakt, "MOZGAS");
    sourceStock.emplace(eckrakt, "KESZLET");
    targetStock.emplace(eckrakt, "KESZLET");
    lines.emplace(eckrakt, "MOZGAS_TETEL");
    descriptors.emplace(eckrakt, "KESZLET_LEIRO");
    links.emplace(eckrakt, "MOZGTET_KESZLEI");
  } catch (const QorExceptBase& e) {
    *errText = e.what();
    return e.GetCode();
  }
  // Each early return from here on leaves without Commit(); the last line of the method is the one
  // place that commits.
  StoreLevel level(*this, "QorTanusBase::OldGiveOut");
  if (level.Status() != 0) return level.Status();

  // A new id of an ECKRAKT counter, or the counter's status.
  auto newId = [this](const char* counter, std::string* id) { return GetNextId("ECKRAKT", counter, id); };
  // Ties a document line to a descriptor. A given text is stored as it stands and quantity is then
  // ignored; without one the number is stored, negative for a draw.
  auto link = [&](const std::string& lineId, const std::string& kelId, double quantity, const std::string* text) {
    std::string id;
    if (const int st = newId("MOZGTET_KESZLEI", &id)) return st;
    links->ClearRecBuffer();
    (*links)["MTKL_ID"] = id;
    (*links)["MZT_ID"] = lineId;
    (*links)["KEL_ID"] = kelId;
    if (text) (*links)["MTKL_MENNYI"] = *text;
    else (*links)["MTKL_MENNYI"] = quantity;
    links->Append();
    return 0;
  };
  auto document = [&](const char* type, std::string* mozId) {
    (*types)["MTI_ID"] = std::string(type);
    if (!types->Find("MTI_ID")) return kNotFound;
    // Read before the field is overwritten: with 41 stored, this document gets 41 and the type row
    // moves on to 42.
    const long number = (*types)["MTI_NEXTBIZ"];
    (*types)["MTI_NEXTBIZ"] = number + 1;
    if (!types->Update(0)) return kNotFound;
    if (newId("MOZGAS", mozId) != 0) return kNotFound;
    RdmDateTimeFld date, created;
    date.Now(&eckrakt);
    created.Now(&eckrakt);
    documents->ClearRecBuffer();
    (*documents)["MOZ_ID"] = *mozId;
    (*documents)["MTI_ID"] = static_cast<std::string>((*types)["MTI_ID"]);
    (*documents)["MOZ_BIZONYLAT"] = number;
    (*documents)["MOZ_KELT"] = static_cast<long>(date.GetDateInt(true));
    (*documents)["MOZ_LETREHOZAS"] = static_cast<long>(qorDate::CreationTime(created));
    documents->Append();
    return 0;
  };
  // item is not const because operator[] adds a column the caller left out, such as AR, as empty
  // text.
  auto line = [&](const std::string& mozId, TextMap& item, const std::string& store, std::string* id) {
    if (const int st = newId("MOZG_TETEL", id)) return st;
    lines->ClearRecBuffer();
    (*lines)["MZT_ID"] = *id;
    (*lines)["MOZ_ID"] = mozId;
    (*lines)["CIK_ID"] = item["CIK_ID"];
    (*lines)["RAK_ID"] = store;
    (*lines)["MZT_MENNYI"] = item["MENNYISEG"];
    (*lines)["MZT_AR"] = item["AR"];
    lines->Append();
    return 0;
  };

  try {
    std::string issueId, receiptId;
    if (const int st = document(kIssueType, &issueId)) return st;
    if (const int st = document(kReceiptType, &receiptId)) return st;
    for (auto& [key, item] : *items) {
      std::string source = kDefaultSource;
      // Set before anything uses it, because the new descriptor is stored under this value and the
      // source descriptors are selected by it; both have to see the same "0" for an item without a
      // number of its own.
      if (item["EGYEDIAZON"].empty()) item["EGYEDIAZON"] = "0";
      if (!item["RAK_ID"].empty()) source = item["RAK_ID"];
      const std::string article = item["CIK_ID"];
      (*sourceStock)["CIK_ID"] = article;
      (*sourceStock)["RAK_ID"] = source;
      if (!sourceStock->Find("CIK_RAK")) {
        *errText = kOutOfStock;
        return kNotFound;
      }
      const double q = Number(item["MENNYISEG"]);
      const double onHand = (*sourceStock)["KESZ_MENNYISEG"];
      // Asking for exactly what is on hand passes and leaves 0. A missing stock row and a quantity
      // that is too large give the caller the same message.
      if (q > onHand) {
        *errText = kOutOfStock;
        return kNotFound;
      }
      std::string outLine, inLine;
      if (const int st = line(issueId, item, source, &outLine)) return st;
      if (const int st = line(receiptId, item, targetStore, &inLine)) return st;
      (*sourceStock)["KESZ_MENNYISEG"] = onHand - q;
      if (!sourceStock->Update(0)) return kNotFound;

      std::string kelId;
      if (const int st = newId("KESZLET_LEIRO", &kelId)) return st;
      // The way the new id gets back to GiveOutForCertificate, which copies it into the
      // certificate's tree.
      item["KEL_ID"] = kelId;
      descriptors->ClearRecBuffer();
      (*descriptors)["KEL_ID"] = kelId;
      (*descriptors)["CIK_ID"] = article;
      (*descriptors)["RAK_ID"] = targetStore;
      (*descriptors)["KEL_EGYAZON"] = item["EGYEDIAZON"];
      (*descriptors)["KEL_MENNYI"] = item["MENNYISEG"];
      descriptors->Append();
      // The receipt line takes the item's quantity as its own text; the 0 is a placeholder that
      // link does not read here.
      if (const int st = link(inLine, kelId, 0, &item["MENNYISEG"])) return st;

      (*targetStock)["CIK_ID"] = article;
      (*targetStock)["RAK_ID"] = targetStore;
      if (targetStock->Find("CIK_RAK")) {
        (*targetStock)["KESZ_MENNYISEG"] = static_cast<double>((*targetStock)["KESZ_MENNYISEG"]) + q;
        if (!targetStock->Update(0)) return kNotFound;
      } else {
        // First stock of this article in the target store: the row starts with the item's quantity
        // instead of an addition.
        std::string keszId;
        if (const int st = newId("KESZLET", &keszId)) return st;
        targetStock->ClearRecBuffer();
        (*targetStock)["CIK_ID"] = article;
        (*targetStock)["RAK_ID"] = targetStore;
        (*targetStock)["KESZ_MENNYISEG"] = item["MENNYISEG"];
        (*targetStock)["KESZ_ATLAGAR"] = std::string("0");
        (*targetStock)["KESZ_ID"] = keszId;
        targetStock->Append();
      }

      // Draw the quantity from the source store's descriptors of the item, in the order the
      // selection gives them; what they do not cover is no error.
      std::vector<std::pair<std::string, double>> held;
      // The ids and quantities are gathered first and the rows changed afterwards, as the updates
      // below reuse the same record and would otherwise disturb the selection being walked.
      descriptors->ClearRecBuffer();
      (*descriptors)["CIK_ID"] = article;
      (*descriptors)["RAK_ID"] = source;
      (*descriptors)["KEL_EGYAZON"] = item["EGYEDIAZON"];
      if (descriptors->Select("CIK_RAK_EGYAZON", 5)) {
        while (descriptors->Fetch())
          held.emplace_back(static_cast<std::string>((*descriptors)["KEL_ID"]),
                            static_cast<double>((*descriptors)["KEL_MENNYI"]));
      }
      // With q 5 and descriptors of 2, 0 and 4: the first is emptied and 3 remain, the second is
      // skipped, the third gives 3 and keeps 1. The issue line is linked with -2 and -3.
      double rest = q;
      for (const auto& [id, h] : held) {
        if (rest <= 0) break;
        if (h <= 0) continue;
        const double taken = h > rest ? rest : h;
        descriptors->ClearRecBuffer();
        (*descriptors)["KEL_ID"] = id;
        if (!descriptors->Find("KEL_ID")) return kNotFound;
        if (h > rest) (*descriptors)["KEL_MENNYI"] = h - rest;
        else (*descriptors)["KEL_MENNYI"] = 0L;
        // Reduced after the new quantity is set, since h - rest needs the amount still open before
        // this draw.
        rest -= taken;
        descriptors->SetIndex("KEL_ID");
        if (!descriptors->Update(0)) return kNotFound;
        if (const int st = link(outLine, id, -taken, nullptr)) return st;
      }
    }
  } catch (const QorExceptBase& e) {
    *errText = e.what();
    return e.GetCode();
  }
  return level.Commit();
}

// Flattens the two sections into one numbered list for OldGiveOut and carries the new descriptor
// ids back. After a failure *items gets no ids.
int QorTanusBase::GiveOutForCertificate(std::string targetStore, MuszTree* items, std::string* errText) {
  // Copies, not references: the loops below may add missing fields to their entries without
  // changing *items. The operator[] on *items does create a section that is not there.
  const auto stickers = (*items)["PLAKETT"];
  const auto sheets = (*items)["IGAZOLOLAP"];
  std::map<std::string, TextMap> list;
  int counter = 0;
  for (auto [article, entry] : stickers) {
    TextMap& item = list[std::to_string(counter++)];
    item["CIK_ID"] = entry["ERTEK"];
    // Empty on purpose, so OldGiveOut draws from its default source store. A sticker has no
    // EGYEDIAZON either and is handled there under "0".
    item["RAK_ID"] = "";
    item["MENNYISEG"] = entry["DB"];
  }
  for (auto [number, entry] : sheets) {
    TextMap& item = list[std::to_string(counter++)];
    item["CIK_ID"] = entry["CIK_ID"];
    item["RAK_ID"] = "";
    item["MENNYISEG"] = entry["DB"];
    item["EGYEDIAZON"] = entry["EGYEDIAZON"];
  }
  const int result = OldGiveOut(targetStore, &list, errText);
  if (result != 0) return result;
  // The ids go back by article: a sticker article under "PLAKETT", any other by its number.
  for (auto& [key, item] : list) {
    // The write-back finds its entry by key, so a sticker has to be keyed by its article and a
    // sheet by its EGYEDIAZON, as IssueSheetAndSticker builds them. Another key would create a
    // second entry without the other fields.
    const std::string article = item["CIK_ID"];
    if (IsStickerArticle(article)) (*items)["PLAKETT"][article]["KEL_ID"] = item["KEL_ID"];
    else (*items)["IGAZOLOLAP"][item["EGYEDIAZON"]]["KEL_ID"] = item["KEL_ID"];
  }
  return 0;
}

// Issues the sticker of a colour and a numbered sheet, then ties both to the certificate. Either
// may be left out by passing an empty plaszId or sheetNumber.
int QorTanusBase::IssueSheetAndSticker(std::string targetStore, std::string plaszId, std::string tanId,
                                       std::string sheetNumber, std::string* errText) {
  try {
    RdmTable colours(ecknaplo, "PLAKETT_SZIN");
    RdmTable certificateItems(eckrakt, "TANUS_KESZLEI");
    MuszTree items;
    if (!plaszId.empty()) {
      colours["PLASZ_ID"] = plaszId;
      // A colour without a row means no sticker is issued; it is not an error.
      if (colours.Find("PLASZ_ID")) {
        const std::string article = colours["CIKK_ID"];
        items["PLAKETT"][article]["ERTEK"] = article;
        items["PLAKETT"][article]["DB"] = "1";
      }
    }
    if (!sheetNumber.empty()) {
      auto& sheet = items["IGAZOLOLAP"][sheetNumber];
      // Only a capital B marks a petrol sheet.
      sheet["CIK_ID"] = sheetNumber[0] == 'B' ? "00000000000000000000001" : "00000000000000000000002";
      sheet["DB"] = "1";
      sheet["EGYEDIAZON"] = sheetNumber;
    }
    // Has to come before the loop below, which stores the KEL_ID values this call puts into items.
    const int result = GiveOutForCertificate(targetStore, &items, errText);
    if (result != 0) return result;
    for (const char* section : {"PLAKETT", "IGAZOLOLAP"}) {
      // One row per issued piece, linking its descriptor to tanId. A section that was not filled
      // is created empty by operator[] and adds no rows.
      for (auto& [key, entry] : items[section]) {
        certificateItems.ClearRecBuffer();
        certificateItems["KEL_ID"] = entry["KEL_ID"];
        certificateItems["TAN_ID"] = tanId;
        certificateItems.Append();
      }
    }
  } catch (const QorExceptBase& e) {
    *errText = e.what();
    return e.GetCode();
  }
  return 0;
}
