/*
 * Widens 8-bit text through the ANSI code page before appending it; null or empty text changes
 * nothing.
 */
#include "sapi/synthesizer/engine/heap_string.h"

#include <string>

#include "platform/plat_codepage.h"

namespace tts {

void CWHeapStr::AppendNarrow(const CHeapStr& text) { AppendNarrow(text.c_str()); }

void CWHeapStr::AppendNarrow(const char* text) {
  if (!text || !*text) return;
  const std::u16string wide = plat::ansiToWide(text);
  Append(wide.data(), wide.size());
}

}  // namespace tts
