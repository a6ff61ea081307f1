#include "platform/report/QRPdf.h"

#include "platform/report/QRData.h"
#include "platform/win/CodePage.h"
#include "testsupport/SmallDisk.h"
#include "testsupport/TempDir.h"
#include "testsupport/TestText.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <string>

namespace {

using ectest::Shell;

// The value of a "Name:   value" line of pdfinfo.
std::string InfoField(const std::string& info, const std::string& name) {
  size_t p = info.find(name + ":");
  if (p == std::string::npos) return {};
  p = info.find_first_not_of(' ', p + name.size() + 1);
  return info.substr(p, info.find('\n', p) - p);
}

TQRPageItem Text(const std::string& text, double top, TQRFont font) {
  TQRPageItem i;
  i.Text = text;
  i.Left = 20;
  i.Top = top;
  i.Font = font;
  return i;
}

}  // namespace

TEST(QRPdf, HungarianTextSurvivesIntoThePdf) {
  const std::string words[] = {"Árvíztűrő tükörfúrógép", "ŐSZI ÜGYINTÉZŐ Ű", "Felülvizsgálat minősítése:",
                               "Műszaki, környezetvédelmi és üzemeltetési adatok"};
  TQRPage page;
  TQRFont arial, courier, times, small;
  arial.Bold = true;
  courier.Name = "Courier New";
  times.Name = "Times New Roman";
  times.Italic = true;
  small.Size = 6;
  page.Items = {Text(words[0], 20, arial), Text(words[1], 40, courier), Text(words[2], 60, times),
                Text(words[3], 80, small)};
  TQRPageItem frame;
  frame.Kind = TQRItemKind::Rectangle;
  frame.Left = frame.Top = 10;
  frame.Width = 190;
  frame.Height = 100;
  frame.PenWidth = 0.5;
  page.Items.push_back(frame);
  TQRPage second = page;
  second.Items = {Text("második oldal", 20, arial)};

  std::string path = testing::TempDir() + "/qrpdf_hungarian.pdf";
  std::filesystem::remove(path);  // the file is created new
  qr::RenderPdf({&page, &second}, path, "Napló összesítő");
  std::string text = ectest::PdfText(path);
  for (const auto& w : words) EXPECT_NE(text.find(Cp1250ToUtf8(w)), std::string::npos) << Cp1250ToUtf8(w);
  EXPECT_NE(text.find(Cp1250ToUtf8("második oldal")), std::string::npos);
  std::string info = Shell("pdfinfo '" + path + "'");
  EXPECT_EQ(InfoField(info, "Pages"), "2");
  EXPECT_EQ(InfoField(info, "Page size"), "595.276 x 841.89 pts (A4)");
  EXPECT_EQ(InfoField(info, "Title"), Cp1250ToUtf8("Napló összesítő"));
  std::string fonts = Shell("pdffonts '" + path + "'");
  for (const char* f : {"LiberationSans-Bold", "LiberationMono", "LiberationSerif-Italic"})
    EXPECT_NE(fonts.find(f), std::string::npos) << fonts;
  std::filesystem::remove(path);
}

TEST(QRPdf, UnwritablePathIsAnError) {
  TQRPage page;
  EXPECT_THROW(qr::RenderPdf({&page}, "/nonexistent-folder/x.pdf", "x"), EQuickRepError);
}

// The print is created new: a link standing at its name is never written through, a pipe never
// waited on; each is a failure of the print, and what stands there stays.
TEST(QRPdf, APrintIsNeverWrittenThroughWhatStandsAtItsName) {
  TempDir dir, outside;
  outside.Write("csali.txt", "csali");
  ASSERT_EQ(symlink(outside.Linux("csali.txt").c_str(), dir.Linux("link.pdf").c_str()), 0);
  ASSERT_EQ(mkfifo(dir.Linux("cso.pdf").c_str(), 0600), 0);
  TQRPage page;
  for (const char* name : {"link.pdf", "cso.pdf"}) EXPECT_THROW(qr::RenderPdf({&page}, dir.Linux(name), "x"), EQuickRepError) << name;
  EXPECT_EQ(outside.Read("csali.txt"), "csali");
  EXPECT_TRUE(std::filesystem::is_symlink(dir.Linux("link.pdf")));
  EXPECT_TRUE(std::filesystem::is_fifo(dir.Linux("cso.pdf")));
}

// A write that fails at any point of the file (a file size limit) leaves nothing under the name
// and nothing of the file's own in the folder, and tells the system's error; with room the file
// stands whole.
TEST(QRPdf, AFileIsWholeOrAbsent) {
  TempDir dir;
  std::vector<TQRPage> pages(12);
  for (size_t n = 0; n < pages.size(); ++n) pages[n].Items = {Text("oldal " + std::to_string(n), 20, TQRFont())};
  std::vector<const TQRPage*> all;
  for (const TQRPage& p : pages) all.push_back(&p);
  qr::RenderPdf(all, dir.Linux("egesz.pdf"), "x");
  const auto size = static_cast<rlim_t>(std::filesystem::file_size(dir.Linux("egesz.pdf")));
  std::filesystem::remove(dir.Linux("egesz.pdf"));
  for (const rlim_t limit : {rlim_t{0}, rlim_t{1}, size / 3, size / 2, size - 300}) {
    SCOPED_TRACE(limit);
    int error = -1;
    {
      const ectest::FileSizeLimit full(limit);
      try {
        qr::RenderPdf(all, dir.Linux("vagott.pdf"), "x");
      } catch (const qr::EPdfWriteError& e) {
        error = e.Error;
      }
    }
    EXPECT_EQ(error, EFBIG);
    EXPECT_TRUE(std::filesystem::is_empty(dir.Linux()));
  }
  qr::RenderPdf(all, dir.Linux("egesz.pdf"), "x");
  EXPECT_EQ(InfoField(Shell("pdfinfo '" + dir.Linux("egesz.pdf") + "'"), "Pages"), "12");
}
