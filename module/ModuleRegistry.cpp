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
#include "docreports/dm_BefizetoBontas.h"
#include "docreports/dm_BizOssz.h"
#include "docreports/dm_UgyiRont.h"
#include "docreports/fra_BefizetoBontas.h"
#include "docreports/fra_BizOssz.h"
#include "firstreg/dm_ElsoForg.h"
#include "firstreg/fra_ElsoForg.h"
#include "firstreg/frm_ElsoForgPrint.h"
#include "issuing/dm_ETanKiad.h"
#include "issuing/dm_StatEc.h"
#include "issuing/dm_TanusitvanyKiadas.h"
#include "issuing/fra_TanusitvanyKiadas.h"
#include "replacement/dm_Potlas.h"
#include "replacement/fra_Potlas.h"
#include "invoices/dm_EcBizPrint.h"
#include "invoices/frm_EcBizPrintView.h"
#include "issuing/frm_TanPrintView.h"
#include "masterdata/Dm_cegadatok.h"
#include "masterdata/Dm_gepjarmus.h"
#include "masterdata/Dolgozodatamodule.h"
#include "masterdata/Fra_gepjarmus.h"
#include "masterdata/Fracegadatok.h"
#include "masterdata/Fradolgozo.h"
#include "measureonly/dm_CsakMeres.h"
#include "measureonly/fra_CsakMeres.h"
#include "process/frm_DolgozoKereses.h"
#include "process/frm_IglapSearch.h"
#include "settlement/dm_Elszamolas.h"
#include "settlement/dm_NaploPrint.h"
#include "settlement/dm_PrintMain.h"
#include "settlement/fra_Elszamolas.h"
#include "settlement/fra_PrintMain.h"
#include "settlement/frm_NaploPrint.h"
#include "stock/RaktarDataModule.h"
#include "stock/dm_Iglap.h"
#include "stock/fra_Iglap.h"
#include "stock/fra_Keszlet.h"
#include "summaries/Dm_idoszakospo.h"
#include "summaries/Dm_lezartnaplokossz.h"
#include "summaries/Dm_napiossz.h"
#include "summaries/Fra_napiossz.h"
#include "exchange/QorMuszMap2Xml.h"
#include "vod/EdiMngr.h"
#include "vod/dm_Resend.h"
#include "vod/fra_Resend.h"
#include "vod/frm_ReportPrint.h"
#include "vod/frm_Setup.h"
#include "vod/u_MsgHnd.h"

