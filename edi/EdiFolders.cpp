#include "edi/EdiFolders.h"

#include <deque>
#include <mutex>

namespace vodfolders {

namespace {

constexpr size_t kVouchedKept = 512;

std::mutex vouchedMutex;
std::deque<FileStamp> vouched;

}  // namespace

void Vouch(const FileStamp& stamp) {
  std::lock_guard<std::mutex> lock(vouchedMutex);
  vouched.push_back(stamp);
  if (vouched.size() > kVouchedKept) vouched.pop_front();
}

bool Vouched(const FileStamp& stamp) {
  std::lock_guard<std::mutex> lock(vouchedMutex);
  for (const FileStamp& kept : vouched)
    if (SameFile(kept, stamp)) return true;
  return false;
}

}  // namespace vodfolders
