// The demo day played through the host, then every number it gave read back from the
// station's files: receipts, certificates and logs each numbered once, the site's counters
// beyond every number they gave, and the installation reply read a second time changing none.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "base/DataText.h"
#include "host/Scenario.h"
#include "host/tests/HostFixture.h"
#include "schema/ECKMUSZER.h"
#include "schema/ecknaplo.h"
#include "schema/zovuzed.h"
#include "testsupport/LoopbackServer.h"

namespace {

using hosttest::Key;

// Scenario files and the console are UTF-8; narrow literals here are code page 1250.
std::string U(const char8_t* text) { return reinterpret_cast<const char*>(text); }

// The texts that occur more than once.
std::vector<std::string> Repeated(const std::vector<std::string>& numbers) {
  std::map<std::string, int> seen;
  std::vector<std::string> repeated;
  for (const std::string& n : numbers)
    if (++seen[n] == 2) repeated.push_back(n);
  return repeated;
}

class DemoDay : public hosttest::HostTest {
 protected:
  std::vector<zovuzed::Partner> Partners() { return AllRows<zovuzed::Partner>(zovuzed::kDbNumber, zovuzed::REC_Partner); }
  zovuzed::Partner Site() {
    for (const zovuzed::Partner& p : Partners())
      if (Key(1) == p.PAT_ID) return p;
    ADD_FAILURE() << "no site";
    return {};
  }
  // The invoice numbers the station holds.
  std::vector<std::string> Invoices() {
    std::vector<std::string> numbers;
    for (const auto& h : AllRows<ecknaplo::SZAMLA_FEJ>(ecknaplo::kDbNumber, ecknaplo::REC_SZAMLA_FEJ))
      numbers.emplace_back(h.SZF_SZAMLASZAM, strnlen(h.SZF_SZAMLASZAM, sizeof h.SZF_SZAMLASZAM));
    return numbers;
  }
  // The receipt numbers the print folder's receipts show ("PE 1231" and "nnnnn/yy").
  std::vector<std::string> PrintedReceipts() {
    std::vector<std::string> numbers;
    const std::string receipt = U(u8"Számviteli bizonylat");
    for (const std::string& file : station_->PrintedFiles()) {
      if (file.rfind(receipt, 0) != 0) continue;
      const std::string text = ectest::PdfText(station_->PrintFolder() + "/" + file);
      const size_t at = text.find("PE 1231");
      EXPECT_NE(at, std::string::npos) << file;
      if (at != std::string::npos) numbers.push_back(text.substr(at, 15));
    }
    return numbers;
  }
  // The certificate numbers ("yyyy/nnnnnn") of the archived certificates: the value of
  // SORSZAM among the map's values.
  std::vector<std::string> CertificateNumbers() {
    std::vector<std::string> numbers;
    const std::string values = "\r\n.>ERTEKEK\r\n", tag = "..>SORSZAM = ";
    for (const auto& h : AllRows<ECKMUSZER::XML_BLOB_HEADER>(ECKMUSZER::kDbNumber, ECKMUSZER::REC_XML_BLOB_HEADER)) {
      const std::string map = ArchivedMap(h.TAN_ID);
      const size_t from = map.find(values), to = map.find("\r\n.>", from + values.size());
      const size_t at = from == std::string::npos ? from : map.find(tag, from);
      EXPECT_TRUE(at != std::string::npos && at < to) << h.TAN_ID;
      if (at != std::string::npos && at < to)
        numbers.push_back(map.substr(at + tag.size(), map.find('\r', at) - at - tag.size()));
    }
    return numbers;
  }

