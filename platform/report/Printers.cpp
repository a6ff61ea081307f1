#include "platform/report/Printers.h"

#include "base/MadeAnewInChild.h"
#include "platform/report/QRData.h"
#include "platform/report/QRLayoutCheck.h"
#include "platform/report/QRPdf.h"
#include "platform/win/CodePage.h"
#include "platform/win/WinFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string_view>

namespace {

// The title's letters in plain ASCII: accents dropped, any other letter beyond ASCII '_'.
std::string PlainLetters(const std::string& title) {
  constexpr std::string_view accented = "áéíóöőúüűÁÉÍÓÖŐÚÜŰ", plain = "aeiooouuuAEIOOOUUU";
  std::string letters;
  for (char c : title) {
    const size_t at = static_cast<unsigned char>(c) < 0x80 ? std::string::npos : accented.find(c);
    letters += static_cast<unsigned char>(c) < 0x80 ? c : at != std::string::npos ? plain[at] : '_';
  }
  return letters;
}

// A file name made of a job title: UTF-8, without the characters file systems refuse; plain, in
// ASCII only (for a file system that takes no other name).
std::string FileTitle(const std::string& title, bool plain = false) {
  std::string name;
  for (char c : plain ? PlainLetters(title) : Cp1250ToUtf8(title)) {
    auto u = static_cast<unsigned char>(c);
    name += (u < 32 || std::strchr("/\\:*?\"<>|", c)) ? '_' : c;
  }
  size_t b = name.find_first_not_of(" .");
  if (b == std::string::npos) return "report";
  return name.substr(b, name.find_last_not_of(" .") - b + 1);
}

// Whether a name was refused as such: the folder took the print under its temporary name, so
// these say its file system does not take the name (FAT over FUSE: EPERM for a letter beyond
// ASCII) or naming by rename at all, never the clerk's rights.
bool NameRefused(int error) { return error == EPERM || error == EINVAL || error == EILSEQ || error == EOPNOTSUPP; }

// The failure of a print as the person reads it: the file name as the folder shows it, and the
// reason: the system's (errno) when there is one, one of the print's own for a name refused.
[[noreturn]] void CannotWrite(const std::string& path, int error, bool naming = false) {
  const std::filesystem::path p(path);
  std::string text = std::string("A nyomtatás nem sikerült: a(z) \"") + Utf8ToCp1250(p.filename().string()) +
                     "\" fájl nem írható ide: " + Utf8ToCp1250(p.parent_path().string());
  if (naming && NameRefused(error))
    text += ": a mappa fájlrendszere nem fogad el ilyen fájlnevet";
  else if (error != 0)
    text += ": " + qr::SystemReason(error);
  throw EQuickRepError(text);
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
    errno = 0;
    fd_ = WinOpenFolderBelow(path, holder, true, nullptr);
    if (fd_ < 0) CannotWrite(shown, errno);  // the failed call's own
  }
  ~PrintFolder() { ::close(fd_); }
  PrintFolder(const PrintFolder&) = delete;
  PrintFolder& operator=(const PrintFolder&) = delete;
  int Fd() const { return fd_; }

 private:
  int fd_ = -1;
};

// Gives the complete temporary file the name base.pdf, or base (2).pdf ... when taken, never
// replacing an entry (WinRenameNoReplace): that name in *placed, or the errno of the failure.
int PlaceFileAs(int folder, const std::string& temp, const std::string& base, std::string* placed) {
  for (int n = 1; n < 100000; ++n) {
    const std::string name = n == 1 ? base + ".pdf" : base + " (" + std::to_string(n) + ").pdf";
    const int error = WinRenameNoReplace(folder, temp, folder, name);
    if (error == 0) *placed = name;
    if (error != EEXIST) return error;
  }
  return EEXIST;
}

// The same for a job title, under its name in ASCII where the folder's file system refuses the
// title's own letters.
int PlaceFile(int folder, const std::string& temp, const std::string& title, std::string* placed) {
  const int error = PlaceFileAs(folder, temp, FileTitle(title), placed);
  if (!NameRefused(error) || FileTitle(title, true) == FileTitle(title)) return error;
  return PlaceFileAs(folder, temp, FileTitle(title, true), placed);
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
  std::string name;
  int naming = 0;  // the errno of the naming that failed
  try {
    qr::WritePdfInFolder(sheets, into.Fd(), title, [&](const std::string& temp, std::string* placed) {
      if (file.empty()) {
        naming = PlaceFile(into.Fd(), temp, title, placed);
        name = *placed;
        return naming;
      }
      const std::string given = std::filesystem::path(file).filename().string();
      if (::renameat(into.Fd(), temp.c_str(), into.Fd(), given.c_str()) != 0) return naming = errno;
      *placed = given;
      return 0;
    });
  } catch (const EQuickRepError& e) {
    const auto* written = dynamic_cast<const qr::EPdfWriteError*>(&e);
    const int error = written ? written->Error : 0;
    CannotWrite(shown, error, error != 0 && error == naming);
  }
  const std::string path = file.empty() ? (std::filesystem::path(printer.Folder) / name).string() : file;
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
