#include "platform/report/Printers.h"

#include "platform/report/QRData.h"
#include "platform/report/QRLayoutCheck.h"
#include "platform/report/QRPdf.h"
#include "platform/win/CodePage.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace {

// A file name made of a job title: UTF-8, without the characters file systems refuse.
std::string FileTitle(const std::string& title) {
  std::string name;
  for (char c : Cp1250ToUtf8(title)) {
    auto u = static_cast<unsigned char>(c);
    name += (u < 32 || std::strchr("/\\:*?\"<>|", c)) ? '_' : c;
  }
  size_t b = name.find_first_not_of(" .");
  if (b == std::string::npos) return "report";
  return name.substr(b, name.find_last_not_of(" .") - b + 1);
}

// Creates title.pdf, or title (2).pdf ... when taken; the name is reserved by an empty file.
std::string ReserveFile(const std::string& folder, const std::string& title) {
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  std::string base = (std::filesystem::path(folder) / FileTitle(title)).string();
  for (int n = 1; n < 100000; ++n) {
    std::string path = n == 1 ? base + ".pdf" : base + " (" + std::to_string(n) + ").pdf";
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    if (fd >= 0) {
      ::close(fd);
      return path;
    }
    if (errno != EEXIST) throw EQuickRepError("Cannot create " + path + ": " + std::strerror(errno));
  }
  throw EQuickRepError("No free file name for " + base);
}

}  // namespace

int TPrinter::PrinterIndex() const {
  if (printers_.empty()) return -1;
  return index_ < 0 ? 0 : index_;
}

void TPrinter::SetPrinterIndex(int index) {
  if (index >= -1 && index < static_cast<int>(printers_.size())) index_ = index;
}

void TPrinter::Refresh() {
  std::string current = PrinterIndex() >= 0 ? names_[static_cast<size_t>(PrinterIndex())] : "";
  printers_ = configured_;
  names_.clear();
  index_ = -1;
  for (size_t i = 0; i < printers_.size(); ++i) {
    names_.push_back(printers_[i].Name);
    if (!current.empty() && printers_[i].Name == current) index_ = static_cast<int>(i);
  }
}

void TPrinter::Configure(std::vector<TPrinterInfo> printers) {
  configured_ = std::move(printers);
  index_ = -1;
  printers_.clear();
  names_.clear();
  Refresh();
}

std::vector<TPrinterInfo> TPrinter::PdfPrinterIn(const std::string& folder) { return {{"PDF", folder}}; }

TPrintJob TPrinter::PrintPages(const std::vector<TQRPage>& pages, int index, int from, int to, int copies,
                               bool collate, const std::string& title, const std::string& file) {
  if (printers_.empty()) throw EQuickRepError("No printer is installed");
  if (index == -1) index = PrinterIndex();
  if (index < 0 || index >= static_cast<int>(printers_.size()))
    throw EQuickRepError("No printer " + std::to_string(index) + " is installed");
  const TPrinterInfo& printer = printers_[static_cast<size_t>(index)];
  int count = static_cast<int>(pages.size());
  TPrintJob job;
  job.PrinterName = printer.Name;
  job.Title = title;
  job.FromPage = std::max(from, 1);
  job.ToPage = to <= 0 ? count : std::min(to, count);
  job.Copies = std::max(copies, 1);
  job.Collate = collate;
  if (job.FromPage > job.ToPage) return job;

  std::vector<const TQRPage*> sheets;
  auto range = [&](int a, int b, int times) {
    for (int t = 0; t < times; ++t)
      for (int p = a; p <= b; ++p) sheets.push_back(&pages[static_cast<size_t>(p - 1)]);
  };
  if (collate)
    range(job.FromPage, job.ToPage, job.Copies);
  else
    for (int p = job.FromPage; p <= job.ToPage; ++p) range(p, p, job.Copies);

  std::string path = file.empty() ? ReserveFile(printer.Folder, title) : file;
  std::string temp = path + ".part";
  try {
    qr::RenderPdf(sheets, temp, title);
    std::error_code ec;
    std::filesystem::rename(temp, path, ec);
    if (ec) throw EQuickRepError("Cannot write " + path + ": " + ec.message());
  } catch (...) {
    std::error_code ec;
    std::filesystem::remove(temp, ec);
    if (file.empty()) std::filesystem::remove(path, ec);
    throw;
  }
  job.FileName = path;
  job.Sheets = static_cast<int>(sheets.size());
  jobs_.push_back(job);
  qr::LogLayout(path, pages);
  return job;
}

TPrinter& Printer() {
  static TPrinter printer = [] {
    TPrinter p;
    const char* folder = std::getenv("EC_PRINT_FOLDER");
    p.Configure(TPrinter::PdfPrinterIn(folder && *folder ? folder : "print"));
    return p;
  }();
  return printer;
}
