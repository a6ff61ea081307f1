#include "issuing/dm_ETanKiad.h"

#include <cstring>
#include <optional>
#include <vector>

#include "core/FormBuild.h"
#include "core/SharedDataModule.h"
#include "dbclient/DbTransLevel.h"
#include "invoices/Dm_bill.h"
#include "invoices/dm_EcBizPrint.h"
#include "issuing/dm_StatEc.h"
#include "process/ProcessShared.h"
#include "process/ProcessUi.h"

TdmETanKiad* dmETanKiad = nullptr;
TfraETanKiad* fraETanKiad = nullptr;

namespace {

using namespace ecknaplo;
using tanbase::HostText;

// The library's window inside the frame.
constexpr int kWindow = 4;

HWND WindowOf(TControl* control) { return reinterpret_cast<HWND>(control); }

}  // namespace

TdmETanKiad::TdmETanKiad(TComponent* AOwner) : TDataModule(AOwner), Library(&ec::Instrument()) {
  SetName("dmETanKiad");
  ETanKiadActionList = new TActionList(this);
  ETanKiadActionList->SetName("ETanKiadActionList");
  if (dmShared) ETanKiadActionList->Images = dmShared->ilSharedToolbar;
}

// The library is stopped and released by the module's shut-down, not here.
TdmETanKiad::~TdmETanKiad() {
  if (dmETanKiad == this) dmETanKiad = nullptr;
}

int TdmETanKiad::Init(bool firstLoad, const char* vehicleId, int worksheetNo, int, HostMeasurementValues*) {
  TPanel* panel = fraETanKiad ? fraETanKiad->Panel1 : nullptr;
  if (firstLoad) {
    Library->Start(Application->Handle(), WindowOf(panel), kWindow);
    Started = true;
    Library->Text(4, 4, "0");
    Library->Text(7, 5, "0");
    Library->Text(6, 5, "0");
    Library->Text(5, 5, "0");
    Library->WindowSetting(kWindow, 0);
    Library->SetSaveCallback(&TdmETanKiad::SaveCallback, this);
    Library->SetPrintCallback(&TdmETanKiad::PrintCallback, this);
    return 0;
  }
  Library->OpeningSetting(1);
  Library->SetCloseCallback(&TdmETanKiad::CloseCallback);
  Library->Text(kWindow, 1, std::to_string(static_cast<uint32_t>(worksheetNo)).c_str());
  Library->PlaceWindow(0, 0, panel ? panel->Width : 0, panel ? panel->Height : 0);
  if (vehicleId) Library->Vehicle(vehicleId);
  Library->ShowWindow(kWindow);
  Library->Text(kWindow, 3, vehicleId);
  return 0;
}

int TdmETanKiad::OnFrameClose(TControl*) {
  Library->CloseWindow(kWindow);
  return 0;
}

bool TdmETanKiad::Billable(const Tanusitvany& certificate, const Naplo& log) {
  if (HostText(certificate.MIN_ID) == tanbase::Key(3)) return false;
  const AnsiString type = HostText(log.NAT_ID), number = HostText(log.NAP_SZAM);
  const bool replacementLog = type == tanbase::Key(3) || (type.empty() && !number.empty() && number[0] == 'P');
  return !(replacementLog && HostText(certificate.PPO_ID).empty());
}

int TdmETanKiad::FindCertificate(const char* certificateId, Tanusitvany& certificate, Naplo& log) {
  DbHandler& db = tanbase::SharedDb("TdmETanKiad::FindCertificate");
  certificate = Tanusitvany{};
  std::strncpy(certificate.TAN_ID, certificateId ? certificateId : "", 23);
  if (const int st = db.FindRec(kDbNumber, certificate, REC_Tanusitvany, KEY_Tanusitvany_TAN_ID)) return st;
  log = Naplo{};
  tanbase::SetHostText(log.NAP_ID, HostText(certificate.NAP_ID));
  return db.FindRec(kDbNumber, log, REC_Naplo, KEY_Naplo_NAP_ID);
}

int TdmETanKiad::SaveCallback(const char* certificateId, void* context) {
  try {
    if (!dmETanKiad) return 10002;
    return dmETanKiad->Save(certificateId, context);
  } catch (const DbStatusError& e) {
    return e.Status();
  }
}

int TdmETanKiad::HasIssuedInvoice(const Tanusitvany& certificate, bool* issued) {
  *issued = false;
  DbHandler& db = tanbase::SharedDb("TdmETanKiad::HasIssuedInvoice");
  SZAMLAF_TAN key{};
  std::memcpy(key.TAN_ID, certificate.TAN_ID, sizeof key.TAN_ID);
  std::vector<SZAMLAF_TAN> links;
  const int listed = db.FindList(kDbNumber, &key, links, REC_SZAMLAF_TAN, KEY_SZAMLAF_TAN_TAN_ID);
  if (listed == 10002) return 0;
  if (listed != 0) return listed;
  for (const SZAMLAF_TAN& link : links) {
    SZAMLA_FEJ invoice{};
    std::memcpy(invoice.SZF_ID, link.SZF_ID, sizeof invoice.SZF_ID);
    if (const int st = db.FindRec(kDbNumber, invoice, REC_SZAMLA_FEJ, KEY_SZAMLA_FEJ_SZF_ID)) return st;
    if (HostText(invoice.SZA_ID) == bill::kIssued) {
      *issued = true;
      return 0;
    }
  }
  return 0;
}

