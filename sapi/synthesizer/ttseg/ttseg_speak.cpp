// Speaking: the engine text (or a fetched URI) sentence by sentence into
// audio and markers, before the call returns. The state section is 3 while
// it runs and 4 once ttseg_Break asked it to stop; its end puts back the
// state it found and the instance defaults.
#include <cstring>

#include "sapi/synthesizer/ttseg/ttseg_component.h"
#include "sapi/synthesizer/ttseg/ttseg_log.h"
#include "sapi/synthesizer/ttseg/ttseg_speak.h"
#include "sapi/synthesizer/ttseg/ttseg_text.h"

namespace ttseg {

namespace {

constexpr LoopStyle kSpeakStyle{true, false, "Speaking is interrupted", "TranscribeTts error (%d)"};

// The content type of a speak as overrides of the input character set and
// the markup type, and the components they ask for.
QxResult applyContentType(Object* o, const char* type) {
  unsetModes(&o->pending);
  paramc_ParamRemoveAll(o->pendingParams);
  clearCustomG2p(o);
  copyParam(o->current, o->pendingParams, "frequency", kModeOverride);
  const char* markup = "Standard";
  if (equalNoCase(type, "default")) {
    storeText(o->current, "inputtypeofchar", "Standard", kModeOverride);
  } else if (equalNoCase(type, "text/xml") || equalNoCase(type, "application/synthesis+ssml")) {
    markup = "4SML";
  } else if (tts::prefixNoCase(type, "text/plain", 10)) {
    // The character set runs from "charset=" to the next parameter.
    Text charset;
    copyTruncated(charset.s, sizeof charset.s, "Standard");
    if (const char* at = std::strstr(type, "charset=")) {
      at += 8;
      const size_t n = std::strcspn(at, "; \t");
      if (n > 0 && n < sizeof charset.s) {
        std::memcpy(charset.s, at, n);
        charset.s[n] = 0;
      }
    }
    storeText(o->current, "inputtypeofchar", charset.s, kModeOverride);
  } else {
    return qx::result(kBadContentType);
  }
  storeText(o->pendingParams, "typeofmarkup", markup, kModeOverride);
  return ttseg_OpenParts(o, 0, nullptr, nullptr, kModeOverride);
}

QxResult speak(Object* o, const char* uri, const char* contentType, SafeHandle stream) {
  QxResult r = registerInetProperties(o, stream);
  if (r != 0) return r;
  paramc_ParamSetPersistency(o->current, 1);
  paramc_ParamSetPersistency(o->pendingParams, 1);
  Text frequency;
  if ((r = readText(o->current, "frequency", &frequency)) != 0) {
    TTSEG_LOG(o->record, kLogError, "Get paramc frequency error");
    return r;
  }
  const char* type = contentType;
  if (uri) {
    bool endNow = false;
    if ((r = openUri(o, uri, stream, &type, &endNow)) != 0 || endNow) return r;
  }
  if (type && (r = applyContentType(o, type)) != 0) return r;
  if ((r = openRun(o)) != 0) return r;
  if ((r = nextSentenceAfterChanges(o)) != 0) return r;
  bool interrupted = false;
  if ((r = sentenceLoop(o, kSpeakStyle, &interrupted)) != 0 || interrupted) return r;
  sendDone(o);
  return 0;
}

}  // namespace

void clearRunState(Object* o) {
  o->textOffset = 0;
  o->last = LastOutput{};
  o->skip.sentences = o->skip.markers512 = 0;
  o->inputServed = 0;
  o->doneSent = 0;
  o->input = InputSource{o->callbacks.inputText, o->user};
}

}  // namespace ttseg

using namespace ttseg;

extern "C" {

QxResult ttseg_Speak(SafeHandle instance) { return ttseg_SpeakEx(instance, nullptr, nullptr, SafeHandle{}); }

QxResult ttseg_SpeakEx(SafeHandle instance, const char* uri, const char* contentType, SafeHandle stream) {
  Object* o = nullptr;
  uint32_t old = kIdle;
  QxResult r = beginRun(instance, "TTSEG Speak : Begin", "No language is initialized", &o, &old);
  if (r != 0) return r;
  clearRunState(o);
  safeh_GetNullHandle(&o->uriStream);
  resetSpeakState(o);
  r = speak(o, uri, contentType, stream);
  endRun(o, r);
  restoreDefaults(o);
  restoreState(o, old);
  TTSEG_LOG(o->record, kLogTrace, "TTSEG Speak : End");
  return r;
}

}  // extern "C"
