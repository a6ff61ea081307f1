// A FAT medium for a test: an image made with mkfs.vfat (dosfstools) and mounted with fusefat at
// a folder, writable or write-protected (read-only), unmounted with the test. FAT keeps no change
// time of its own (its change time is its last-write time) and a copy may set that back: what a
// disk or a stick of the station shows. Where the machine does not allow it (no /dev/fuse, the
// tools missing, the mount refused), skip tells why and nothing is mounted.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

class FatMedium {
 public:
  // Makes the image (once, empty) and mounts it at mountPoint, which is made when missing.
  FatMedium(const std::string& image, const std::string& mountPoint) : image_(image), mountPoint_(mountPoint) {
    if (access("/dev/fuse", R_OK | W_OK) != 0) {
      skip = "no usable /dev/fuse on this machine";
      return;
    }
    for (const char* tool : {"fusefat", "mkfs.vfat"})
      if (Tool(tool).empty()) {
        skip = std::string("the tool ") + tool + " is missing (Debian packages fusefat and dosfstools)";
        return;
      }
    if (Unmounter().empty()) {
      skip = "the tool fusermount is missing (Debian package fuse)";
      return;
    }
    std::error_code ignored;
    std::filesystem::create_directories(mountPoint, ignored);
    if (!std::filesystem::exists(image)) {
      { std::ofstream(image, std::ios::binary); }
      std::filesystem::resize_file(image, 4 << 20, ignored);
      if (Run({Tool("mkfs.vfat"), image}) != 0) {
        skip = "mkfs.vfat could not make a FAT image";
        return;
      }
    }
    Mount(true);
  }
  ~FatMedium() { Unmount(); }
  FatMedium(const FatMedium&) = delete;
  FatMedium& operator=(const FatMedium&) = delete;

  // Mounts it again, writable or write-protected.
  void Remount(bool writable) {
    Unmount();
    Mount(writable);
  }

  // Kills its driver (the fusefat process serving it) as a crash would: from then on every call on
  // the medium, through a folder or file held open too, fails (ENOTCONN), as a stick whose driver
  // died. Waits for that, up to a bound (false past it). Remount serves it again.
  bool KillDriver() {
    const pid_t driver = Driver();
    if (driver <= 0 || kill(driver, SIGKILL) != 0) return false;
    const auto bound = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    struct stat st;
    while (stat(mountPoint_.c_str(), &st) == 0 || errno != ENOTCONN) {
      if (std::chrono::steady_clock::now() > bound) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
  }

  std::string skip;

 private:
  // The fusefat process serving this image at this mount point (its arguments name both); 0 when
  // none runs.
  pid_t Driver() const {
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
      const std::string pid = entry.path().filename().string();
      if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
      std::ifstream in(entry.path() / "cmdline", std::ios::binary);
      std::vector<std::string> args;
      for (std::string arg; std::getline(in, arg, '\0');) args.push_back(arg);
      if (args.empty() || args[0].find("fusefat") == std::string::npos) continue;
      bool image = false, point = false;
      for (const std::string& arg : args) image = image || arg == image_, point = point || arg == mountPoint_;
      if (image && point) return static_cast<pid_t>(std::stol(pid));
    }
    return 0;
  }

  void Mount(bool writable) {
    if (Run({Tool("fusefat"), "-o", writable ? "rw+" : "ro", image_, mountPoint_}) != 0) {
      skip = "fusefat could not mount a FAT image here";
      return;
    }
    mounted_ = true;
  }
  void Unmount() {
    if (mounted_) Run({Unmounter(), "-u", "-z", mountPoint_});
    mounted_ = false;
  }
  // The program's path in the usual folders; empty when there is none.
  static std::string Tool(const std::string& name) {
    for (const char* folder : {"/usr/bin/", "/usr/sbin/", "/bin/", "/sbin/"})
      if (access((folder + name).c_str(), X_OK) == 0) return folder + name;
    return "";
  }
  static std::string Unmounter() { return Tool("fusermount").empty() ? Tool("fusermount3") : Tool("fusermount"); }
  // Runs the program with its output dropped; its exit status (-1 when it did not run).
  static int Run(const std::vector<std::string>& args) {
    const pid_t child = fork();
    if (child < 0) return -1;
    if (child == 0) {
      std::vector<char*> argv;
      for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      const int null = open("/dev/null", O_WRONLY);
      if (null >= 0) dup2(null, 1), dup2(null, 2);
      execv(argv[0], argv.data());
      _exit(127);
    }
    int status = 0;
    if (waitpid(child, &status, 0) != child) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  std::string image_, mountPoint_;
  bool mounted_ = false;
};
