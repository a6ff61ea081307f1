#include "platform/win/ModuleCalls.h"

#include <atomic>

namespace {

std::atomic<int> running{0};

}  // namespace

inline namespace ecwin {

void ModuleCallTaken() { running.fetch_add(1, std::memory_order_acq_rel); }
void ModuleCallLetGo() { running.fetch_sub(1, std::memory_order_acq_rel); }
bool ModuleCallRuns() { return running.load(std::memory_order_acquire) > 0; }

}  // namespace ecwin
