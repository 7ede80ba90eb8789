/*
 * Finds the transliterator for a language, converts text with it and remembers where each
 * character's output begins. Open must come first; each Convert then appends to one position map,
 * which FindPosition searches to get from an output byte back to a character. Close releases both
 * and can be repeated.
 */
#include "sapi/synthesizer/engine/tts_xlit.h"

#include <algorithm>
#include <cstring>

#include "runtime/qx_edition.h"
#include "runtime/qx_heap.h"
#include "sapi/synthesizer/ttseg/ttseg.h"
#include "sapi/synthesizer/ttseg/ttseg_tags.h"

namespace tts {

namespace {

// The Chinese code page the document type asks for.
const char* chineseEncoding(SafeHandle instance, HeapHandle heap) {
  // The default holds whenever the buffer or the parameter cannot be had; only two exact document
  // types change it.
  const char* wanted = "win950";
  char* buffer = static_cast<char*>(heap_Alloc(heap, 80));
  if (!buffer) return wanted;
  buffer[0] = 0;
  TtsegParam p{};
  p.id = kTtsegTypeOfDoc;
  p.value = 80;
  p.string = buffer;
  uint16_t count = 1;
  if (ttseg_GetParams(instance, &p, &count) == 0 &&
      (std::strcmp(buffer, "Text_win936") == 0 || std::strcmp(buffer, "EMail_win936") == 0))
    wanted = "win936";
  heap_Free(heap, buffer);
  return wanted;
}

}  // namespace

QxResult CTtsXlit::Open(BrokerObject* broker, HeapHandle heap, SafeHandle instance, const char* languageCode) {
  broker_ = broker;
  heap_ = heap;
  instance_ = instance;
  std::strncpy(code_, languageCode ? languageCode : "", sizeof code_ - 1);
  ComponentNode* table = nullptr;
  QxResult r = brk_ComponentTableQuery(broker, "xlit/*", &table);
  if (r != 0) return r;
  const bool chinese = std::strcmp(code_, "MNC") == 0;
  for (ComponentNode* n = table; n && !xlit_; n = n->next) {
    if (!ttseg::hasField(n->language)) continue;
    if (!chinese) {
      if (std::strcmp(n->language, code_) != 0) continue;
    } else {
      if (std::strcmp(n->language, "MNC") != 0) continue;
      ttseg::Text encoding{};
      if (ttseg::readTag(broker, n->key, "ENCODETYPE", &encoding) != 0 || !encoding.present ||
          std::strcmp(encoding.s, chineseEncoding(instance, heap)) != 0)
        continue;
    }
    // The first matching component ends the search even if its interface cannot be obtained;
    // ready() then stays false although Open returns 0.
    void* interface = nullptr;
    if (brk_InterfaceQuery(broker, n->key, 1, nullptr, &interface) == 0) xlit_ = static_cast<XlitInterface*>(interface);
    break;
  }
  // Released only after the loop, which reads keys and languages from the table's nodes.
  brk_ComponentTableRelease(broker, table);
  return 0;
}

void CTtsXlit::Close() {
  if (xlit_) brk_InterfaceRelease(broker_, xlit_);
  xlit_ = nullptr;
  if (map_) heap_Free(heap_, map_);
  map_ = nullptr;
  mapLength_ = 0;
}

QxResult CTtsXlit::Convert(const char16_t* text, uint32_t c, uint8_t* out, uint32_t outSize) {
  if (!xlit_) return 0;
  auto* map = static_cast<int32_t*>(heap_Alloc(heap_, (size_t(c) * 2 + 1) * sizeof(int32_t)));
  if (!map) return qx::result(0x8000200A);
  // The output is bounded by the buffer the caller has, whatever the
  // transliterator's convention for its size.
  uint32_t size = std::min<uint32_t>(2 * c, outSize);
  const QxResult r = xlit_->FromUnicode(text, &size, out, map);
  // The first conversion hands its buffer over as the map; later ones are appended and freed. If
  // growing fails, the old map stays valid but lacks the new characters, and the conversion's own
  // result is still returned.
  if (!map_) {
    map_ = map;
    mapLength_ = 2 * c;
    return r;
  }
  auto* joined = static_cast<int32_t*>(heap_Realloc(heap_, map_, (size_t(mapLength_) + 2 * c) * sizeof(int32_t)));
  if (joined) {
    std::memcpy(joined + mapLength_, map, size_t(2 * c) * sizeof(int32_t));
    map_ = joined;
    mapLength_ += 2 * c;
  }
  heap_Free(heap_, map);
  return r;
}

// Each character has two map entries, and the even one is compared. With starts 0, 2 and 4, byte 3
// gives index 2. The unsigned cast turns a negative entry into a huge number, which ends the
// search there.
QxResult CTtsXlit::FindPosition(uint32_t p, uint32_t* index) const {
  const uint32_t chars = mapLength_ / 2;
  uint32_t i = 0;
  while (i < chars && uint32_t(map_[2 * i]) < p) ++i;
  *index = i;
  return 0;
}

}  // namespace tts
