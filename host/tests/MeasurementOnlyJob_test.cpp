// A measurement-only job end to end: the host opens window code 9 with its job record and a
// person fills it in and saves it.
#include <gtest/gtest.h>
#include <pthread.h>

#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "core/HostRecords.h"
#include "host/tests/JobFixture.h"
#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/Driver.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Grids.h"
#include "platform/vcl/User.h"
#include "platform/qordb/QorDbCli.h"
#include "platform/qordb/QorDbHost.h"
#include "schema/ECK_Qo6.h"
#include "schema/ecknaplo.h"
#include "testsupport/CancelledThread.h"

namespace {

using namespace ecknaplo;

class MeasurementOnlyJob : public hosttest::JobTest {
 protected:
  // The person's part: staff, format, values, subjective checks, then "Mentés-Nyomtatás";
  // the print preview follows when the host accepts, and is closed or printed from.
  void PlayTheJob(bool accepted, bool print = false, const char* fault = nullptr) {
    driver.Modal("TfrmEcMain", [this, fault](TCustomForm& form) {
      TComponent* frame = form.FindComponent("fraCsakMeres");
      ASSERT_NE(frame, nullptr);
      const auto control = [frame](const char* name) { return static_cast<TControl*>(frame->FindComponent(name)); };
      TUser::Click(control("BitBtn1"));
      TUser::Click(control("BitBtn2"));
      TUser::Pick(static_cast<TComboBox*>(control("cbFormatum")), "Benzines");
      auto* grid = static_cast<TStringGrid*>(control("sgTechnikaiAdatok"));
      TypePetrolValues(grid);
      PassAllChecks(static_cast<TListView*>(control("lvSzemrevetelezes")));
      shown = form.Caption();
      if (fault) qordb::SetFault(fault, 10006, 1);  // a full disk
      TUser::Click(control("bibMent"));
      qordb::ClearFaults();
    });
    TakeFirstStaff();
    if (accepted)
      driver.Modal("TfrmQorPreview", [print](TCustomForm& form) {
        if (print)
          TUser::Click(static_cast<TControl*>(form.FindComponent("tbPrint")));
        else
          form.SetModalResult(mrCancel);
      });
  }

};

TEST_F(MeasurementOnlyJob, TheSavedJobWritesItsRowsHandsTheHostItsRecordAndPrints) {
  const size_t certificates = Rows<Tanusitvany>(REC_Tanusitvany).size();
  const size_t results = Rows<Meresi_eredmeny>(REC_Meresi_eredmeny).size();
  PlayTheJob(true);
  ASSERT_EQ(Module().CallWin(9, &job, sizeof job), 0) << Module().ErrText();
  EXPECT_EQ(driver.Pending(), 0u);
  EXPECT_EQ(shown, "Csak mérés");
  EXPECT_TRUE(driver.Boxes().empty());

  const std::vector<Tanusitvany> rows = Rows<Tanusitvany>(REC_Tanusitvany);
  ASSERT_EQ(rows.size(), certificates + 1);
  const Tanusitvany& t = rows.back();
  EXPECT_STREQ(t.TAN_RENDSZAM, "ABC-123");
  EXPECT_EQ(t.TAN_MUNKALAPSZAM, 4711);
  EXPECT_EQ(t.TAN_KILOMETER, 123456);
  EXPECT_EQ(Rows<Meresi_eredmeny>(REC_Meresi_eredmeny).size() - results, 10u);  // the petrol sheet's rows 1 to 10

  // The host was asked once, with its job record completed.
  EXPECT_EQ(saves, std::vector<int>{0});
  EXPECT_EQ(saved.operation, 9);
  EXPECT_EQ(saved.qualified, 1);
  // The typed factory limits went back into the host's record.
  EXPECT_EQ(values.low4, 700);
  EXPECT_DOUBLE_EQ(values.aLow74, 0.1);
  EXPECT_DOUBLE_EQ(values.aHigh82, 0.3);
  EXPECT_DOUBLE_EQ(values.aLow184, 0.97);
  EXPECT_DOUBLE_EQ(values.aHigh192, 1.03);
  // Previewed, not printed.
  EXPECT_TRUE(station_->PrintedFiles().empty());
}

// The host cancels its own thread in its save callback: the save goes on whole (the host's
// yes counts, the certificate is kept and previewed) and the thread ends after the call.
TEST_F(MeasurementOnlyJob, AHostThatCancelsItsThreadInTheSaveCallbackEndsAfterTheWholeSave) {
  const size_t certificates = Rows<Tanusitvany>(REC_Tanusitvany).size();
  answering = [] {
    pthread_cancel(pthread_self());
    pthread_testcancel();
  };
  PlayTheJob(true);
  int answer = -1;
  void* const result = ectest::RunCancelled([&] { answer = Module().CallWin(9, &job, sizeof job); });
  EXPECT_EQ(result, PTHREAD_CANCELED);
  EXPECT_EQ(answer, 0) << Module().ErrText();
  EXPECT_EQ(driver.Pending(), 0u);
  EXPECT_TRUE(driver.Boxes().empty());
  EXPECT_EQ(saves, std::vector<int>{0});
  EXPECT_EQ(Rows<Tanusitvany>(REC_Tanusitvany).size(), certificates + 1);
}

// The host's save callback lets its own cancellation in, asks for it and answers yes without
// meeting a cancellation point: the module holds it off again, so the save, its commit and the
// print run whole and the thread ends after the call. Nothing stays held: the module serves
// the next call, and a child forked afterwards starts anew.
TEST_F(MeasurementOnlyJob, ACancellationTheSaveCallbackLetsInWaitsForTheCallsEnd) {
  const size_t certificates = Rows<Tanusitvany>(REC_Tanusitvany).size();
  answering = [] {
    pthread_setcancelstate(PTHREAD_CANCEL_ENABLE, nullptr);
    pthread_cancel(pthread_self());
  };
  PlayTheJob(true, true);
  int answer = -1;
  EXPECT_EQ(ectest::RunInThread([&] {
              answer = Module().CallWin(9, &job, sizeof job);
              pthread_testcancel();
            }),
            PTHREAD_CANCELED);
  EXPECT_EQ(answer, 0) << Module().ErrText();
  EXPECT_EQ(driver.Pending(), 0u);
  EXPECT_EQ(saves, std::vector<int>{0});
  EXPECT_EQ(Rows<Tanusitvany>(REC_Tanusitvany).size(), certificates + 1);
  EXPECT_EQ(station_->PrintedFiles().size(), 1u);
  answering = nullptr;
  EXPECT_EQ(hosttest::Read(Module()), "0");
  host::EcModule& m = Module();
  const std::string folder = station_->Folder();
  EXPECT_EQ(ectest::InForkedChild([&] { return hosttest::ChildsAnswers(m, folder); }, std::chrono::seconds(60)),
            hosttest::kChildsAnswers);
}

// The host's thread ends itself in its save callback (pthread_exit, or a cancellation it lets
// in): the save's transaction is rolled back on the way out, and the module, let go, serves the
// host's other thread, whose own save of the job is kept.
TEST_F(MeasurementOnlyJob, AHostThreadEndingInTheSaveCallbackLeavesNothingSavedAndTheModuleFree) {
  const size_t certificates = Rows<Tanusitvany>(REC_Tanusitvany).size();
  const size_t results = Rows<Meresi_eredmeny>(REC_Meresi_eredmeny).size();
  for (const ectest::ThreadEnd how : {ectest::ThreadEnd::Exit, ectest::ThreadEnd::Cancel}) {
    SCOPED_TRACE(ectest::EndName(how));
    saves.clear();
    answering = [how] { ectest::EndThisThread(how); };
    PlayTheJob(false);
    int answer = -1;
    EXPECT_EQ(ectest::EndResult(how), ectest::RunInThread([&] { answer = Module().CallWin(9, &job, sizeof job); }));
    EXPECT_EQ(answer, -1) << "the call returned";
    EXPECT_EQ(saves, std::vector<int>{0});
    EXPECT_EQ(driver.Pending(), 0u);
    EXPECT_EQ(Rows<Tanusitvany>(REC_Tanusitvany).size(), certificates);
    EXPECT_EQ(Rows<Meresi_eredmeny>(REC_Meresi_eredmeny).size(), results);
  }
  answering = nullptr;
  EXPECT_EQ(hosttest::Read(Module()), "0");
  PlayTheJob(true);
  ASSERT_EQ(Module().CallWin(9, &job, sizeof job), 0) << Module().ErrText();
  EXPECT_EQ(driver.Pending(), 0u);
  EXPECT_EQ(Rows<Tanusitvany>(REC_Tanusitvany).size(), certificates + 1);
}

TEST_F(MeasurementOnlyJob, PrintingFromThePreviewLeavesTheCertificatesPdfInTheStationsPrintFolder) {
  PlayTheJob(true, true);
  ASSERT_EQ(Module().CallWin(9, &job, sizeof job), 0) << Module().ErrText();
  EXPECT_EQ(driver.Pending(), 0u);
  EXPECT_EQ(station_->PrintFolder(), station_->Folder() + "/print");
  ExpectPrintedJob("ABC-123", "4711", "123456");
}

TEST_F(MeasurementOnlyJob, AHostThatAnswersSevenKeepsTheWindowOpenAndNothingSaved) {
  answer = 7;
  const size_t certificates = Rows<Tanusitvany>(REC_Tanusitvany).size();
  PlayTheJob(false);
  driver.Modal("TfrmInfoWin", [](TCustomForm& form) {
    EXPECT_EQ(static_cast<TControl*>(form.FindComponent("Text"))->Text().find("Sikertelen mentés (7)"), 0u);
    TUser::Click(static_cast<TControl*>(form.FindComponent("bbOk")));
  });
  // The window stays open after the refusal; the preview step is not reached.
  EXPECT_EQ(Module().CallWin(9, &job, sizeof job), 0);
  EXPECT_EQ(driver.Pending(), 0u);
  EXPECT_EQ(saves, std::vector<int>{0});
  EXPECT_EQ(Rows<Tanusitvany>(REC_Tanusitvany).size(), certificates);
}

// The server refuses the commit itself after the host accepted: the failure is told with its
// code, and nothing of the job stays, neither its rows nor the worksheet link.
TEST_F(MeasurementOnlyJob, ACommitTheServerRefusesLeavesNothingAndIsTold) {
  const size_t certificates = Rows<Tanusitvany>(REC_Tanusitvany).size();
  const size_t results = Rows<Meresi_eredmeny>(REC_Meresi_eredmeny).size();
  const size_t checks = Rows<Szubjektiv>(REC_Szubjektiv).size();
  const std::string fault = "Commit." + std::to_string(kDbNumber);  // the log database's part
  PlayTheJob(false, false, fault.c_str());
  AnsiString told;
  driver.Modal("TfrmInfoWin", [&told](TCustomForm& form) {
    told = static_cast<TControl*>(form.FindComponent("Text"))->Text();
    TUser::Click(static_cast<TControl*>(form.FindComponent("bbOk")));
  });
  EXPECT_EQ(Module().CallWin(9, &job, sizeof job), 0);
  EXPECT_EQ(driver.Pending(), 0u);
  EXPECT_NE(told.find("Fájl írási hiba!"), std::string::npos) << told;  // the server's status, in words
  EXPECT_EQ(saves, std::vector<int>{0});  // the host was asked before the commit
  EXPECT_EQ(Rows<Tanusitvany>(REC_Tanusitvany).size(), certificates);
  EXPECT_EQ(Rows<Meresi_eredmeny>(REC_Meresi_eredmeny).size(), results);
  EXPECT_EQ(Rows<Szubjektiv>(REC_Szubjektiv).size(), checks);
  EXPECT_TRUE(Rows<ECK_Qo6::MunkalapLink>(ECK_Qo6::REC_MunkalapLink, ECK_Qo6::kDbNumber).empty());
  EXPECT_TRUE(station_->PrintedFiles().empty());
}

}  // namespace
