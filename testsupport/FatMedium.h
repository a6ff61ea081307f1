// A FAT medium for a test: an image made with mkfs.vfat (dosfstools) and mounted with fusefat at
// a folder, writable or write-protected (read-only), unmounted with the test; or an exFAT one
// (FatKind::ExFat): made with mkfs.exfat (exfatprogs), put on a loop device (losetup) and mounted
// with mount.exfat-fuse (exfat-fuse), which takes only a block device. FAT keeps no change
// time of its own (its change time is its last-write time) and a copy may set that back: what a
// disk or a stick of the station shows. Neither keeps a second name of a file (no hard links) nor
// moves one without replacing (renameat2's RENAME_NOREPLACE). Where the machine does not allow it
// (no /dev/fuse, the tools missing, no loop device, the mount refused), skip tells why and nothing
// is mounted.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

enum class FatKind { Fat, ExFat };

// The names in a folder, sorted, once a FUSE driver has let go of every file it hid: a file
// removed or replaced before the driver has seen its last close (which reaches it later, apart
// from the close) is kept under a name ".fuse_hidden…" until then. Waits for that, up to a bound
// past which the names are given as they stand. A folder that cannot be read gives none.
inline std::vector<std::string> SettledNamesIn(const std::filesystem::path& folder) {
  const auto bound = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  for (;;) {
    std::vector<std::string> names;
    bool hidden = false;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(folder, ec)) {
      names.push_back(e.path().filename().string());
      hidden = hidden || names.back().rfind(".fuse_hidden", 0) == 0;
    }
    std::sort(names.begin(), names.end());
    if (!hidden || std::chrono::steady_clock::now() > bound) return names;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

class FatMedium {
 public:
  // Makes the image (once, empty) and mounts it at mountPoint, which is made when missing.
  FatMedium(const std::string& image, const std::string& mountPoint, FatKind kind = FatKind::Fat)
      : image_(image), mountPoint_(mountPoint), exfat_(kind == FatKind::ExFat) {
    if (access("/dev/fuse", R_OK | W_OK) != 0) {
      skip = "no usable /dev/fuse on this machine";
      return;
    }
    const std::vector<std::string> tools =
        exfat_ ? std::vector<std::string>{"mount.exfat-fuse", "mkfs.exfat", "losetup"}
               : std::vector<std::string>{"fusefat", "mkfs.vfat"};
    for (const std::string& tool : tools)
      if (Tool(tool).empty()) {
        skip = "the tool " + tool +
               (exfat_ ? " is missing (Debian packages exfat-fuse, exfatprogs and mount)"
                       : " is missing (Debian packages fusefat and dosfstools)");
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
      if (Run({Tool(exfat_ ? "mkfs.exfat" : "mkfs.vfat"), image}) != 0) {
        skip = exfat_ ? "mkfs.exfat could not make an exFAT image" : "mkfs.vfat could not make a FAT image";
        return;
      }
    }
    if (exfat_) {
      // The driver takes a block device only: the image on a loop device of its own.
      std::string device;
      if (Run({Tool("losetup"), "--find", "--show", image}, &device) != 0 || device.empty()) {
        skip = "no loop device here for an exFAT image (losetup)";
        return;
      }
      device_ = device.substr(0, device.find('\n'));
    }
    Mount(true);
  }
  ~FatMedium() {
    Unmount();
    if (!device_.empty()) Run({Tool("losetup"), "-d", device_});  // let go once its mount is gone
  }
  FatMedium(const FatMedium&) = delete;
  FatMedium& operator=(const FatMedium&) = delete;

  // Mounts it again, writable or write-protected, once the driver that served it has ended (an
  // exFAT driver still closing its device would refuse the next).
  void Remount(bool writable) {
    Unmount();
    const auto bound = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (Driver() > 0 && std::chrono::steady_clock::now() < bound)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    Mount(writable);
  }

  // Fills it to its last byte with the file name (removed to make room again): written in ever
  // smaller pieces, for a driver that refuses a write it cannot take whole.
  void Fill(const std::string& name) {
    const int fd = open((mountPoint_ + "/" + name).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    const std::string block(1 << 16, 'x');
    for (size_t size = block.size(); fd >= 0 && size > 0; size /= 2)
      while (write(fd, block.data(), size) > 0) {
      }
    if (fd >= 0) close(fd);
  }

  // Kills its driver (the fusefat process serving it) as a crash would: from then on every call on
  // the medium, through a folder or file held open too, fails (ENOTCONN), as a stick whose driver
  // died. Waits for that, up to a bound (false past it). Remount serves it again.
  bool KillDriver() {
    const pid_t driver = Driver();
    if (driver <= 0 || kill(driver, SIGKILL) != 0) return false;
    const auto bound = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    struct stat st;
    while (stat(mountPoint_.c_str(), &st) == 0 || errno != ENOTCONN) {
      if (std::chrono::steady_clock::now() > bound) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
  }

  std::string skip;

 private:
  // The driver process serving this image (its loop device) at this mount point (its arguments
  // name both); 0 when none runs.
  pid_t Driver() const {
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
      const std::string pid = entry.path().filename().string();
      if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
      std::ifstream in(entry.path() / "cmdline", std::ios::binary);
      std::vector<std::string> args;
      for (std::string arg; std::getline(in, arg, '\0');) args.push_back(arg);
      if (args.empty() || args[0].find(exfat_ ? "exfat" : "fusefat") == std::string::npos) continue;
      bool image = false, point = false;
      for (const std::string& arg : args) image = image || arg == Source(), point = point || arg == mountPoint_;
      if (image && point) return static_cast<pid_t>(std::stol(pid));
    }
    return 0;
  }

  // What the driver mounts: the image, or the loop device holding it.
  const std::string& Source() const { return exfat_ ? device_ : image_; }
  void Mount(bool writable) {
    const int status = exfat_ ? Run({Tool("mount.exfat-fuse"), "-o", writable ? "rw" : "ro", device_, mountPoint_})
                              : Run({Tool("fusefat"), "-o", writable ? "rw+" : "ro", image_, mountPoint_});
    if (status != 0) {
      skip = exfat_ ? "mount.exfat-fuse could not mount an exFAT image here" : "fusefat could not mount a FAT image here";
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
  // Runs the program with its output dropped, or its standard output read into *output; its exit
  // status (-1 when it did not run).
  static int Run(const std::vector<std::string>& args, std::string* output = nullptr) {
    int pipeEnds[2] = {-1, -1};
    if (output && pipe2(pipeEnds, O_CLOEXEC) != 0) return -1;
    const pid_t child = fork();
    if (child < 0) return -1;
    if (child == 0) {
      std::vector<char*> argv;
      for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      const int null = open("/dev/null", O_WRONLY);
      if (null >= 0) dup2(output ? pipeEnds[1] : null, 1), dup2(null, 2);
      execv(argv[0], argv.data());
      _exit(127);
    }
    if (output) {
      close(pipeEnds[1]);
      char buffer[256];
      for (ssize_t n; (n = read(pipeEnds[0], buffer, sizeof buffer)) > 0 || (n < 0 && errno == EINTR);)
        if (n > 0) output->append(buffer, static_cast<size_t>(n));
      close(pipeEnds[0]);
    }
    int status = 0;
    if (waitpid(child, &status, 0) != child) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  std::string image_, mountPoint_;
  bool exfat_ = false;
  std::string device_;  // the loop device of an exFAT image
  bool mounted_ = false;
};
