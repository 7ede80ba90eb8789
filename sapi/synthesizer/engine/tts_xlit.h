#pragma once
// The transliteration step of the engine text: the code-page
// transliterator whose LANGUAGE tag is the voice's language code, and the
// map from every UTF-16 character of the working text to the byte offset of
// its output in the engine text.
#include <cstdint>

#include "runtime/qx_broker.h"
#include "sapi/synthesizer/xlit/xlit.h"

namespace tts {

class CTtsXlit {
 public:
  CTtsXlit() = default;
  CTtsXlit(const CTtsXlit&) = delete;
  CTtsXlit& operator=(const CTtsXlit&) = delete;
  ~CTtsXlit() { Close(); }

  // Finds the transliterator; no match is no failure (there is then none).
  // For "MNC" the document type (TTSEG parameter 11) picks the encoding.
  QxResult Open(BrokerObject* broker, HeapHandle heap, SafeHandle instance, const char* languageCode);
  void Close();
  bool ready() const { return xlit_ != nullptr; }

  // Transliterates c characters into out (`outSize` bytes); the position
  // map grows by 2c entries.
  QxResult Convert(const char16_t* text, uint32_t c, uint8_t* out, uint32_t outSize);
  // The first character whose output starts at byte p or later (a
  // character without output always matches); the number of characters
  // when none does.
  QxResult FindPosition(uint32_t p, uint32_t* index) const;

 private:
  BrokerObject* broker_ = nullptr;
  HeapHandle heap_ = nullptr;
  XlitInterface* xlit_ = nullptr;
  int32_t* map_ = nullptr;
  uint32_t mapLength_ = 0;
  SafeHandle instance_{};
  char code_[20] = {};
};

}  // namespace tts
