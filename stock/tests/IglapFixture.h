// The marking window on the demo station: certificate 1001 of the petrol log has its sheet
// B2600001 and a sticker given out into store 5 (BillTest); B2600002-5 of certificates
// 1002-1005 wait in store 4. The data module, its frame on a host form, the sheet search,
// the employee picker, the receipt printer and the information window exist as at start-up.
#pragma once

#include <string>
#include <vector>

#include "core/frm_InfoWin.h"
#include "core/frm_QorPreview.h"
#include "invoices/dm_EcBizPrint.h"
#include "invoices/tests/BillFixture.h"
#include "platform/report/Printers.h"
#include "platform/vcl/Dialogs.h"
#include "platform/vcl/User.h"
#include "process/frm_DolgozoKereses.h"
#include "process/frm_IglapSearch.h"
#include "stock/dm_Iglap.h"
#include "stock/fra_Iglap.h"

namespace iglaptest {

using namespace billtest;

class IglapTest : public BillTest {
 protected:
  void SetUp() override {
    BillTest::SetUp();
    Printer().Configure(TPrinter::PdfPrinterIn(dir.Linux("print")));
    Printer().ClearJobs();
    dmRaktar = raktar.get();
    frmInfoWin = new TfrmInfoWin(nullptr);
    frmDolgozoKereses = new TfrmDolgozoKereses(nullptr);
    frmIglapSearch = new TfrmIglapSearch(nullptr);
    dmEcBizPrint = new TdmEcBizPrint(nullptr);
    dmIglap = new TdmIglap(nullptr);
    form = new TForm(nullptr);
    form->SetName("frmEcMain");
    fraIglap = new TfraIglap(form);
    fraIglap->SetParent(form);
    dm = dmIglap;
    f = fraIglap;
    ASSERT_EQ(dm->Init(true), 0);
  }
  void TearDown() override {
    delete form;
    fraIglap = nullptr;
    delete dmIglap;
    delete dmEcBizPrint;
    delete frmIglapSearch;
    frmIglapSearch = nullptr;
    delete frmDolgozoKereses;
    frmDolgozoKereses = nullptr;
    delete frmInfoWin;
    frmInfoWin = nullptr;
    dmRaktar = nullptr;
    BillTest::TearDown();
  }

  // The sheet as the search lists it.
  static StoreItem Sheet(const char* serial, int store, int article = 1) {
    StoreItem s;
    s.CIK_ID = Id(article);
    s.RAK_ID = Id(store);
    s.EGYEDIAZON = serial;
    s.MENNYISEG = 1;
    return s;
  }
  // The next question is answered.
  void Answer(int button) { driver.Answer(button); }
  // The next preview is printed.
  void PrintFromPreview() {
    driver.Modal("TfrmQorPreview", [this](TCustomForm& form) {
      driver.Dialog([](TCommonDialog&) { return true; });
      TUser::Click(static_cast<TfrmQorPreview&>(form).tbPrint);
    });
  }
  // The texts of the printed PDFs, in print order.
  std::vector<std::string> Printed() {
    std::vector<std::string> out;
    for (const auto& job : Printer().Jobs()) out.push_back(ectest::PdfText(job.FileName));
    return out;
  }
  std::vector<ecknaplo::MARKLOG> MarkLog() { return All<ecknaplo::MARKLOG>(kLog, ecknaplo::REC_MARKLOG); }
  // The message boxes shown so far.
  std::vector<TDriverRecord> Boxes() const { return driver.Boxes(); }
  // The clerk Szabó Péter (@103) chosen for a spoiled sheet.
  void ChooseClerk() { ASSERT_EQ(dm->CertBase->SetClerk(Id(103)), 0); }

  TForm* form = nullptr;
  TdmIglap* dm = nullptr;
  TfraIglap* f = nullptr;
};

}  // namespace iglaptest
