// The command lines of ecdll-host and ec-grow-station, run as a user runs them: from a folder
// of their own, with relative paths.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "testsupport/TempDir.h"

namespace {

const std::string kHost = ECDLL_HOST_FILE;
const std::string kGrow = EC_GROW_STATION_FILE;
// The programs as an installation ships them, here lying in the build folder.
const std::string kInstalledHost = ECDLL_HOST_INSTALLED_FILE;
const std::string kInstalledGrow = EC_GROW_STATION_INSTALLED_FILE;

struct Ran {
  int status = -1;
  std::string out, err;
};

// Runs the command line in the folder; its exit status and what it printed.
Ran RunIn(const TempDir& dir, const std::string& command) {
  const std::string line = "cd " + dir.Linux() + " && " + command + " >" + dir.Linux("out.txt") + " 2>" + dir.Linux("err.txt");
  const int status = std::system(line.c_str());
  Ran run;
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  run.out = dir.Read("out.txt");
  run.err = dir.Read("err.txt");
  return run;
}

// Starts the host in the folder with args, its standard output and error on out and err; its
// process id. SIGINT is the default's there, as in a shell's foreground.
pid_t StartHostIn(const TempDir& dir, std::vector<std::string> args, int out, int err) {
  args.insert(args.begin(), kHost);
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  const std::string folder = dir.Linux();
  const pid_t child = fork();
  if (child == 0) {
    if (chdir(folder.c_str()) != 0 || dup2(out, STDOUT_FILENO) < 0 || dup2(err, STDERR_FILENO) < 0) _exit(127);
    signal(SIGINT, SIG_DFL);
    execv(argv[0], argv.data());
    _exit(127);
  }
  return child;
}

bool HoldsADatabase(const std::string& folder) {
  std::error_code error;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder, error))
    if (entry.path().extension() == ".db") return true;
  return false;
}


TEST(HostPrograms, WrongCommandLinesAreRefusedWithTheirReasonAndHelpDescribesEveryOption) {
  TempDir dir;
  struct {
    std::string command;
    int status;
    std::string said;  // on standard error, or for --help on standard output
  } cases[] = {
      {kHost, 2, "a data folder and a scenario are needed"},
      {kHost + " --bogus station demo.txt", 2, "unknown option --bogus"},
      {kHost + " station demo.txt --seed", 2, "--seed takes a value"},
      {kHost + " --help", 0, "--module FILE"},
      {kHost + " --help", 0, "--seed FOLDER"},
      {kHost + " station demo.txt --locale", 2, "--locale takes a value"},
      {kHost + " --locale xx_NONE.UTF-8 station demo.txt", 2, "the locale \"xx_NONE.UTF-8\" is not installed"},
      {kHost + " --help", 0, "--locale NAME"},
      {kGrow + " --days abc grown", 2, "--days takes a whole number of 0 or more, not abc"},
      {kGrow + " --days -1 grown", 2, "--days takes a whole number of 0 or more, not -1"},
      {kGrow + " --per-day 0 grown", 2, "--per-day takes a whole number of 1 or more, not 0"},
      {kGrow + " --settled-after 3x grown", 2, "--settled-after takes a whole number of 0 or more, not 3x"},
      {kGrow + " grown other", 2, "one folder only"},
      {kGrow, 2, "no folder given"},
      {kGrow + " --help", 0, "--settled-after N"},
      {kGrow + " --help", 0, "--scenario FILE"},
  };
  for (const auto& c : cases) {
    const Ran run = RunIn(dir, c.command);
    EXPECT_EQ(c.status, run.status) << c.command;
    EXPECT_NE(std::string::npos, (c.status == 0 ? run.out : run.err).find(c.said)) << c.command << "\n" << run.err;
    EXPECT_FALSE(std::filesystem::exists(dir.Linux("grown"))) << c.command;
  }
}

TEST(HostPrograms, ThePathsGivenAreTakenFromTheFolderTheProgramStartedIn) {
  TempDir dir;
  dir.Write("day.txt", "init\nexpect 0\n");
  const Ran host = RunIn(dir, kHost + " station day.txt");
  EXPECT_EQ(0, host.status) << host.out << host.err;
  EXPECT_TRUE(HoldsADatabase(dir.Linux("station")));
  const Ran grow = RunIn(dir, kGrow + " --days 1 --per-day 1 --scenario day.txt grown");
  EXPECT_EQ(0, grow.status) << grow.out << grow.err;
  EXPECT_TRUE(HoldsADatabase(dir.Linux("grown")));
}

