#pragma once
// What the text-to-speech server holds once per process: the heap, the
// broker class over the installation folder's configuration, the unnamed
// and the product-named broker objects, the TTSEG and dcteg classes, the
// logging class with the "LOG.DIAGNOSTIC" logger, two resource records and
// two locks (around opening voices, and around voice and text-mode
// parameter rounds), with the TTSEG calls the voices make and the callbacks
// TTSEG and dcteg make into them.
#include <cstdint>

#include "runtime/qx_broker.h"
#include "sapi/synthesizer/engine/tts_voice.h"
#include "sapi/synthesizer/logging/logfe.h"
#include "sapi/synthesizer/ttseg/ttseg.h"

namespace tts {

class Singleton {
 public:
  virtual ~Singleton();

  // The instance, started on the first call; after a voice was released
  // the configuration is read again once no voice is alive. Null while the
  // start or that update fails.
  static Singleton* GetInstance();
  static void Destroy();
  static void SetReloadFlag();

  static HeapHandle heap();
  static Logger* logger();
  static BrokerObject* productBroker();

  static QxResult SapiCoreOpen(SafeHandle* instance, TtsVoice* voice);
  // The voice, reduction, frequency and language round, the marker mode,
  // the user dictionaries of the language and its MaxVolume. The answer is
  // the last dictionary load's (0 with none), or the round's failure, which
  // *roundFailed tells apart.
  static QxResult SapiTtsEgSetVoice(SafeHandle instance, const char* voiceName, TtsVoice* voice,
                                    bool* roundFailed = nullptr);
  static QxResult SapiTtsEgSetTextMode(SafeHandle instance, const char* markup);
  static QxResult SapiTtsEgSetFreq(SafeHandle instance, uint32_t frequencyCode);
  static QxResult SapiTtsEgSetParams(SafeHandle instance, const TtsegParam* param);
  static QxResult SapiTtsEgGetParams(SafeHandle instance, TtsegParam* param);
  static QxResult SapiTtsEgSpeak(SafeHandle instance);
  static QxResult SapiTtsEgBreak(SafeHandle instance);
  static QxResult SapiTtsEgSkipForward(SafeHandle instance, uint32_t sentences);
  static QxResult SapiTtsEgSkipBackward(SafeHandle instance, uint32_t sentences);
  // The CE 6 edition also takes "WORD_DCTEG" out of the voice's object
  // registry and closes it (CloseVoiceRegistry); the CE 5 edition's voice
  // does that itself afterwards, whatever the close answered.
  static QxResult SapiTtsEgClose(SafeHandle instance, SafeHandle dcteg, TtsVoice* voice);
  static void CloseVoiceRegistry(TtsVoice* voice);
  // 20 when the language has no table; a table whose counts do not fit its
  // bytes is refused.
  static QxResult OpenConvTable(const char* langCode, TtsVoice* voice);
  static int CloseConvTable(TtsVoice* voice);

  static QxResult GetTextCallBack(void* user, uint32_t* size, char* buffer);
  static QxResult OutPcmCallBack(void* user, uint16_t code, int16_t** pcm, uint32_t* samples,
                                 TtsegOutMarker** markers, uint32_t* markerCount);
  static int32_t DictLookUpCallBack(void* user, const char* word, uint16_t* size, char* text);

  // Voices alive (opened and not yet closed).
  static uint32_t liveVoices();
  // A voice whose resources SapiCoreOpen opened is gone.
  static void VoiceReleased();
};

// A language code that may go into registry paths and data names: three
// ASCII letters.
bool isLanguageCode(const char* code);

}  // namespace tts
