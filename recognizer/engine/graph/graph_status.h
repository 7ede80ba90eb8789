#pragma once
// Status numbers shared by the containers of the graph search: the plain
// engine-core numbers and the failure words some functions report instead.
#include <cstdint>

#include "runtime/qx_edition.h"
#include "runtime/qx_types.h"

namespace graphstatus {

inline constexpr int kOk = 0;
inline constexpr int kNoMemory = 10;           // pointer arrays, rings, lists
inline constexpr int kCountOverflow = 270;     // an index or count beyond 24 bits
inline constexpr int kImageRefused = 5416;     // an image this code cannot take
inline constexpr QxResult kOutOfMemory = qx::result(0x8000200A);
inline constexpr QxResult kInvalidArgument = qx::result(0x80002007);

}  // namespace graphstatus