namespace {

using ec::ModuleRegistry;
using ec::ModuleUnit;
using ec::UnitKind;

ModuleRegistry Build() {
  ModuleRegistry r;
  r.units = {
      {"dmShared", UnitKind::DataModule, ec::CreateInto(dmShared), {}},
      {"dmGepjarmuS", UnitKind::DataModule, ec::CreateInto(dmGepjarmuS), {}},
      {"dmRaktar", UnitKind::DataModule, ec::CreateInto(dmRaktar), {}},
      {"dmStatEc", UnitKind::DataModule, ec::CreateInto(dmStatEc), {}},
      {"dmDolgozo", UnitKind::DataModule, ec::CreateInto(dmDolgozo), {}},
      {"dmIglap", UnitKind::DataModule, ec::CreateInto(dmIglap), {}},
      {"dmElszamolas", UnitKind::DataModule, ec::CreateInto(dmElszamolas), {}},
      {"dmPlakettPotlas", UnitKind::DataModule, ec::CreateInto(dmPlakettPotlas), {}},
      {"dmCsakMeres", UnitKind::DataModule, ec::CreateInto(dmCsakMeres), {}},
      {"dmIglapPotlas", UnitKind::DataModule, ec::CreateInto(dmIglapPotlas), {}},
      {"dmTanusitvanyKiadas", UnitKind::DataModule, ec::CreateInto(dmTanusitvanyKiadas), {}},
      {"dmNaploPrint", UnitKind::DataModule, ec::CreateInto(dmNaploPrint), {}},
      {"dmPrintMain", UnitKind::DataModule, ec::CreateInto(dmPrintMain), {}},
      {"dmResend", UnitKind::DataModule, ec::CreateInto(dmResend), {}},
      {"dmElsoForg", UnitKind::DataModule, ec::CreateInto(dmElsoForg), {}},
      {"dmETanKiad", UnitKind::DataModule, ec::CreateInto(dmETanKiad), {}},
      {"dmNapiOSSZ", UnitKind::DataModule, ec::CreateInto(dmNapiOSSZ), {}},
      {"dmBizOssz", UnitKind::DataModule, ec::CreateInto(dmBizOssz), {}},
      {"dmLezartNaplokOSSZ", UnitKind::DataModule, ec::CreateInto(dmLezartNaplokOSSZ), {}},
      {"dmIdoszakosPO", UnitKind::DataModule, ec::CreateInto(dmIdoszakosPO), {}},
      {"dmUgyiRont", UnitKind::DataModule, ec::CreateInto(dmUgyiRont), {}},
      {"dmEcBizPrint", UnitKind::DataModule, ec::CreateInto(dmEcBizPrint), {}},
      {"dmBefizetoBontas", UnitKind::DataModule, ec::CreateInto(dmBefizetoBontas), {}},
      {"frmTanPrintView", UnitKind::Form, ec::CreateInto(frmTanPrintView), {}},
      {"frmIglapSearch", UnitKind::Form, ec::CreateInto(frmIglapSearch), {}},
      {"frmDolgozoKereses", UnitKind::Form, ec::CreateInto(frmDolgozoKereses), {}},
      {"frmNaploPrint", UnitKind::Form, ec::CreateInto(frmNaploPrint), {}},
      {"frmInfoWin", UnitKind::Form, ec::CreateInto(frmInfoWin), {}},
      {"frmEcMain", UnitKind::Form, ec::CreateInto(frmEcMain), {}},
      {"frmReportPrint", UnitKind::Form, ec::CreateInto(frmReportPrint), {}},
      {"frmQorPreview", UnitKind::Form, ec::CreateInto(frmQorPreview), {}},
      {"frmEcBizPrintView", UnitKind::Form, ec::CreateInto(frmEcBizPrintView), {}},
      {"frmElsoForgPrint", UnitKind::Form, ec::CreateInto(frmElsoForgPrint), {}},
      {"frDolgozo", UnitKind::Frame, ec::CreateInto(frDolgozo), {}},
      {"frCegadatok", UnitKind::Frame, ec::CreateInto(frCegadatok), {}},
      {"fraGepjarmuS", UnitKind::Frame, ec::CreateInto(fraGepjarmuS), {}},
      {"fraTanusitvanyKiadas", UnitKind::Frame, ec::CreateInto(fraTanusitvanyKiadas), {}},
      {"fraIglap", UnitKind::Frame, ec::CreateInto(fraIglap), {}},
      {"fraElszamolas", UnitKind::Frame, ec::CreateInto(fraElszamolas), {}},
      {"fraIglapPotlas", UnitKind::Frame, ec::CreateInto(fraIglapPotlas), {}},
      {"fraPlakettPotlas", UnitKind::Frame, ec::CreateInto(fraPlakettPotlas), {}},
      {"fraCsakMeres", UnitKind::Frame, ec::CreateInto(fraCsakMeres), {}},
      {"fraPrintMain", UnitKind::Frame, ec::CreateInto(fraPrintMain), {}},
      {"fraKeszlet", UnitKind::Frame, ec::CreateInto(fraKeszlet), {}},
      {"fraResend", UnitKind::Frame, ec::CreateInto(fraResend), {}},
      {"fraElsoForg", UnitKind::Frame, ec::CreateInto(fraElsoForg), {}},
      {"fraETanKiad", UnitKind::Frame, ec::CreateInto(fraETanKiad), {}},
      {"fraNapiOSSZ", UnitKind::Frame, ec::CreateInto(fraNapiOSSZ), {}},
      {"fraBizOssz", UnitKind::Frame, ec::CreateInto(fraBizOssz), {}},
      {"fraLezartNaplokOSSZ", UnitKind::Frame, ec::CreateInto(fraLezartNaplokOSSZ), {}},
      {"fraIdoszakosPO", UnitKind::Frame, ec::CreateInto(fraIdoszakosPO), {}},
      {"fraBefizetoBontas", UnitKind::Frame, ec::CreateInto(fraBefizetoBontas), {}},
      {"TdmDolgozo::Init", UnitKind::StartupInit, {}, [] { dmDolgozo->Init(true, "", nullptr); }},
      {"TdmGepjarmuS::Init", UnitKind::StartupInit, {}, [] { dmGepjarmuS->Init("", true); }},
      {"TdmTanusitvanyKiadas::Init", UnitKind::StartupInit, {}, [] { if (dmTanusitvanyKiadas) dmTanusitvanyKiadas->Init(true, nullptr, 0, 0, nullptr); }},
      {"TdmStatEc::Init", UnitKind::StartupInit, {}, [] { dmStatEc->Init(dmShared->HostDb); }},
      {"TdmIglap::Init", UnitKind::StartupInit, {}, [] { dmIglap->Init(true); }},
      {"TdmElszamolas::Init", UnitKind::StartupInit, {}, [] { dmElszamolas->Init(true); }},
      {"TdmIglapPotlas::Init", UnitKind::StartupInit, {}, [] { if (dmIglapPotlas) dmIglapPotlas->Init(true, nullptr, 0, 0); }},
      {"TdmPlakettPotlas::Init", UnitKind::StartupInit, {}, [] { if (dmPlakettPotlas) dmPlakettPotlas->Init(true, nullptr, 0, 0); }},
      {"TdmCsakMeres::Init", UnitKind::StartupInit, {}, [] { dmCsakMeres->Init(true, nullptr, 0, 0, nullptr); }},
      {"TdmNaploPrint::Init", UnitKind::StartupInit, {}, [] { dmNaploPrint->Init(dmShared->HostDb); }},
      {"TdmResend::Init", UnitKind::StartupInit, {}, [] { dmResend->Init(true); }},
      {"TdmElsoForg::Init", UnitKind::StartupInit, {}, [] { if (dmElsoForg) dmElsoForg->Init(true, nullptr, nullptr, 0, 0); }},
      {"TdmETanKiad::Init", UnitKind::StartupInit, {}, [] { if (dmETanKiad) dmETanKiad->Init(true, nullptr, 0, 0, nullptr); }},
      {"TdmNapiOSSZ::Init", UnitKind::StartupInit, {}, [] { dmNapiOSSZ->Init(true); }},
      {"TdmBizOssz::Init", UnitKind::StartupInit, {}, [] { dmBizOssz->Init(true); }},
      {"TdmIdoszakosPO::Init", UnitKind::StartupInit, {}, [] { dmIdoszakosPO->Init(true); }},
      {"TdmLezartNaplokOSSZ::Init", UnitKind::StartupInit, {}, [] { dmLezartNaplokOSSZ->Init(true); }},
      {"TdmUgyiRont::Init", UnitKind::StartupInit, {}, [] { dmUgyiRont->Init(true); }},
      {"TdmBefizetoBontas::Init", UnitKind::StartupInit, {}, [] { dmBefizetoBontas->Init(true); }},
  };
  r.windows[0].frame = [] { return static_cast<TControl*>(frDolgozo); };
  r.windows[0].start = [](const ec::WindowStart& w) { return dmDolgozo->Init(false, w.employeeKind, w.employee); };
  r.windows[1].frame = [] { return static_cast<TControl*>(frCegadatok); };
  r.windows[1].start = [](const ec::WindowStart&) {
    dmCegadatok->Init();
    return 0;
  };
  r.windows[2].frame = [] { return static_cast<TControl*>(fraGepjarmuS); };
  r.windows[2].start = [](const ec::WindowStart& w) { return dmGepjarmuS->Init(w.vehicleId, false); };
  r.windows[9].frame = [] { return static_cast<TControl*>(fraCsakMeres); };
  r.windows[9].start = [](const ec::WindowStart& w) {
    return dmCsakMeres->Init(false, w.vehicleId.c_str(), w.worksheetNo, w.odometer, w.values);
  };
  r.windows[9].setSaveLink = [](SaveLinkHook link) { dmCsakMeres->SaveLink = std::move(link); };
  r.windows[6].frame = [] { return static_cast<TControl*>(fraTanusitvanyKiadas); };
  r.windows[6].start = [](const ec::WindowStart& w) {
    return dmTanusitvanyKiadas->Init(false, w.vehicleId.c_str(), w.worksheetNo, w.odometer, w.values);
  };
  r.windows[6].onClose = [](TControl* parent) { return dmTanusitvanyKiadas ? dmTanusitvanyKiadas->OnFrameClose(parent) : 0; };
  r.windows[6].setSaveLink = [](SaveLinkHook link) { dmTanusitvanyKiadas->SaveLink = std::move(link); };
  r.windows[7].frame = [] { return static_cast<TControl*>(fraIglapPotlas); };
  r.windows[7].start = [](const ec::WindowStart& w) {
    return dmIglapPotlas->Init(false, w.vehicleId.c_str(), w.worksheetNo, w.odometer);
  };
  r.windows[7].onClose = [](TControl* parent) { return dmIglapPotlas ? dmIglapPotlas->OnFrameClose(parent) : 0; };
  r.windows[7].setSaveLink = [](SaveLinkHook link) { dmIglapPotlas->SaveLink = std::move(link); };
  r.windows[8].frame = [] { return static_cast<TControl*>(fraPlakettPotlas); };
  r.windows[8].start = [](const ec::WindowStart& w) {
    return dmPlakettPotlas->Init(false, w.vehicleId.c_str(), w.worksheetNo, w.odometer);
  };
  r.windows[8].setSaveLink = [](SaveLinkHook link) { dmPlakettPotlas->SaveLink = std::move(link); };
  r.windows[13].frame = [] { return static_cast<TControl*>(fraElsoForg); };
  r.windows[13].start = [](const ec::WindowStart& w) {
    return dmElsoForg->Init(false, w.vehicleId.c_str(), w.values, w.odometer, w.worksheetNo);
  };
  r.windows[13].onClose = [](TControl* parent) {
    if (dmElsoForg) dmElsoForg->OnFrameClose(parent);
    return 0;
  };
  r.windows[13].setSaveLink = [](SaveLinkHook link) { dmElsoForg->jobSaveHook = std::move(link); };
  r.windows[15].frame = [] { return static_cast<TControl*>(fraETanKiad); };
  r.windows[15].start = [](const ec::WindowStart& w) {
    return dmETanKiad->Init(false, w.vehicleId.c_str(), w.worksheetNo, w.odometer, w.values);
  };
  r.windows[15].onClose = [](TControl* parent) { return dmETanKiad ? dmETanKiad->OnFrameClose(parent) : 0; };
  r.windows[15].setSaveLink = [](SaveLinkHook link) { dmETanKiad->SaveLink = std::move(link); };
  r.windows[4].frame = [] { return static_cast<TControl*>(fraElszamolas); };
  r.windows[4].start = [](const ec::WindowStart&) {
    dmElszamolas->Init();
    return 0;
  };
  r.windows[10].frame = [] { return static_cast<TControl*>(fraPrintMain); };
  r.windows[10].start = [](const ec::WindowStart&) {
    dmPrintMain->Init();
    return 0;
  };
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
  r.windows[5].run = [] {
    if (!ediManager) throw QorExceptBase(8, QOR_POS("EcMain::CallWin"));  // "Hiányzó objektum!"
    return ediManager->Receive();
  };
  // The log summaries: each frame's close hook returns its context and does nothing else.
  r.windows[16].frame = [] { return static_cast<TControl*>(fraIdoszakosPO); };
  r.windows[16].onClose = [](TControl*) { return 0; };
  r.windows[16].start = [](const ec::WindowStart&) { return dmIdoszakosPO->Init(false); };
  r.windows[18].frame = [] { return static_cast<TControl*>(fraNapiOSSZ); };
  r.windows[18].onClose = [](TControl*) { return 0; };
  r.windows[18].start = [](const ec::WindowStart&) { return dmNapiOSSZ->Init(false); };
  r.windows[19].frame = [] { return static_cast<TControl*>(fraLezartNaplokOSSZ); };
  r.windows[19].onClose = [](TControl*) { return 0; };
  r.windows[19].start = [](const ec::WindowStart&) { return dmLezartNaplokOSSZ->Init(false); };
  r.windows[17].frame = [] { return static_cast<TControl*>(fraBizOssz); };
  r.windows[17].start = [](const ec::WindowStart&) { return dmBizOssz->Init(false); };
  r.windows[20].run = [] {
    dmUgyiRont->aStart->Execute();
    return true;
  };
  r.windows[21].frame = [] { return static_cast<TControl*>(fraBefizetoBontas); };
  r.windows[21].onClose = [](TControl*) { return 0; };
  r.windows[21].start = [](const ec::WindowStart&) {
    dmBefizetoBontas->Init(false);
    return 0;
  };
  r.windows[12].frame = [] { return static_cast<TControl*>(fraResend); };
  r.windows[12].start = [](const ec::WindowStart&) {
    dmResend->Init(false);
    return 0;
  };
  r.createVodObjects = [] {
    messageHandler = new MessageHandler();
    messageHandler->SetKey("Vod", "EMail", "", true);
    ediManager = new EdiManager(true);
  };
  r.deleteVodObjects = [] {
    delete ediManager;
    ediManager = nullptr;
    delete messageHandler;
    messageHandler = nullptr;
  };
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
  r.sendUnsentArchive = SendUnsentArchive;
  r.tellWaitingMessages = TellWaitingMessages;
  r.checkSettings = CheckSettingsWithSetupDialog;
  return r;
}

}  // namespace

const ec::ModuleRegistry& ec::GetModuleRegistry() {
  static const ModuleRegistry registry = Build();
  return registry;
}
