/*
 * Fills the resend frame from the message store and writes a chosen message out again. Init must
 * run first: it opens the store and fills the station fields, then ListMessages builds Records and
 * the visible rows in step. Selecting a row loads its log numbers through the DLL, and the resend
 * action passes the row's index to Resend, which looks the message up in Records. Row order and
 * Records order must therefore stay the same.
 */
#include "vod/dm_Resend.h"

#include <cstring>
#include <memory>

#include "base/ThreadEnd.h"
#include "core/FormBuild.h"
#include "core/SharedDataModule.h"
#include "platform/vcl/Dialogs.h"
#include "dbclient/dbHandler.h"
#include "edi/EdiFolders.h"
#include "foundation/QorExcept.h"
#include "schema/ecknaplo.h"
#include "schema/zovuzed.h"
#include "vod/EdiLibrary.h"
#include "vod/EdiMngr.h"
#include "vod/MessageOutbox.h"
#include "vod/fra_Resend.h"

TdmResend* dmResend = nullptr;

namespace {

constexpr const char* kSitePartner = "00000000000000000000001";
constexpr const char* kStationPartner = "00000000000000000000002";
constexpr const char* kResendCaption = "Újraküldés";
constexpr int kResendRight = 86;

// The field may fill its whole array without a terminator, so the length is bounded by N.
template <size_t N>
std::string Field(const char (&field)[N]) {
  return std::string(field, strnlen(field, N));
}

// Copies at most N - 1 bytes over a zeroed field, so the last byte stays null: with N = 4, "ABCDE"
// is stored as "ABC".
template <size_t N>
void SetField(char (&field)[N], const std::string& value) {
  std::memset(field, 0, N);
  std::memcpy(field, value.data(), std::min(value.size(), N - 1));
}

// The partner of the kind; 0 or the database status.
int ReadPartner(const char* kind, zovuzed::Partner* partner) {
  *partner = zovuzed::Partner{};
  // Only the key is set before the search; FindRec puts the record it finds into the same struct.
  SetField(partner->PAT_ID, kind);
  return dmShared->Db->FindRec(zovuzed::kDbNumber, *partner, zovuzed::REC_Partner, zovuzed::KEY_Partner_PAT_ID);
}

}  // namespace

TdmResend::TdmResend(TComponent* AOwner) : TDataModule(AOwner) {
  SetName("dmResend");
  alResend = new TActionList(this);
  alResend->SetName("alResend");
  if (dmShared) alResend->Images = dmShared->ilSharedToolbar;
  aResend = PlaceAction(this, alResend, "aResend", "Küldés Ismétlése", "", -1, "Kuldés");
  aResend->OnExecute = [this](TObject* s) { aResendExecute(s); };
  aResend->OnUpdate = [this](TObject* s) { aResendUpdate(s); };
  aCancel = PlaceAction(this, alResend, "aCancel", "Mégsem", "Kilépés mentés nélkül", 0, "General");
  aCancel->SetVisible(false);
  aCancel->OnExecute = [this](TObject* s) { aCancelExecute(s); };
  KindCaptions = {{'T', "Telepítés kérelem"}, {'E', "Napló elszámolás"}, {'U', "Update-üzenet"},
                  {'K', "Napló kiadás"},      {'I', "Nem meghatározható"}};
}

TdmResend::~TdmResend() {
  delete vodIni;
  // The global is cleared only while it still points here, so destroying an older instance leaves
  // a newer one registered.
  if (dmResend == this) dmResend = nullptr;
}

bool TdmResend::Init(bool firstLoad) {
  aCancel->SetVisible(true);
  // The first load stops before the frame, the ini file and the database are touched.
  if (firstLoad) return true;
  try {
    fraResend->ClearFields();
    delete vodIni;
    // Cleared before Create, so that if Create throws, the destructor does not delete the old
    // handler a second time.
    vodIni = nullptr;
    vodIni = IniHandlerEx::Create("Vod.ini", IniHandlerEx::DefaultOptions(), nullptr);
    store.Open(vodIni, dmShared->GetDbDescMap());
    zovuzed::Partner site{}, station{};
    if (ReadPartner(kSitePartner, &site) != 0 || ReadPartner(kStationPartner, &station) != 0) return false;
    ecknaplo::Megyekod county{};
    // The county is looked up by the station's key, not the site's.
    std::memcpy(county.MEK_ID, station.MEK_ID, sizeof county.MEK_ID);
    if (dmShared->Db->FindRec(ecknaplo::kDbNumber, county, ecknaplo::REC_Megyekod, ecknaplo::KEY_Megyekod_MEK_ID) != 0)
      return false;
    CountyCode = Field(county.MEK_RKOD);
    InstallerCode = vodIni->Read("common", "TelepitoKod", "");
    fraResend->eTelephNev->SetText(Field(site.PAR_NEV));
    fraResend->eTelephAzon->SetText(Field(station.PAR_AZONOSITO) + Field(site.PAR_AZONOSITO));
    ListMessages();
  } catch (const Exception& e) {
    dmShared->MsgBox("Adatbázis hiba", e.Message(), MB_ICONERROR);
  }
  return true;
}

bool TdmResend::ListMessages() {
  fraResend->lvUzenetek->Items().Clear();
  Records.clear();
  std::vector<MsgStoreType> sent;
  if (!store.List('A', 'O', &sent)) return false;
  aResend->SetEnabled(false);
  // The store lists the newest message last, so it is walked backwards: ids 4, 7, 9 become rows 9,
  // 7, 4, and Records[0] is 9.
  for (auto record = sent.rbegin(); record != sent.rend(); ++record) {
    Records.push_back(*record);
    TListItem* row = fraResend->lvUzenetek->Items().Add();
    row->SetCaption(std::to_string(record->Num));
    row->SubItems().Add(record->Create.Format("%Y.%m.%d.", true));
    // Looked up with find, so an unknown type gives an empty cell and adds no entry to the map.
    const auto caption = KindCaptions.find(record->MsgType);
    row->SubItems().Add(caption == KindCaptions.end() ? "" : caption->second);
    if (Records.size() == 1) {
      row->SetSelected(true);
      row->SetFocused(true);
      dmShared->EnableByRight(aResend, kResendRight);
    }
  }
  return true;
}

