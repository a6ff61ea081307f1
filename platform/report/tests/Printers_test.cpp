#include "platform/report/Printers.h"

#include "platform/report/QRData.h"
#include "platform/win/WinFile.h"
#include "testsupport/EndedWriter.h"
#include "testsupport/FatMedium.h"
#include "testsupport/ForkedChild.h"
#include "testsupport/SmallDisk.h"
#include "testsupport/StandingEntries.h"
#include "testsupport/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

struct PrinterFixture : testing::Test {
  TempDir dir;
  fs::path root = dir.Linux();
  TPrinter printer;
  std::vector<TQRPage> pages;

  void SetUp() override {
    printer.Configure({{"Iroda", (root / "iroda").string()}, {"Pénztár", (root / "penztar").string()}});
    for (int n = 1; n <= 3; ++n) {
      TQRPage p;
      p.Number = n;
      TQRPageItem t;
      t.Text = "oldal " + std::to_string(n);
      p.Items.push_back(t);
      pages.push_back(p);
    }
  }

  static int PdfPages(const std::string& path) {
    FILE* pipe = popen(("pdfinfo '" + path + "' | grep '^Pages:'").c_str(), "r");
    int n = -1;
    if (pipe) {
      if (fscanf(pipe, "Pages: %d", &n) != 1) n = -1;
      pclose(pipe);
    }
    return n;
  }
};

}  // namespace

TEST_F(PrinterFixture, PrinterIndexFollowsTheList) {
  EXPECT_EQ(printer.Printers(), (std::vector<std::string>{"Iroda", "Pénztár"}));
  EXPECT_EQ(printer.PrinterIndex(), 0);  // the default printer
  printer.SetPrinterIndex(1);
  EXPECT_EQ(printer.PrinterIndex(), 1);
  printer.SetPrinterIndex(5);  // not listed: ignored
  EXPECT_EQ(printer.PrinterIndex(), 1);
  printer.Configure({{"Új", "x"}, {"Pénztár", "y"}});
  printer.SetPrinterIndex(1);
  printer.Refresh();
  EXPECT_EQ(printer.PrinterIndex(), 1);
  printer.SetPrinterIndex(-1);
  EXPECT_EQ(printer.PrinterIndex(), 0);
  printer.Configure({});
  EXPECT_EQ(printer.PrinterIndex(), -1);
  EXPECT_THROW(printer.PrintPages(pages, -1, 1, 3, 1, true, "x"), EQuickRepError);
}

TEST_F(PrinterFixture, PrintsTheRangeAndCopiesIntoThePrintersFolder) {
  const struct {
    int from, to, copies;
    bool collate;
    int sheets, first, last;
  } cases[] = {
      {0, 0, 1, true, 3, 1, 3},   // 0: all pages
      {2, 3, 2, true, 4, 2, 3},   // collated copies of a range
      {2, 9, 2, false, 4, 2, 3},  // the range is clamped to the pages there are
      {1, 1, 0, true, 1, 1, 1},   // at least one copy
  };
  for (const auto& c : cases) {
    TPrintJob job = printer.PrintPages(pages, 1, c.from, c.to, c.copies, c.collate, "Napló/összesítő");
    EXPECT_EQ(job.PrinterName, "Pénztár");
    EXPECT_EQ(job.FromPage, c.first);
    EXPECT_EQ(job.ToPage, c.last);
    EXPECT_EQ(job.Sheets, c.sheets);
    EXPECT_EQ(fs::path(job.FileName).parent_path(), root / "penztar");
    EXPECT_EQ(PdfPages(job.FileName), c.sheets) << job.FileName;
  }
  ASSERT_EQ(printer.Jobs().size(), 4u);
  // Titles make file names; a second job of one title does not overwrite the first.
  EXPECT_EQ(fs::path(printer.Jobs()[0].FileName).filename().string(), "Napl\xC3\xB3_\xC3\xB6sszes\xC3\xADt\xC5\x91.pdf");
  EXPECT_EQ(fs::path(printer.Jobs()[1].FileName).filename().string(),
            "Napl\xC3\xB3_\xC3\xB6sszes\xC3\xADt\xC5\x91 (2).pdf");
  for (const auto& e : fs::directory_iterator(root / "penztar")) EXPECT_EQ(e.path().extension(), ".pdf");
}

TEST_F(PrinterFixture, EmptyRangePrintsNothing) {
  TPrintJob job = printer.PrintPages(pages, 0, 3, 2, 1, true, "x");
  EXPECT_EQ(job.Sheets, 0);
  EXPECT_TRUE(job.FileName.empty());
  EXPECT_FALSE(fs::exists(root / "iroda"));
  EXPECT_TRUE(printer.Jobs().empty());
}

