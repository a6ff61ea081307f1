// The log summary windows end to end: the host opens window codes 18, 19 and 16, a person
// picks a log or a period and prints the summary from the preview into the station's folder.
#include <gtest/gtest.h>

#include <cstring>
#include <ctime>
#include <string>

#include "host/tests/HostFixture.h"
#include "platform/qordb/QorDbCli.h"
#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/DateTimePicker.h"
#include "platform/vcl/Driver.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/vcl/User.h"
#include "schema/ECKRAKT.h"
#include "schema/ecknaplo.h"
#include "testsupport/TestText.h"

namespace {

using ectest::Id;

// N is deduced from the array itself, so the text is cut to N - 1 characters and always
// terminated, and passing a pointer instead of an array does not compile.
template <size_t N>
void Put(char (&field)[N], const std::string& text) {
  std::snprintf(field, N, "%s", text.c_str());
}

// Each test adds its rows first, then queues the script for a window, then calls CallWin, which
// runs that script while the window is open. Printed text is read only after CallWin has returned.
class LogSummaryWindows : public hosttest::HostTest {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    ASSERT_EQ(Init(), 0) << Module().ErrText();
  }
  template <class T>
  void Insert(int db, int recType, T rec) {
    // rec is a by-value copy, so the database call works on this function's own record and never
    // on the caller's. The length comes from T, so recType has to name the record type that T
    // describes.
    void* p = &rec;
    ASSERT_EQ(QdbNewRec(Db(), db, recType, sizeof rec, &p), 0);
  }
  void AddLog(int id, const char* number) {
    ecknaplo::Naplo r{};
    Put(r.NAP_ID, Id(id));
    Put(r.NAP_SZAM, number);
    Insert(ecknaplo::kDbNumber, ecknaplo::REC_Naplo, r);
  }
  // A certificate of the log with its sheet (none when sheet is null).
  void AddSheet(int id, int log, const char* sheet) {
    // The certificate and its sheet take the same id, each in its own record type: with id 3311
    // both TAN_ID and KEL_ID hold Id(3311), and the TANUS_KESZLEI row ties them together.
    ecknaplo::Tanusitvany c{};
    Put(c.TAN_ID, Id(id));
    Put(c.NAP_ID, Id(log));
    Insert(ecknaplo::kDbNumber, ecknaplo::REC_Tanusitvany, c);
    if (!sheet) return;
    ECKRAKT::KESZLET_LEIRO k{};
    Put(k.KEL_ID, Id(id));
    Put(k.CIK_ID, Id(1));
    Put(k.RAK_ID, Id(5));
    Put(k.KEL_EGYAZON, sheet);
    Insert(ECKRAKT::kDbNumber, ECKRAKT::REC_KESZLET_LEIRO, k);
    ECKRAKT::TANUS_KESZLEI l{};
    Put(l.KEL_ID, Id(id));
    Put(l.TAN_ID, Id(id));
    Insert(ECKRAKT::kDbNumber, ECKRAKT::REC_TANUS_KESZLEI, l);
  }
  // A certificate of the replacement log: the plate and the number of the sheet it replaced.
  void AddReplaced(int id, int log, const char* plate, const char* oldSheet) {
    ecknaplo::Tanusitvany c{};
    Put(c.TAN_ID, Id(id));
    Put(c.NAP_ID, Id(log));
    Put(c.TAN_RENDSZAM, plate);
    Put(c.TAN_REGIIGLAP, oldSheet);
    Put(c.PLASZ_ID, Id(1));
    Insert(ecknaplo::kDbNumber, ecknaplo::REC_Tanusitvany, c);
  }
  void AddDocument(int id, int certificate, int state, const char* number, int cancels = 0) {
    ecknaplo::SZAMLA_FEJ h{};
    Put(h.SZF_ID, Id(id));
    Put(h.SZA_ID, Id(state));
    Put(h.SZF_SZAMLASZAM, number);
    // The field stays empty for an ordinary document; otherwise it holds the id of the document
    // this one refers to, as 3333 does with 3332.
    if (cancels) Put(h.SZF_ID_STORIG, Id(cancels));
    // The same value for every document, so the order tested in the printout cannot come from it.
    h.SZF_KELT = 20260110100000.0;
    Insert(ecknaplo::kDbNumber, ecknaplo::REC_SZAMLA_FEJ, h);
    ecknaplo::SZAMLAF_TAN t{};
    Put(t.SZF_ID, Id(id));
    Put(t.TAN_ID, Id(certificate));
    Insert(ecknaplo::kDbNumber, ecknaplo::REC_SZAMLAF_TAN, t);
  }
  // The controls of the frame shown on the host form.
  template <class T>
  static T* Named(TCustomForm& form, const char* name) {
    T* c = nullptr;
    // Stops at the first visible frame holding a T of that name; hidden frames are passed over, so
    // a control of the same name in one of them is not returned.
    for (int i = 0; i < form.ComponentCount() && !c; ++i) {
      auto* frame = dynamic_cast<TControl*>(form.Components(i));
      if (frame && frame->Visible()) c = dynamic_cast<T*>(frame->FindComponent(name));
    }
    EXPECT_NE(c, nullptr) << name;
    return c;
  }
  static std::vector<std::string> Listed(TListView* list) {
    std::vector<std::string> out;
    for (int i = 0; i < list->Items().Count(); ++i) out.push_back(list->Items()[i]->Caption());
    return out;
  }

