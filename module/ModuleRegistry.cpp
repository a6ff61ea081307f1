// The module's table of parts: what start-up creates, in its order, and the services of
// the other folders that EcMain calls. Each placeholder line stands for a part whose
// folder is not built yet; that folder's work replaces it with the real class.
#include "core/ModuleRegistry.h"

#include "base/MadeAtLoad.h"

#include <memory>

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

// Fills the whole table by value and touches none of the parts itself. The lambdas written here
// capture nothing, so they read globals such as dmShared or fraIglap when they are called, not
// when the table is built. That lets the table exist before the parts do, and a hook sees whatever
// object the global points to at that moment.
ModuleRegistry Build() {
  ModuleRegistry r;
  // The order is a contract: data modules, then forms, then frames, then the StartupInit entries.
  // Most initialisations dereference their data module unchecked, and TdmStatEc::Init and
  // TdmNaploPrint::Init also read dmShared->HostDb, so those objects have to be made first. The
  // five with an if (certificate, two replacement, first registration and dmETanKiad) do nothing
  // when their module is null. A part added, dropped or moved here needs the same change in kOrder
  // of ModuleRegistry_test.cpp.
  r.units = {
      ec::MadeInto("dmShared", UnitKind::DataModule, dmShared),
      ec::MadeInto("dmGepjarmuS", UnitKind::DataModule, dmGepjarmuS),
      ec::MadeInto("dmRaktar", UnitKind::DataModule, dmRaktar),
      ec::MadeInto("dmStatEc", UnitKind::DataModule, dmStatEc),
      ec::MadeInto("dmDolgozo", UnitKind::DataModule, dmDolgozo),
      ec::MadeInto("dmIglap", UnitKind::DataModule, dmIglap),
      ec::MadeInto("dmElszamolas", UnitKind::DataModule, dmElszamolas),
      ec::MadeInto("dmPlakettPotlas", UnitKind::DataModule, dmPlakettPotlas),
      ec::MadeInto("dmCsakMeres", UnitKind::DataModule, dmCsakMeres),
      ec::MadeInto("dmIglapPotlas", UnitKind::DataModule, dmIglapPotlas),
      ec::MadeInto("dmTanusitvanyKiadas", UnitKind::DataModule, dmTanusitvanyKiadas),
      ec::MadeInto("dmNaploPrint", UnitKind::DataModule, dmNaploPrint),
      ec::MadeInto("dmPrintMain", UnitKind::DataModule, dmPrintMain),
      ec::MadeInto("dmResend", UnitKind::DataModule, dmResend),
      ec::MadeInto("dmElsoForg", UnitKind::DataModule, dmElsoForg),
      ec::MadeInto("dmETanKiad", UnitKind::DataModule, dmETanKiad),
      ec::MadeInto("dmNapiOSSZ", UnitKind::DataModule, dmNapiOSSZ),
      ec::MadeInto("dmBizOssz", UnitKind::DataModule, dmBizOssz),
      ec::MadeInto("dmLezartNaplokOSSZ", UnitKind::DataModule, dmLezartNaplokOSSZ),
      ec::MadeInto("dmIdoszakosPO", UnitKind::DataModule, dmIdoszakosPO),
      ec::MadeInto("dmUgyiRont", UnitKind::DataModule, dmUgyiRont),
      ec::MadeInto("dmEcBizPrint", UnitKind::DataModule, dmEcBizPrint),
      ec::MadeInto("dmBefizetoBontas", UnitKind::DataModule, dmBefizetoBontas),
      ec::MadeInto("frmTanPrintView", UnitKind::Form, frmTanPrintView),
      ec::MadeInto("frmIglapSearch", UnitKind::Form, frmIglapSearch),
      ec::MadeInto("frmDolgozoKereses", UnitKind::Form, frmDolgozoKereses),
      ec::MadeInto("frmNaploPrint", UnitKind::Form, frmNaploPrint),
      ec::MadeInto("frmInfoWin", UnitKind::Form, frmInfoWin),
      ec::MadeInto("frmEcMain", UnitKind::Form, frmEcMain),
      ec::MadeInto("frmReportPrint", UnitKind::Form, frmReportPrint),
      ec::MadeInto("frmQorPreview", UnitKind::Form, frmQorPreview),
      ec::MadeInto("frmEcBizPrintView", UnitKind::Form, frmEcBizPrintView),
      ec::MadeInto("frmElsoForgPrint", UnitKind::Form, frmElsoForgPrint),
      ec::MadeInto("frDolgozo", UnitKind::Frame, frDolgozo),
      ec::MadeInto("frCegadatok", UnitKind::Frame, frCegadatok),
      ec::MadeInto("fraGepjarmuS", UnitKind::Frame, fraGepjarmuS),
      ec::MadeInto("fraTanusitvanyKiadas", UnitKind::Frame, fraTanusitvanyKiadas),
      ec::MadeInto("fraIglap", UnitKind::Frame, fraIglap),
      ec::MadeInto("fraElszamolas", UnitKind::Frame, fraElszamolas),
      ec::MadeInto("fraIglapPotlas", UnitKind::Frame, fraIglapPotlas),
      ec::MadeInto("fraPlakettPotlas", UnitKind::Frame, fraPlakettPotlas),
      ec::MadeInto("fraCsakMeres", UnitKind::Frame, fraCsakMeres),
      ec::MadeInto("fraPrintMain", UnitKind::Frame, fraPrintMain),
      ec::MadeInto("fraKeszlet", UnitKind::Frame, fraKeszlet),
      ec::MadeInto("fraResend", UnitKind::Frame, fraResend),
      ec::MadeInto("fraElsoForg", UnitKind::Frame, fraElsoForg),
      ec::MadeInto("fraETanKiad", UnitKind::Frame, fraETanKiad),
      ec::MadeInto("fraNapiOSSZ", UnitKind::Frame, fraNapiOSSZ),
      ec::MadeInto("fraBizOssz", UnitKind::Frame, fraBizOssz),
      ec::MadeInto("fraLezartNaplokOSSZ", UnitKind::Frame, fraLezartNaplokOSSZ),
      ec::MadeInto("fraIdoszakosPO", UnitKind::Frame, fraIdoszakosPO),
      ec::MadeInto("fraBefizetoBontas", UnitKind::Frame, fraBefizetoBontas),
      ec::StartupInit("TdmDolgozo::Init", [] { dmDolgozo->Init(true, "", nullptr); }),
      ec::StartupInit("TdmGepjarmuS::Init", [] { dmGepjarmuS->Init("", true); }),
      ec::StartupInit("TdmTanusitvanyKiadas::Init", [] { if (dmTanusitvanyKiadas) dmTanusitvanyKiadas->Init(true, nullptr, 0, 0, nullptr); }),
      ec::StartupInit("TdmStatEc::Init", [] { dmStatEc->Init(dmShared->HostDb); }),
      ec::StartupInit("TdmIglap::Init", [] { dmIglap->Init(true); }),
      ec::StartupInit("TdmElszamolas::Init", [] { dmElszamolas->Init(true); }),
      ec::StartupInit("TdmIglapPotlas::Init", [] { if (dmIglapPotlas) dmIglapPotlas->Init(true, nullptr, 0, 0); }),
      ec::StartupInit("TdmPlakettPotlas::Init", [] { if (dmPlakettPotlas) dmPlakettPotlas->Init(true, nullptr, 0, 0); }),
      ec::StartupInit("TdmCsakMeres::Init", [] { dmCsakMeres->Init(true, nullptr, 0, 0, nullptr); }),
      ec::StartupInit("TdmNaploPrint::Init", [] { dmNaploPrint->Init(dmShared->HostDb); }),
      ec::StartupInit("TdmResend::Init", [] { dmResend->Init(true); }),
      ec::StartupInit("TdmElsoForg::Init", [] { if (dmElsoForg) dmElsoForg->Init(true, nullptr, nullptr, 0, 0); }),
      ec::StartupInit("TdmETanKiad::Init", [] { if (dmETanKiad) dmETanKiad->Init(true, nullptr, 0, 0, nullptr); }),
      ec::StartupInit("TdmNapiOSSZ::Init", [] { dmNapiOSSZ->Init(true); }),
      ec::StartupInit("TdmBizOssz::Init", [] { dmBizOssz->Init(true); }),
      ec::StartupInit("TdmIdoszakosPO::Init", [] { dmIdoszakosPO->Init(true); }),
      ec::StartupInit("TdmLezartNaplokOSSZ::Init", [] { dmLezartNaplokOSSZ->Init(true); }),
      ec::StartupInit("TdmUgyiRont::Init", [] { dmUgyiRont->Init(true); }),
      ec::StartupInit("TdmBefizetoBontas::Init", [] { dmBefizetoBontas->Init(true); }),
  };
  // Slots are addressed by number, so the sequence of these assignments carries no meaning, but
  // the number does. The cast gives the lambda the common return type TControl*; a frame not yet
  // made comes out as a null TControl*.
  r.windows[0].frame = [] { return static_cast<TControl*>(frDolgozo); };
  // Opening the window passes false where the start-up entry passes true, together with the
  // employee data of w. The result of Init goes back to the caller unchanged.
  r.windows[0].start = [](const ec::WindowStart& w) { return dmDolgozo->Init(false, w.employeeKind, w.employee); };
  r.windows[1].frame = [] { return static_cast<TControl*>(frCegadatok); };
  // The result is a fixed 0 and says nothing about how Init went; only an exception from Init
  // would reach the caller.
  r.windows[1].start = [](const ec::WindowStart&) {
    dmCegadatok->Init();
    return 0;
  };
  r.windows[2].frame = [] { return static_cast<TControl*>(fraGepjarmuS); };
  // Here the vehicle comes first and the start-up flag last, the reverse of the other data
  // modules' Init. The start-up entry passes an empty text and true.
  r.windows[2].start = [](const ec::WindowStart& w) { return dmGepjarmuS->Init(w.vehicleId, false); };
  r.windows[9].frame = [] { return static_cast<TControl*>(fraCsakMeres); };
  // c_str() lends a pointer into w.vehicleId, good only while that text lives unchanged, so
  // whatever Init wants to keep after the call it has to copy. The same holds for the other starts
  // that pass c_str().
  r.windows[9].start = [](const ec::WindowStart& w) {
    return dmCsakMeres->Init(false, w.vehicleId.c_str(), w.worksheetNo, w.odometer, w.values);
  };
  // The link is taken by value and moved on, so the data module's field becomes its holder and an
  // earlier link is replaced. dmCsakMeres is dereferenced unchecked, so this may be called only
  // once the module exists.
  r.windows[9].setSaveLink = [](SaveLinkHook link) { dmCsakMeres->SaveLink = std::move(link); };
  r.windows[6].frame = [] { return static_cast<TControl*>(fraTanusitvanyKiadas); };
  // Takes the same argument order as slot 9: vehicle, worksheet number, odometer, values. Unlike
  // the start-up entry, it does not test the pointer, so the data module must exist before the
  // window is started.
  r.windows[6].start = [](const ec::WindowStart& w) {
    return dmTanusitvanyKiadas->Init(false, w.vehicleId.c_str(), w.worksheetNo, w.odometer, w.values);
  };
  // Closing may come when the data module does not exist; the test then makes it a plain 0 instead
  // of a call through null. Otherwise the answer of OnFrameClose is passed on.
  r.windows[6].onClose = [](TControl* parent) { return dmTanusitvanyKiadas ? dmTanusitvanyKiadas->OnFrameClose(parent) : 0; };
  r.windows[6].setSaveLink = [](SaveLinkHook link) { dmTanusitvanyKiadas->SaveLink = std::move(link); };
  r.windows[7].frame = [] { return static_cast<TControl*>(fraIglapPotlas); };
  // The replacement modules take four arguments: w.values is not handed over, unlike in slots 6,
  // 9, 13 and 15.
  r.windows[7].start = [](const ec::WindowStart& w) {
    return dmIglapPotlas->Init(false, w.vehicleId.c_str(), w.worksheetNo, w.odometer);
  };
  r.windows[7].onClose = [](TControl* parent) { return dmIglapPotlas ? dmIglapPotlas->OnFrameClose(parent) : 0; };
  r.windows[7].setSaveLink = [](SaveLinkHook link) { dmIglapPotlas->SaveLink = std::move(link); };
  r.windows[8].frame = [] { return static_cast<TControl*>(fraPlakettPotlas); };
  // Same arguments as slot 7, but for the other replacement module. This slot gets no onClose of
  // its own here, whereas slot 7 does.
  r.windows[8].start = [](const ec::WindowStart& w) {
    return dmPlakettPotlas->Init(false, w.vehicleId.c_str(), w.worksheetNo, w.odometer);
  };
  r.windows[8].setSaveLink = [](SaveLinkHook link) { dmPlakettPotlas->SaveLink = std::move(link); };
  r.windows[13].frame = [] { return static_cast<TControl*>(fraElsoForg); };
  // The argument order differs from slots 6, 9 and 15: values come third, then the odometer, and
  // the worksheet number last. Start-up passes a literal 0 for both of the last two, so a swap of
  // them may well compile without complaint.
  r.windows[13].start = [](const ec::WindowStart& w) {
    return dmElsoForg->Init(false, w.vehicleId.c_str(), w.values, w.odometer, w.worksheetNo);
  };
  // The result of OnFrameClose is not passed on as in slots 6, 7 and 15; the hook answers 0
  // whether or not the module exists.
  r.windows[13].onClose = [](TControl* parent) {
    if (dmElsoForg) dmElsoForg->OnFrameClose(parent);
    return 0;
  };
  // This data module keeps its link in jobSaveHook, where the others name the field SaveLink.
  r.windows[13].setSaveLink = [](SaveLinkHook link) { dmElsoForg->jobSaveHook = std::move(link); };
  r.windows[15].frame = [] { return static_cast<TControl*>(fraETanKiad); };
  // Back to the order of slots 6 and 9, with the worksheet number before the odometer and the
  // values last.
  r.windows[15].start = [](const ec::WindowStart& w) {
    return dmETanKiad->Init(false, w.vehicleId.c_str(), w.worksheetNo, w.odometer, w.values);
  };
  r.windows[15].onClose = [](TControl* parent) { return dmETanKiad ? dmETanKiad->OnFrameClose(parent) : 0; };
  r.windows[15].setSaveLink = [](SaveLinkHook link) { dmETanKiad->SaveLink = std::move(link); };
  r.windows[4].frame = [] { return static_cast<TControl*>(fraElszamolas); };
  // Init is called without an argument here, while the start-up entry passes true, so what the
  // window gets depends on the default or overload declared in settlement/dm_Elszamolas.h. The
  // result is always 0.
  r.windows[4].start = [](const ec::WindowStart&) {
    dmElszamolas->Init();
    return 0;
  };
  r.windows[10].frame = [] { return static_cast<TControl*>(fraPrintMain); };
  // dmPrintMain has no StartupInit entry in units, so this is the one place in the table that
  // initialises it, and it does so at each start of the window.
  r.windows[10].start = [](const ec::WindowStart&) {
    dmPrintMain->Init();
    return 0;
  };
  r.windows[3].frame = [] { return static_cast<TControl*>(fraIglap); };
  r.windows[3].start = [](const ec::WindowStart&) { return dmIglap->Init(false); };
  // Both hooks are set in one call, so a caller cannot renew one and leave the other from an
  // earlier setting. Each is moved into dmIglap, which must already exist.
  r.windows[3].setWorksheetHooks = [](WorksheetQueryHook query, WorksheetReleaseHook release) {
    dmIglap->QueryHook = std::move(query);
    dmIglap->ReleaseHook = std::move(release);
  };
  r.windows[11].frame = [] { return static_cast<TControl*>(fraKeszlet); };
  // No data module is initialised for this window; the frame refreshes itself, so fraKeszlet has
  // to be made before start is called.
  r.windows[11].start = [](const ec::WindowStart&) {
    fraKeszlet->Refresh();
    return 0;
  };
  // A slot with run and no frame performs an action instead of showing a window. ediManager is set
  // only between createVodObjects and deleteVodObjects or forgetVodObjects; outside that span the
  // call ends in exception 8 rather than in a call through null.
  r.windows[5].run = [] {
    if (!ediManager) throw QorExceptBase(8, QOR_POS("EcMain::CallWin"));  // "Hiányzó objektum!"
    return ediManager->Receive();
  };
  // The log summaries: each frame's close hook returns its context and does nothing else.
  r.windows[16].frame = [] { return static_cast<TControl*>(fraIdoszakosPO); };
  // Ignores the parent and answers 0. It reads no global, so it can be called whether or not the
  // frame and its data module exist.
  r.windows[16].onClose = [](TControl*) { return 0; };
  r.windows[16].start = [](const ec::WindowStart&) { return dmIdoszakosPO->Init(false); };
  r.windows[18].frame = [] { return static_cast<TControl*>(fraNapiOSSZ); };
  r.windows[18].onClose = [](TControl*) { return 0; };
  r.windows[18].start = [](const ec::WindowStart&) { return dmNapiOSSZ->Init(false); };
  r.windows[19].frame = [] { return static_cast<TControl*>(fraLezartNaplokOSSZ); };
  r.windows[19].onClose = [](TControl*) { return 0; };
  r.windows[19].start = [](const ec::WindowStart&) { return dmLezartNaplokOSSZ->Init(false); };
  r.windows[17].frame = [] { return static_cast<TControl*>(fraBizOssz); };
  // Belongs with the summaries of slots 16, 18 and 19 and passes the result of Init on as they do,
  // but sets no close hook.
  r.windows[17].start = [](const ec::WindowStart&) { return dmBizOssz->Init(false); };
  // Like slot 5 this is an action without a frame. It answers true whenever Execute returns,
  // whatever the action achieved; only an exception tells of a failure.
  r.windows[20].run = [] {
    dmUgyiRont->aStart->Execute();
    return true;
  };
  r.windows[21].frame = [] { return static_cast<TControl*>(fraBefizetoBontas); };
  r.windows[21].onClose = [](TControl*) { return 0; };
  // Unlike the summaries of slots 16 to 19, the result of Init is not returned, so the caller gets
  // 0 in each case short of an exception.
  r.windows[21].start = [](const ec::WindowStart&) {
    dmBefizetoBontas->Init(false);
    return 0;
  };
  r.windows[12].frame = [] { return static_cast<TControl*>(fraResend); };
  // The window start passes false where TdmResend::Init at start-up passes true, and answers 0
  // without regard to the outcome.
  r.windows[12].start = [](const ec::WindowStart&) {
    dmResend->Init(false);
    return 0;
  };
  // The globals own these objects through raw pointers. A second call without deleteVodObjects or
  // forgetVodObjects in between would overwrite the pointers and leak the first pair. The message
  // handler is in place with its key set before the constructor of EdiManager runs. If that
  // constructor throws, messageHandler stays set and ediManager keeps its former value.
  r.createVodObjects = [] {
    messageHandler = new MessageHandler();
    messageHandler->SetKey("Vod", "EMail", "", true);
    ediManager = new EdiManager(true);
  };
  // Deletes in the reverse order of creation, so the message handler outlives the manager. Setting
  // null makes a repeated call harmless, since deleting null does nothing, and lets slot 5 notice
  // that the manager is gone.
  r.deleteVodObjects = [] {
    delete ediManager;
    ediManager = nullptr;
    delete messageHandler;
    messageHandler = nullptr;
  };
  // Drops the pointers without running a destructor or freeing memory, for a caller that must not
  // tear the objects down. Afterwards createVodObjects can make a new pair; the old objects can no
  // longer be reached through these globals.
  r.forgetVodObjects = [] {
    ediManager = nullptr;
    messageHandler = nullptr;
  };
  r.startInstrument = [](HWND owner, HWND parent, int mode) { ec::Instrument().Start(owner, parent, mode); };
  r.stopInstrument = [] { ec::Instrument().Stop(); };
  r.releaseInstrument = [] { ec::Instrument().Release(); };
  r.instrumentText = [](int window, int parameter, const char* text) { ec::Instrument().Text(window, parameter, text); };
  // Only entry 11 goes to Window23 and gives back its result. Any other entry, 12 for example,
  // goes to Window22 and yields 0. The lambda's return type is deduced, so both returns have to be
  // int.
  r.instrumentWindow = [](int entry, int argument) {
    if (entry == 11) return ec::Instrument().Window23(argument);
    ec::Instrument().Window22(argument);
    return 0;
  };
  // Works on the one global muszMap2Xml, the same object that releaseExchange releases and
  // forgetExchange makes anew, and on the same Instrument() as the instrument hooks above.
  r.loadExchangeSettings = [] { ec::LoadExchangeSettings(StartupExchangeReceiver(muszMap2Xml), ec::Instrument()); };
  r.releaseExchange = [] { muszMap2Xml.Release(); };
  // Builds a fresh object on top of the old one without destroying it first, so whatever the old
  // one held is abandoned, not released. This is the counterpart of forgetVodObjects for an object
  // that is no pointer; use releaseExchange where the resources should really be given back.
  r.forgetExchange = [] { std::construct_at(&muszMap2Xml); };
  r.sendUnsentArchive = SendUnsentArchive;
  r.tellWaitingMessages = TellWaitingMessages;
  r.checkSettings = CheckSettingsWithSetupDialog;
  return r;
}

}  // namespace

// Returns the same read-only table to every caller. The language makes the local static once, even
// with several threads calling; if Build throws, nothing is kept and the next call tries again.
// The registryMadeAtLoad constant below makes the first call during loading, so that later callers
// do not meet the static's guard while it is still being set.
const ec::ModuleRegistry& ec::GetModuleRegistry() {
  static const ModuleRegistry registry = Build();
  return registry;
}

namespace {
// Made as the library loads (base/MadeAtLoad.h).
[[maybe_unused]] const bool registryMadeAtLoad = forkfresh::MadeAtLoad([] { ec::GetModuleRegistry(); });
}  // namespace