TEST(HostPrograms, AStationThatCannotBeMadeLeavesNothingAndNamesTheSystemsReason) {
  TempDir dir;
  dir.Write("day.txt", "init\nexpect 0\n");
  dir.Write("mine/notes.txt", "keep");
  dir.Write("afile", "keep");
  struct {
    std::string command;
    std::string said;
  } cases[] = {
      // The seed cannot be read: the databases made before are removed, the user's file kept.
      {kHost + " --seed nonexistent mine day.txt", "the station cannot be created"},
      {kHost + " --seed nonexistent new/station day.txt", "the station cannot be created"},
      {kHost + " afile day.txt", "cannot be used: not a folder"},
      {kHost + " afile/station day.txt", "cannot be used: Not a directory"},
      // A day that cannot be played grows nothing.
      {kGrow + " --days 1 --per-day 1 --scenario broken.txt grown", "broken.txt:3: the window has no btnFlopy"},
  };
  dir.Write("broken.txt", "init\nmodal TfrmEcMain\n  click btnFlopy\nwindow 1\n");
  for (const auto& c : cases) {
    const Ran run = RunIn(dir, c.command);
    EXPECT_EQ(1, run.status) << c.command;
    EXPECT_NE(std::string::npos, run.err.find(c.said)) << c.command << "\n" << run.err;
    EXPECT_EQ("keep", dir.Read("mine/notes.txt"));
    EXPECT_EQ("keep", dir.Read("afile"));
    EXPECT_FALSE(HoldsADatabase(dir.Linux("mine"))) << c.command;
    EXPECT_FALSE(std::filesystem::exists(dir.Linux("new"))) << c.command;
    EXPECT_FALSE(HoldsADatabase(dir.Linux("grown"))) << c.command;
  }
  // Nothing but the user's file is left in their folder.
  EXPECT_EQ(1, std::distance(std::filesystem::directory_iterator(dir.Linux("mine")), std::filesystem::directory_iterator()));
}

// What the play needs is read and loaded before anything is made. A scenario file that cannot
// be read is a wrong command line, told with the system's reason; a line of it that cannot be
// read is shown as a terminal can show it (a byte-order mark escaped, a long line cut with its
// length); a module that cannot be loaded is told. No station is made.
TEST(HostPrograms, WhatThePlayNeedsIsCheckedBeforeTheStationIsMade) {
  TempDir dir;
  dir.Write("day.txt", "init\nexpect 0\n");
  dir.Write("bom.txt", "\xEF\xBB\xBFinit\n");
  dir.Write("long.txt", "init\n" + std::string(10 << 20, 'x') + "\n");
  dir.Write("outside.txt", "record job\n  text 40 \xC3\x85" "deg\xC3\xA5rd\n");
  dir.Write("wrapped.txt", "init\nwindow 267\n");
  dir.Write("locked.txt", "init\n");
  std::filesystem::permissions(dir.Linux("locked.txt"), std::filesystem::perms::none);
  std::filesystem::create_directory(dir.Linux("folder.txt"));
  struct {
    std::string command;
    int status;
    std::string said;
  } cases[] = {
      {kHost + " station folder.txt", 2, "/folder.txt: cannot be read: Is a directory\n"},
      {kHost + " station missing.txt", 2, "/missing.txt: cannot be read: No such file or directory\n"},
      {kHost + " station locked.txt", 2, geteuid() == 0 ? "" : "/locked.txt: cannot be read: Permission denied\n"},
      {kHost + " station /dev/null/x", 2, "/dev/null/x: cannot be read: Not a directory\n"},
      {kHost + " station bom.txt", 1, "/bom.txt:1: unknown command: \\xEF\\xBB\\xBFinit\n"},
      {kHost + " station long.txt", 1, "/long.txt:2: unknown command: " + std::string(200, 'x') + "... (10485760 bytes)\n"},
      // The call carries the code's low byte alone: window 11 is not played for it.
      {kHost + " station wrapped.txt", 1,
       "/wrapped.txt:2: a window code is 0 to 255, as the call carries its low byte only: 267 would be 11\n"},
      {kHost + " station outside.txt", 1, "/outside.txt:2: text not in code page 1250: the character \"\xC3\x85\" (U+00C5)\n"},
      {kHost + " --module missing.so station day.txt", 1, "cannot load the module: " + dir.Linux("missing.so") + ": cannot open"},
  };
  for (const auto& c : cases) {
    if (c.said.empty()) continue;  // root reads every file
    const Ran run = RunIn(dir, c.command);
    EXPECT_EQ(c.status, run.status) << c.command;
    EXPECT_NE(std::string::npos, run.err.find(c.said)) << c.command << "\n" << run.err.substr(0, 2000);
    EXPECT_LT(run.err.size(), 2000u) << c.command;
    EXPECT_EQ("", run.out) << c.command;
    EXPECT_FALSE(std::filesystem::exists(dir.Linux("station"))) << c.command;
  }
}

// An expectation that did not hold fails the play; standard error names its line, the code and
// text expected and those the call returned.
TEST(HostPrograms, AnExpectationThatDidNotHoldIsToldOnStandardError) {
  TempDir dir;
  dir.Write("day.txt", "init\nexpect 8\nwindow 14\nexpect 0\n");
  const Ran run = RunIn(dir, kHost + " station day.txt");
  EXPECT_EQ(1, run.status) << run.out;
  const std::string day = std::filesystem::canonical(dir.Linux("day.txt")).string();
  EXPECT_NE(std::string::npos, run.err.find("ecdll-host: " + day + ":2: expected 8, the call returned 0\n")) << run.err;
  EXPECT_NE(std::string::npos, run.err.find("ecdll-host: " + day + ":4: expected 0, the call returned 13 \"")) << run.err;
  EXPECT_NE(std::string::npos, run.out.find("scenario FAILED\n")) << run.out;
}

