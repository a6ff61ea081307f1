/*
 * Collects the contents of one printed inspection log and hands them to the preview form. PrintLog
 * clears the counters, dates and settled flag held in the module, lets FillHeader resolve the
 * log's own data, and runs FillLine per certificate, which writes the line and also adds to those
 * counters. FillTotals can therefore run only after the last line, and the header row, posted
 * early, is reopened for it. Init has to come first, because it creates the database handler, the
 * print helper and the store cache used by the lookups.
 */
#include "settlement/dm_NaploPrint.h"

#include <cstring>

#include "core/HostRecords.h"
#include "core/SharedDataModule.h"
#include "platform/vcl/Dialogs.h"
#include "platform/vcl/SysUtils.h"
#include "schema/zovuzed.h"
#include "settlement/CaughtError.h"
#include "settlement/dm_Elszamolas.h"
#include "settlement/frm_NaploPrint.h"

TdmNaploPrint* dmNaploPrint = nullptr;

using ec::HostText;
using ec::SetHostText;

namespace {

// Key of the Partner row that FillHeader prints as the station; the county is found through it as
// well.
constexpr const char* kSitePartner = "00000000000000000000001";
// Event kind whose time becomes the log's KIADAS_DATUMA.
constexpr const char* kEventIssued = "00000000000000000000001";
constexpr const char* kFailedInspection = "00000000000000000000003";
using settlement::kStickerGreen;
using settlement::kStickerYellow;
using settlement::kEventSettled;
using settlement::kIssuedStore;
constexpr const char* kNoValue = "-----";

// A record counts as empty when its bytes are all zero. FillLine zeroes sheet and sticker before
// the lookup, so a record the helper did not fill is recognised here.
bool Empty(const ECKRAKT::KESZLET_LEIRO& item) {
  static const ECKRAKT::KESZLET_LEIRO zero{};
  return std::memcmp(&item, &zero, sizeof item) == 0;
}

AnsiString OrNone(const std::string& text) { return text.empty() ? AnsiString(kNoValue) : AnsiString(text); }

// Turns the stored integer date into print form: 20240315 becomes "2024.03.15.", with the closing
// dot.
AnsiString DateText(int yyyymmdd) { return FormatDateTime("yyyy.mm.dd.", TdmShared::IntToDate(yyyymmdd)); }

}  // namespace

// Defines just the columns; the datasets themselves are created from them in Init. FillHeader,
// FillLine and FillTotals address the columns by these names, so a rename has to be made in both
// places.
TdmNaploPrint::TdmNaploPrint(TComponent* AOwner) : TDataModule(AOwner) {
  SetName("dmNaploPrint");
  cdsNaploFej = new TClientDataSet(this);
  cdsNaploFej->SetName("cdsNaploFej");
  TFieldDefs& head = cdsNaploFej->FieldDefs();
  for (const char* f : {"NAPLO_TIPUS", "MEGYEI_FELUGY_NEVE", "FELULVIZSGALOHELY_NEVE"}) head.Add(f, ftString, 80);
  head.Add("NAPLOSZAM", ftString, 14);
  head.Add("IKTATOSZAM", ftString, 30);
  for (const char* f : {"KIADAS_DATUMA", "NAPLONYITAS_KELTE", "NAPLOZARAS_KELTE"}) head.Add(f, ftDate);
  for (const char* f : {"SARGAPLAK_SZAMA", "ZOLDPLAK_SZAMA", "IGAZOLOLAPOK_SZAMA"}) head.Add(f, ftInteger);
  cdsNaploSor = new TClientDataSet(this);
  cdsNaploSor->SetName("cdsNaploSor");
  TFieldDefs& line = cdsNaploSor->FieldDefs();
  line.Add("IGAZOLOLAP_SZAM", ftString, 80);
  line.Add("RENDSZAM", ftString, 7);
  line.Add("ERVENYESSEG", ftString, 35);
  line.Add("PLAKETT_SZIN", ftString, 30);
  line.Add("FELHASZNALAS_MODJA", ftString, 80);
}

// The datasets are owned by the module as components and go with it, while the helper and the
// handler are plain pointers and are deleted here. The global is reset only if it still points to
// this instance.
TdmNaploPrint::~TdmNaploPrint() {
  delete PrintHelper;
  delete Db;
  Stores.clear();
  if (dmNaploPrint == this) dmNaploPrint = nullptr;
}

