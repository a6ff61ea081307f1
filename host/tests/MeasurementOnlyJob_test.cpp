// A measurement-only job end to end: the host opens window code 9 with its job record and a
// person fills it in and saves it.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/HostRecords.h"
#include "host/tests/HostFixture.h"
#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/Driver.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Grids.h"
#include "platform/vcl/User.h"
#include "platform/qordb/QorDbCli.h"
#include "schema/ecknaplo.h"

namespace {

using namespace ecknaplo;

using ectest::Id;

class MeasurementOnlyJob : public hosttest::HostTest {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    ASSERT_EQ(Init(), 0) << Module().ErrText();
    ASSERT_EQ(Module().SetSavePtr(this, &OnSave), 0);
    std::snprintf(client.name, sizeof client.name, "%s", "Kiss Péter");
    client.hostId = 5001;
    std::snprintf(vehicle.plate, sizeof vehicle.plate, "%s", "ABC-123");
    std::snprintf(vehicle.chassis, sizeof vehicle.chassis, "%s", "TMBAA41Z0820001");
    std::snprintf(vehicle.engineNo, sizeof vehicle.engineNo, "%s", "BSE123456");
    std::snprintf(vehicle.make, sizeof vehicle.make, "%s", "Skoda");
    vehicle.year = 2008;
    vehicle.firstRegistration = 20080415;
    ASSERT_EQ(Module().SetData(0, &header, sizeof header), 0) << Module().ErrText();
    CompleteVehicle();
    values.low4 = 700;
    values.high8 = 900;
    job.header = &header;
    job.headerLength = sizeof header;
    job.values = &values;
    job.valuesLength = sizeof values;
    job.worksheetId = 12;
    job.worksheetNo = 4711;
    job.odometer = 123456;
  }

  // The vehicle data window would give the vehicle its codes: a petrol car of class 6.
  void CompleteVehicle() {
    Gepjarmu v{};
    std::snprintf(v.GJ_RENDSZAM, sizeof v.GJ_RENDSZAM, "%s", "ABC-123");
    void* p = &v;
    ASSERT_EQ(QdbDefineKey(Db(), kDbNumber, REC_Gepjarmu, KEY_Gepjarmu_GJ_RENDSZAM), 0);
    ASSERT_EQ(QdbFindRec(Db(), kDbNumber, REC_Gepjarmu, sizeof v, &p), 0);
    const std::pair<char*, int> codes[] = {{v.MKK_ID, 7}, {v.GJF_ID, 1}, {v.HA_ID, 1}, {v.SZH_ID, 1},
                                           {v.KVO_ID, 6}, {v.BES_ID, 5}};
    for (const auto& [field, n] : codes) std::snprintf(field, 24, "%s", Id(n).c_str());
    ASSERT_EQ(QdbDefineKey(Db(), kDbNumber, REC_Gepjarmu, KEY_Gepjarmu_GJ_ID), 0);
    ASSERT_EQ(QdbModRec(Db(), kDbNumber, REC_Gepjarmu, sizeof v, &p), 0);
  }

  template <class T>
  std::vector<T> Rows(int recType) {
    return AllRows<T>(kDbNumber, recType);
  }

  static int OnSave(int kind, void* ctx, void* record, int length, int, int) {
    auto* self = static_cast<MeasurementOnlyJob*>(ctx);
    self->saves.push_back(kind);
    if (kind == 0 && length == static_cast<int>(sizeof(HostJobRecord)))
      self->saved = *static_cast<HostJobRecord*>(record);
    return self->answer;
  }

  // The person's part: staff, format, values, subjective checks, then "Mentés-Nyomtatás";
  // the print preview follows when the host accepts, and is closed or printed from.
  void PlayTheJob(bool accepted, bool print = false) {
    driver.Modal("TfrmEcMain", [this](TCustomForm& form) {
      TComponent* frame = form.FindComponent("fraCsakMeres");
      ASSERT_NE(frame, nullptr);
      const auto control = [frame](const char* name) { return static_cast<TControl*>(frame->FindComponent(name)); };
      TUser::Click(control("BitBtn1"));
      TUser::Click(control("BitBtn2"));
      TUser::Pick(static_cast<TComboBox*>(control("cbFormatum")), "Benzines");
      auto* grid = static_cast<TStringGrid*>(control("sgTechnikaiAdatok"));
      const struct {
        int col, row;
        const char* keys;
      } cells[] = {{1, 1, "080"}, {3, 1, "085"}, {3, 4, "0850"}, {1, 5, "010030"}, {3, 5, "020"},
                   {1, 6, "0100"}, {3, 6, "0050"}, {1, 7, "20003000"}, {3, 7, "2500"}, {1, 8, "030"},
                   {3, 8, "020"}, {1, 9, "09701030"}, {3, 9, "1000"}};
      for (const auto& c : cells) TUser::EditCell(grid, c.col, c.row, c.keys);
      auto* checks = static_cast<TListView*>(control("lvSzemrevetelezes"));
      for (int i = 0; i < checks->Items().Count(); ++i) {
        TUser::Select(checks, i);
        TUser::DblClick(checks);
      }
      shown = form.Caption();
      TUser::Click(control("bibMent"));
    });
    for (int staff = 0; staff < 2; ++staff)
      driver.Modal("TfrmDolgozoKereses", [](TCustomForm& form) {
        TUser::Click(static_cast<TControl*>(form.FindComponent("bOk")));
      });
    if (accepted)
      driver.Modal("TfrmQorPreview", [print](TCustomForm& form) {
        if (print)
          TUser::Click(static_cast<TControl*>(form.FindComponent("tbPrint")));
        else
          form.SetModalResult(mrCancel);
      });
  }

  TScriptedDriver driver;
  TUserDriverScope scope{driver};
  HostClient client{};
  HostVehicle vehicle{};
  HostClientVehicleHeader header{&client, sizeof client, &vehicle, sizeof vehicle};
  HostMeasurementValues values{};
  HostJobRecord job{};
  HostJobRecord saved{};
  std::vector<int> saves;
  int answer = 0;
  AnsiString shown;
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

}  // namespace
