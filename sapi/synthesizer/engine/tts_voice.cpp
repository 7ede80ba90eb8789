/*
 * Feeds the engine its text piece by piece and prepares that text for each speak call. GenPcmBuf
 * resets the reading state, copies the converter's text, picks plain or markup mode and starts the
 * engine; GetTextInput then hands out pieces until readPosition reaches textLength. Both depend on
 * markupMode, which selects the source and the meaning of textLength.
 */
#include "sapi/synthesizer/engine/tts_voice.h"

#include <algorithm>
#include <cstring>

#include "runtime/qx_heap.h"
#include "sapi/synthesizer/engine/tts_singleton.h"

namespace tts {

namespace {

constexpr char kModule[] = "TLSAPI5";

// Speech markup that the core reads itself: "<?xml", then "<speak", then
// "</speak>".
bool isMarkup(const char* text) {
  const char* a = std::strstr(text, "<?xml");
  const char* b = a ? std::strstr(a, "<speak") : nullptr;
  return b && std::strstr(b, "</speak>");
}

}  // namespace

QxResult TtsVoice::GetTextInput(char* buffer, uint32_t* size) {
  logfe_OutText(logger, kModule, 4, 0, "CTTSEngObj::GetTextInput : BEGIN");
  if (!size) return 5;
  const char* source = textCopy;
  if (markupMode == 1) source = reinterpret_cast<const char*>(firstTextStart);
  // Two bytes of the buffer stay unused: a size of 4096 gives at most 4094 bytes, and a size of 2
  // or less gives none.
  const uint32_t room = *size > 2 ? *size - 2 : 0;
  if (!inputStarted) {
    if (int32_t(textLength) <= 0 || !source || !buffer) return 5;
    const uint32_t n = std::min(room, textLength);
    std::memcpy(buffer, source, n);
    *size = n;
    readPosition = n;
    inputStarted = true;
    return 0;
  }
  if (readPosition >= textLength || !source || !buffer) {
    *size = 0;
    return 5;
  }
  const uint32_t n = std::min(room, textLength - readPosition);
  std::memcpy(buffer, source + readPosition, n);
  *size = n;
  readPosition += n;
  return 0;
}

QxResult TtsVoice::GenPcmBuf() {
  HeapHandle heap = Singleton::heap();
  blockBytes = 0;
  if (textCopy) heap_Free(heap, textCopy);
  textCopy = nullptr;
  readPosition = 0;
  textLength = 0;
  inputStarted = false;
  samplesDelivered = 0;
  lastPhonemeCode = -1;
  phonemeIndex = 0;
  const uint32_t length = converter ? converter->GetTextLength() : 0;
  if (length > 0) {
    // The spare zeroed bytes terminate the copy, which the string searches in isMarkup rely on.
    textCopy = static_cast<char*>(heap_Calloc(heap, size_t(length) + 100, 1));
    if (textCopy) {
      std::memcpy(textCopy, converter->text(), length);
      textLength = length;
    }
  }
  if (textCopy && isMarkup(textCopy)) {
    // The core reads the first fragment's own UTF-16 text.
    textLength = fragments ? 2 * fragments->ulTextLen : 0;
    if (markupMode != 1) {
      if (Singleton::SapiTtsEgSetTextMode(instance, "4SML") == 0) {
        markupMode = 1;
      } else {
        // The switch was refused, so GetTextInput keeps reading textCopy and needs the converted
        // length back in place of two bytes per UTF-16 unit.
        textLength = length;
      }
    }
  } else if (markupMode == 1 && Singleton::SapiTtsEgSetTextMode(instance, "Standard") == 0) {
    markupMode = 0;
  }
  return Singleton::SapiTtsEgSpeak(instance);
}

}  // namespace tts
