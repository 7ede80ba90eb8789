/*
 * Translates working positions by walking the gap records, which must be added with rising working
 * positions.
 */
#include "sapi/synthesizer/engine/index_tracking.h"

#include "runtime/qx_edition.h"

namespace tts {

QxResult CIndexTracking::AddGap(uint32_t source, uint32_t working, uint32_t length) {
  gaps_.Add(CIndexGap{source, working, length});
  return 0;
}

QxResult CIndexTracking::Map(uint32_t p, uint32_t* source) const {
  const auto* node = gaps_.head();
  if (!node) return qx::result(0x8000200F);
  // With source 10, working 20 and length 5, position 22 maps to 12; the end position 25 still
  // belongs to this gap and maps to 15.
  while (p > node->element.working + node->element.length) {
    if (!node->next) {
      *source = node->element.source + node->element.length;
      return 0;
    }
    node = node->next;
  }
  if (p < node->element.working) return qx::result(0x8000200F);
  *source = node->element.source + (p - node->element.working);
  return 0;
}

}  // namespace tts
