// A removable medium for a test that is put in and pulled out at will: its contents live on a
// file system of its own (a tmpfs mounted at store), and putting it in mounts that at the mount
// point (a bind mount: a device other than the folder holding the mount point); pulling it
// detaches that mount at once (as a stick pulled out), leaving the mount point the station's own
// empty folder and the contents kept for the next time it is put in. It can be write-protected
// and filled. Mounting needs root where the system allows it; where it does not, skip tells why
// and nothing is mounted. Everything is unmounted with the test.
#pragma once

#include <sys/mount.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "base/SystemReason.h"

class StickMedium {
 public:
  StickMedium(const std::string& store, const std::string& mountPoint) : store_(store), mountPoint_(mountPoint) {
    std::error_code ignored;
    std::filesystem::create_directories(store, ignored);
    std::filesystem::create_directories(mountPoint, ignored);
    if (mount("tmpfs", store.c_str(), "tmpfs", 0, "size=1m") != 0) {
      skip = std::string("no mount here (root, where the system allows it): ") + ec::SystemReason(errno);
      return;
    }
    stored_ = true;
    PutIn();
  }
  ~StickMedium() {
    Pull();
    if (stored_) umount2(store_.c_str(), MNT_DETACH);
  }
  StickMedium(const StickMedium&) = delete;
  StickMedium& operator=(const StickMedium&) = delete;

  // Mounts the medium at the mount point (when it is not there already).
  void PutIn() {
    if (!stored_ || in_) return;
    if (mount(store_.c_str(), mountPoint_.c_str(), nullptr, MS_BIND, nullptr) != 0) {
      skip = std::string("no bind mount here: ") + ec::SystemReason(errno);
      return;
    }
    in_ = true;
  }
  // Pulls it out at once: what holds it open sees it no more at the mount point.
  void Pull() {
    if (in_) umount2(mountPoint_.c_str(), MNT_DETACH);
    in_ = false;
  }
  bool In() const { return in_; }
  // Slides its write-protect switch (the medium put in is mounted again read-only, or writable).
  void Protect(bool on) {
    const unsigned long flags = MS_REMOUNT | MS_BIND | (on ? MS_RDONLY : 0);
    if (in_ && mount(nullptr, mountPoint_.c_str(), nullptr, flags, nullptr) != 0)
      skip = std::string("no read-only remount here: ") + ec::SystemReason(errno);
  }
  // Fills it to its last byte with the file name of its own (removed to make room again).
  void Fill(const std::string& name) {
    std::ofstream out(store_ + "/" + name, std::ios::binary);
    const std::string page(4096, 'x');
    while (out.write(page.data(), static_cast<std::streamsize>(page.size())) && out.flush()) {
    }
  }

  std::string skip;

 private:
  std::string store_, mountPoint_;
  bool stored_ = false;
  bool in_ = false;
};

// The calls of a whole write onto the medium (WinWriteFileIn), in order, each with whether the
// message stands on the medium once a stick is pulled before it ("": after the last call): from
// the naming on it does.
inline std::vector<std::pair<std::string, bool>> MediumWriteCalls() {
  return {{"CreateFileA", false}, {"WriteFile", false}, {"FlushFileBuffers", false}, {"MoveFileA", false},
          {"ReadFile", true},     {"FlushFileBuffers", true}, {"", true}};
}