void TdmNaploPrint::Init(void* hostDb) {
  try {
    // A repeated Init keeps the first handler and helper and does not look at the new hostDb; the
    // datasets and the store cache are built again.
    if (!Db) {
      Db = new DbHandler(reinterpret_cast<QdbHandle>(hostDb));
      PrintHelper = NewTanShared(hostDb);
    }
    cdsNaploFej->CreateDataSet();
    cdsNaploFej->Close();
    cdsNaploSor->CreateDataSet();
    cdsNaploSor->Close();
    // LoadStores reports by status, so it is turned into an exception here to reach the message
    // box below.
    if (const int st = LoadStores()) throw DbStatusError(st);
  } catch (const DbStatusError& e) {
    dmShared->MsgBox("Napló-nyomtatás inicializáció", e.what(), MB_ICONERROR);
  } catch (const Exception& e) {
    dmShared->MsgBox("Napló-nyomtatás inicializáció", e.Message(), MB_ICONERROR);
  }
}

int TdmNaploPrint::LoadStores() {
  // Cleared before the read, so a failed read leaves an empty cache and not a stale one.
  Stores.clear();
  std::vector<ECKRAKT::RAKTAR> rows;
  if (const int st = Db->GetAllRec(ECKRAKT::kDbNumber, rows, ECKRAKT::REC_RAKTAR)) return st;
  for (const auto& r : rows) Stores[HostText(r.RAK_ID)] = r;
  return 0;
}

void TdmNaploPrint::PrintLog(AnsiString napId, bool preview) {
  YellowStickers = GreenStickers = IssuedSheets = 0;
  EarliestIssue = LatestIssue = 0;
  Settled = false;
  LogId = napId;
  try {
    for (TClientDataSet* ds : {cdsNaploFej, cdsNaploSor}) {
      ds->Open();
      if (ds->State() == dsInsert || ds->State() == dsEdit) ds->Cancel();  // left by a log that could not be read
      ds->EmptyDataSet();
    }
    cdsNaploFej->Insert();
    ecknaplo::Naplo log{};
    // A log that cannot be read for a failure (not for want of a row) is told, not skipped.
    if (settlement::ThrowIfFailed(FillHeader(&log)) != 0) return;
    cdsNaploFej->Post();
    // 6 is 4 + 2, a replacement log with stickers; 3 is 1 + 2, sheets and stickers. It must be set
    // before the lines are filled, because FillLine tests bit 4 to choose the first column.
    UsageMode = log.NAP_SZAM[0] == 'P' ? 6 : 3;
    ecknaplo::Tanusitvany key{};
    SetHostText(key.NAP_ID, LogId);
    std::vector<ecknaplo::Tanusitvany> certificates;
    const int st = Db->FindList(ecknaplo::kDbNumber, &key, certificates, ecknaplo::REC_Tanusitvany,
                                ecknaplo::KEY_Tanusitvany_NAP_ID);
    settlement::ThrowIfFailed(st);
    for (const auto& certificate : certificates) {
      cdsNaploSor->Append();
      settlement::ThrowIfFailed(FillLine(certificate));
      cdsNaploSor->Post();
    }
    // The posted header row is opened again, as the totals are known only once the lines are done.
    cdsNaploFej->Edit();
    FillTotals();
    cdsNaploFej->Post();
    if (!frmNaploPrint) throw Exception("Hiányzó objektum: frmNaploPrint");
    frmNaploPrint->SetDataSets(cdsNaploFej, cdsNaploSor);
    if (preview)
      frmNaploPrint->Preview(UsageMode);
    else
      frmNaploPrint->Print(UsageMode);
    cdsNaploFej->Close();
    cdsNaploSor->Close();
  } catch (const Exception& e) {
    // A DbStatusError does not land here but goes on to the caller; the datasets then stay open,
    // and the next PrintLog cancels and empties them.
    dmShared->MsgBox("Napló nyomtatás", e.Message(), MB_ICONERROR);
    for (TClientDataSet* ds : {cdsNaploFej, cdsNaploSor}) {
      if (ds->State() == dsInsert || ds->State() == dsEdit) ds->Cancel();
      ds->Close();
    }
  }
}

