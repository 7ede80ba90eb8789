#pragma once
// Which stretches of the converter's working text are copies of which
// stretches of the application's text: gap records in the order added.
#include <cstdint>

#include "runtime/qx_types.h"
#include "sapi/synthesizer/engine/tts_list.h"

namespace tts {

struct CIndexGap {
  uint32_t source;   // character offset in the application's text
  uint32_t working;  // character position in the working text
  uint32_t length;   // characters
};

class CIndexTracking {
 public:
  explicit CIndexTracking(HeapHandle heap) : gaps_(heap) {}
  virtual ~CIndexTracking() = default;

  QxResult AddGap(uint32_t source, uint32_t working, uint32_t length);
  // The application's offset of working position p: 0x8000200F for a
  // position in generated text before a gap or an empty list; past the last
  // gap, the end of the last mapped text.
  QxResult Map(uint32_t p, uint32_t* source) const;

 private:
  CTtsList<CIndexGap> gaps_;
};

}  // namespace tts
