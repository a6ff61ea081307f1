// The shared module's database handler, as the settlement's data modules reach it.
#pragma once

#include "core/SharedDataModule.h"

namespace settlement {

inline DbHandler& Db() { return *dmShared->Db; }

}  // namespace settlement
