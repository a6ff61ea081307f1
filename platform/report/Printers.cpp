#include "platform/report/Printers.h"

#include "base/MadeAnewInChild.h"
#include "platform/report/QRData.h"
#include "platform/report/QRLayoutCheck.h"
#include "platform/report/QRPdf.h"
#include "platform/win/CodePage.h"
#include "platform/win/LibraryCalls.h"
#include "platform/win/WinFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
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

// The failure of a print as the person reads it: the file name as the folder shows it.
[[noreturn]] void CannotWrite(const std::string& path) {
  const std::filesystem::path p(path);
  throw EQuickRepError(std::string("A nyomtatás nem sikerült: a(z) \"") + Utf8ToCp1250(p.filename().string()) +
                       "\" fájl nem írható ide: " + Utf8ToCp1250(p.parent_path().string()));
}

// The folder a print goes into, opened (made when missing) and held while the print uses it.
// A printer's folder is entered or made only as a folder of its own, never through a link: what
// holds it is the host's choice. The folder of a file named by the caller is the caller's.
class PrintFolder {
 public:
  PrintFolder(const std::string& folder, bool own, const std::string& shown) {
    std::string path = folder.empty() ? "." : folder;
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    if (path.find('/') == std::string::npos) path = "./" + path;
    const size_t slash = path.rfind('/');
    const std::string holder = !own ? path : slash == 0 ? "/" : path.substr(0, slash);
    fd_ = WinOpenFolderBelow(path, holder, true, nullptr);
    if (fd_ < 0) CannotWrite(shown);
  }
  ~PrintFolder() { ::close(fd_); }
  PrintFolder(const PrintFolder&) = delete;
  PrintFolder& operator=(const PrintFolder&) = delete;
  int Fd() const { return fd_; }

 private:
  int fd_ = -1;
};

// The temporary file of a print, created new in the folder (never through an entry standing there)
// and held as written (WinHoldAsWriter) until it has its final name or is gone: closed last.
class TempFile {
 public:
  TempFile(int folder, const std::string& shown) {
    // The process first, then a part no one can foresee (WinUniqueName, which tells whether its
    // writer ended).
    const auto create = [folder](const std::string& name) {
      return ::openat(folder, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    };
    fd_ = WinCreateHeld(kTempPrefix + std::to_string(::getpid()), kTempSuffix, &name_, create, WinCloseHeld);
    if (fd_ < 0) CannotWrite(shown);
  }
  ~TempFile() {
    if (fd_ >= 0) WinCloseHeld(fd_);
  }
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;
  int Fd() const { return fd_; }
  const std::string& Name() const { return name_; }

 private:
  std::string name_;
  int fd_ = -1;
};

// Removes the temporary files of prints whose process has ended (killed half-way): plain files
// of the temporaries' names only, of writers known to have ended.
void RemoveLeftovers(int folder) {
  const int listing = ::dup(folder);
  DIR* dir = listing >= 0 ? ::fdopendir(listing) : nullptr;
  if (!dir) {
    if (listing >= 0) ::close(listing);
    return;
  }
  const size_t prefix = std::strlen(kTempPrefix), suffix = std::strlen(kTempSuffix);
  while (const dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    if (name.size() > prefix + suffix && name.compare(0, prefix, kTempPrefix) == 0)
      WinRemoveLeftover(folder, name, kTempSuffix);
  }
  ::closedir(dir);
}

// Gives the complete temporary file the name title.pdf, or title (2).pdf ... when taken,
// never replacing a file; returns that name.
std::string PlaceFile(int folder, const std::string& temp, const std::string& shownFolder, const std::string& title) {
  const std::string base = FileTitle(title);
  for (int n = 1; n < 100000; ++n) {
    const std::string name = n == 1 ? base + ".pdf" : base + " (" + std::to_string(n) + ").pdf";
    if (::linkat(folder, temp.c_str(), folder, name.c_str(), 0) == 0) {
      ::unlinkat(folder, temp.c_str(), 0);
      return name;
    }
    if (errno != EEXIST) CannotWrite((std::filesystem::path(shownFolder) / name).string());
  }
  CannotWrite((std::filesystem::path(shownFolder) / (base + ".pdf")).string());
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
  const PrintFolder into(folder, file.empty(), shown);
  RemoveLeftovers(into.Fd());
  const TempFile temp(into.Fd(), shown);
  std::string path;
  try {
    try {
      const LibraryCall rendering(HeldLibrary::Print);
      qr::RenderPdfTo(sheets, temp.Fd(), title);
    } catch (const EQuickRepError&) {
      CannotWrite(shown);
    }
    // Closed only once named: what a close would report of the writes, the flush reports here.
    if (::fsync(temp.Fd()) != 0) CannotWrite(shown);
    if (file.empty()) {
      path = (std::filesystem::path(printer.Folder) / PlaceFile(into.Fd(), temp.Name(), printer.Folder, title)).string();
    } else {
      if (::renameat(into.Fd(), temp.Name().c_str(), into.Fd(), std::filesystem::path(file).filename().c_str()) != 0)
        CannotWrite(file);
      path = file;
    }
  } catch (...) {
    ::unlinkat(into.Fd(), temp.Name().c_str(), 0);
    throw;
  }
  job.FileName = path;
  job.Sheets = static_cast<int>(sheets.size());
  jobs_.push_back(job);
  qr::LogLayout(path, pages);
  return job;
}

namespace {
// The printer, and the default as the last call found it (none before). Made as the library
// loads, and anew in a forked child: another thread of the parent may have been printing.
TPrinter shared;
std::vector<TPrinterInfo> lastFound;
[[maybe_unused]] const bool printerAnewInChild = forkfresh::MadeAnewInChild<shared, lastFound>();
}  // namespace

TPrinter& Printer() {
  const char* env = std::getenv("EC_PRINT_FOLDER");
  std::vector<TPrinterInfo> now = TPrinter::PdfPrinterIn(env && *env ? env : "print");
  if (lastFound.empty() || (now != lastFound && shared.Configured() == lastFound)) shared.Configure(now);
  lastFound = std::move(now);
  return shared;
}