TEST_F(PrinterFixture, PrintToAGivenFile) {
  std::string file = (root / "kimenet.pdf").string();
  fs::create_directories(root);
  TPrintJob job = printer.PrintPages(pages, 0, 1, 2, 1, true, "", file);
  EXPECT_EQ(job.FileName, file);
  EXPECT_EQ(PdfPages(file), 2);
  EXPECT_FALSE(fs::exists(root / "iroda"));
}

TEST_F(PrinterFixture, AFailedWriteLeavesNoFileAndSaysWhichInHungarian) {
  fs::create_directories(root);
  { std::FILE* f = std::fopen((root / "iroda").c_str(), "w"); std::fclose(f); }  // the folder is a file
  try {
    printer.PrintPages(pages, 0, 1, 3, 1, true, "Sz\xE1mviteli bizonylat");
    ADD_FAILURE() << "printed";
  } catch (const EQuickRepError& e) {
    // Code page 1250, as the box shows it: the file name as the person knows it.
    EXPECT_EQ(std::string(e.Message()), "A nyomtat\xE1s nem siker\xFClt: a(z) \"Sz\xE1mviteli bizonylat.pdf\" f\xE1jl nem "
                                        "\xEDrhat\xF3 ide: " + (root / "iroda").string() + ": Not a directory");
  }
  EXPECT_TRUE(printer.Jobs().empty());
}

// A print killed half-way (here by the file size limit, as a crash would end it) leaves no
// file under a final name; the next print removes what it left and takes the plain name.
TEST_F(PrinterFixture, AnInterruptedPrintLeavesNoFinalNameAndTheNextTakesThePlainName) {
  std::vector<TQRPage> many;
  for (int n = 0; n < 40; ++n) many.push_back(pages[static_cast<size_t>(n % 3)]);
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    rlimit limit{2000, 2000};
    setrlimit(RLIMIT_FSIZE, &limit);  // the write past it ends the process (SIGXFSZ)
    printer.PrintPages(many, 0, 1, 40, 1, true, "Tan\xFAs\xEDtv\xE1ny");
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFSIGNALED(status)) << status;
  const std::vector<std::string> left = SettledNamesIn(root / "iroda");
  ASSERT_EQ(left.size(), 1u);  // the unfinished temporary file only
  EXPECT_EQ(left[0].find(".pdf"), std::string::npos) << left[0];

  const TPrintJob job = printer.PrintPages(pages, 0, 1, 3, 1, true, "Tan\xFAs\xEDtv\xE1ny");
  EXPECT_EQ(fs::path(job.FileName).filename().string(), "Tan\xC3\xBAs\xC3\xADtv\xC3\xA1ny.pdf");
  EXPECT_EQ(PdfPages(job.FileName), 3);
  EXPECT_EQ(SettledNamesIn(root / "iroda"), std::vector<std::string>{"Tan\xC3\xBAs\xC3\xADtv\xC3\xA1ny.pdf"});
}

// The process's printer writes into the station's folder the host names, also when the host
// names another; a configuration of its own stays.
TEST_F(PrinterFixture, TheProcessPrinterFollowsTheHostsFolderUntilConfiguredOtherwise) {
  const char* saved = std::getenv("EC_PRINT_FOLDER");
  const std::string before = saved ? saved : "";
  const std::vector<TPrinterInfo> kept = Printer().Configured();
  const std::string a = (root / "a").string(), b = (root / "b").string();
  setenv("EC_PRINT_FOLDER", a.c_str(), 1);
  Printer().Configure(TPrinter::PdfPrinterIn(a));  // as the process started on station a
  setenv("EC_PRINT_FOLDER", b.c_str(), 1);
  EXPECT_EQ(Printer().Configured(), TPrinter::PdfPrinterIn(b));
  EXPECT_EQ(fs::path(Printer().PrintPages(pages, -1, 1, 1, 1, true, "b").FileName).parent_path(), fs::path(b));
  const std::vector<TPrinterInfo> own = {{"Iroda", (root / "iroda").string()}};
  Printer().Configure(own);
  setenv("EC_PRINT_FOLDER", a.c_str(), 1);
  EXPECT_EQ(Printer().Configured(), own);
  if (saved) setenv("EC_PRINT_FOLDER", before.c_str(), 1);
  else unsetenv("EC_PRINT_FOLDER");
  Printer().Configure(kept);
}

