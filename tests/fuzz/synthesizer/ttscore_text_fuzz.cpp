// Arbitrary input through the stand-in core components' readers: as markup
// (its text then read as engine text), and as engine text cut into
// sentences from pieces whose size the input chooses, each sentence planned
// as a voice font plans it with the markers it came with.
// Input: byte 0 picks the piece size, byte 1 the marker mode; the rest is
// the text.
#include <string>

#include "platform/ttscore/markup_reader.h"
#include "platform/ttscore/sentence_plan.h"
#include "platform/ttscore/sentence_splitter.h"

namespace {

void speakText(const std::string& text, size_t piece, uint32_t markerMode) {
  ttscore::SentenceSplitter splitter;
  splitter.setMarkerMode(markerMode);
  std::string buffer;
  size_t read = 0, base = 0;
  for (;;) {
    const bool atEnd = read >= text.size();
    const ttscore::Sentence s = splitter.cut(buffer, uint32_t(base), atEnd);
    if (s.kind == ttscore::Sentence::kNone && s.consumed == 0) {
      if (atEnd) return;
      buffer += text.substr(read, piece);
      read += piece;
      continue;
    }
    if (s.consumed > buffer.size()) __builtin_trap();
    buffer.erase(0, s.consumed);
    base += s.consumed;
    for (const TtsegOutMarker& m : s.markers) {
      if (m.type != 1 && m.outPos > s.text.size()) __builtin_trap();
    }
    if (s.kind == ttscore::Sentence::kText)
      ttscore::planSentence(s.text, s.markers.data(), uint32_t(s.markers.size()));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const size_t piece = size_t(data[0] % 64) + 1;
  const uint32_t markerMode = data[1] * 0x101u;
  const std::string text(reinterpret_cast<const char*>(data + 2), size - 2);
  for (const ttscore::MarkupEvent& e : ttscore::readMarkup(text)) {
    std::string narrow;
    for (char16_t c : e.text) narrow += char(c & 0xFF);
    if (e.kind == ttscore::MarkupEvent::kText) speakText(narrow, piece, markerMode);
  }
  speakText(text, piece, markerMode);
  return 0;
}