int TdmETanKiad::InvoiceOnce(const Tanusitvany& certificate, bool* billFailed) {
  *billFailed = false;
  // The look and the invoice in one transaction: a second workstation saving the certificate
  // at the same time waits for this one's commit, then finds its invoice. A failing read
  // passes to the library, as every database error of the callback does.
  // A begin or a commit the server refuses (one waiting too long for the other workstation's
  // commit, say): the invoice is not there.
  const auto refused = [billFailed](const QorExceptBase& e) {
    *billFailed = true;
    return e.GetCode() != 0 ? e.GetCode() : -1;
  };
  std::optional<DbTransLevel> level;
  try {
    level.emplace(tanbase::SharedDb("TdmETanKiad::Save"), "Bizonylat mentés");
  } catch (const QorExceptBase& e) {
    return refused(e);
  }
  if (const int st = level->Status()) {
    *billFailed = true;
    return st;
  }
  bool invoiced = false;
  if (const int st = HasIssuedInvoice(certificate, &invoiced)) return st;
  if (!invoiced) {
    if (const int st = CreateBill(HostText(certificate.TAN_ID), false)) {
      *billFailed = true;
      return st;
    }
  }
  try {
    const int end = level->End(true);
    *billFailed = end != 0;
    return end;
  } catch (const QorExceptBase& e) {
    return refused(e);
  }
}

int TdmETanKiad::Save(const char* certificateId, void* context) {
  Tanusitvany certificate{};
  Naplo log{};
  if (const int st = FindCertificate(certificateId, certificate, log)) return st;
  if (Billable(certificate, log)) {
    // The instrument saves a certificate again after an interruption between its invoice
    // and its link: the invoice it has (not cancelled) is its invoice.
    bool billFailed = false;
    if (const int st = InvoiceOnce(certificate, &billFailed)) {
      // Told once the transaction has ended.
      if (billFailed) tanbase::InfoMessage("Bizonylat mentés", "Hiba", "A bizonylat létrehozása sikertelen!");
      return st;
    }
  }
  if (!SaveLink || context != this) return 0;
  // No transaction is open here: the link is committed before the host hears of the job, and
  // a host that answers 0 has its link; the invoice, committed before, stays whatever follows.
  return SaveLink(&certificate);
}

int TdmETanKiad::PrintCallback(const char* certificateId, void*) {
  try {
    if (!dmETanKiad) return 10002;
    return dmETanKiad->Print(certificateId);
  } catch (const DbStatusError& e) {
    return e.Status();
  }
}

int TdmETanKiad::Print(const char* certificateId) {
  Tanusitvany certificate{};
  Naplo log{};
  if (const int st = FindCertificate(certificateId, certificate, log)) return st;
  const AnsiString tanId = HostText(certificate.TAN_ID);
  if (!dmStatEc) throw QorExceptBaseArg(8, QOR_POS("TdmETanKiad::PrintCallback"), StrVector("dmStatEc"));
  dmStatEc->PrintCertificate(tanId, true);
  if (Billable(certificate, log) && dmEcBizPrint) {
    dmEcBizPrint->Open(tanbase::Shared("TdmETanKiad::PrintCallback").GetDbDescMap());
    std::string error;
    if (const int st = dmEcBizPrint->PrintForCert(tanId, &error, false, true)) {
      tanbase::InfoMessage("Bizonylat nyomtatás", "Hiba", error);
      return st;
    }
  }
  return 0;
}

int TdmETanKiad::CloseCallback() {
  if (TCustomForm* form = TdmShared::GetParentForm(fraETanKiad)) form->SetModalResult(mrCancel);
  return 0;
}

TfraETanKiad::TfraETanKiad(TComponent* AOwner) : TFrame(AOwner) {
  SetName("fraETanKiad");
  Align = alClient;
  HelpContext = 1550;
  Panel1 = Place<TPanel>(this, this, "Panel1", 0, 0, 800, 600);
  Panel1->Align = alClient;
  Panel1->BevelOuter = kBevelNone;
  Panel1->OnResize = [this](TObject* s) { Panel1Resize(s); };
}

TfraETanKiad::~TfraETanKiad() {
  if (fraETanKiad == this) fraETanKiad = nullptr;
}

void TfraETanKiad::Panel1Resize(TObject*) {
  if (dmETanKiad) dmETanKiad->Library->PlaceWindow(0, 0, Panel1->Width, Panel1->Height);
}