// Ctrl-C during a play: the host says so on standard error and ends as the signal ends a
// process, which a shell reports as status 130.
TEST(HostPrograms, AnInterruptedPlayIsToldAndEndsByTheSignal) {
  TempDir dir;
  // More than a pipe holds: the play waits on its output, which the test stops reading.
  std::string day;
  for (int i = 0; i < 20000; ++i) day += "say " + std::string(100, 'x') + "\n";
  dir.Write("day.txt", day);
  int out[2];
  ASSERT_EQ(0, pipe2(out, O_CLOEXEC));
  const int err = open(dir.Linux("err.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  ASSERT_GE(err, 0);
  const pid_t child = StartHostIn(dir, {"station", "day.txt"}, out[1], err);
  ASSERT_GE(child, 0);
  close(out[1]);
  close(err);
  // The play has begun once the transcript shows its first "say".
  std::string shown;
  char buffer[4096];
  while (shown.find("\nxxx") == std::string::npos) {
    const ssize_t n = read(out[0], buffer, sizeof buffer);
    if (n <= 0) break;
    shown.append(buffer, static_cast<size_t>(n));
  }
  ASSERT_NE(shown.find("\nxxx"), std::string::npos) << shown;
  kill(child, SIGINT);
  int status = 0;
  ASSERT_EQ(child, waitpid(child, &status, 0));
  close(out[0]);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT) << status;
  EXPECT_EQ("ecdll-host: interrupted (Ctrl-C): the play ended before the scenario's end\n", dir.Read("err.txt"));
}

// A play a signal ends, its transcript going to a file: every line played until then is in the
// file, none held back in a buffer, more than a buffer's 4096 bytes or less. The module's window
// call says on standard error that it is under way and waits there for the signal.
TEST(HostPrograms, APlayEndedByASignalLeavesItsTranscriptWholeInAFile) {
  const struct {
    int lines, ending;
  } cases[] = {{3, SIGINT}, {100, SIGINT}, {100, SIGTERM}};
  TempDir dir;  // the station made once, then opened
  for (const auto [lines, ending] : cases) {
    SCOPED_TRACE(std::to_string(lines) + " lines, signal " + std::to_string(ending));
    std::string day, played;
    for (int i = 0; i < lines; ++i) {
      const std::string said = "line " + std::to_string(i) + " " + std::string(60, 'x');
      day += "say " + said + "\n";
      played += said + "\n";
    }
    day += "window 1\nsay never\n";
    played += "> window 1\n";
    dir.Write("day.txt", day);
    const int out = open(dir.Linux("out.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    int err[2];
    ASSERT_EQ(0, pipe2(err, O_CLOEXEC));
    const pid_t child = StartHostIn(dir, {"--module", EC_WAITING_MODULE_FILE, "station", "day.txt"}, out, err[1]);
    ASSERT_GE(child, 0);
    close(out);
    close(err[1]);
    std::string said;
    char buffer[4096];
    for (ssize_t n; said.find("window under way\n") == std::string::npos && (n = read(err[0], buffer, sizeof buffer)) > 0;)
      said.append(buffer, static_cast<size_t>(n));
    kill(child, ending);
    int status = 0;
    ASSERT_EQ(child, waitpid(child, &status, 0));
    close(err[0]);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == ending) << status << "\n" << said;
    // The station's line, then every line played.
    const std::string transcript = dir.Read("out.txt");
    EXPECT_EQ(0u, transcript.rfind("station ", 0)) << transcript;
    EXPECT_EQ(played, transcript.substr(transcript.find('\n') + 1));
  }
}

// An installed program takes nothing from the build folder it lies in: outside an
// installation (it would lie in DIR/lib/ecdll) it names the installation's folder it misses
// and does nothing.
TEST(HostPrograms, AnInstalledProgramOutsideItsInstallationNamesTheMissingFolderAndDoesNothing) {
  TempDir dir;
  dir.Write("day.txt", "init\nexpect 0\n");
  const std::string missing =
      "the installation's folder " +
      std::filesystem::path(kInstalledHost).parent_path().parent_path().parent_path().string() +
      "/lib/ecdll is missing\n";
  for (const std::string& command : {kInstalledHost + " station day.txt", kInstalledGrow + " --days 1 station"}) {
    const Ran run = RunIn(dir, command);
    EXPECT_EQ(1, run.status) << command;
    EXPECT_NE(std::string::npos, run.err.find(missing)) << command << "\n" << run.err;
    EXPECT_EQ("", run.out) << command;
    EXPECT_FALSE(std::filesystem::exists(dir.Linux("station"))) << command;
  }
  // Its help needs no installation.
  EXPECT_EQ(0, RunIn(dir, kInstalledHost + " --help").status);
}

}  // namespace
