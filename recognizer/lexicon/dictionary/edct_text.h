#pragma once
// Names and rules shared by the text dictionary reader and writer.
#include <cstdint>
#include <cstring>

#include "recognizer/lexicon/dictionary/edct.h"

namespace edct::text {

inline constexpr uint32_t kPieceBytes = 1024;
inline constexpr char16_t kByteOrderMark = 0xFEFF;

inline constexpr const char* kContentNames[] = {"EDCT_CONTENT_BROAD_NARROWS", "EDCT_CONTENT_USERWORDS",
                                                "EDCT_CONTENT_ORTHOGRAPHIC", "EDCT_CONTENT_SPEECHUNITS"};
inline constexpr const char* kRepresentationNames[] = {"EDCT_REPR_SZZ_STRING", "EDCT_REPR_BINARY",
                                                       "EDCT_REPR_SZ_STRING", "EDCT_REPR_WSZ_STRING"};

// The value syntaxes: one per content kind and representation pairing.
enum class Syntax { kNone, kStringList, kHex, kString, kWideString };

inline Syntax syntaxOf(uint32_t content, uint32_t representation) {
  if (content == EDCT_CONTENT_BROAD_NARROWS && representation == EDCT_REPR_SZZ_STRING) return Syntax::kStringList;
  if ((content == EDCT_CONTENT_USERWORDS || content == EDCT_CONTENT_SPEECHUNITS) && representation == EDCT_REPR_BINARY)
    return Syntax::kHex;
  if (content == EDCT_CONTENT_ORTHOGRAPHIC && representation == EDCT_REPR_SZ_STRING) return Syntax::kString;
  if (content == EDCT_CONTENT_ORTHOGRAPHIC && representation == EDCT_REPR_WSZ_STRING) return Syntax::kWideString;
  return Syntax::kNone;
}

// The number a kind name stands for, or -1.
template <size_t N>
int64_t nameNumber(const char* const (&names)[N], const char* name) {
  for (size_t i = 0; i < N; ++i) {
    if (std::strcmp(names[i], name) == 0) return int64_t(i);
  }
  return -1;
}

}  // namespace edct::text