  // Declared before scope, which refers to it: members are destroyed in reverse order, so the
  // scope ends while the driver still exists.
  TScriptedDriver driver;
  TUserDriverScope scope{driver};
};

TEST_F(LogSummaryWindows, TheLogSummaryListsLogsByPrefixAndPrintsTheSheetsInOrder) {
  AddLog(3301, "B2601");
  AddLog(3302, "P2601");
  // Added in falling order of sheet number, so that B100001 printed before B100003 shows sorting
  // and not the order of insertion. The last two certificates have the number "0" and no sheet at
  // all.
  AddSheet(3311, 3301, "B100003");
  AddSheet(3312, 3301, "B100001");
  AddSheet(3313, 3301, "0");
  AddSheet(3314, 3301, nullptr);
  AddDocument(3331, 3312, 2, "SZ-0001");
  AddDocument(3332, 3312, 5, "SZ-0002");
  AddDocument(3333, 3312, 4, "SZ-0003", 3332);
  driver.Modal("TfrmEcMain", [&](TCustomForm& form) {
    EXPECT_EQ("Napló összesítő", form.Caption());
    auto* edit = Named<TCustomEdit>(form, "meNaploszam");
    auto* list = Named<TListView>(form, "lvNaplok");
    TUser::Type(edit, "P");
    TUser::Wait(1100);
    EXPECT_EQ((std::vector<std::string>{"P2601"}), Listed(list));
    TUser::Clear(edit);
    TUser::Wait(1100);
    // An empty prefix lists nothing, rather than every log.
    EXPECT_TRUE(Listed(list).empty());
    TUser::Type(edit, "B26");
    TUser::Wait(1100);
    EXPECT_EQ((std::vector<std::string>{"B2601"}), Listed(list));
    TUser::Select(list, 0);
    // Queued before the click on tbNapiStart, because the preview opens during that click and
    // needs its script waiting.
    driver.Modal("TfrmQorPreview", [](TCustomForm& preview) {
      TUser::Click(static_cast<TControl*>(preview.FindComponent("tbPrint")));
    });
    TUser::Click(Named<TControl>(form, "tbNapiStart"));
    form.SetModalResult(2);
  });
  ASSERT_EQ(0, Module().CallWin(18, nullptr, 0)) << Module().ErrText();
  const std::string text = PrintedText();
  const auto at = [&](const std::string& t) { return text.find(t); };
  ASSERT_NE(std::string::npos, at("BENZINES IGAZOL")) << text;  // the PDF text is UTF-8
  EXPECT_NE(std::string::npos, at("B2601"));
  EXPECT_LT(at("SZ-0001"), at("SZ-0003"));
  EXPECT_LT(at("SZ-0003"), at("SZ-0002"));  // the cancelled one only as the reference
  // The first and the last occurrence are at the same place, so SZ-0002 has no second mention as a
  // document of its own.
  EXPECT_EQ(text.find("SZ-0002"), text.rfind("SZ-0002"));
  EXPECT_LT(at("B100001"), at("B100003"));
  // The line breaks on both sides keep the zeros inside other numbers from matching.
  EXPECT_EQ(std::string::npos, text.find("\n0\n")) << text;
}

