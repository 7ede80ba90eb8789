#pragma once
// The tick count (milliseconds since an arbitrary start, wrapping at 32 bits)
// and the system time in UTC.
#include <cstdint>

#include "platform/plat_faults.h"

namespace plat {

uint32_t tickCount();
SystemTime systemTime();

}  // namespace plat
