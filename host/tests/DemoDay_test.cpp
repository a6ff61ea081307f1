// The demo day played through the host, then every number it gave read back from the
// station's files: receipts, certificates and logs each numbered once, the site's counters
// beyond every number they gave, and the installation reply read a second time changing none.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <chrono>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "host/Scenario.h"
#include "host/tests/HostFixture.h"
#include "schema/ecknaplo.h"
#include "schema/zovuzed.h"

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
  // As a disk written earlier holds it: it has stood still.
  std::filesystem::last_write_time(station_->Folder() + "/floppy/3_telepites.dat",
                                   std::filesystem::file_time_type::clock::now() - std::chrono::hours(1));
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

}  // namespace