// The printer's folder is entered or made only as a folder of its own: a link, a file or a pipe
// standing at its name is told as the folder the print cannot be written into (never waited on),
// and nothing is written where a link points. What holds the folder is the host's choice.
TEST_F(PrinterFixture, APrintIsNeverWrittenThroughWhatStandsAtThePrintFolder) {
  TempDir outside;
  fs::create_directories(root);
  const std::string folder = (root / "iroda").string();
  const struct {
    const char* what;
    std::function<int()> place;
  } cases[] = {
      {"link to a folder", [&] { return symlink(outside.Linux().c_str(), folder.c_str()); }},
      {"link to nothing", [&] { return symlink(outside.Linux("nincs").c_str(), folder.c_str()); }},
      {"pipe", [&] { return mkfifo(folder.c_str(), 0600); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(c.place(), 0);
    std::string told;
    EXPECT_TRUE(standing::EndsInTime(
        [&] {
          try {
            printer.PrintPages(pages, 0, 1, 3, 1, true, "Napl\xF3");
          } catch (const EQuickRepError& e) {
            told = e.Message();
          }
        },
        {folder}));
    EXPECT_EQ(told, "A nyomtat\xE1s nem siker\xFClt: a(z) \"Napl\xF3.pdf\" f\xE1jl nem \xEDrhat\xF3 ide: " + folder + ": Not a directory");
    EXPECT_TRUE(fs::is_empty(outside.Linux()));
    EXPECT_FALSE(fs::exists(outside.Linux("nincs")));
    fs::remove(folder);
  }
  EXPECT_TRUE(printer.Jobs().empty());
  // The folder that holds it may be a link: the host's choice.
  ASSERT_EQ(symlink(outside.Linux().c_str(), (root / "allomas").c_str()), 0);
  printer.Configure({{"Iroda", (root / "allomas" / "print").string()}});
  const TPrintJob job = printer.PrintPages(pages, 0, 1, 3, 1, true, "Napl\xF3");
  EXPECT_EQ(PdfPages(outside.Linux("print/Napl\xC3\xB3.pdf")), 3) << job.FileName;
}

// A name in the print folder that is taken, by a link too, is never written through: the print
// takes the next free name. A temporary file of a print still running (held by its writer) stays;
// one no writer holds any more goes.
TEST_F(PrinterFixture, APrintTakesAFreeNameAndLeavesARunningPrintsTemporaryFile) {
  TempDir outside;
  outside.Write("csali.pdf", "csali");
  fs::create_directories(root / "iroda");
  ASSERT_EQ(symlink(outside.Linux("csali.pdf").c_str(), (root / "iroda" / "Napl\xC3\xB3.pdf").c_str()), 0);
  const HeldFile held((root / "iroda" / (".~nyomtatas-" + std::to_string(getpid()))).string(), ".part", "fut");
  const std::string running = held.Name();
  const std::string ended = EndedWritersName((root / "iroda" / ".~nyomtatas-1").string(), ".part");
  { std::ofstream(ended) << "megszakadt"; }
  const TPrintJob job = printer.PrintPages(pages, 0, 1, 3, 1, true, "Napl\xF3");
  EXPECT_EQ(fs::path(job.FileName).filename().string(), "Napl\xC3\xB3 (2).pdf");
  EXPECT_EQ(PdfPages(job.FileName), 3);
  EXPECT_EQ(outside.Read("csali.pdf"), "csali");
  EXPECT_TRUE(fs::is_symlink(root / "iroda" / "Napl\xC3\xB3.pdf"));
  EXPECT_TRUE(fs::exists(root / "iroda" / running));
  EXPECT_FALSE(fs::exists(ended));
}

namespace {


// Pages enough for a file of some 20 KB, written by cairo in many writes.
std::vector<TQRPage> ManyPages(const std::vector<TQRPage>& pages) {
  std::vector<TQRPage> many;
  for (int n = 0; n < 30; ++n) many.push_back(pages[static_cast<size_t>(n % 3)]);
  return many;
}

}  // namespace

// The disk is full at each point of the file in turn (a file size limit: every write past it
// fails): the print fails naming the system's reason and leaves nothing in the folder, or is
// whole under its name; never a cut file under a final name.
TEST_F(PrinterFixture, ADiskFullAtAnyWriteLeavesNoCutFileAndTellsTheReason) {
  const std::vector<TQRPage> many = ManyPages(pages);
  const fs::path folder = root / "iroda";
  const TPrintJob whole = printer.PrintPages(many, 0, 1, 0, 1, true, "K\xE9szletkimutat\xE1s");
  const auto size = static_cast<long long>(fs::file_size(whole.FileName));
  ASSERT_GT(size, 8000);
  fs::remove(whole.FileName);
  int failed = 0;
  for (long long limit = 0; limit < size + 1024; limit += 512) {
    SCOPED_TRACE(limit);
    std::string told;
    TPrintJob job;
    {
      const ectest::FileSizeLimit full(static_cast<rlim_t>(limit));
      try {
        job = printer.PrintPages(many, 0, 1, 0, 1, true, "K\xE9szletkimutat\xE1s");
      } catch (const EQuickRepError& e) {
        told = e.Message();
      }
    }
    if (limit < size - 256) {
      EXPECT_FALSE(told.empty()) << "printed at a limit below its size";
    }
    if (limit > size + 256) {
      EXPECT_EQ(told, "");
    }
    if (!told.empty()) {
      ++failed;
      EXPECT_EQ(told, "A nyomtat\xE1s nem siker\xFClt: a(z) \"K\xE9szletkimutat\xE1s.pdf\" f\xE1jl nem \xEDrhat\xF3 ide: " +
                          folder.string() + ": File too large");
      EXPECT_EQ(SettledNamesIn(folder), std::vector<std::string>{});
    } else {
      EXPECT_EQ(SettledNamesIn(folder), std::vector<std::string>{"K\xC3\xA9szletkimutat\xC3\xA1s.pdf"});
      EXPECT_EQ(PdfPages(job.FileName), 30);
      fs::remove(job.FileName);
    }
  }
  EXPECT_GT(failed, 10);
  EXPECT_EQ(printer.Jobs().size(), 1u + static_cast<size_t>((size + 1024 + 511) / 512 - failed));
}

// On a disk of its own that is full, out of inodes or read-only, a print fails naming the
// system's reason and leaves nothing; a disk filled at each 4 KiB of the file leaves it whole or
// absent. Where the system allows no file system of a test's own, the test says so and passes.
TEST_F(PrinterFixture, OnASmallDiskAPrintIsWholeOrAbsentAndTellsTheSystemsReason) {
  const std::vector<TQRPage> many = ManyPages(pages);
  const std::string report = ectest::InForkedChild([&]() -> std::string {
    std::string wrong;
    const std::string disk = (root / "disk").string();
    const fs::path folder = root / "disk" / "print";
    const std::string shown = "A nyomtat\xE1s nem siker\xFClt: a(z) \"Napl\xF3.pdf\" f\xE1jl nem \xEDrhat\xF3 ide: " +
                              folder.string() + ": ";
    const auto print = [&]() -> std::string {
      try {
        return "printed " + std::to_string(PdfPages(printer.PrintPages(many, 0, 1, 0, 1, true, "Napl\xF3").FileName));
      } catch (const EQuickRepError& e) {
        return e.Message();
      }
    };
    const struct {
      const char* what;
      const char* options;
      std::function<void()> make;
      const char* reason;
    } cases[] = {
        {"no space", "size=1m", [&] { ectest::LeaveFree(disk, 0); }, "No space left on device"},
        {"no inodes", "size=1m,nr_inodes=16",
         [&] {
           for (int n = 0; std::ofstream(disk + "/f" + std::to_string(n)); ++n) {
           }
         },
         "No space left on device"},
        {"read-only", "size=1m",
         [&] { mount(nullptr, disk.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr); }, "Read-only file system"},
    };
    for (const auto& c : cases) {
      if (!ectest::MountSmallDisk(disk, c.options)) return "skip";
      printer.Configure({{"Iroda", folder.string()}});
      fs::create_directories(folder);
      c.make();
      const std::string told = print();
      if (told != shown + c.reason) wrong += std::string(c.what) + ": " + told + "\n";
      if (!SettledNamesIn(folder).empty()) wrong += std::string(c.what) + ": left " + SettledNamesIn(folder).front() + "\n";
      umount2(disk.c_str(), MNT_DETACH);
    }
    if (!ectest::MountSmallDisk(disk, "size=1m")) return "skip";
    fs::create_directories(folder);
    int failed = 0, printed = 0;
    for (long long free = 0; free < 64 * 1024 && printed < 2; free += 4096) {
      ectest::LeaveFree(disk, free);
      const std::string told = print();
      const std::vector<std::string> left = SettledNamesIn(folder);
      if (told == "printed 30" && left == std::vector<std::string>{"Napl\xC3\xB3.pdf"}) {
        ++printed;
        fs::remove(folder / left[0]);
      } else if (told == shown + "No space left on device" && left.empty()) {
        ++failed;
      } else {
        wrong += std::to_string(free) + " bytes free: " + told + (left.empty() ? "" : ", left " + left[0]) + "\n";
        for (const auto& name : left) fs::remove(folder / name);
      }
    }
    return wrong + std::to_string(failed > 1) + " " + std::to_string(printed);
  });
  if (report == "skip") GTEST_SKIP() << "no file system of a test's own here";
  EXPECT_EQ(report, "1 2");
}

// The print folder on a FAT and on an exFAT stick, whose drivers keep no second name of a file and
// rename only replacing: a print stands whole under its name, the next of that title under "(2)",
// nothing beside them; where the file system takes no letter beyond ASCII (fusefat) the name is
// the title's in ASCII. A stick that cannot take the print tells why: full, write-protected, or a
// name given that its file system refuses. Where the machine allows no FUSE, the test says why.
TEST_F(PrinterFixture, OnAFatOrExFatStickAPrintIsWholeUnderItsNameOrToldWhyNot) {
  const struct {
    FatKind kind;
    const char* name;
    const char* first;   // the names of two prints of "Készletkimutatás"
    const char* second;
  } media[] = {
      {FatKind::Fat, "fat", "Keszletkimutatas.pdf", "Keszletkimutatas (2).pdf"},
      {FatKind::ExFat, "exfat", "K\xC3\xA9szletkimutat\xC3\xA1s.pdf", "K\xC3\xA9szletkimutat\xC3\xA1s (2).pdf"},
  };
  for (const auto& medium : media) {
    SCOPED_TRACE(medium.name);
    FatMedium stick((root / (std::string(medium.name) + ".img")).string(), (root / medium.name).string(), medium.kind);
    if (!stick.skip.empty()) GTEST_SKIP() << "No " << medium.name << " stick: " << stick.skip;
    const fs::path folder = root / medium.name / "print";
    printer.Configure({{"Iroda", folder.string()}});
    const std::vector<TQRPage> many = ManyPages(pages);
    for (const char* expected : {medium.first, medium.second}) {
      TPrintJob job;
      try {
        job = printer.PrintPages(many, 0, 1, 0, 1, true, "K\xE9szletkimutat\xE1s");
      } catch (const EQuickRepError& e) {
        ADD_FAILURE() << std::string(e.Message());
      }
      EXPECT_EQ(job.FileName, (folder / expected).string());
      EXPECT_EQ(PdfPages(job.FileName), 30);
    }
    const std::vector<std::string> printed = {medium.second, medium.first};  // as listed, in order
    EXPECT_EQ(SettledNamesIn(folder), printed);
    // Four workstations printing the title at once each take a name of their own.
    std::vector<pid_t> children;
    for (int n = 0; n < 4; ++n) {
      const pid_t child = fork();
      if (child == 0) {
        try {
          printer.PrintPages(many, 0, 1, 0, 1, true, "K\xE9szletkimutat\xE1s");
          _exit(0);
        } catch (...) {
          _exit(1);
        }
      }
      children.push_back(child);
    }
    for (const pid_t child : children) {
      int status = -1;
      EXPECT_EQ(waitpid(child, &status, 0), child);
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    }
    const std::vector<std::string> all = SettledNamesIn(folder);
    EXPECT_EQ(all.size(), 6u);
    for (const std::string& name : all) EXPECT_EQ(PdfPages((folder / name).string()), 30) << name;
    for (const std::string& name : all)
      if (std::find(printed.begin(), printed.end(), name) == printed.end()) fs::remove(folder / name);

    const std::string told = "A nyomtat\xE1s nem siker\xFClt: a(z) \"K\xE9szletkimutat\xE1s.pdf\" f\xE1jl nem \xEDrhat\xF3 ide: " +
                             folder.string() + ": ";
    const auto print = [&](const std::string& file = "") -> std::string {
      try {
        printer.PrintPages(many, 0, 1, 0, 1, true, "K\xE9szletkimutat\xE1s", file);
        return "printed";
      } catch (const EQuickRepError& e) {
        return e.Message();
      }
    };
    if (medium.kind == FatKind::Fat) {
      EXPECT_EQ(print((folder / "K\xC3\xA9szletkimutat\xC3\xA1s.pdf").string()),
                told + "a mappa f\xE1jlrendszere nem fogad el ilyen f\xE1jlnevet");
      EXPECT_EQ(SettledNamesIn(folder), printed);
    }
    stick.Fill("fill");
    EXPECT_EQ(print(), told + "No space left on device");
    EXPECT_EQ(SettledNamesIn(folder), printed);
    fs::remove(root / medium.name / "fill");
    stick.Remount(false);
    ASSERT_EQ(stick.skip, "");
    EXPECT_EQ(print(), told + "Read-only file system");
    EXPECT_EQ(SettledNamesIn(folder), printed);
  }
}