TEST_F(LogSummaryWindows, AReplacementLogPrintsItsDocumentsWithPlatesUnderItsOwnColumns) {
  AddLog(3302, "P2601");
  AddReplaced(3316, 3302, "ABC123", "B000009");
  AddReplaced(3317, 3302, "XYZ789", "B000004");
  // Document 3342 is added before 3341, so the expected order has to come from the documents' ids
  // and not from insertion.
  AddDocument(3342, 3317, 2, "SZ-0012");
  AddDocument(3341, 3316, 5, "SZ-0011");
  driver.Modal("TfrmEcMain", [&](TCustomForm& form) {
    TUser::Type(Named<TCustomEdit>(form, "meNaploszam"), "P");
    TUser::Wait(1100);
    driver.Modal("TfrmQorPreview", [](TCustomForm& preview) {
      TUser::Click(static_cast<TControl*>(preview.FindComponent("tbPrint")));
    });
    TUser::Select(Named<TListView>(form, "lvNaplok"), 0);
    TUser::DblClick(Named<TControl>(form, "lvNaplok"));
    form.SetModalResult(2);
  });
  ASSERT_EQ(0, Module().CallWin(18, nullptr, 0)) << Module().ErrText();
  const std::string text = PrintedText();
  const auto at = [&](const std::string& t) { return text.find(t); };
  // The search starts after the accented letter, so the pattern itself is plain ASCII.
  ASSERT_NE(std::string::npos, at("TOLT IGAZOL")) << text;  // "PÓTOLT IGAZOLÓLAPOK" in UTF-8
  EXPECT_NE(std::string::npos, at("Rendsz")) << text;
  EXPECT_EQ(std::string::npos, at("Hivatkoz")) << text;
  // Numbered in document order: the cancelled SZ-0011 (document 3341) first.
  EXPECT_LT(at("SZ-0011"), at("SZ-0012"));
  EXPECT_LT(at("ABC123"), at("XYZ789"));
  // The higher old sheet number comes first: rows follow their documents, not the number of the
  // replaced sheet.
  EXPECT_LT(at("B000009"), at("B000004"));
}

TEST_F(LogSummaryWindows, ThePeriodWindowsSayWhenThereIsNothingAndCloseWithMegsem) {
  for (int code : {19, 16}) {
    driver.Modal("TfrmEcMain", [&](TCustomForm& form) {
      auto* first = Named<TDateTimePicker>(form, "DateTimePicker1");
      auto* last = Named<TDateTimePicker>(form, "DateTimePicker2");
      TUser::PickDate(first, EncodeDate(2020, 1, 2));
      // The last day picked is one day before the first, and this test adds no rows either, so
      // there is nothing to summarise.
      TUser::PickDate(last, EncodeDate(2020, 1, 1));
      driver.Modal("TfrmInfoWin", [](TCustomForm& info) { info.SetModalResult(1); });
      TUser::Click(Named<TControl>(form, "ToolButton1"));
      // No modal result is set in this script, so it is this button that has to close the window
      // and let CallWin return.
      TUser::Click(Named<TControl>(form, "ToolButton2"));
    });
    ASSERT_EQ(0, Module().CallWin(code, nullptr, 0)) << Module().ErrText();
    // Nothing left in the queue means the information window really opened and used its script, in
    // the window of each code.
    EXPECT_EQ(0u, driver.Pending()) << code;
  }
  EXPECT_TRUE(station_->PrintedFiles().empty());
}

}  // namespace