void TdmResend::lvUzenetekSelectItem(TObject*, TListItem*, bool Selected) {
  // Kept for aResendUpdate, which sets the action's state again from this flag.
  MessageSelected = Selected;
  dmShared->EnableByRight(aResend, kResendRight, Selected);
  if (Selected)
    ShowLogNumbers();
  else
    fraResend->lvNaploszam->Items().Clear();
}

// Clears the list first, so with no selection or after a failed call no numbers of an earlier
// message remain.
void TdmResend::ShowLogNumbers() {
  fraResend->lvNaploszam->Items().Clear();
  const TListItem* selected = fraResend->lvUzenetek->Selected();
  if (!selected) return;
  const MsgStoreType& record = Records.at(static_cast<size_t>(selected->Index()));
  char numbers[1000] = {};
  const int rc = EdiDll().GetNaploszam(record.Id, numbers, sizeof numbers);
  // Forces a terminator, so building the string below cannot read past the buffer; at most 999
  // characters are used.
  numbers[sizeof numbers - 1] = '\0';
  if (rc != 0) {
    dmShared->MsgBox("Naplószám keresés hiba", DbHandler::ErrorText(rc), MB_ICONERROR);
    return;
  }
  const std::string text = numbers;
  size_t start = 0;
  // Splits at '%' and skips empty pieces: "12%15%" gives "12" at 0 to 2 and "15" at 3 to 5, then
  // an empty piece at 6. Start becomes 7, past the size of 6, and the loop ends.
  while (start <= text.size()) {
    size_t end = text.find('%', start);
    if (end == std::string::npos) end = text.size();
    if (end > start) fraResend->lvNaploszam->Items().Add()->SetCaption(text.substr(start, end - start));
    start = end + 1;
  }
}

void TdmResend::aResendUpdate(TObject*) { dmShared->EnableByRight(aResend, kResendRight, MessageSelected); }

void TdmResend::aResendExecute(TObject*) {
  const TListItem* selected = fraResend->lvUzenetek->Selected();
  // The right is checked again here, whatever state the action was last given.
  if (!selected || !dmShared->RightHolds(aResend, kResendRight)) return;
  try {
    // Resend reads Records before its own try block, so an index out of range is caught and shown
    // here.
    Resend(selected->Index());
  } catch (const std::exception& e) {
    dmShared->MsgBox(kResendCaption, e.what(), MB_ICONERROR);
  } catch (const Exception& e) {
    dmShared->MsgBox(kResendCaption, e.Message(), MB_ICONERROR);
  }
}

bool TdmResend::Resend(int index) {
  // A copy, so the record stays valid even if Records is refilled while the folder dialog is open.
  const MsgStoreType record = Records.at(static_cast<size_t>(index));
  try {
    AnsiString folder;
    // The null argument drops the e-mail choice: the file goes to the chosen folder, but no
    // envelope is written here. A cancelled dialog returns false without a further box.
    if (!ediManager || !ediManager->AskMedium(false, &folder, nullptr)) return false;
    DWORD writeError = ERROR_SUCCESS;
    const bool ok = store.WriteToFile(record.Id, folder, false, &writeError);
    if (ok) {
      // This delivery is final: what an interrupted one of the message left is done with, and
      // the message no longer waits for the next send.
      MsgStoreType stored;
      QorBuf content;
      const std::string bytes = store.Find(record.Id, &stored, &content) && content.Size()
                                    ? std::string(reinterpret_cast<const char*>(content.Data()), content.Size())
                                    : std::string();
      ediManager->Handler()->WrittenAgain(record.FileName, folder, bytes);
      // Runs only after the file was written. A failure here is shown but the result stays true; a
      // row left behind makes the next Deliver take the message up again.
      if (const int st = vodoutbox::Delivered(*dmShared->Db, record.Id))
        dmShared->MsgBox(kResendCaption, DbHandler::ErrorText(st), MB_ICONERROR);
      dmShared->ShowMsg(kResendCaption, "Az üzenet létrehozása sikeresen befejeződött.", MB_ICONINFORMATION);
    } else {
      std::string text = "A %s azonosítójú üzenet nem küldhető újra!";
      text.replace(text.find("%s"), 2, record.FileName);
      // The system's text is added only when WriteToFile reported an error code; otherwise the
      // message names just the file.
      if (writeError != ERROR_SUCCESS) text += "\r\n" + vodfolders::SystemText(writeError);
      dmShared->MsgBox(kResendCaption, text, MB_ICONERROR);
    }
    return ok;
  } catch (const std::exception& e) {
    dmShared->MsgBox(kResendCaption, e.what(), MB_ICONERROR);
  } catch (const Exception& e) {
    dmShared->MsgBox(kResendCaption, e.Message(), MB_ICONERROR);
  } catch (...) {
    ec::PassThreadEnd();
    dmShared->MsgBox(kResendCaption, "Ismeretlen kivétel történt!", MB_ICONERROR);
  }
  return false;
}

void TdmResend::aCancelExecute(TObject*) {
  // Setting a modal result makes a form shown with ShowModal close; without a parent form nothing
  // happens.
  if (TCustomForm* form = TdmShared::GetParentForm(fraResend)) form->SetModalResult(mrCancel);
}