  std::ostringstream out_;
};

TEST_F(DemoDay, EveryNumberIsGivenOnceAndTheCountersNeverGoBack) {
  const std::vector<std::string> seededInvoices = Invoices();
  host::Scenario scenario(Module(), station_->ConnectionHandle(), out_);
  ASSERT_TRUE(scenario.PlayFile(host::SourceFolder() + "/host/scenarios/demo.txt")) << out_.str();

  // Receipts: every invoice and every printed receipt numbered once.
  const std::vector<std::string> invoices = Invoices();
  const std::vector<std::string> given(invoices.begin() + static_cast<long>(seededInvoices.size()), invoices.end());
  const std::vector<std::string> printed = PrintedReceipts();
  EXPECT_GE(given.size(), 6u);
  EXPECT_EQ(printed.size(), 6u);
  EXPECT_EQ(Repeated(invoices), std::vector<std::string>{});
  EXPECT_EQ(Repeated(printed), std::vector<std::string>{});
  for (const std::string& p : printed) {
    bool held = false;
    for (const std::string& i : given) held |= i.find(p) != std::string::npos;
    EXPECT_TRUE(held) << p;
  }
  // Certificates and logs.
  const std::vector<std::string> certificates = CertificateNumbers();
  EXPECT_EQ(certificates.size(), 3u);  // the two replacements and the first registration
  EXPECT_EQ(Repeated(certificates), std::vector<std::string>{});
  std::vector<std::string> logs;
  for (const auto& log : AllRows<ecknaplo::Naplo>(ecknaplo::kDbNumber, ecknaplo::REC_Naplo)) logs.push_back(log.NAP_SZAM);
  EXPECT_EQ(Repeated(logs), std::vector<std::string>{});

  // The site's counters stand beyond every number they gave: the invoice counter holds the
  // next sequence of the year, the certificate counter the last one given.
  const zovuzed::Partner site = Site();
  for (const std::string& number : given) {
    const std::string part = number.substr(number.size() - 8);  // nnnnn/yy
    EXPECT_EQ(site.PAR_SZAMLASZAM % 100, std::atoi(part.substr(6).c_str())) << number;
    EXPECT_LT(std::atoi(part.substr(0, 5).c_str()), site.PAR_SZAMLASZAM / 100) << number;
  }
  for (const std::string& number : certificates) {
    EXPECT_EQ(site.PAR_TANSZAM / 1000000 + 2000, std::atoi(number.substr(0, 4).c_str())) << number;
    EXPECT_LE(std::atoi(number.substr(5).c_str()), site.PAR_TANSZAM % 1000000) << number;
  }

  // The installation reply read a second time, under another name: applied again, it changes
  // no counter and no other field of the station's partners.
  const std::vector<zovuzed::Partner> before = Partners();
  std::filesystem::copy_file(station_->Folder() + "/vod/in/Feldolgozott/1_telepites.dat",
                             station_->Folder() + "/floppy/3_telepites.dat");
  // Copied just now: the receive window's line waits until it stood still.
  ASSERT_TRUE(scenario.Play("init\nexpect 0\nmodal TfrmAskEdi\n  click btnFloppy\nmodal TfrmQorPreview\n  click tbPrint\n"
                            "window 5\nexpect 0\ndestroy\n",
                            "again.txt"))
      << out_.str();
  EXPECT_NE(PrintedText(U(u8"Üzenetek beolvasása (2).pdf"))
                .find(U(u8"3_telepites.dat: telepítési adatok beolvasva (telepítőkód: TK-0123)")),
            std::string::npos);
  const std::vector<zovuzed::Partner> after = Partners();
  ASSERT_EQ(after.size(), before.size());
  EXPECT_EQ(std::memcmp(after.data(), before.data(), after.size() * sizeof after[0]), 0);
  EXPECT_EQ(Site().PAR_SZAMLASZAM, site.PAR_SZAMLASZAM);
  EXPECT_EQ(Site().PAR_TANSZAM, site.PAR_TANSZAM);
}

// The instrument's certifying body and accuracy-check firm stand in every certificate's data
// map with the addresses the demo seed gives them, whatever rows the host's customers bring.
TEST_F(DemoDay, TheInstrumentsBodiesStandWithTheirAddressesInEveryCertificate) {
  host::Scenario scenario(Module(), station_->ConnectionHandle(), out_);
  ASSERT_TRUE(scenario.PlayFile(host::SourceFolder() + "/host/scenarios/demo.txt")) << out_.str();
  const auto headers = AllRows<ECKMUSZER::XML_BLOB_HEADER>(ECKMUSZER::kDbNumber, ECKMUSZER::REC_XML_BLOB_HEADER);
  ASSERT_GE(headers.size(), 3u);
  for (const auto& h : headers) {
    const std::string map = ArchivedMap(h.TAN_ID);
    for (const char* line : {"\r\n..>MUSZER_HITELESITES_CIM = 1051 Budapest Sas utca 19.\r\n",
                             "\r\n..>MUSZER_HITELESITES_NEV = Budapest Főváros Kormányhivatala\r\n",
                             "\r\n..>MUSZER_PONTOSSAG_CIM = 2000 Szentendre Dózsa György út 7.\r\n"})
      EXPECT_NE(map.find(line), std::string::npos) << h.TAN_ID << ": " << line;
  }
}

}  // namespace

