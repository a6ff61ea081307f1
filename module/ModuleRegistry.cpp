// The module's table of parts: what start-up creates, in its order, and the services of
// the other folders that EcMain calls. Each placeholder line stands for a part whose
// folder is not built yet; that folder's work replaces it with the real class.
#include "core/ModuleRegistry.h"

#include "core/ExchangeSettings.h"
#include "core/InstrumentLibrary.h"
#include "core/SharedDataModule.h"
#include "core/frm_EcMain.h"
#include "core/frm_InfoWin.h"
#include "core/frm_QorPreview.h"
#include "dbclient/DbDescMap.h"
#include "issuing/dm_StatEc.h"
#include "invoices/dm_EcBizPrint.h"
#include "invoices/frm_EcBizPrintView.h"
#include "issuing/frm_TanPrintView.h"
#include "measureonly/dm_CsakMeres.h"
#include "measureonly/fra_CsakMeres.h"
#include "process/frm_DolgozoKereses.h"
#include "process/frm_IglapSearch.h"
#include "stock/RaktarDataModule.h"
#include "stock/dm_Iglap.h"
#include "stock/fra_Iglap.h"
#include "stock/fra_Keszlet.h"
#include "exchange/QorMuszMap2Xml.h"

namespace {

using ec::ModuleRegistry;
using ec::ModuleUnit;
using ec::UnitKind;

// A part not built yet: start-up passes over it.
ModuleUnit Placeholder(const char* name, UnitKind kind) { return ModuleUnit{name, kind, {}, {}}; }

// Until the setup dialog exists: the station settings are present when the table "Partner"
// of the base database has a first row; nothing can be set up here.
bool StationSettingsPresent() {
  DbDescription base = (*dmShared->GetDbDescMap())["zovuzed"];
  return base.Go("Partner", rdmFirst);
}

ModuleRegistry Build() {
  ModuleRegistry r;
  r.units = {
      {"dmShared", UnitKind::DataModule, ec::CreateInto(dmShared), {}},
      Placeholder("dmGepjarmuS", UnitKind::DataModule),           // master data
      {"dmRaktar", UnitKind::DataModule, ec::CreateInto(dmRaktar), {}},
      {"dmStatEc", UnitKind::DataModule, ec::CreateInto(dmStatEc), {}},
      Placeholder("dmDolgozo", UnitKind::DataModule),             // master data
      {"dmIglap", UnitKind::DataModule, ec::CreateInto(dmIglap), {}},
      Placeholder("dmElszamolas", UnitKind::DataModule),          // log settlement
      Placeholder("dmPlakettPotlas", UnitKind::DataModule),       // sticker replacement
      {"dmCsakMeres", UnitKind::DataModule, ec::CreateInto(dmCsakMeres), {}},
      Placeholder("dmIglapPotlas", UnitKind::DataModule),         // sheet replacement
      Placeholder("dmTanusitvanyKiadas", UnitKind::DataModule),   // certificate issuing
      Placeholder("dmNaploPrint", UnitKind::DataModule),          // log printing
      Placeholder("dmPrintMain", UnitKind::DataModule),           // print centre
      Placeholder("dmResend", UnitKind::DataModule),              // VOD exchange
      Placeholder("dmElsoForg", UnitKind::DataModule),            // first registration
      Placeholder("dmETanKiad", UnitKind::DataModule),            // certificate issuing
      Placeholder("dmNapiOSSZ", UnitKind::DataModule),            // log summaries
      Placeholder("dmBizOssz", UnitKind::DataModule),             // document reports
      Placeholder("dmLezartNaplokOSSZ", UnitKind::DataModule),    // log summaries
      Placeholder("dmIdoszakosPO", UnitKind::DataModule),         // log summaries
      Placeholder("dmUgyiRont", UnitKind::DataModule),            // spoilage report
      {"dmEcBizPrint", UnitKind::DataModule, ec::CreateInto(dmEcBizPrint), {}},
      Placeholder("dmBefizetoBontas", UnitKind::DataModule),      // payer-type report
      {"frmTanPrintView", UnitKind::Form, ec::CreateInto(frmTanPrintView), {}},
      {"frmIglapSearch", UnitKind::Form, ec::CreateInto(frmIglapSearch), {}},
      {"frmDolgozoKereses", UnitKind::Form, ec::CreateInto(frmDolgozoKereses), {}},
      Placeholder("frmNaploPrint", UnitKind::Form),               // log printing
      {"frmInfoWin", UnitKind::Form, ec::CreateInto(frmInfoWin), {}},
      {"frmEcMain", UnitKind::Form, ec::CreateInto(frmEcMain), {}},
      Placeholder("frmReportPrint", UnitKind::Form),              // VOD exchange
      {"frmQorPreview", UnitKind::Form, ec::CreateInto(frmQorPreview), {}},
      {"frmEcBizPrintView", UnitKind::Form, ec::CreateInto(frmEcBizPrintView), {}},
      Placeholder("frmElsoForgPrint", UnitKind::Form),            // first registration
      Placeholder("frDolgozo", UnitKind::Frame),                  // master data
      Placeholder("frCegadatok", UnitKind::Frame),                // master data
      Placeholder("fraGepjarmuS", UnitKind::Frame),               // master data
      Placeholder("fraTanusitvanyKiadas", UnitKind::Frame),       // certificate issuing
      {"fraIglap", UnitKind::Frame, ec::CreateInto(fraIglap), {}},
      Placeholder("fraElszamolas", UnitKind::Frame),              // log settlement
      Placeholder("fraIglapPotlas", UnitKind::Frame),             // sheet replacement
      Placeholder("fraPlakettPotlas", UnitKind::Frame),           // sticker replacement
      {"fraCsakMeres", UnitKind::Frame, ec::CreateInto(fraCsakMeres), {}},
      Placeholder("fraPrintMain", UnitKind::Frame),               // print centre
      {"fraKeszlet", UnitKind::Frame, ec::CreateInto(fraKeszlet), {}},
      Placeholder("fraResend", UnitKind::Frame),                  // VOD exchange
      Placeholder("fraElsoForg", UnitKind::Frame),                // first registration
      Placeholder("fraETanKiad", UnitKind::Frame),                // certificate issuing
      Placeholder("fraNapiOSSZ", UnitKind::Frame),                // log summaries
      Placeholder("fraBizOssz", UnitKind::Frame),                 // document reports
      Placeholder("fraLezartNaplokOSSZ", UnitKind::Frame),        // log summaries
      Placeholder("fraIdoszakosPO", UnitKind::Frame),             // log summaries
      Placeholder("fraBefizetoBontas", UnitKind::Frame),          // payer-type report
      Placeholder("TdmDolgozo::Init", UnitKind::StartupInit),           // master data
      Placeholder("TdmGepjarmuS::Init", UnitKind::StartupInit),         // master data
      Placeholder("TdmTanusitvanyKiadas::Init", UnitKind::StartupInit), // certificate issuing
      {"TdmStatEc::Init", UnitKind::StartupInit, {}, [] { dmStatEc->Init(dmShared->HostDb); }},
      {"TdmIglap::Init", UnitKind::StartupInit, {}, [] { dmIglap->Init(true); }},
      Placeholder("TdmElszamolas::Init", UnitKind::StartupInit),        // log settlement
      Placeholder("TdmIglapPotlas::Init", UnitKind::StartupInit),       // sheet replacement
      Placeholder("TdmPlakettPotlas::Init", UnitKind::StartupInit),     // sticker replacement
      {"TdmCsakMeres::Init", UnitKind::StartupInit, {}, [] { dmCsakMeres->Init(true, nullptr, 0, 0, nullptr); }},
      Placeholder("TdmNaploPrint::Init", UnitKind::StartupInit),        // log printing
      Placeholder("TdmResend::Init", UnitKind::StartupInit),            // VOD exchange
      Placeholder("TdmElsoForg::Init", UnitKind::StartupInit),          // first registration
      Placeholder("TdmETanKiad::Init", UnitKind::StartupInit),          // certificate issuing
      Placeholder("TdmNapiOSSZ::Init", UnitKind::StartupInit),          // log summaries
      Placeholder("TdmBizOssz::Init", UnitKind::StartupInit),           // document reports
      Placeholder("TdmIdoszakosPO::Init", UnitKind::StartupInit),       // log summaries
      Placeholder("TdmLezartNaplokOSSZ::Init", UnitKind::StartupInit),  // log summaries
      Placeholder("TdmUgyiRont::Init", UnitKind::StartupInit),          // spoilage report
      Placeholder("TdmBefizetoBontas::Init", UnitKind::StartupInit),    // payer-type report
  };
  r.windows[9].frame = [] { return static_cast<TControl*>(fraCsakMeres); };
  r.windows[9].start = [](const ec::WindowStart& w) {
    return dmCsakMeres->Init(false, w.vehicleId.c_str(), w.worksheetNo, w.odometer, w.values);
  };
  r.windows[9].setSaveLink = [](SaveLinkHook link) { dmCsakMeres->SaveLink = std::move(link); };
  r.windows[3].frame = [] { return static_cast<TControl*>(fraIglap); };
  r.windows[3].start = [](const ec::WindowStart&) { return dmIglap->Init(false); };
  r.windows[3].setWorksheetHooks = [](WorksheetQueryHook query, WorksheetReleaseHook release) {
    dmIglap->QueryHook = std::move(query);
    dmIglap->ReleaseHook = std::move(release);
  };
  r.windows[11].frame = [] { return static_cast<TControl*>(fraKeszlet); };
  r.windows[11].start = [](const ec::WindowStart&) {
    fraKeszlet->Refresh();
    return 0;
  };
  // Placeholders: the VOD objects come with the VOD exchange.
  r.createVodObjects = nullptr;
  r.deleteVodObjects = nullptr;
  r.startInstrument = [](HWND owner, HWND parent, int mode) { ec::Instrument().Start(owner, parent, mode); };
  r.stopInstrument = [] { ec::Instrument().Stop(); };
  r.releaseInstrument = [] { ec::Instrument().Release(); };
  r.instrumentText = [](int window, int parameter, const char* text) { ec::Instrument().Text(window, parameter, text); };
  r.instrumentWindow = [](int entry, int argument) {
    if (entry == 11) return ec::Instrument().Window23(argument);
    ec::Instrument().Window22(argument);
    return 0;
  };
  r.loadExchangeSettings = [] { ec::LoadExchangeSettings(StartupExchangeReceiver(muszMap2Xml), ec::Instrument()); };
  r.checkSettings = StationSettingsPresent;  // placeholder until the setup dialog
  return r;
}

}  // namespace

const ec::ModuleRegistry& ec::GetModuleRegistry() {
  static const ModuleRegistry registry = Build();
  return registry;
}
