#pragma once
// The markup state an instance keeps beside a loaded markup parser: the
// parser and its message, the voice-change stack of nested voice elements,
// what the markup asked for, a second transcoder from the parser's UTF-16
// into the engine's character set, and the converted text being served.
#include <cstdint>

#include "runtime/qx_msg.h"
#include "sapi/synthesizer/core/core_components.h"
#include "sapi/synthesizer/ttseg/ttseg_object.h"

namespace ttseg {

inline constexpr size_t kMarkupTextBytes = 40;
inline constexpr uint32_t kMarkupTextTag = 23;
inline constexpr uint32_t kMarkupTextUnits = 2000;

struct VoiceChange {
  uint32_t kind;  // 0 gender, 1 name, 2 age, 3 variant
  uint32_t variant;
  char requested[kMarkupTextBytes];
  char voiceType[kMarkupTextBytes];
  char voiceName[kMarkupTextBytes];
  VoiceChange* next;
};

struct Markup {
  SafeHandle cls;
  char key[kMarkupTextBytes];  // for the log; the instance keeps the full key
  const MprsInterface* table;
  void* instance;
  MprsCallbacks callbacks;
  MessageObject* message;
  HeapHandle heap;
  VoiceChange* voices;
  char languageCode[kMarkupTextBytes];
  char secondLanguageCode[kMarkupTextBytes];
  char documentType[kMarkupTextBytes];
  char voice[kMarkupTextBytes];
  char encoding[kMarkupTextBytes];
  const XcoderInterface* xcoder;
  SafeHandle xcoderObject;
  uint32_t readPosition;
  char* text;
  uint32_t textLength;
  uint32_t changePending;
  uint32_t handled;  // 0 none, 1 language change, 3 document-type or encoding change, 99 handled
};

// Loads the parser of the instance's markup key (nothing for an empty key,
// "Standard", or a parser already loaded) and unloads it.
QxResult loadMarkup(Object* o);
QxResult unloadMarkup(Object* o);
// Ends the parser's run and drops the converted text (every speak start).
void resetMarkupRun(Object* o);

}  // namespace ttseg

// The parser's reader: the instance's input source (the adapter's input
// callback, or the URI stream reader), raw bytes without conversion.
extern "C" QxResult ttseg_MprsRead(void* user, uint32_t* length, void* buffer, void* argument);
