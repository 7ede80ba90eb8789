// The markup step of the pre-processor's input: the markup parser reads the
// raw input and answers plain UTF-16 text (converted into the engine's
// character set by the markup state's transcoder and served from there) or
// a change the markup asks for. A language, document-type or encoding change
// ends the input for the running sentence, so that the speak loop can
// reload the components before the text after it is read.
#include <cstring>

#include "runtime/qx_heap.h"
#include "sapi/synthesizer/ttseg/ttseg_component.h"
#include "sapi/synthesizer/ttseg/ttseg_log.h"
#include "sapi/synthesizer/ttseg/ttseg_markup.h"
#include "sapi/synthesizer/ttseg/ttseg_speak.h"
#include "sapi/synthesizer/ttseg/ttseg_text.h"

namespace ttseg {

namespace {

constexpr QxResult kProcessEnd = 3;
constexpr QxResult kParamChange = 777;
constexpr uint32_t kChangeTag = 41;

void dropText(Markup* m) {
  heap_Free(m->heap, m->text);
  m->text = nullptr;
  m->textLength = m->readPosition = 0;
}

// Serves the converted text from its read position.
QxResult serveConverted(Object* o, Markup* m, uint32_t* length, char* buffer, const char* endLine) {
  const uint32_t capacity = *length;
  const uint32_t rest = m->textLength - m->readPosition;
  if (rest == 0) {
    dropText(m);
    *length = 0;
    TTSEG_LOG(o->record, kLogTrace, "Get Input Text : End (Markup Language : No More Text)");
    return kNoMoreInput;
  }
  // The rest goes out whole only when its terminator fits too.
  uint32_t n;
  if (rest < capacity) {
    n = rest;
    std::memcpy(buffer, m->text + m->readPosition, n);
    buffer[n] = 0;
    dropText(m);
  } else {
    n = capacity;
    std::memcpy(buffer, m->text + m->readPosition, n);
    m->readPosition += n;
  }
  o->inputServed += n;
  *length = n;
  TTSEG_LOG(o->record, kLogTrace, "%s", endLine);
  return 0;
}

// One call of the parser: 3 at its end, 777 for a change, else the result
// of converting its text.
QxResult process(Object* o, Markup* m) {
  TTSEG_LOG(o->record, kLogTrace, "Processing Markup language module : Begin");
  QxResult r = m->table->Process(m->instance, m->message, 0);
  TTSEG_LOG(o->record, kLogTrace, "Processing Markup language module : End");
  if (r != 0) {
    m->changePending = 0;
    return kProcessEnd;
  }
  uint32_t changes = 0;
  if (blockOf(m->message, kChangeTag, 0, &changes) && changes != 0) return kParamChange;
  uint32_t units = 0;
  MessageBlock* text = blockOf(m->message, kMarkupTextTag, sizeof(char16_t), &units);
  if (!text) return kProcessEnd;
  dropText(m);
  const void* in = text->data;
  uint32_t inSize = units * 2;
  uint32_t size = 0;
  if (units != 0) {
    if ((r = m->xcoder->Convert(m->xcoderObject, &in, &inSize, nullptr, &size, nullptr)) != 0) return r;
    auto* converted = static_cast<char*>(heap_Alloc(m->heap, size ? size : 1));
    if (!converted) return qx::result(kNoMemory);
    in = text->data;
    inSize = units * 2;
    r = m->xcoder->Convert(m->xcoderObject, &in, &inSize, converted, &size, nullptr);
    m->text = converted;
  }
  m->textLength = size;
  m->readPosition = 0;
  m->changePending = 0;
  return r;
}

}  // namespace

void startMarkupRun(Object* o) {
  Markup* m = o->markup;
  if (!m) return;
  Text t;
  readText(o->current, "typeofdoc", &t);
  copyTruncated(m->documentType, sizeof m->documentType, t.s);
  readText(o->current, "langcode", &t);
  copyTruncated(m->languageCode, sizeof m->languageCode, t.s);
  copyTruncated(m->secondLanguageCode, sizeof m->secondLanguageCode, t.s);
  readText(o->current, "voice", &t);
  copyTruncated(m->voice, sizeof m->voice, t.s);
}

QxResult markupInput(Object* o, uint32_t* length, char* buffer) {
  Markup* m = o->markup;
  if (m->text) return serveConverted(o, m, length, buffer, "Get Input Text : End (Markup Language)");

  QxResult c;
  const bool wasPending = m->changePending != 0;
  if (m->changePending) {
    do {
      if (applyMarkupChange(o)) {
        TTSEG_LOG(o->record, kLogTrace, "Get Input Text : Change PP Mode");
        *length = 0;
        return kNoMoreInput;
      }
      c = process(o, m);
      if (c == kProcessEnd) {
        *length = 0;
        TTSEG_LOG(o->record, kLogTrace, "Get Input Text : End (Markup Language : No More Text)");
        return kNoMoreInput;
      }
    } while (m->changePending);
  } else {
    c = process(o, m);
  }

  if (c != 0) {
    if (failed(c) || c == kParamChange || c == kProcessEnd || m->textLength < 2) {
      const char* line = "Get Input Text : End (Unknown State)";
      if (c == kProcessEnd) {
        line = "Get Input Text : End (No More Input)";
      } else if (c == kParamChange && (wasPending || m->changePending)) {
        line = "Get Input Text : End (No More Text)";
      } else if (c == kParamChange) {
        line = "Get Input Text : End  (Markup Language : Param Change)";
        m->changePending = 1;
      }
      TTSEG_LOG(o->record, kLogTrace, "%s", line);
      *length = 0;
      return kNoMoreInput;
    }
    if ((c & 0x2000) && qx::resultNumber(c) == 4) {
      TTSEG_LOG(o->record, kLogWarning, "Illegal characters found in 4SML input!");
    } else {
      TTSEG_LOG(o->record, kLogWarning, "mprs_Process returns with warning 0x%x!", unsigned(c));
    }
  }
  keepText(o, m->text, m->textLength);
  logText(o, "Text", m->text, m->textLength, false);
  return serveConverted(o, m, length, buffer, "Get Input Text : End (Markup Language : New text)");
}

}  // namespace ttseg

extern "C" QxResult ttseg_MprsRead(void* user, uint32_t* length, void* buffer, void*) {
  auto* o = static_cast<ttseg::Object*>(user);
  if (!o->input.read) return ttseg::kNoMoreInput;
  return o->input.read(o->input.user, length, static_cast<char*>(buffer));
}
