#pragma once
// The dictionary service's result words, as this edition reports them.
#include "runtime/qx_edition.h"
#include "runtime/qx_types.h"

namespace edct {

inline constexpr QxResult kBadVersion = qx::result(0x81e02001);     // interface version; export byte order or kind
inline constexpr QxResult kNullPointer = qx::result(0x81e02006);
inline constexpr QxResult kBadFlags = qx::result(0x81e02007);
inline constexpr QxResult kDeadRecord = qx::result(0x81e02008);     // the object's resource record lost its magic
inline constexpr QxResult kArrayTooSmall = qx::result(0x81e02009);
// A value of a multi-value key too large for its 16-bit size half.
inline constexpr QxResult kValueTooLarge = qx::result(0x81e02009);
inline constexpr QxResult kOutOfMemory = qx::result(0x81e0200a);
inline constexpr QxResult kBlockFailed = qx::result(0x81e02100);    // the binary block around the data
inline constexpr QxResult kBadUtf8 = qx::result(0x81e02105);
inline constexpr QxResult kSyntax = qx::result(0x81e0210b);
inline constexpr QxResult kBadListValue = qx::result(0x81e02402);   // content 0 without its two closing zeros
inline constexpr QxResult kReadOnly = qx::result(0x81e02403);
inline constexpr QxResult kKeyNotFound = qx::result(0x81e02404);
inline constexpr QxResult kWriteFailed = qx::result(0x81e02409);
inline constexpr QxResult kReadFailed = qx::result(0x81e0240a);
inline constexpr QxResult kListed = qx::result(0x81e0240b);
inline constexpr QxResult kAlreadyListed = qx::result(0x81e0240c);
inline constexpr QxResult kNotListed = qx::result(0x81e0240d);
inline constexpr QxResult kMalformed = qx::result(0x81e0240e);
inline constexpr QxResult kForeignBinary = qx::result(0x81e02412);
inline constexpr QxResult kIterAtEnd = qx::result(0x81e00410);
inline constexpr QxResult kIteratorOpen = qx::result(0x81e00411);
inline constexpr QxResult kNegativeClassCount = qx::result(0x81e00413);
inline constexpr QxResult kCallbackRefused = qx::result(0x81e00414);
inline constexpr QxResult kNodePoolExhausted = qx::result(0x8000200A);
inline constexpr QxResult kCursorOverflow = qx::result(0x8010A009);

}  // namespace edct
