#pragma once
// What the message functions share among their files.
#include "runtime/qx_msg.h"

namespace qx::msg {

inline constexpr QxResult kInconsistent = 0x81A02000;
inline constexpr QxResult kNotSupported = 0x81A02001;
inline constexpr QxResult kInvalid = 0x81A02007;
inline constexpr QxResult kOutOfMemory = 0x81A0200A;
inline constexpr QxResult kAbsent = 0x81A02014;
inline constexpr QxResult kPresent = 0x81A02018;
inline constexpr QxResult kSizesDiffer = 0x81A02019;

// The first block with the tag, or null.
MessageBlock* find(const MessageObject* message, uint32_t tag);

}  // namespace qx::msg
