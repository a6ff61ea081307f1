// The settlement window on the seeded station (the demo rows: the open petrol log
// B1401231000126 with certificates 1001-1005 and the diesel log D1401231000126 with 1006-1010,
// every sheet in the issuable store; 50 green and 50 yellow stickers): the VOD exchange of
// its own tests, the stock module, the message window, the log print and its report.
#pragma once

#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "core/HostRecords.h"
#include "core/frm_InfoWin.h"
#include "core/frm_QorPreview.h"
#include "dbclient/dbHandler.h"
#include "platform/qordb/QorDbHost.h"
#include "schema/ECKRAKT.h"
#include "schema/ecknaplo.h"
#include "settlement/dm_Elszamolas.h"
#include "settlement/dm_NaploPrint.h"
#include "settlement/fra_Elszamolas.h"
#include "settlement/frm_NaploPrint.h"
#include "stock/RaktarDataModule.h"
#include "testsupport/TestText.h"
#include "vod/tests/VodFixture.h"

namespace settlementtest {

using ec::HostText;
using ec::SetHostText;
using ectest::Id;

inline constexpr const char* kPetrolLog = "B1401231000126";
inline constexpr const char* kDieselLog = "D1401231000126";

class SettlementTest : public vodtest::VodTest {
 protected:
  void SetUp() override {
    VodTest::SetUp();
    shared->Rights = [this](int right) { return denied.count(right) == 0; };
    dmRaktar = new TdmRaktar(nullptr);
    frmInfoWin = new TfrmInfoWin(nullptr);
    dmElszamolas = new TdmElszamolas(nullptr);
    fraElszamolas = new TfraElszamolas(nullptr);
    frmNaploPrint = new TfrmNaploPrint(nullptr);
    dmNaploPrint = new TdmNaploPrint(nullptr);
    dmNaploPrint->Init(reinterpret_cast<void*>(static_cast<intptr_t>(handle)));
  }
  void TearDown() override {
    delete dmNaploPrint;
    delete frmNaploPrint;
    delete fraElszamolas;
    delete dmElszamolas;
    delete frmInfoWin;
    frmInfoWin = nullptr;
    delete dmRaktar;
    dmRaktar = nullptr;
    VodTest::TearDown();
  }

  DbHandler& Db() { return *shared->Db; }

  template <class T>
  std::vector<T> All(int db, int recType) {
    std::vector<T> rows;
    Db().GetAllRec(db, rows, recType);
    return rows;
  }
  ecknaplo::Naplo Log(const std::string& number) {
    ecknaplo::Naplo log{};
    SetHostText(log.NAP_SZAM, number);
    EXPECT_EQ(Db().FindRec(ecknaplo::kDbNumber, log, ecknaplo::REC_Naplo, ecknaplo::KEY_Naplo_NAP_SZAM), 0) << number;
    return log;
  }
  std::string LogState(const std::string& number) { return HostText(Log(number).NAA_ID); }
  // The stores of the descriptors with quantity 1 linked to the certificate, in link order.
  std::vector<std::string> SheetPlaces(int certificate) {
    std::vector<std::string> stores;
    for (const auto& link : All<ECKRAKT::TANUS_KESZLEI>(ECKRAKT::kDbNumber, ECKRAKT::REC_TANUS_KESZLEI)) {
      if (HostText(link.TAN_ID) != Id(certificate)) continue;
      ECKRAKT::KESZLET_LEIRO row{};
      std::memcpy(row.KEL_ID, link.KEL_ID, sizeof row.KEL_ID);
      if (Db().FindRec(ECKRAKT::kDbNumber, row, ECKRAKT::REC_KESZLET_LEIRO, ECKRAKT::KEY_KESZLET_LEIRO_KEL_ID) == 0 &&
          row.KEL_MENNYI == 1.0)
        stores.push_back(HostText(row.RAK_ID));
    }
    return stores;
  }
  // Moves a descriptor into another store directly (a used sheet: store 5).
  void MoveDescriptor(int descriptor, int store) {
    ECKRAKT::KESZLET_LEIRO row{};
    SetHostText(row.KEL_ID, Id(descriptor));
    ASSERT_EQ(Db().FindRec(ECKRAKT::kDbNumber, row, ECKRAKT::REC_KESZLET_LEIRO, ECKRAKT::KEY_KESZLET_LEIRO_KEL_ID), 0);
    SetHostText(row.RAK_ID, Id(store));
    ASSERT_EQ(Db().ModRec(ECKRAKT::kDbNumber, &row, ECKRAKT::REC_KESZLET_LEIRO, ECKRAKT::KEY_KESZLET_LEIRO_KEL_ID), 0);
  }
  // Every sheet of the log used: descriptors first..first+4 into store 5.
  void UseUp(int firstDescriptor) {
    for (int d = firstDescriptor; d < firstDescriptor + 5; ++d) MoveDescriptor(d, 5);
  }
  std::vector<ecknaplo::Naplo_esemeny> Events(int log) {
    std::vector<ecknaplo::Naplo_esemeny> out;
    for (const auto& e : All<ecknaplo::Naplo_esemeny>(ecknaplo::kDbNumber, ecknaplo::REC_Naplo_esemeny))
      if (HostText(e.NAP_ID) == Id(log)) out.push_back(e);
    return out;
  }
  std::vector<std::string> Captions() const {
    std::vector<std::string> out;
    const TListItems& items = fraElszamolas->lvNaploList->Items();
    for (int i = 0; i < items.Count(); ++i) out.push_back(items[i]->Caption());
    return out;
  }
  void ChooseFilter(int index) {
    fraElszamolas->cbFilter->SetItemIndex(index);
    fraElszamolas->cbFilterChange(nullptr);
  }
  // The confirmation is answered; its text is kept.
  void AnswerConfirmation(bool yes) {
    driver.Modal("TfrmInfoWin", [this, yes](TCustomForm& form) {
      confirmation = static_cast<TfrmInfoWin&>(form).Text->Text();
      TUser::Click(static_cast<TControl*>(form.FindComponent(yes ? "bbYes" : "bbCancel")));
    });
  }
  std::vector<std::string> MessageStoreRows() {
    std::vector<std::string> kinds;
    for (const auto& m : All<ecknaplo::MessageStore>(ecknaplo::kDbNumber, ecknaplo::REC_MessageStore))
      kinds.push_back(HostText(m.MS_FileName));
    return kinds;
  }

  // The open replacement log 103, "P1401231000126", of the log type given.
  void InsertReplacementLog(int type) {
    ecknaplo::Naplo p{};
    SetHostText(p.NAP_ID, Id(103));
    SetHostText(p.NAT_ID, Id(type));
    SetHostText(p.NAA_ID, Id(1));
    SetHostText(p.NAP_SZAM, "P1401231000126");
    Insert(ecknaplo::kDbNumber, ecknaplo::REC_Naplo, p);
  }

  std::set<int> denied;
  std::string confirmation;
};

}  // namespace settlementtest
