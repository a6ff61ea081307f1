/*
 * Compares the units of the module's registry, entry by entry, with a written-out copy of the
 * expected names and kinds, so an accidental reordering or omission shows up as a failure. The
 * table kOrder and the list in Build are kept by hand and have to change together. The test only
 * reads the registry: it calls neither create nor run, so no part is made and no initialisation is
 * carried out. The windows and the other hooks are not examined here.
 */
#include "core/ModuleRegistry.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using ec::UnitKind;

// One row of the expected order. Its position in kOrder is part of the expectation: dmShared
// stands at index 0, and TdmDolgozo::Init, the first initialisation, at index 52 after 23 data
// modules, 10 forms and 19 frames.
struct Expected {
  const char* name;
  UnitKind kind;
};

// Start-up's order: the data modules, the forms, the frames, the first-load initialisations.
const Expected kOrder[] = {
    {"dmShared", UnitKind::DataModule},           {"dmGepjarmuS", UnitKind::DataModule},
    {"dmRaktar", UnitKind::DataModule},           {"dmStatEc", UnitKind::DataModule},
    {"dmDolgozo", UnitKind::DataModule},          {"dmIglap", UnitKind::DataModule},
    {"dmElszamolas", UnitKind::DataModule},       {"dmPlakettPotlas", UnitKind::DataModule},
    {"dmCsakMeres", UnitKind::DataModule},        {"dmIglapPotlas", UnitKind::DataModule},
    {"dmTanusitvanyKiadas", UnitKind::DataModule}, {"dmNaploPrint", UnitKind::DataModule},
    {"dmPrintMain", UnitKind::DataModule},        {"dmResend", UnitKind::DataModule},
    {"dmElsoForg", UnitKind::DataModule},         {"dmETanKiad", UnitKind::DataModule},
    {"dmNapiOSSZ", UnitKind::DataModule},         {"dmBizOssz", UnitKind::DataModule},
    {"dmLezartNaplokOSSZ", UnitKind::DataModule}, {"dmIdoszakosPO", UnitKind::DataModule},
    {"dmUgyiRont", UnitKind::DataModule},         {"dmEcBizPrint", UnitKind::DataModule},
    {"dmBefizetoBontas", UnitKind::DataModule},   {"frmTanPrintView", UnitKind::Form},
    {"frmIglapSearch", UnitKind::Form},           {"frmDolgozoKereses", UnitKind::Form},
    {"frmNaploPrint", UnitKind::Form},            {"frmInfoWin", UnitKind::Form},
    {"frmEcMain", UnitKind::Form},                {"frmReportPrint", UnitKind::Form},
    {"frmQorPreview", UnitKind::Form},            {"frmEcBizPrintView", UnitKind::Form},
    {"frmElsoForgPrint", UnitKind::Form},         {"frDolgozo", UnitKind::Frame},
    {"frCegadatok", UnitKind::Frame},             {"fraGepjarmuS", UnitKind::Frame},
    {"fraTanusitvanyKiadas", UnitKind::Frame},    {"fraIglap", UnitKind::Frame},
    {"fraElszamolas", UnitKind::Frame},           {"fraIglapPotlas", UnitKind::Frame},
    {"fraPlakettPotlas", UnitKind::Frame},        {"fraCsakMeres", UnitKind::Frame},
    {"fraPrintMain", UnitKind::Frame},            {"fraKeszlet", UnitKind::Frame},
    {"fraResend", UnitKind::Frame},               {"fraElsoForg", UnitKind::Frame},
    {"fraETanKiad", UnitKind::Frame},             {"fraNapiOSSZ", UnitKind::Frame},
    {"fraBizOssz", UnitKind::Frame},              {"fraLezartNaplokOSSZ", UnitKind::Frame},
    {"fraIdoszakosPO", UnitKind::Frame},          {"fraBefizetoBontas", UnitKind::Frame},
    {"TdmDolgozo::Init", UnitKind::StartupInit},  {"TdmGepjarmuS::Init", UnitKind::StartupInit},
    {"TdmTanusitvanyKiadas::Init", UnitKind::StartupInit}, {"TdmStatEc::Init", UnitKind::StartupInit},
    {"TdmIglap::Init", UnitKind::StartupInit},    {"TdmElszamolas::Init", UnitKind::StartupInit},
    {"TdmIglapPotlas::Init", UnitKind::StartupInit}, {"TdmPlakettPotlas::Init", UnitKind::StartupInit},
    {"TdmCsakMeres::Init", UnitKind::StartupInit}, {"TdmNaploPrint::Init", UnitKind::StartupInit},
    {"TdmResend::Init", UnitKind::StartupInit},   {"TdmElsoForg::Init", UnitKind::StartupInit},
    {"TdmETanKiad::Init", UnitKind::StartupInit}, {"TdmNapiOSSZ::Init", UnitKind::StartupInit},
    {"TdmBizOssz::Init", UnitKind::StartupInit},  {"TdmIdoszakosPO::Init", UnitKind::StartupInit},
    {"TdmLezartNaplokOSSZ::Init", UnitKind::StartupInit}, {"TdmUgyiRont::Init", UnitKind::StartupInit},
    {"TdmBefizetoBontas::Init", UnitKind::StartupInit},
};

TEST(ModuleRegistry, ListsEveryPartInStartUpOrder) {
  const auto& units = ec::GetModuleRegistry().units;
  // Must be an ASSERT: it ends the test on a different length, so the loop below, which runs to
  // units.size(), cannot read past the end of kOrder.
  ASSERT_EQ(std::size(kOrder), units.size());
  for (size_t i = 0; i < units.size(); ++i) {
    // The std::string makes this a comparison of text, not of addresses. The index is printed
    // because one part inserted early shifts all later rows, and the first index reported is then
    // where the lists part.
    EXPECT_EQ(std::string(kOrder[i].name), units[i].name) << i;
    // Checked apart from the name, since a part listed under the right name but the wrong kind
    // would otherwise pass.
    EXPECT_EQ(kOrder[i].kind, units[i].kind) << units[i].name;
    // A unit is made by create, an initialisation run by run; never the other.
    if (units[i].kind == UnitKind::StartupInit)
      EXPECT_FALSE(units[i].create) << units[i].name;
    else
      EXPECT_FALSE(units[i].run) << units[i].name;
  }
}

}  // namespace