// Follows the keys from the log to its type, from the fixed partner to its county, and from the
// log to its events. The first lookup that fails ends it with that status; the text fields are
// written after the last lookup, so they are not half filled.
int TdmNaploPrint::FillHeader(ecknaplo::Naplo* log) {
  *log = ecknaplo::Naplo{};
  SetHostText(log->NAP_ID, LogId);
  int st = Db->FindRec(ecknaplo::kDbNumber, *log, ecknaplo::REC_Naplo, ecknaplo::KEY_Naplo_NAP_ID);
  if (st != 0) return st;
  ecknaplo::Naplo_tipus type{};
  std::memcpy(type.NAT_ID, log->NAT_ID, sizeof type.NAT_ID);
  if ((st = Db->FindRec(ecknaplo::kDbNumber, type, ecknaplo::REC_Naplo_tipus, ecknaplo::KEY_Naplo_tipus_NAT_ID)) != 0)
    return st;
  zovuzed::Partner site{};
  SetHostText(site.PAT_ID, kSitePartner);
  if ((st = Db->FindRec(zovuzed::kDbNumber, site, zovuzed::REC_Partner, zovuzed::KEY_Partner_PAT_ID)) != 0) return st;
  ecknaplo::Megyekod county{};
  std::memcpy(county.MEK_ID, site.MEK_ID, sizeof county.MEK_ID);
  if ((st = Db->FindRec(ecknaplo::kDbNumber, county, ecknaplo::REC_Megyekod, ecknaplo::KEY_Megyekod_MEK_ID)) != 0)
    return st;
  ecknaplo::Naplo_esemeny key{};
  std::memcpy(key.NAP_ID, log->NAP_ID, sizeof key.NAP_ID);
  std::vector<ecknaplo::Naplo_esemeny> events;
  st = Db->FindList(ecknaplo::kDbNumber, &key, events, ecknaplo::REC_Naplo_esemeny, ecknaplo::KEY_Naplo_esemeny_NAP_ID);
  // 10002 means no rows were found. A log without events is accepted: its issue date stays blank
  // and Settled stays false.
  if (st != 0 && st != 10002) return st;
  // If there are several issue events, the last one in the list gives the date. The settled event
  // gives no date itself; it only allows FillTotals to write the closing date.
  for (const auto& e : events) {
    const std::string kind = HostText(e.NES_ID);
    if (kind == kEventIssued)
      cdsNaploFej->FieldByName("KIADAS_DATUMA")->SetAsDateTime(TdmShared::UnixToDateTime(e.NAE_IDOPONT));
    else if (kind == kEventSettled)
      Settled = true;
  }
  cdsNaploFej->FieldByName("NAPLO_TIPUS")->SetAsString(HostText(type.NAT_NEV));
  cdsNaploFej->FieldByName("MEGYEI_FELUGY_NEVE")->SetAsString(HostText(county.MEK_NEV));
  cdsNaploFej->FieldByName("FELULVIZSGALOHELY_NEVE")->SetAsString(HostText(site.PAR_NEV));
  cdsNaploFej->FieldByName("NAPLOSZAM")->SetAsString(HostText(log->NAP_SZAM));
  cdsNaploFej->FieldByName("IKTATOSZAM")->SetAsString(HostText(log->NAP_IKTATOSZAM));
  return 0;
}

