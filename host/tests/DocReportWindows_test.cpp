// The document, spoilage and payer reports end to end: the host opens window codes 17, 20 and
// 21 on the demo station's cash-desk history and the reports are printed. The module's printer
// takes its folder when it first prints, so the three reports are printed in one test.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <string>

#include "host/tests/HostFixture.h"
#include "platform/qordb/QorDbHost.h"
#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/DateTimePicker.h"
#include "platform/vcl/Driver.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/vcl/SysUtils.h"
#include "platform/vcl/User.h"
#include "platform/win/CodePage.h"

namespace {

class DocReportWindows : public hosttest::HostTest {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    ASSERT_EQ(Init(), 0) << Module().ErrText();
  }
  // The preview the next report opens: printed from it.
  void PrintFromPreview() {
    driver.Modal("TfrmQorPreview",
                 [](TCustomForm& preview) { TUser::Click(dynamic_cast<TControl*>(preview.FindComponent("tbPrint"))); });
  }
  static void Contains(const std::string& text, std::initializer_list<const char*> parts) {
    for (const char* part : parts)
      EXPECT_NE(text.find(Cp1250ToUtf8(part)), std::string::npos) << Cp1250ToUtf8(part) << " in\n" << text;
  }

  TScriptedDriver driver;
  TUserDriverScope scope{driver};
};

TEST_F(DocReportWindows, TheSummaryTheSpoilageStatisticsAndThePayerBreakdownArePrinted) {
  driver.Modal("TfrmEcMain", [&](TCustomForm& form) {
    EXPECT_EQ(form.Caption(), "Tételes összesítő");
    TUser::PickDate(Named<TDateTimePicker>(form, "dtpFrom"), EncodeDate(2026, 10, 1));
    TUser::PickDate(Named<TDateTimePicker>(form, "dtpTo"), EncodeDate(2026, 10, 31));
    TUser::Pick(Named<TComboBox>(form, "cbNaplo"), "Lezárt naplók");
    PrintFromPreview();
    TUser::Click(Named<TControl>(form, "tbTypeStart"));
    TUser::Click(Named<TControl>(form, "tbTypeMegsem"));
  });
  ASSERT_EQ(Module().CallWin(17, nullptr, 0), 0) << Module().ErrText();
  EXPECT_EQ(driver.Pending(), 0u);
  const std::string text = PrintedText(Cp1250ToUtf8("IDŐSZAKOS PÉNZTÁRÖSSZESÍTŐ.pdf"));
  Contains(text, {"2026.10.01. - 2026.10.31.", "PE 123100001/26", "B2600101", "PE 123100003/26", "-3000",
                  "Sikertelen vizsg", "Tanúsítvány kiadás összesen:", "Minta Kft. budaörsi telephelye", "1231"});

  // The spoilage statistics.
  PrintFromPreview();
  ASSERT_EQ(Module().CallWin(20, nullptr, 0), 0) << Module().ErrText();
  EXPECT_EQ(driver.Pending(), 0u);
  Contains(PrintedText(Cp1250ToUtf8("Ügyintézői rontások.pdf")),
           {"Ügyintézői rontások az elmúlt 6 hónap során", "Szabó Péter", "Tóth Anna", "Megfelelő"});

  // The payer breakdown: printing only after a selection, directly.
  driver.Modal("TfrmEcMain", [&](TCustomForm& form) {
    EXPECT_EQ(form.Caption(), "Befizető összesítés");
    auto* print = Named<TControl>(form, "tbBefizPrint");
    TUser::Wait(10);
    EXPECT_FALSE(print->Enabled());
    TUser::PickDate(Named<TDateTimePicker>(form, "dtmBegin"), EncodeDate(2026, 1, 1));
    TUser::PickDate(Named<TDateTimePicker>(form, "dtmEnd"), EncodeDate(2026, 12, 31));
    TUser::Click(Named<TControl>(form, "tbBefizSelect"));
    EXPECT_TRUE(print->Enabled());
    TUser::Click(print);
    TUser::Click(Named<TControl>(form, "tbBefizCancel"));
  });
  ASSERT_EQ(Module().CallWin(21, nullptr, 0), 0) << Module().ErrText();
  EXPECT_EQ(driver.Pending(), 0u);
  Contains(PrintedText(Cp1250ToUtf8("Bizonylatok összesítése a befizetők típusa szerint.pdf")),
           {"Bizonylatok összesítése a befizetők típusa szerint", "PE1231", "2026.01.01.", "2026.12.31.", "Magánszemély",
            "Gazdálkodó szervezet"});
}

// The server clock past what the library's 32 bits hold (2038-01-19 03:14:07 UTC): the window
// that starts on the server's month is refused with one text that tells the clerk the clock
// shows a time the station cannot hold, and nothing else is shown; at the last second held it
// opens on January 2038.
TEST_F(DocReportWindows, AServerClockPast2038IsToldAsAClockProblemInOneText) {
  qordb::SetClock(INT32_MAX);
  TDateTime from = 0;
  driver.Modal("TfrmEcMain", [&](TCustomForm& form) {
    from = Named<TDateTimePicker>(form, "dtpFrom")->DateTime();
    TUser::Click(Named<TControl>(form, "tbTypeMegsem"));
  });
  ASSERT_EQ(Module().CallWin(17, nullptr, 0), 0) << Module().ErrText();
  EXPECT_EQ(from, EncodeDate(2038, 1, 1));
  for (const int64_t clock : {int64_t{INT32_MAX} + 1, int64_t{1} << 32}) {
    SCOPED_TRACE(clock);
    driver.ClearRecords();
    qordb::SetClock(clock);
    EXPECT_EQ(Module().CallWin(17, nullptr, 0), -1);
    EXPECT_EQ(Module().ErrText(), "A szerver órája olyan időt mutat, amelyet az állomás ideje nem tud tárolni (2038.01.19. "
                                  "03:14:07 UTC utáni vagy 1970 előtti időt). Állítsa be a pontos időt, majd indítsa újra "
                                  "a programot!");
    EXPECT_TRUE(driver.Boxes().empty());
  }
  qordb::UseSystemClock();
}

}  // namespace
