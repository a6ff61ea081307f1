#include "host/Scenario.h"

#include <algorithm>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <sstream>
#include <vector>

#include "host/tests/HostFixture.h"
#include "platform/win/CodePage.h"
#include "platform/win/WinTime.h"
#include "testsupport/LayoutCheck.h"
#include "testsupport/StandingEntries.h"
#include "platform/vcl/Buttons.h"
#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/vcl/ToolEdit.h"

namespace {

// Scenario files and the console are UTF-8; narrow literals here are code page 1250.
std::string U(const char8_t* text) { return reinterpret_cast<const char*>(text); }

class ScenarioTest : public hosttest::HostTest {
 protected:
  bool Play(const std::string& text) {
    host::Scenario scenario(Module(), station_->ConnectionHandle(), out_);
    return scenario.Play(text, "test.txt") && scenario.Finish();
  }
  // Plays the scenario text with the layout log on; the number of prints it made. Every print
  // is checked: a text a person cannot read, or one cut to fit its box, fails the test.
  size_t PlayCheckingEveryPrint(const std::string& text) {
    const std::string layoutLog = dir_.Linux("layout.log");
    std::filesystem::remove(layoutLog);
    setenv("EC_LAYOUT_LOG", layoutLog.c_str(), 1);
    host::Scenario scenario(Module(), station_->ConnectionHandle(), out_);
    EXPECT_TRUE(scenario.Play(text, "demo.txt")) << out_.str();
    unsetenv("EC_LAYOUT_LOG");
    std::ifstream log(layoutLog);
    size_t printed = 0;
    for (std::string line; std::getline(log, line);) {
      if (line.rfind("printed ", 0) == 0)
        ++printed;
      else
        ADD_FAILURE() << line;
    }
    EXPECT_EQ(printed, station_->PrintedFiles().size());
    return printed;
  }
  static std::string DemoText() {
    std::ifstream in(host::SourceFolder() + "/host/scenarios/demo.txt");
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  std::ostringstream out_;
};

TEST_F(ScenarioTest, PlaysTheStepsAndPrintsResultsInUtf8) {
  EXPECT_TRUE(Play(U(u8"# a comment\n\ninit\nexpect 0\nwindow 14\nexpect 13 Érvénytelen paraméter\\n (14)\n"
                     u8"callbacks\nexpect 0\ndestroy\nwindow 6\nexpect 8 Hiányzó objektum!\n")));
  const std::string out = out_.str();
  EXPECT_NE(std::string::npos, out.find("> init\n< 0\n")) << out;
  EXPECT_NE(std::string::npos, out.find(U(u8"> window 14\n< 13 \"Érvénytelen paraméter\\n (14)\"\n"))) << out;
  EXPECT_NE(std::string::npos, out.find(U(u8"> window 6\n< 8 \"Hiányzó objektum!\"\n"))) << out;
}

TEST_F(ScenarioTest, TheDemoScenarioHoldsOnTheDemoStation) {
  EXPECT_GE(PlayCheckingEveryPrint(DemoText()), 22u);  // every print the demo makes
  // The measurement-only job's certificate, printed from its preview.
  ExpectPrintedJob("JKL-789", "4712", "98765", U(u8"Tanúsítvány.pdf"));
  // The VOD receive's report: both messages of the disk read.
  const std::string report = PrintedText(U(u8"Üzenetek beolvasása.pdf"));
  for (const char8_t* line : {u8"1_telepites.dat: telepítési adatok beolvasva (telepítőkód: TK-0123)",
                           u8"2_naplokiadas.dat: a(z) B1401231000226 számú napló kiadása beolvasva (3 igazolólap)"})
    EXPECT_NE(std::string::npos, report.find(U(line))) << U(line) << " in\n" << report;
  // The certificate issued on window 6, and its receipt.
  const std::string issued = PrintedText(U(u8"Tanúsítvány (2).pdf"));
  for (const char* value : {"JKL-789", "4713", "98770"})
    EXPECT_NE(std::string::npos, issued.find(std::string("\n") + value + "\n")) << value << " in\n" << issued;
  const std::string receipt = PrintedText(U(u8"Számviteli bizonylat.pdf"));
  EXPECT_NE(std::string::npos, receipt.find("JKL-789")) << receipt;
  // The instrument-measured certificate of window 15 reads like window 6's: the station and
  // its site, the chassis number, the measured values with their limits, the certifier, the
  // day of the measurement and its validity; its receipt names the clerk who issued it.
  const std::string measured = PrintedText(U(u8"Tanúsítvány (3).pdf"));
  SYSTEMTIME today{};  // the station's day, by the platform's zone
  WinUnixToLocalTime(std::time(nullptr), &today);
  char measuredDay[48], validity[48];
  std::snprintf(measuredDay, sizeof measuredDay, "%04u.%02u.%02u.", today.wYear, today.wMonth, today.wDay);
  std::snprintf(validity, sizeof validity, "%04u.%02u.%02u.", today.wYear + 4u, today.wMonth,
                today.wMonth == 2 && today.wDay == 29 ? 28u : today.wDay);
  for (const std::string& value :
       {std::string("JKL-789"), std::string("4717"), U(u8"Minta Kft. budaörsi telephelye"),
        U(u8"2040. Budaörs, Ipari park utca 3."), std::string("WVWZZZ1KZ9W000123"), std::string("700-900"),
        std::string("0820"), std::string("0,15"), std::string("1,005"), U(u8"Kovács János"), std::string(measuredDay),
        std::string(validity), U(u8"Zöld"), std::string("B2600003")})
    EXPECT_NE(std::string::npos, measured.find(value)) << value << " in\n" << measured;
  const std::string measuredReceipt = PrintedText(U(u8"Számviteli bizonylat (2).pdf"));
  for (const std::string& value : {std::string("JKL-789"), U(u8"Tóth Anna / U0202")})
    EXPECT_NE(measuredReceipt.find(value), std::string::npos) << value << " in\n" << measuredReceipt;
  // No print shows the zero date of a date that was not given.
  for (const std::string& file : station_->PrintedFiles())
    EXPECT_EQ(PrintedText(file).find("1899.12.30"), std::string::npos) << file;
  // The marked sheet's receipt and the stock list with the spoiled sheet.
  EXPECT_NE(PrintedText(U(u8"Számviteli bizonylat (3).pdf")).find("PE 1231"), std::string::npos);
  const std::string stock = PrintedText(U(u8"Készletkimutatás.pdf"));
  const size_t used = stock.find(U(u8"FELHASZNÁLVA\n"));
  ASSERT_NE(used, std::string::npos) << stock;
  EXPECT_NE(stock.find(U(u8"Benzines igazolólap\n\nRontott\n\n1\n"), used), std::string::npos) << stock;
  // The three stickers marked with the up-down control.
  EXPECT_NE(stock.find(U(u8"Zöld plakett\n\nRontott\n\n3\n"), used), std::string::npos) << stock;
  // The sheet and the sticker replacement's certificates, each with its receipt.
  for (const auto& [file, worksheet] : {std::pair{u8"Tanúsítvány (4).pdf", "4714"}, std::pair{u8"Tanúsítvány (5).pdf", "4715"}}) {
    const std::string replaced = PrintedText(U(file));
    for (const char* value : {"JKL-789", worksheet})
      EXPECT_NE(std::string::npos, replaced.find(std::string("\n") + value + "\n")) << value << " in\n" << replaced;
  }
  for (const char8_t* file : {u8"Számviteli bizonylat (4).pdf", u8"Számviteli bizonylat (5).pdf"})
    EXPECT_NE(PrintedText(U(file)).find("JKL-789"), std::string::npos) << U(file);
  // The new car's first-registration certificate with its factory data, and its receipt.
  const std::string firstRegistration = PrintedText(U(u8"Első forgalomba helyezés.pdf"));
  for (const char8_t* value : {u8"rendelkező Opel gyártmányú", u8"- alvázszám: W0L0AHL3526000001", u8"\n0750-0950\n"})
    EXPECT_NE(firstRegistration.find(U(value)), std::string::npos) << U(value) << " in\n" << firstRegistration;
  EXPECT_NE(PrintedText(U(u8"Számviteli bizonylat (6).pdf")).find("NEW-001"), std::string::npos);
}

// The demo's customers and vehicles with the longest names, towns, streets, house numbers
// and vehicle texts the host's records hold: every print still reads whole, each text inside
// its box and off the others.
TEST_F(ScenarioTest, TheDemoWithTheLongestNamesAndVehicleTextsPrintsEveryTextWhole) {
  using ectest::LongCode;
  using ectest::LongText;
  // The texts of each record kind by their place in the record; "" keeps the demo's.
  const std::map<std::string, std::vector<std::string>> longest = {
      {"address", {"", LongText(30), LongText(80), LongCode(30)}},
      {"client", {LongText(80)}},
      {"vehicle", {"", "", "", LongText(15), LongText(30), LongText(30), LongCode(30)}},
  };
  std::istringstream demo(DemoText());
  std::string text, kind;
  size_t place = 0;
  for (std::string line; std::getline(demo, line);) {
    if (line.rfind("record ", 0) == 0) {
      kind = line.substr(7, line.find_first_of("0123456789", 7) - 7);
      place = 0;
    } else if (line.rfind("  text ", 0) == 0 && longest.count(kind)) {
      const std::vector<std::string>& texts = longest.at(kind);
      const size_t at = place++;
      if (at < texts.size() && !texts[at].empty())
        line = line.substr(0, line.find(' ', 7) + 1) + Cp1250ToUtf8(texts[at]);
    }
    text += line + "\n";
  }
  ASSERT_NE(text.find(Cp1250ToUtf8(LongText(80))), std::string::npos);
  EXPECT_GE(PlayCheckingEveryPrint(text), 22u);
  // The name is printed whole on the certificate of window 6 and its receipt.
  for (const char8_t* file : {u8"Tanúsítvány (2).pdf", u8"Számviteli bizonylat.pdf"}) {
    const std::string printed = PrintedText(U(file));
    EXPECT_NE(printed.find(Cp1250ToUtf8(LongText(80))), std::string::npos) << U(file) << ":\n" << printed;
  }
}

TEST_F(ScenarioTest, RecordsAreBuiltFromTheirFieldsAndPointToEachOther) {
  host::Scenario scenario(Module(), station_->ConnectionHandle(), out_);
  ASSERT_TRUE(scenario.Play(U(u8"record inner\n  text 4 Ő\n  u8 7\nrecord outer\n  i32 -2\n  ptr inner\n  ptr - 9\n"
                              u8"  i16 258\n  zero 1\n  hex 0a ff\n"),
                            "test.txt"))
      << out_.str();
  const std::vector<char> inner = scenario.Record("inner");
  EXPECT_EQ(std::vector<char>({'\xD5', 0, 0, 0, 7}), inner);  // code page 1250
  const std::vector<char> outer = scenario.Record("outer");
  ASSERT_EQ(4 + 2 * (sizeof(void*) + 4) + 2 + 1 + 2, outer.size());
  int32_t first = 0;
  std::memcpy(&first, outer.data(), 4);
  EXPECT_EQ(-2, first);
  int32_t innerLength = 0, nullLength = 0;
  void* pointer = nullptr;
  std::memcpy(&pointer, outer.data() + 4, sizeof pointer);
  std::memcpy(&innerLength, outer.data() + 4 + sizeof pointer, 4);
  std::memcpy(&nullLength, outer.data() + 8 + 2 * sizeof pointer, 4);
  EXPECT_NE(nullptr, pointer);
  EXPECT_EQ(5, innerLength);
  EXPECT_EQ(9, nullLength);
  EXPECT_EQ(0, std::memcmp("\x02\x01\x00\x0a\xff", outer.data() + outer.size() - 5, 5));
}

TEST_F(ScenarioTest, AnUnmetExpectationFailsTheScenarioNamingWhatWasExpectedAndWhatCame) {
  host::Scenario scenario(Module(), station_->ConnectionHandle(), out_);
  EXPECT_FALSE(scenario.Play(U(u8"init\nexpect 8\nwindow 14\nexpect 13 Érvénytelen\ngetdata 9 00\nexpect 0\n"
                               u8"callbacks\nexpect 7 Hibás adatméret!\n"),
                             "test.txt") &&
               scenario.Finish());
  // Each one, the play going on after it; a call that succeeded shows no text, not even the one
  // a failure before it left.
  const std::vector<std::string> failures = {
      "test.txt:2: expected 8, the call returned 0",
      U(u8"test.txt:4: expected 13 \"Érvénytelen\", the call returned 13 \"Érvénytelen paraméter\\n (14)\""),
      U(u8"test.txt:6: expected 0, the call returned 3 \"Hibás adatméret!\""),
      U(u8"test.txt:8: expected 7 \"Hibás adatméret!\", the call returned 0"),
  };
  EXPECT_EQ(failures, scenario.Failures()) << out_.str();
  EXPECT_EQ("", scenario.Failure());
}

// What a scenario's text shows on a terminal, byte by byte.
TEST(ScenarioText, BytesATerminalCannotShowAreEscapedAndLongTextsCut) {
  const std::string cut = std::string(199, 'a') + U(u8"ő");
  struct {
    std::string text, shown;
  } cases[] = {
      {U(u8"Tóth Ő\tű €"), U(u8"Tóth Ő\tű €")},
      {"\xEF\xBB\xBFinit", "\\xEF\\xBB\\xBFinit"},            // a byte-order mark
      {"a\x01\x1B[2Jb\x7F", "a\\x01\\x1B[2Jb\\x7F"},          // control bytes
      {"\xC2\x85|\xC2\xA0", "\\xC2\\x85|\xC2\xA0"},              // a C1 control, a no-break space
      {"x\xE2\x80\xAEy\xE2\x80\x8Bz", "x\\xE2\\x80\\xAEy\\xE2\\x80\\x8Bz"},  // direction, zero width
      {"\xFF\xC3(\xC0\x80", "\\xFF\\xC3(\\xC0\\x80"},          // no character, cut short, overlong
      {"\xED\xA0\x80\xEF\xBF\xBE", "\\xED\\xA0\\x80\\xEF\\xBF\\xBE"},  // a surrogate, a noncharacter
      {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},                // beyond the first plane
      {std::string(200, 'x'), std::string(200, 'x')},
      {std::string(201, 'x'), std::string(200, 'x') + "... (201 bytes)"},
      // Cut after the character that reaches the length.
      {cut + "tail", cut + "... (205 bytes)"},
      {std::string(10 << 20, 'y'), std::string(200, 'y') + "... (10485760 bytes)"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.shown, host::ShownText(c.text)) << c.text.substr(0, 40);
  // A file's name is shown whole.
  EXPECT_EQ(std::string(300, 'f') + "\\x0A", host::ShownText(std::string(300, 'f') + "\n", std::string::npos));
}

// The records of an instrument-measured job on the demo station's customer 5002.
const char* const kInstrumentJob =
    "record address\n  text 31 2040\n  text 31 Budaors\n  text 81 Templom ter\n  text 31 2.\n"
    "record client\n  i32 5002\n  text 81 Horvath Katalin\n  ptr address\n  ptr -\n"
    "record vehicle\n  text 8 JKL-789\n  text 31 WVWZZZ1KZ9W000123\n  text 31 CAX123456\n  text 16 Volkswagen\n"
    "  text 31 Golf\n  text 31 1.4 TSI\n  text 31 CAXA\n  i32 2009\n  i32 20090610\n"
    "record customer\n  ptr client\n  ptr vehicle\n"
    "record values\n  zero 264\n"
    "record job\n  ptr customer\n  ptr values\n  ptr -\n  i32 18\n  i32 4717\n  i32 0\n  u8 0\n  u8 0\n"
    "  i16 0\n  i32 98830\n  u8 0\n  u8 0\n";

TEST_F(ScenarioTest, AStepThatCannotBeDoneStopsTheScenarioAtItsLine) {
  const std::string instrument =
      "instrument\n  on 2 4\n    save 00000000000000000001003\n    print 00000000000000000001003\n    close\n"
      "init\ncallbacks\n";
  const std::string job = instrument + kInstrumentJob;
  const int jobLines = static_cast<int>(std::count(job.begin(), job.end(), '\n'));
  const std::string afterJob = "test.txt:" + std::to_string(jobLines + 2);
  struct {
    std::string text;
    std::string failure;
  } cases[] = {
      // A control the window does not have.
      {"init\nmodal TfrmEcMain\n  click btnFlopy\nwindow 1\nexpect 0\n", "test.txt:3: the window has no btnFlopy"},
      // A control that cannot take the step.
      {"init\nmodal TfrmEcMain\n  pick btnFlopy x\n  close 2\nwindow 1\n", "test.txt:3: the window has no btnFlopy"},
      // Another window than the one the program shows.
      {"init\nmodal TfrmAskEdii\n  click btnFloppy\nwindow 5\nexpect 0\n",
       U(u8"test.txt:2: script expects form TfrmAskEdii, the program shows TfrmAskEdi \"Vod adatok fogadása\"")},
      // A window given for a call that shows none.
      {"init\nmodal TfrmEcMain\n  close 2\ngetdata 9 00\ninit\n", "test.txt:2: window TfrmEcMain never opened"},
      // A window given after the last call.
      {"init\nmodal TfrmEcMain\n  close 2\n", "test.txt:2: window TfrmEcMain never opened"},
      // A window nested in one that never opens it.
      {"init\nmodal TfrmEcMain\n  modal TfrmQorPreview\n    click tbPrint\n  close 2\nwindow 1\n",
       "test.txt:3: window TfrmQorPreview did not open from TfrmEcMain"},
      // An answer to a box that never opens.
      {"answer yes\ninit\nexpect 0\n", "test.txt:1: no message box opened for this answer"},
      // A step that fails inside the instrument's save callback (the certificate's preview).
      {job + "modal TfrmQorPreview\n  click tbPrnt\nwindow 15 @job\nexpect 0\n", afterJob + ": the window has no tbPrnt"},
      // The instrument closes its window 22 with no close callback registered (only window 15
      // registers one), played by the next window's message loop.
      {"instrument\n  on 10\n    close\ninit\nwindow 22\nmodal TfrmEcMain\n  wait 10\n  close 2\nwindow 1\nexpect 0\n",
       "test.txt:3: the instrument's close no callback"},
  };
  for (const auto& c : cases) {
    out_.str("");
    host::Scenario scenario(Module(), station_->ConnectionHandle(), out_);
    EXPECT_FALSE(scenario.Play(c.text, "test.txt") && scenario.Finish()) << c.text << out_.str();
    EXPECT_EQ(c.failure, scenario.Failure()) << c.text << out_.str();
    // Nothing after the failing line is played.
    EXPECT_EQ(std::string::npos, out_.str().find("> expect")) << c.text << out_.str();
    // The module's answer to a step the stand-in could not do is not shown as the module's text.
    const std::string what = c.failure.substr(c.failure.find(": ") + 2);
    EXPECT_EQ(std::string::npos, out_.str().find("\"" + what.substr(0, what.find(" \"")))) << c.text << out_.str();
    Module().Destroy();
  }
}

TEST_F(ScenarioTest, AnInstrumentScriptItsLibraryCannotReadStopsTheScenarioBeforeAnythingIsPlayed) {
  try {
    Play("instrument\n  on 2 4\n    shake\ninit\n");
    ADD_FAILURE();
  } catch (const host::ScenarioError& e) {
    EXPECT_EQ(std::string("test.txt:3: unknown directive: shake"), e.what());
  }
  EXPECT_EQ("", out_.str());
}

// An entry of another kind at the instrument script's name: nothing is written through it and
// nothing waits on it.
TEST_F(ScenarioTest, AnEntryAtTheInstrumentScriptsNameIsNotWrittenThrough) {
  const std::string entry = std::filesystem::absolute("instrument-script.txt").string();
  const std::string decoy = dir_.Linux("decoy.txt");
  for (const standing::Case& c : standing::kCases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(entry);
    std::ofstream(decoy, std::ios::binary | std::ios::trunc) << "decoy";
    ASSERT_TRUE(standing::Place(c.kind, entry, decoy));
    EXPECT_TRUE(standing::EndsInTime([&] { Play("instrument\n  on 2 4\n    close\n"); }, {entry}));
    std::ifstream in(decoy, std::ios::binary);
    EXPECT_EQ("decoy", std::string(std::istreambuf_iterator<char>(in), {}));
    EXPECT_FALSE(std::filesystem::exists(standing::Nowhere(decoy)));
  }
  std::filesystem::remove(entry);
}

TEST_F(ScenarioTest, AnswersTheMessageBoxesAndPrintsThem) {
  std::filesystem::remove(station_->Folder() + "/EcKulso.ini");
  EXPECT_TRUE(Play(U(u8"answer ok\ninit\nexpect -1 A zöldkártyás modul inicializációja nem sikerült!\n")));
  EXPECT_NE(std::string::npos, out_.str().find(U(u8"  box \"Inicializációs hiba\": "))) << out_.str();
  EXPECT_NE(std::string::npos, out_.str().find(" -> ok\n")) << out_.str();
}

// A named control placed on the form.
template <class T>
T* Place(TForm* form, const char* name) {
  T* control = new T(form);
  control->SetName(name);
  control->SetParent(form);
  return control;
}

// A window of the module's kind, played by the scenario's modal step.
class TfrmProbe : public TForm {
 public:
  explicit TfrmProbe(TComponent* owner) : TForm(owner) {
    SetName("frmProbe");
    SetCaption("Próba");
    edit = Place<TEdit>(this, "edNev");
    ok = Place<TButton>(this, "bbOk");
    ok->ModalResult = mrOk;
  }
  TEdit* edit;
  TButton* ok;
};

// A CR inside the module's texts, in a box and on a label, reaches the transcript escaped, as an
// LF in a box does: a terminal would otherwise write the rest over the line's start.
TEST_F(ScenarioTest, ACarriageReturnInTheModulesTextsIsShownEscaped) {
  host::Scenario scenario(Module(), station_->ConnectionHandle(), out_);
  ASSERT_TRUE(scenario.Play("answer ok\nmodal TfrmProbe\n  show\n  click bbOk\n", "test.txt"));
  EXPECT_EQ(MessageBoxA(nullptr, "Biztosan?\r\nB1401231000126\r\n", "K\xE9rd\xE9s", MB_OK), IDOK);
  TfrmProbe form(nullptr);
  Place<TLabel>(&form, "laSzoveg")->SetCaption("els\xF5\rm\xE1sodik");
  EXPECT_EQ(mrOk, form.ShowModal());
  EXPECT_TRUE(scenario.Finish()) << out_.str();
  const std::string transcript = out_.str();
  EXPECT_EQ(transcript.find('\r'), std::string::npos) << transcript;
  EXPECT_NE(transcript.find(U(u8"box \"Kérdés\": \"Biztosan?\\r\\nB1401231000126\\r\\n\" -> ok")), std::string::npos)
      << transcript;
  EXPECT_NE(transcript.find(U(u8"laSzoveg TLabel \"első\\rmásodik\"")), std::string::npos) << transcript;
}

TEST_F(ScenarioTest, AModalStepPlaysTheUsersPartInTheNextWindow) {
  host::Scenario scenario(Module(), station_->ConnectionHandle(), out_);
  ASSERT_TRUE(scenario.Play(U(u8"modal TfrmProbe\n  type edNev Kovács Éva\n  click bbOk\n"), "test.txt"));
  TfrmProbe form(nullptr);
  EXPECT_EQ(mrOk, form.ShowModal());
  EXPECT_TRUE(scenario.Finish()) << out_.str();
  EXPECT_EQ("Kovács Éva", form.edit->Text());
  EXPECT_NE(std::string::npos, out_.str().find(U(u8"  window TfrmProbe \"Próba\" closed: 1\n"))) << out_.str();
}

// A window that opens a window of its own when its button "bbOpen" is clicked.
class TfrmOuter : public TfrmProbe {
 public:
  explicit TfrmOuter(TComponent* owner) : TfrmProbe(owner) {
    SetName("frmOuter");
    SetCaption("Külső");
    open = Place<TButton>(this, "bbOpen");
    open->OnClick = [this](TObject*) {
      TfrmProbe inner(nullptr);
      innerResults.push_back(inner.ShowModal());
      innerTexts.push_back(inner.edit->Text());
    };
  }
  TButton* open;
  std::vector<int> innerResults;
  std::vector<AnsiString> innerTexts;
};

TEST_F(ScenarioTest, NestedModalStepsPlayTheWindowsTheirWindowOpensInOrderBeforeTopLevelOnes) {
  host::Scenario scenario(Module(), station_->ConnectionHandle(), out_);
  ASSERT_TRUE(scenario.Play(U(u8"modal TfrmOuter\n"
                              u8"  modal TfrmProbe\n"
                              u8"    type edNev Első\n"
                              u8"    click bbOk\n"
                              u8"  modal TfrmProbe\n"
                              u8"      type edNev Második\n"
                              u8"  click bbOpen\n"
                              u8"  click bbOpen\n"
                              u8"  type edNev Külső\n"
                              u8"  click bbOk\n"
                              u8"modal TfrmProbe\n"
                              u8"  type edNev Harmadik\n"
                              u8"  click bbOk\n"),
                            "test.txt"))
      << out_.str();
  TfrmOuter outer(nullptr);
  EXPECT_EQ(mrOk, outer.ShowModal());
  EXPECT_EQ("Külső", outer.edit->Text());
  // The nested steps in their order; the second closes with its close box.
  EXPECT_EQ((std::vector<AnsiString>{"Első", "Második"}), outer.innerTexts);
  EXPECT_EQ((std::vector<int>{mrOk, mrCancel}), outer.innerResults);
  // The top-level step still waits for the next window.
  TfrmProbe next(nullptr);
  EXPECT_EQ(mrOk, next.ShowModal());
  EXPECT_TRUE(scenario.Finish()) << out_.str();
  EXPECT_EQ("Harmadik", next.edit->Text());
  EXPECT_NE(std::string::npos, out_.str().find(U(u8"  > click bbOpen\n    > type edNev Első\n    > click bbOk\n"
                                                 u8"  window TfrmProbe \"Próba\" closed: 1\n")))
      << out_.str();
}

TEST_F(ScenarioTest, ANestedWindowThatNeverOpensIsAFailureAndIsNotPlayedLater) {
  std::ostringstream out;
  host::ScenarioDriver driver(out);
  TUserDriverScope scope(driver);
  bool nestedPlayed = false;
  driver.Modal(
      "TfrmOuter",
      [&](TCustomForm& form) {
        driver.Nested("TfrmProbe", [&](TCustomForm&) { nestedPlayed = true; }, "test.txt:2");
        form.SetModalResult(mrOk);
      },
      "test.txt:1");
  TfrmOuter outer(nullptr);
  EXPECT_EQ(mrOk, outer.ShowModal());
  EXPECT_EQ("test.txt:2: window TfrmProbe did not open from TfrmOuter", driver.TakeFailure());
  EXPECT_EQ("", driver.TakeFailure());
  // A later window is not played by the forgotten step.
  TfrmProbe later(nullptr);
  EXPECT_EQ(mrCancel, later.ShowModal());
  EXPECT_FALSE(nestedPlayed);
}

// A window that tells something: a heading on a panel and a message in a memo.
class TfrmNotice : public TForm {
 public:
  explicit TfrmNotice(TComponent* owner) : TForm(owner) {
    SetName("frmNotice");
    SetCaption("Figyelem");
    Place<TPanel>(this, "paHeading")->SetCaption("Hiba");
    Place<TMemo>(this, "meText")->SetText("T\xFAl nagy a m\xE9rt \xE9rt\xE9k!\r\nAlapj\xE1rati CO");
    Place<TLabel>(this, "laField")->SetCaption("Mez\xF5:");  // names a field: not told
    Place<TButton>(this, "bbOk")->ModalResult = mrOk;
  }
};

// A window whose button "bbWarn" shows a notice, and whose handler shows whatever is thrown
// meanwhile in a box of its own, as the module's handlers do.
class TfrmWarning : public TfrmProbe {
 public:
  explicit TfrmWarning(TComponent* owner) : TfrmProbe(owner) {
    SetName("frmWarning");
    SetCaption("K\xFCls\xF5");
    Place<TButton>(this, "bbWarn")->OnClick = [](TObject*) {
      try {
        TfrmNotice(nullptr).ShowModal();
      } catch (const std::exception& e) {
        MessageBoxA(nullptr, e.what(), "K\xFCls\xF5", MB_OK | MB_ICONERROR);
      }
    };
  }
};

// A modal step that meets another window: the stand-in's complaint names both windows with the
// texts the one shown tells, and the program's box that repeats the complaint is not shown as
// the program's own words. A window no step waits for is shown with its texts as it closes.
TEST_F(ScenarioTest, AModalStepMeetingAnotherWindowShowsBothTexts) {
  const std::string told = U(u8"TfrmNotice \"Figyelem\": \"Hiba\\nTúl nagy a mért érték!\\nAlapjárati CO\"");
  {
    host::Scenario scenario(Module(), station_->ConnectionHandle(), out_);
    ASSERT_TRUE(scenario.Play("modal TfrmWarning\n  modal TfrmProbe\n    click bbOk\n  click bbWarn\n  click bbOk\n",
                              "test.txt"));
    TfrmWarning warning(nullptr);
    EXPECT_EQ(mrOk, warning.ShowModal());
    EXPECT_FALSE(scenario.Finish());
    EXPECT_EQ("test.txt:2: script expects form TfrmProbe, the program shows " + told, scenario.Failure()) << out_.str();
    const std::string transcript = out_.str();
    EXPECT_NE(transcript.find(U(u8"  box \"Külső\" with the stand-in's complaint (below) -> ok\n")), std::string::npos)
        << transcript;
    // The complaint is told once, as the stand-in's.
    EXPECT_EQ(transcript.find("script expects"), transcript.find("test.txt:2: script expects") + 12) << transcript;
  }
  out_.str("");
  host::Scenario scenario(Module(), station_->ConnectionHandle(), out_);
  TfrmNotice notice(nullptr);
  EXPECT_EQ(mrCancel, notice.ShowModal());
  EXPECT_TRUE(scenario.Finish()) << out_.str();
  EXPECT_EQ("  window " + told + " closed: 2\n", out_.str());
}

// The codes the entry points carry: their low byte alone; a code beyond it is refused at its line.
TEST(ScenarioCodes, AWindowCodeOrDataTypeTheCallCannotCarryIsRefusedAtItsLine) {
  struct {
    std::string line;
    std::string error;  // empty: read
  } cases[] = {
      {"window 267", "a window code is 0 to 255, as the call carries its low byte only: 267 would be 11"},
      {"window 300", "a window code is 0 to 255, as the call carries its low byte only: 300 would be 44"},
      {"window 256", "a window code is 0 to 255, as the call carries its low byte only: 256 would be 0"},
      {"window -1", "a window code is 0 to 255, as the call carries its low byte only: -1 would be 255"},
      {"window 2147483648", "a window code is 0 to 255, as the call carries its low byte only: 2147483648 would be 0"},
      {"window 99999999999999999999", "a window code is 0 to 255, as the call carries its low byte only: 99999999999999999999 would be 255"},
      {"window -257", "a window code is 0 to 255, as the call carries its low byte only: -257 would be 255"},
      {"window 0267 00", "a window code is 0 to 255, as the call carries its low byte only: 0267 would be 11"},
      {"window 255", ""},
      {"window 0", ""},
      {"setdata 262", "a data type is 0 to 255, as the call carries its low byte only: 262 would be 6"},
      {"getdata -1 00", "a data type is 0 to 255, as the call carries its low byte only: -1 would be 255"},
      {"setdata 255", ""},
      {"getdata 0", ""},
  };
  for (const auto& c : cases) {
    try {
      host::Scenario::Check("init\n" + c.line + "\n", "test.txt");
      EXPECT_EQ("", c.error) << c.line;
    } catch (const host::ScenarioError& e) {
      EXPECT_EQ("test.txt:2: " + c.error, e.what()) << c.line;
    }
  }
}

// Every number of a scenario is decimal digits, a minus before a negative one, and nothing else;
// one beyond its span is refused with the span, before anything is played.
TEST(ScenarioNumbers, ANumberIsDecimalDigitsWithinItsSpan) {
  struct {
    std::string text;
    std::string error;  // empty: read
  } cases[] = {
      {"init\nwindow 0x0b\n", "test.txt:2: not a number: 0x0b"},
      {"init\nwindow +11\n", "test.txt:2: not a number: +11"},
      {"init\nwindow 11.0\n", "test.txt:2: not a number: 11.0"},
      {"init\nsave-answer 0x10\n", "test.txt:2: not a number: 0x10"},
      {"init\nexpect -\n", "test.txt:2: not a number: -"},
      {"init\nexpect 1e3\n", "test.txt:2: not a number: 1e3"},
      {"init\nexpect 2147483648\n", "test.txt:2: a number is -2147483648 to 2147483647: 2147483648"},
      {"init\nexpect -2147483649\n", "test.txt:2: a number is -2147483648 to 2147483647: -2147483649"},
      {"init\nexpect -2147483648\n", ""},
      {"init\nexpect 2147483647\n", ""},
      {"init\ndeny 99999999999999999999\n", "test.txt:2: a number is -2147483648 to 2147483647: 99999999999999999999"},
      {"init\nanswer 0x1\n", "test.txt:2: not a number: 0x1"},
      {"modal TfrmX\n  wait -5\n", "test.txt:2: a wait in milliseconds is 0 to 2147483647: -5"},
      {"modal TfrmX\n  wait 0\n", ""},
      {"modal TfrmX\n  close +1\n", "test.txt:2: not a number: +1"},
      {"modal TfrmX\n  select lvList 0x1\n", "test.txt:2: not a number: 0x1"},
      {"modal TfrmX\n  cell sgGrid 1 +2 a\n", "test.txt:2: not a number: +2"},
      {"record a\n  u8 256\n", "test.txt:2: a u8 field is 0 to 255: 256"},
      {"record a\n  u8 -1\n", "test.txt:2: a u8 field is 0 to 255: -1"},
      {"record a\n  i16 32768\n", "test.txt:2: an i16 field is -32768 to 32767: 32768"},
      {"record a\n  i16 -32769\n", "test.txt:2: an i16 field is -32768 to 32767: -32769"},
      {"record a\n  i32 4294967295\n", "test.txt:2: a number is -2147483648 to 2147483647: 4294967295"},
      {"record a\n  zero -1\n", "test.txt:2: a count of zero bytes is 0 to 2147483647: -1"},
      {"record a\n  text 0 x\n", "test.txt:2: a text field's width is 1 to 2147483647: 0"},
      {"record a\n  hex +f\n", "test.txt:2: not hex bytes: +f"},
      {"record a\n  hex -1\n", "test.txt:2: not hex bytes: -1"},
      {"record a\n  hex 0x\n", "test.txt:2: not hex bytes: 0x"},
      {"record a\n  i32 1\nrecord b\n  ptr a 0x4\n", "test.txt:4: not a number: 0x4"},
      {"record a\n  i32 1\ninit\nwindow 6 @a +4\n", "test.txt:4: not a number: +4"},
  };
  for (const auto& c : cases) {
    try {
      host::Scenario::Check(c.text, "test.txt");
      EXPECT_EQ("", c.error) << c.text;
    } catch (const host::ScenarioError& e) {
      EXPECT_EQ(c.error, e.what()) << c.text;
    }
  }
}

// The numbers read are their decimal values, a leading zero no base's sign.
TEST_F(ScenarioTest, ARecordHoldsTheDecimalValuesOfItsNumbers) {
  host::Scenario scenario(Module(), station_->ConnectionHandle(), out_);
  ASSERT_TRUE(scenario.Play("record a\n  i32 0100\n  i16 -32768\n  u8 255\n  zero 2\n  text 3 xyz\n  hex 0A ff\n", "test.txt"))
      << out_.str();
  const std::vector<char> expected = {100, 0, 0, 0, 0, '\x80', '\xFF', 0, 0, 'x', 'y', 0, '\x0A', '\xFF'};
  EXPECT_EQ(expected, scenario.Record("a"));
}

// A window holding a date edit.
class TfrmDay : public TfrmProbe {
 public:
  explicit TfrmDay(TComponent* owner) : TfrmProbe(owner) {
    SetName("frmDay");
    day = Place<TDateEdit>(this, "deNap");
    day->OnChange = [this](TObject*) { ++changes; };
  }
  TDateEdit* day;
  int changes = 0;
};

TEST_F(ScenarioTest, PickChoosesTheDayOfADateEdit) {
  struct {
    const char* step;
    bool readOnly;
    const char* failure;  // empty: picked
  } cases[] = {
      {"pick deNap 2024.02.29", false, ""},
      {"pick deNap 2025.02.29", false, "test.txt:2: not a day (yyyy.mm.dd): 2025.02.29"},
      {"pick deNap 2024.+02.29", false, "test.txt:2: not a day (yyyy.mm.dd): 2024.+02.29"},
      {"pick deNap 2024.02.29 x", false, "test.txt:2: not a day (yyyy.mm.dd): 2024.02.29 x"},
      {"pick deNap 2024.02.29", true, "test.txt:2: deNap is read-only"},
  };
  for (const auto& c : cases) {
    out_.str("");
    host::Scenario scenario(Module(), station_->ConnectionHandle(), out_);
    ASSERT_TRUE(scenario.Play(std::string("modal TfrmDay\n  ") + c.step + "\n  click bbOk\n", "test.txt"));
    TfrmDay form(nullptr);
    form.day->ReadOnly = c.readOnly;
    const std::string failure = c.failure;
    if (failure.empty()) {
      EXPECT_EQ(mrOk, form.ShowModal());
      EXPECT_TRUE(scenario.Finish()) << out_.str();
      EXPECT_EQ(EncodeDate(2024, 2, 29), form.day->Date());
      EXPECT_EQ(1, form.changes);
      EXPECT_TRUE(form.day->Modified);
    } else {
      EXPECT_THROW(form.ShowModal(), EDriverError) << c.step;
      EXPECT_FALSE(scenario.Finish());
      EXPECT_EQ(failure, scenario.Failure());
      EXPECT_EQ(0, form.day->Date());
    }
  }
}

// A window whose actions are its own and a data module's, bound to its tool button and button;
// each run counted by name.
class TfrmActions : public TfrmProbe {
 public:
  explicit TfrmActions(TComponent* owner) : TfrmProbe(owner), module(nullptr) {
    SetName("frmActions");
    Act(this, "aElozo", "El\xF5z\xF5");
    Act(this, "aMegsem1", "M\xE9gsem");
    Place<TToolButton>(this, "tbSave")->SetAction(Act(&module, "aMent", "&Ment\xE9s"));
    Place<TButton>(this, "bbCancel")->SetAction(Act(&module, "aMegsem2", "M\xE9gsem"));
    TEdit* hidden = Place<TEdit>(this, "edRejtett");
    hidden->SetAction(Act(&module, "aRejtett", "Rejtett"));
    hidden->Hide();
    auto* hiddenPanel = Place<TPanel>(this, "pnRejtett");
    Act(hiddenPanel, "aPanel", "Panel");
    hiddenPanel->Hide();
  }
  TAction* Act(TComponent* owner, const char* name, const char* caption) {
    auto* action = new TAction(owner);
    action->SetName(name);
    action->SetCaption(caption);
    action->OnExecute = [this, name](TObject*) { runs.push_back(name); };
    return action;
  }
  TDataModule module;
  std::vector<std::string> runs;
};

// execute takes an action by its name or its caption as a person reads it, or a shown control
// bound to it; what it does not take fails, telling what the window takes.
TEST_F(ScenarioTest, ExecuteTakesAnActionsNameOrCaptionOrAControlBoundToIt) {
  const std::string noAction = "the window has no action";
  const std::string takes = U(
      u8"; execute takes an action's name or caption, or a shown control bound to it: aElozo \"Előző\", aMegsem1 "
      u8"\"Mégsem\", aMent \"Mentés\" (tbSave), aMegsem2 \"Mégsem\" (bbCancel); click its buttons without an "
      u8"action: bbOk");
  struct {
    const char8_t* name;
    const char* run;         // the action run; empty: none
    std::string failure;  // where none ran; noAction: that, naming the name, and what the window takes
  } cases[] = {
      {u8"aMent", "aMent", ""},
      {u8"Mentés", "aMent", ""},
      {u8"&Mentés", "aMent", ""},
      {u8"tbSave", "aMent", ""},
      {u8"Előző", "aElozo", ""},
      {u8"aMegsem2", "aMegsem2", ""},
      {u8"bbCancel", "aMegsem2", ""},
      {u8"Mégsem", "", U(u8"\"Mégsem\" is the caption of several actions, named by their names: aMegsem1 aMegsem2")},
      // A hidden control's action, or one a hidden control owns, is none of the window's.
      {u8"aRejtett", "", noAction},
      {u8"aPanel", "", noAction},
      {u8"edRejtett", "", noAction},
      {u8"Mentes", "", noAction},
  };
  for (const auto& c : cases) {
    const std::string name = U(c.name);
    SCOPED_TRACE(name);
    out_.str("");
    host::Scenario scenario(Module(), station_->ConnectionHandle(), out_);
    ASSERT_TRUE(scenario.Play("modal TfrmActions\n  execute " + name + "\n  click bbOk\n", "test.txt"));
    TfrmActions form(nullptr);
    if (*c.run) {
      EXPECT_EQ(mrOk, form.ShowModal());
      EXPECT_TRUE(scenario.Finish()) << out_.str();
      EXPECT_EQ(std::vector<std::string>{c.run}, form.runs);
    } else {
      EXPECT_THROW(form.ShowModal(), EDriverError);
      EXPECT_FALSE(scenario.Finish());
      EXPECT_EQ("test.txt:2: " + (c.failure == noAction ? noAction + " \"" + name + "\"" + takes : c.failure),
                scenario.Failure());
      EXPECT_TRUE(form.runs.empty());
    }
  }
}

// A window without actions: a flat search button on a panel, a disabled save button and a
// hidden one beside the probe's bbOk.
class TfrmButtons : public TfrmProbe {
 public:
  explicit TfrmButtons(TComponent* owner) : TfrmProbe(owner) {
    SetName("frmButtons");
    auto* panel = Place<TPanel>(this, "paGombok");
    auto* search = new TSpeedButton(this);
    search->SetName("sbKeres");
    search->SetCaption("&Keres\xE9s");
    search->SetParent(panel);
    auto* save = Place<TBitBtn>(this, "bbMent");
    save->SetCaption("Ment\xE9s");
    save->SetEnabled(false);
    Place<TButton>(this, "bbRejtett")->Hide();
  }
};

// A window with no button at all.
class TfrmBare : public TForm {
 public:
  explicit TfrmBare(TComponent* owner) : TForm(owner) {
    SetName("frmBare");
    Place<TLabel>(this, "laSzoveg")->SetCaption("Sz\xF6veg");
  }
};

// execute on a window without actions says so and names the buttons to click instead.
TEST_F(ScenarioTest, ExecuteOnAWindowWithoutActionsNamesItsButtonsToClick) {
  const std::string none = U(u8"test.txt:2: the window has no action \"Mentés\"; execute takes an action's name or "
                             u8"caption, or a shown control bound to it: none");
  const struct {
    std::function<std::unique_ptr<TForm>()> make;
    const char* modal;
    std::string failure;
  } cases[] = {
      {[] { return std::make_unique<TfrmProbe>(nullptr); }, "TfrmProbe", none + "; click its buttons: bbOk"},
      {[] { return std::make_unique<TfrmButtons>(nullptr); }, "TfrmButtons",
       none + U(u8"; click its buttons: bbOk, sbKeres \"Keresés\", bbMent \"Mentés\" disabled")},
      {[] { return std::make_unique<TfrmBare>(nullptr); }, "TfrmBare", none + ", nor any button to click"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.modal);
    out_.str("");
    host::Scenario scenario(Module(), station_->ConnectionHandle(), out_);
    ASSERT_TRUE(scenario.Play(std::string("modal ") + c.modal + U(u8"\n  execute Mentés\n"), "test.txt"));
    const std::unique_ptr<TForm> form = c.make();
    EXPECT_THROW(form->ShowModal(), EDriverError);
    EXPECT_FALSE(scenario.Finish());
    EXPECT_EQ(c.failure, scenario.Failure());
  }
}

// What the host answers changes inside a window: it refuses the clerk's first save on window
// 6 (told as the failed save, the window staying open) and accepts the second, saying so
// between them; the certificate is saved and printed with its receipt once.
TEST_F(ScenarioTest, TheHostsAnswersChangeInsideAWindow) {
  const std::string job = U(u8R"(init
callbacks
record address
  text 31 2040
  text 31 Budaörs
  text 81 Templom tér
  text 31 2.
record client
  i32 5002
  text 81 Horváth Katalin
  ptr address
  ptr -
record vehicle
  text 8 JKL-789
  text 31 WVWZZZ1KZ9W000123
  text 31 CAX123456
  text 16 Volkswagen
  text 31 Golf
  text 31 1.4 TSI
  text 31 CAXA
  i32 2009
  i32 20090610
record customer
  ptr client
  ptr vehicle
record values
  i32 0
  i32 700
  i32 900
  zero 252
record job
  ptr customer
  ptr values
  ptr -
  i32 14
  i32 4713
  i32 0
  u8 0
  u8 0
  i16 0
  i32 98770
  u8 0
  u8 0
save-answer 3
modal TfrmEcMain
  pick cbNaplo B1401231000126
  modal TfrmDolgozoKereses
    type eFilter Tóth
    click bOk
  click BitBtn1
  modal TfrmDolgozoKereses
    type eFilter Kovács
    click bOk
  click BitBtn2
  cell sgTechnikaiAdatok 1 1 080
  cell sgTechnikaiAdatok 3 1 085
  cell sgTechnikaiAdatok 3 4 0850
  cell sgTechnikaiAdatok 1 5 010030
  cell sgTechnikaiAdatok 3 5 020
  cell sgTechnikaiAdatok 1 6 0100
  cell sgTechnikaiAdatok 3 6 0050
  cell sgTechnikaiAdatok 1 7 20003000
  cell sgTechnikaiAdatok 3 7 2500
  cell sgTechnikaiAdatok 1 8 030
  cell sgTechnikaiAdatok 3 8 020
  cell sgTechnikaiAdatok 1 9 09701030
  cell sgTechnikaiAdatok 3 9 1000
  cell sgTechnikaiAdatok 1 10 09701030
  cell sgTechnikaiAdatok 3 10 1000
  select lvSzemrevetelezes 0
  dblclick lvSzemrevetelezes
  select lvSzemrevetelezes 1
  dblclick lvSzemrevetelezes
  select lvSzemrevetelezes 2
  dblclick lvSzemrevetelezes
  select lvSzemrevetelezes 3
  dblclick lvSzemrevetelezes
  click bibMent
  say The host accepts the clerk's second try.
  save-answer 0
  modal TfrmQorPreview
    click tbPrint
  modal TfrmQorPreview
    click tbPrint
  click bibMent
window 6 @job
expect 0
)");
  ASSERT_TRUE(Play(job)) << out_.str();
  const std::string transcript = out_.str();
  const size_t refused = transcript.find(" bytes -> 3\n");
  const size_t told = transcript.find(U(u8"window TfrmInfoWin"), refused);
  const size_t said = transcript.find("\n  The host accepts the clerk's second try.\n  > save-answer 0\n", told);
  const size_t accepted = transcript.find(" bytes -> 0\n", said);
  ASSERT_NE(refused, std::string::npos) << transcript;
  EXPECT_NE(transcript.find(U(u8"Sikertelen mentés (3)"), told), std::string::npos) << transcript;
  EXPECT_NE(said, std::string::npos) << transcript;
  EXPECT_NE(accepted, std::string::npos) << transcript;
  EXPECT_EQ(transcript.find(" bytes -> ", refused + 1), accepted) << "two saves, one refused" << transcript;
  EXPECT_EQ(station_->PrintedFiles().size(), 2u);
}

TEST_F(ScenarioTest, AnUnreadableLineStopsTheScenarioBeforeAnythingIsPlayed) {
  struct {
    const char* text;
    const char* error;
  } cases[] = {
      {"init\nbogus\n", "test.txt:2: unknown command: bogus"},
      {"init\n  click bbOk\n", "test.txt:2: an indented line belongs under modal or record"},
      {"init\nwindow 6 @job\n", "test.txt:2: no record job before this line"},
      {"record a\n  ptr b\n", "test.txt:2: no record b before this line"},
      {"record a\n  bogus 1\n", "test.txt:2: unknown record field: bogus"},
      {"record a\n  text wide x\n", "test.txt:2: not a number: wide"},
      {"modal TfrmX\n  shake it\n", "test.txt:2: unknown step: shake"},
      // What the host answers is read in a window as at the top level.
      {"modal TfrmX\n  save-answer 0x3\n", "test.txt:2: not a number: 0x3"},
      {"modal TfrmX\n  modal TfrmY\n    worksheet-answer\n", "test.txt:3: wrong number of words for worksheet-answer"},
      {"init\nwindow 6 0g\n", "test.txt:2: not hex bytes: 0g"},
      {"init\nwindow 6 012\n", "test.txt:2: hex bytes come in pairs of digits"},
      {"init\ndeny\n", "test.txt:2: wrong number of words for deny"},
      {"init\nexpect zero\n", "test.txt:2: not a number: zero"},
      {"modal TfrmX\n  modal TfrmY\n    record r\n", "test.txt:3: unknown step: record"},
      {"modal TfrmX\n  modal TfrmY\n    select lvList first\n", "test.txt:3: not a number: first"},
      {"record a\n  modal TfrmY\n", "test.txt:2: unknown record field: modal"},
      {"modal TfrmX\n  click bbOk\n    click bbOk\n  modal\n", "test.txt:4: wrong number of words for modal"},
      {"modal TfrmX\n  press UpDown1 sideways\n", "test.txt:2: press takes up or down"},
      {"modal TfrmX\n  press UpDown1 up 0\n", "test.txt:2: press takes a count of 1 or more"},
      {"modal TfrmX\n  press UpDown1 down two\n", "test.txt:2: not a number: two"},
      {"modal TfrmX\n  press UpDown1\n", "test.txt:2: wrong number of words for press"},
      {"init\ninstrument\n  on 2 4\n", "test.txt:2: the instrument's script comes before init"},
      // Boxes take the top-level answers in order, a window's too.
      {"modal TfrmX\n  answer yes\n",
       "test.txt:2: answer is no step of a window: it stands unindented, before the line whose call shows the box"},
      // A window's steps and a record's fields are indented under their modal or record.
      {"init\nwait 100\n", "test.txt:2: wait is a step of a window: it stands indented under the modal whose window it plays"},
      {"init\nclick bbOk\n", "test.txt:2: click is a step of a window: it stands indented under the modal whose window it plays"},
      {"record a\ni32 5\n", "test.txt:2: i32 is a field of a record: it stands indented under its record"},
      // A text the module would be handed or compared with, outside code page 1250.
      {"record a\n  text 40 \xC3\x85" "deg\xC3\xA5rd\n", "test.txt:2: text not in code page 1250: the character \"\xC3\x85\" (U+00C5)"},
      {"modal TfrmX\n  type edNev Kov\xC3\xA1" "cs \xF0\x9F\x98\x80\n",
       "test.txt:2: text not in code page 1250: the character \"\xF0\x9F\x98\x80\" (U+1F600)"},
      {"modal TfrmX\n  pick cbNev \xC3\xB8\n", "test.txt:2: text not in code page 1250: the character \"\xC3\xB8\" (U+00F8)"},
      {"modal TfrmX\n  cell sgGrid 1 2 a\xE2\x82\xAC" "b\xEF\xBF\xBD\n",
       "test.txt:2: text not in code page 1250: the character \"\xEF\xBF\xBD\" (U+FFFD)"},
      {"init\nexpect 0 a\xFF\n", "test.txt:2: text not in code page 1250: the byte \\xFF, which starts no UTF-8 character"},
      {"modal Tfrm\xC5\x81\xC5\x8A\n  close 2\n", "test.txt:1: text not in code page 1250: the character \"\xC5\x8A\" (U+014A)"},
  };
  for (const auto& c : cases) {
    out_.str("");
    try {
      Play(c.text);
      ADD_FAILURE() << c.text;
    } catch (const host::ScenarioError& e) {
      EXPECT_EQ(c.error, std::string(e.what())) << c.text;
    }
    EXPECT_EQ("", out_.str()) << c.text;
  }
}

}  // namespace