int TdmNaploPrint::FillLine(const ecknaplo::Tanusitvany& c) {
  ecknaplo::Plakett_szin colour{};
  std::memcpy(colour.PLASZ_ID, c.PLASZ_ID, sizeof colour.PLASZ_ID);
  int st = Db->FindRec(ecknaplo::kDbNumber, colour, ecknaplo::REC_Plakett_szin, ecknaplo::KEY_Plakett_szin_PLASZ_ID);
  if (st != 0 && st != 10002) return st;
  // Without a colour row the name prints as "-----" and the empty article matches neither sticker
  // counter.
  if (st == 10002) colour = ecknaplo::Plakett_szin{};
  ECKRAKT::KESZLET_LEIRO sheet{}, sticker{};
  PrintHelper->GetSheetAndSticker(HostText(c.TAN_ID), &sheet, &sticker);
  const bool hasSticker = !Empty(sticker);
  TField* first = cdsNaploSor->FieldByName("IGAZOLOLAP_SZAM");
  // A replacement log shows in the first column what was done instead of a sheet number: a sticker
  // means replacement, otherwise the rating separates a failed inspection from a mere measurement.
  if (UsageMode & 4) {
    if (hasSticker)
      first->SetAsString("Plakett pótlás");
    else if (HostText(c.MIN_ID) != kFailedInspection)
      first->SetAsString("Csak mérés");
    else
      first->SetAsString("Sikertelen felülvizsgálat");
  } else {
    // A line of an ordinary log needs a sheet; this returns before the counters and dates are
    // touched.
    if (Empty(sheet)) return 10002;
    first->SetAsString(OrNone(HostText(sheet.KEL_EGYAZON)));
    // Sheets standing in another store get a line too, but are left out of the count.
    if (HostText(sheet.RAK_ID) == kIssuedStore) ++IssuedSheets;
  }
  // Zero means no date yet, so the minimum has to skip it while the maximum needs no such test.
  // Issue dates 20240310, 0 and 20240305 give 20240305 as earliest and 20240310 as latest.
  if (c.TAN_KIALLITAS != 0 && (EarliestIssue == 0 || EarliestIssue > c.TAN_KIALLITAS)) EarliestIssue = c.TAN_KIALLITAS;
  if (c.TAN_KIALLITAS > LatestIssue) LatestIssue = c.TAN_KIALLITAS;
  cdsNaploSor->FieldByName("RENDSZAM")->SetAsString(OrNone(HostText(c.TAN_RENDSZAM)));
  cdsNaploSor->FieldByName("PLAKETT_SZIN")->SetAsString(OrNone(HostText(colour.PLASZ_NEV)));
  if (hasSticker) {
    // Counted by the colour's article and not by its name; another article adds to neither
    // counter.
    const std::string article = HostText(colour.CIKK_ID);
    if (article == kStickerGreen) ++GreenStickers;
    if (article == kStickerYellow) ++YellowStickers;
  }
  TField* usage = cdsNaploSor->FieldByName("FELHASZNALAS_MODJA");
  if (!HostText(c.PPO_ID).empty()) {
    ecknaplo::Pla_potlas_ok reason{};
    std::memcpy(reason.PPO_ID, c.PPO_ID, sizeof reason.PPO_ID);
    if ((st = Db->FindRec(ecknaplo::kDbNumber, reason, ecknaplo::REC_Pla_potlas_ok, ecknaplo::KEY_Pla_potlas_ok_PPO_ID)) != 0)
      return st;
    ECKRAKT::KESZLET_LEIRO item{};
    // A failure here is shown in the cell and does not stop the log.
    if (FindStockItemBySerial(HostText(sheet.KEL_EGYAZON), &item) != 0) {
      usage->SetAsString("<< Adatbázis hiba >>");
    } else if (HostText(item.RAK_ID) == kIssuedStore) {
      usage->SetAsString(HostText(reason.PPO_NEV));
    } else {
      ECKRAKT::RAKTAR store{};
      std::memcpy(store.RAK_ID, item.RAK_ID, sizeof store.RAK_ID);
      if (Db->FindRec(ECKRAKT::kDbNumber, store, ECKRAKT::REC_RAKTAR, ECKRAKT::KEY_RAKTAR_RAK_ID) == 0)
        usage->SetAsString(HostText(store.RAK_NEV));
    }
  } else if (!HostText(sheet.RAK_ID).empty()) {
    // The usage of an ordinary sheet is the name of its store, taken from the cache; an id not in
    // the cache gives a blank cell.
    const auto found = Stores.find(HostText(sheet.RAK_ID));
    usage->SetAsString(found == Stores.end() ? std::string() : HostText(found->second.RAK_NEV));
  } else {
    usage->SetAsString(kNoValue);
  }
  // Issue date 20240315 with expiry 20260315 gives "2024.03.15./ 2026.03.15."; without an issue
  // date the expiry is not printed either.
  std::string validity = kNoValue;
  if (c.TAN_KIALLITAS != 0) {
    validity = DateText(c.TAN_KIALLITAS);
    if (c.TAN_ERVENYES != 0) validity += "/ " + DateText(c.TAN_ERVENYES);
  }
  cdsNaploSor->FieldByName("ERVENYESSEG")->SetAsString(validity);
  return 0;
}

// Needs the header row in edit state. The opening date is the earliest issue date, and the closing
// date is the latest one, written only for a settled log; otherwise the date fields stay unset.
int TdmNaploPrint::FillTotals() {
  if (EarliestIssue != 0)
    cdsNaploFej->FieldByName("NAPLONYITAS_KELTE")->SetAsDateTime(TdmShared::IntToDate(EarliestIssue));
  if (LatestIssue != 0 && Settled)
    cdsNaploFej->FieldByName("NAPLOZARAS_KELTE")->SetAsDateTime(TdmShared::IntToDate(LatestIssue));
  cdsNaploFej->FieldByName("SARGAPLAK_SZAMA")->SetAsInteger(YellowStickers);
  cdsNaploFej->FieldByName("ZOLDPLAK_SZAMA")->SetAsInteger(GreenStickers);
  cdsNaploFej->FieldByName("IGAZOLOLAPOK_SZAMA")->SetAsInteger(IssuedSheets);
  return 0;
}

// Several stock rows can carry the same serial; the first with a nonzero quantity is taken. When
// none has one, the status is still 0 and *item is unchanged, so the caller should pass a zeroed
// record.
int TdmNaploPrint::FindStockItemBySerial(AnsiString serial, ECKRAKT::KESZLET_LEIRO* item) {
  ECKRAKT::KESZLET_LEIRO key{};
  SetHostText(key.KEL_EGYAZON, serial);
  std::vector<ECKRAKT::KESZLET_LEIRO> rows;
  if (const int st = Db->FindList(ECKRAKT::kDbNumber, &key, rows, ECKRAKT::REC_KESZLET_LEIRO,
                                  ECKRAKT::KEY_KESZLET_LEIRO_KEL_EGYAZON))
    return st;
  for (const auto& r : rows) {
    if (r.KEL_MENNYI != 0.0) {
      *item = r;
      break;
    }
  }
  return 0;
}
