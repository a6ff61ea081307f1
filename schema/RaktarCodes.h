// The stock ledger's part of the stock database that every reader shares: its records under
// the names the stock units use, the fixed code rows (articles, stores, movement types) and
// the counter names of new rows.
#pragma once

#include <cstddef>
#include <string>

#include "schema/ECKRAKT.h"

using Mozg_Tip = ECKRAKT::MOZG_TIP;
using Tanus_Keszlei = ECKRAKT::TANUS_KESZLEI;
using Keszlet_Leiro = ECKRAKT::KESZLET_LEIRO;
using Raktar = ECKRAKT::RAKTAR;
using Keszlet = ECKRAKT::KESZLET;
using Mozgas_Tetel = ECKRAKT::MOZGAS_TETEL;
using Mozgtet_Keszlei = ECKRAKT::MOZGTET_KESZLEI;
using Mozgas = ECKRAKT::MOZGAS;
using Cikk = ECKRAKT::CIKK;

namespace raktar {

// Articles (CIK_ID).
inline constexpr const char* kPetrolSheet = "00000000000000000000001";  // sheet numbers "B..."
inline constexpr const char* kDieselSheet = "00000000000000000000002";  // sheet numbers "D..."
inline constexpr const char* kSticker1 = "00000000000000000000003";     // sticker of colour 1
inline constexpr const char* kSticker2 = "00000000000000000000004";     // sticker of colour 2

// Stores (RAK_ID), each a state of a sheet or sticker.
inline constexpr const char* kIssuableStore = "00000000000000000000004";
inline constexpr const char* kUsedStore = "00000000000000000000005";
inline constexpr const char* kSpoiledStore = "00000000000000000000007";
inline constexpr const char* kSettledStore = "00000000000000000000008";

// Movement types (MTI_ID).
inline constexpr const char* kReceiptType = "00000000000000000000001";
inline constexpr const char* kIssueType = "00000000000000000000002";

// Counter names of new rows (database 23); one counter serves MOZGAS and MOZGAS_TETEL.
inline constexpr const char* kMovementCounter = "Mozgas";
inline constexpr const char* kDescriptorCounter = "Keszlet_Leiro";
inline constexpr const char* kLineLinkCounter = "Mozgtet_Keszlei";
inline constexpr const char* kStockCounter = "Keszlet";

// The longest serial a descriptor holds.
inline constexpr size_t kSerialWidth = sizeof(Keszlet_Leiro::KEL_EGYAZON) - 1;

// Articles 1 and 2.
bool IsSheetArticle(const std::string& articleId);
// Articles 3 and 4.
bool IsStickerArticle(const std::string& articleId);
// Stores 1 to 9.
bool IsKnownStore(const std::string& storeId);
// The sticker article of a sticker colour (PLASZ_ID 1 -> article 3, 2 -> article 4); ""
// for any other colour.
std::string StickerArticleOfColour(const std::string& colourId);
// The sheet article of a sheet number: petrol for a number beginning with 'B', else diesel.
std::string SheetArticleOfNumber(const std::string& sheetNo);

}  // namespace raktar
