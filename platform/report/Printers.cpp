#include "platform/report/Printers.h"

#include "platform/report/QRData.h"
#include "platform/report/QRLayoutCheck.h"
#include "platform/report/QRPdf.h"
#include "platform/win/CodePage.h"
#include "platform/win/WinFile.h"

#include <signal.h>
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

// A print in progress is written to a temporary file of the folder, named after its process;
// only a complete file is given its final name.
constexpr const char* kTempPrefix = ".~nyomtatas-";
constexpr const char* kTempSuffix = ".part";

std::string TempFile(const std::string& folder) {
  // The process first (its leftovers are known by it), then a part no one can foresee: the file
  // is created new under it.
  const std::string name = WinUniqueName(kTempPrefix + std::to_string(::getpid()), kTempSuffix);
  return (std::filesystem::path(folder) / name).string();
}

// Removes the temporary files of prints whose process has ended (killed half-way).
void RemoveLeftovers(const std::string& folder) {
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
    const std::string name = entry.path().filename().string();
    const size_t prefix = std::strlen(kTempPrefix), suffix = std::strlen(kTempSuffix);
    if (name.size() <= prefix + suffix || name.compare(0, prefix, kTempPrefix) != 0 ||
        name.compare(name.size() - suffix, suffix, kTempSuffix) != 0)
      continue;
    const long pid = std::strtol(name.c_str() + prefix, nullptr, 10);
    if (pid <= 0 || pid == ::getpid() || (::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH)) {
      std::error_code ignored;
      std::filesystem::remove(entry.path(), ignored);
    }
  }
}

// The failure of a print as the person reads it: the file name as the folder shows it.
[[noreturn]] void CannotWrite(const std::string& path) {
  const std::filesystem::path p(path);
  throw EQuickRepError(std::string("A nyomtatás nem sikerült: a(z) \"") + Utf8ToCp1250(p.filename().string()) +
                       "\" fájl nem írható ide: " + Utf8ToCp1250(p.parent_path().string()));
}

// Gives the complete temporary file the name title.pdf, or title (2).pdf ... when taken,
// never replacing a file; returns that path.
std::string PlaceFile(const std::string& temp, const std::string& folder, const std::string& title) {
  const std::string base = (std::filesystem::path(folder) / FileTitle(title)).string();
  for (int n = 1; n < 100000; ++n) {
    const std::string path = n == 1 ? base + ".pdf" : base + " (" + std::to_string(n) + ").pdf";
    if (::link(temp.c_str(), path.c_str()) == 0) {
      ::unlink(temp.c_str());
      return path;
    }
    if (errno != EEXIST) CannotWrite(path);
  }
  CannotWrite(base + ".pdf");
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

  const std::string folder = file.empty() ? printer.Folder : std::filesystem::path(file).parent_path().string();
  const std::string shown = file.empty() ? (std::filesystem::path(printer.Folder) / (FileTitle(title) + ".pdf")).string() : file;
  std::error_code made;
  if (!folder.empty()) std::filesystem::create_directories(folder, made);
  RemoveLeftovers(folder.empty() ? "." : folder);
  const std::string temp = TempFile(folder.empty() ? "." : folder);
  std::string path;
  try {
    try {
      qr::RenderPdf(sheets, temp, title);
    } catch (const EQuickRepError&) {
      CannotWrite(shown);
    }
    if (file.empty()) {
      path = PlaceFile(temp, printer.Folder, title);
    } else {
      std::error_code ec;
      std::filesystem::rename(temp, file, ec);
      if (ec) CannotWrite(file);
      path = file;
    }
  } catch (...) {
    std::error_code ec;
    std::filesystem::remove(temp, ec);
    throw;
  }
  job.FileName = path;
  job.Sheets = static_cast<int>(sheets.size());
  jobs_.push_back(job);
  qr::LogLayout(path, pages);
  return job;
}

TPrinter& Printer() {
  static TPrinter printer;
  static std::vector<TPrinterInfo> last;  // the default as the last call found it; none before
  const char* env = std::getenv("EC_PRINT_FOLDER");
  std::vector<TPrinterInfo> now = TPrinter::PdfPrinterIn(env && *env ? env : "print");
  if (last.empty() || (now != last && printer.Configured() == last)) printer.Configure(now);
  last = std::move(now);
  return printer;
}
