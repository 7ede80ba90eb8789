#pragma once
// Offsets of the compiled context image's header words and the positions
// of its body tables for given counts. Every word is in the writer's
// (host) byte order.
#include <cstdint>
#include <cstring>

#include "recognizer/engine/ctxdata/ctxdata.h"
#include "recognizer/grammar/context/grm_context.h"

namespace grm {

// The engine core reads the same layout.
inline constexpr uint32_t kCtxImageFormatMark = ::kCtxImageMark;
inline constexpr uint32_t kCtxImageMarkOffset = 0;
inline constexpr uint32_t kCtxImageSizeOffset = 4;
inline constexpr uint32_t kCtxImageLanguageOffset = 8;
inline constexpr uint32_t kCtxImageSettingAOffset = 136;  // then B, C, D, U, S, P, T, start, end, 0xFFFFFFFF, flags
inline constexpr uint32_t kCtxImageStateCountOffset = 156;
inline constexpr uint32_t kCtxImageHeaderBytes = ::kCtxHeaderBytes;
inline constexpr uint32_t kCtxImageHeaderWordsFromSettingA = 12;
static_assert(kCtxImageSettingAOffset + 4 * kCtxImageHeaderWordsFromSettingA == kCtxImageHeaderBytes);
static_assert(kCtxImageLanguageOffset + kGrmLanguageBlockSize == kCtxImageSettingAOffset);

struct CtxImageLayout {
  uint32_t size;
  uint32_t tables[kGrmCtxTableCount];  // byte offsets, in body order
};

inline uint64_t align4(uint64_t x) { return (x + 3) & ~uint64_t(3); }

// False when the image would not fit its 32-bit size word.
inline bool ctxImageLayout(uint32_t states, uint32_t strings, uint32_t units, uint32_t transitions,
                           CtxImageLayout* out) {
  const uint64_t sizes[kGrmCtxTableCount] = {align4(2 * (uint64_t(strings) + units)), 4 * (uint64_t(states) + 1),
                                             4 * (uint64_t(strings) + 1), align4(2 * uint64_t(states)),
                                             4 * (uint64_t(states) + 1), 4 * uint64_t(transitions)};
  uint64_t at = kCtxImageHeaderBytes;
  for (uint32_t i = 0; i < kGrmCtxTableCount; ++i) {
    out->tables[i] = uint32_t(at);
    at += sizes[i];
    if (at > UINT32_MAX) return false;
  }
  out->size = uint32_t(at);
  return true;
}

inline uint32_t ctxImageWord(const uint8_t* image, uint32_t offset) {
  uint32_t v;
  std::memcpy(&v, image + offset, 4);
  return v;
}

}  // namespace grm