namespace {

// A record's text field of width bytes holding text as it stands (code page 1250 bytes), for the
// scenario: "hex" with the field's bytes, NUL-padded.
std::string HexField(size_t width, const std::string& text) {
  std::string line = "  hex";
  for (size_t i = 0; i < width; ++i) {
    char byte[4];
    std::snprintf(byte, sizeof byte, " %02x", i < text.size() ? static_cast<unsigned char>(text[i]) : 0);
    line += byte;
  }
  return line;
}

// The demo day with the host's vehicles' texts holding control bytes, bytes the code page leaves
// undefined and line breaks, the authority's server answering: every certificate is archived and
// sent, every document posted is well-formed (no byte but its line breaks below 0x20, none the
// code page leaves undefined), no print holds a control byte, and no save tells a wrong reason.
TEST_F(DemoDay, HostTextsWithControlBytesAndLineBreaksBreakNoDocument) {
  testsupport::LoopbackServer server;
  Setting("URL", server.Url().c_str());
  std::ifstream in(host::SourceFolder() + "/host/scenarios/demo.txt", std::ios::binary);
  std::string demo(std::istreambuf_iterator<char>(in), {});
  const std::pair<std::string, std::string> fields[] = {
      {"  text 31 Octavia\n", HexField(31, "Octavia\r\n\x1B" "1") + "\n"},
      {"  text 16 Volkswagen\n", HexField(16, "Volks\x01wagen\x81") + "\n"},
      {"  text 31 Golf\n", HexField(31, "Golf\r\nVariant") + "\n"},
      {"  text 31 CAXA\n", HexField(31, "CA\x1E" "XA\x98\x7F") + "\n"},
  };
  for (const auto& [line, held] : fields) {
    const size_t at = demo.find(line);
    ASSERT_NE(at, std::string::npos) << line;
    demo.replace(at, line.size(), held);
  }
  host::Scenario scenario(Module(), station_->ConnectionHandle(), out_);
  ASSERT_TRUE(scenario.Play(demo, "demo.txt")) << out_.str();
  for (const char8_t* wrong : {u8"Az adminisztratív műszer beállítása sikertelen!", u8"Az adatok átadása nem sikerült!"})
    EXPECT_EQ(out_.str().find(U(wrong)), std::string::npos) << U(wrong) << " in\n" << out_.str();

  // Every certificate archived was sent (or had nothing to send) and none was refused.
  const auto headers = AllRows<ECKMUSZER::XML_BLOB_HEADER>(ECKMUSZER::kDbNumber, ECKMUSZER::REC_XML_BLOB_HEADER);
  EXPECT_GE(headers.size(), 3u);
  for (const auto& h : headers) {
    EXPECT_TRUE(h.XBH_SEND_STATE == 0 || h.XBH_SEND_STATE == 2) << h.TAN_ID << " " << h.XBH_SEND_STATE;
    if (h.XBH_SEND_STATE == 0) {
      EXPECT_NE(h.XBH_SENT_DTM, 0.0) << h.TAN_ID;
    }
  }
  const auto posted = server.Received();
  ASSERT_FALSE(posted.empty());
  bool heldTheMake = false;
  for (const auto& request : posted) {
    for (const char c : request.body)
      EXPECT_FALSE(datatext::IsForeign(c) && c != '\r' && c != '\n') << static_cast<int>(c) << " in " << request.path;
    heldTheMake |= request.body.find(">Volks wagen</m>") != std::string::npos;
  }
  EXPECT_TRUE(heldTheMake);
  // The prints (their text is UTF-8: only its control bytes are looked for).
  for (const std::string& file : station_->PrintedFiles())
    for (const char c : ectest::PdfText(station_->PrintFolder() + "/" + file))
      EXPECT_FALSE((c >= 0 && c < 0x20 && c != '\n' && c != '\f') || c == 0x7F) << static_cast<int>(c) << " in " << file;
}

}  // namespace
