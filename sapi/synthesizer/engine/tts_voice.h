#pragma once
// What one SAPI voice of the text-to-speech server holds besides its COM
// parts: its token settings, its engine instance and dictionaries, the
// engine text of the running speak call with its converter, and the audio
// and event state of the output (tts_output.cpp). The engine object
// (tts_engine_object.h) is one of these; the tests drive one directly.
#include <cstdint>

#include "platform/sapi/sapi_lexicon.h"
#include "platform/sapi/sapi_token.h"
#include "platform/sapi/sapi_tts_engine.h"
#include "runtime/qx_broker.h"
#include "runtime/qx_objc.h"
#include "sapi/synthesizer/dcteg/dcteg.h"
#include "sapi/synthesizer/engine/frag_converter.h"
#include "sapi/synthesizer/engine/phone_conv.h"
#include "sapi/synthesizer/logging/logfe.h"
#include "sapi/synthesizer/ttseg/ttseg.h"

namespace tts {

inline constexpr uint32_t kPcmSamples = 4000;
inline constexpr uint32_t kMarkerCapacity = 256;
inline constexpr uint32_t kBookmarkBytes = 2000;
inline constexpr uint32_t kUserDictionaries = 10;

// Skip states and the answers of the output to the speak loop.
inline constexpr int32_t kSkipRequested = -111111;
inline constexpr int32_t kSkipPerformed = 111112;
inline constexpr int32_t kAborted = -222222;

struct MarkerList {
  uint32_t capacity = kMarkerCapacity;
  uint32_t count = 0;
  uint32_t reserved = 0;
  TtsegOutMarker* markers = nullptr;
};

class TtsVoice {
 public:
  TtsVoice() = default;
  TtsVoice(const TtsVoice&) = delete;
  TtsVoice& operator=(const TtsVoice&) = delete;

  // The input callback's work: the next piece of the engine text (or, in
  // markup mode, of the first fragment's raw text), at most size - 2 bytes;
  // 5 when none is left.
  QxResult GetTextInput(char* buffer, uint32_t* size);
  // Builds the engine text of the converter and runs the speak loop.
  QxResult GenPcmBuf();

  // The output callback's work (tts_output.cpp).
  QxResult ProcessData(uint32_t samples, uint32_t markers);
  QxResult ProcessMarkers(uint32_t markers);
  QxResult SendDataGetAction(const int16_t* data, uint32_t samples, uint32_t* written);

  // Token settings.
  uint16_t maxVolume = 100;
  char reduction[80] = {};
  char encoding[80] = {};
  char language[80] = {};
  uint32_t frequencyCode = 8;
  uint32_t sampleRate = 8000;
  char langCode[80] = {};
  char voiceName[80] = {};
  char ppType[80] = {};
  char16_t csppDatabase[256] = {};
  uint32_t markupMode = 0;  // 1 while the core reads markup

  // What the voice owns.
  ResourceHandle resource{};
  SafeHandle dcteg{};
  SafeHandle dictionaries[kUserDictionaries] = {};
  RegisteredObject dctegEntry{};
  DctegSource dictionarySource{};
  char dictionaryPath[256] = {};
  Logger* logger = nullptr;
  SafeHandle instance{};
  QxResult coreOpen = 0;
  bool hasTable = false;
  PhoneConvTable table{};
  void* tableMapping = nullptr;
  DataObject* tableData = nullptr;
  ISpObjectToken* token = nullptr;
  ISpLexicon* lexicon = nullptr;

  // The running speak call.
  const SPVTEXTFRAG* fragments = nullptr;
  const char16_t* firstTextStart = nullptr;
  const char16_t* firstTextEnd = nullptr;
  ISpTTSEngineSite* site = nullptr;
  CTtsFragConverter* converter = nullptr;
  char* textCopy = nullptr;
  uint32_t readPosition = 0;
  uint32_t textLength = 0;
  bool inputStarted = false;

  // Output buffers (on the process's heap) and the audio state.
  int16_t* pcm = nullptr;
  char16_t* bookmarkName = nullptr;
  MarkerList* markerList = nullptr;
  uint32_t samplesDelivered = 0;
  uint32_t blockBytes = 0;
  int32_t skipState = 0;
  int32_t skipCount = 0;
  uint16_t currentPhoneme = 0;
  uint16_t currentViseme = 0;
  uint64_t bytesToSite = 0;
  uint64_t totalBytes = 0;
  int32_t lastPhonemeCode = -1;
  uint32_t phonemeIndex = 0;
  SPVSKIPTYPE skipType = SPVST_SENTENCE;

 private:
  void addPhonemeEvent(uint32_t length);
  void addBookmarkEvent(uint32_t index);
  void addTextEvent(const TtsegOutMarker& m, bool sentence, uint32_t* start, uint32_t* end);
  QxResult writePiece(uint32_t offsetSamples, uint32_t samples, uint32_t* delivered, uint32_t* written);
};

}  // namespace tts
