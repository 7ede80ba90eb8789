// The stand-in pre-processor (broker entry pp_GetInterface): reads the
// engine text through the glue's input callback, one sentence per Process
// into blocks 6 (sentence text), 18 (the sentence record first, then word,
// bookmark, phrase and voice-switch markers) and 39 (voice names), with the
// byte positions of the text it read. It stores the core's character set,
// "typeofchar", in the instance's parameters when nobody has.
#include <new>
#include <string>

#include "platform/ttscore/core_instance.h"
#include "platform/ttscore/core_message.h"
#include "platform/ttscore/sentence_splitter.h"
#include "runtime/qx_rsrc.h"
#include "sapi/synthesizer/core/core_components.h"

namespace {

using namespace ttscore;

constexpr uint32_t kReadBytes = 1024;
constexpr int kMostEmptyReads = 3;

struct Preprocessor {
  static constexpr uint32_t kMark = 0x50505343;  // "CSPP"
  uint32_t mark = kMark;
  PpCallbacks callbacks{};
  void* user = nullptr;
  std::string buffer;
  uint32_t base = 0;  // input position of buffer[0]
  bool ended = false;
  uint32_t readMode = 2;
  SentenceSplitter splitter;

  void restart() {
    buffer.clear();
    base = 0;
    ended = false;
    splitter.reset();
  }
};


QxResult objOpen(ResourceHandle resource, const PpCallbacks* callbacks, void* user, void** instance) {
  if (!callbacks || !instance || !callbacks->GetInputText) return kCoreBadArgument;
  ResourceRecord* record = nullptr;
  if (InitRsrcFunction(resource, &record) != 0) return kCoreBadArgument;
  auto* p = new (std::nothrow) Preprocessor;
  if (!p) return kCoreNoMemory;
  p->callbacks = *callbacks;
  p->user = user;
  auto* params = static_cast<ParamContainer*>(record->paramContainer);
  if (params && paramText(params, "typeofchar").empty()) paramc_ParamSetDefault(params, "typeofchar", "1252", 5);
  p->splitter.setMarkerMode(uint32_t(paramNumber(params, "markermode", 0xFFF9)));
  *instance = p;
  return 0;
}


QxResult setParam(void* instance, const PpParam* param) {
  Preprocessor* p = instanceOf<Preprocessor>(instance);
  if (!p || !param) return kCoreBadArgument;
  if (param->id == kPpParamMarkerMode) p->splitter.setMarkerMode(param->value);
  if (param->id == kPpParamReadMode) p->readMode = param->value;
  return 0;
}

QxResult reinit(void* instance) {
  Preprocessor* p = instanceOf<Preprocessor>(instance);
  if (!p) return kCoreBadArgument;
  p->restart();
  return 0;
}

QxResult reset(void* instance, uint32_t) { return reinit(instance); }

// More text from the glue; false at its end.
bool readMore(Preprocessor* p) {
  for (int empty = 0; empty < kMostEmptyReads; ++empty) {
    char chunk[kReadBytes];
    uint32_t length = sizeof chunk;
    if (p->callbacks.GetInputText(p->user, &length, chunk) != 0) return false;
    if (length > sizeof chunk) length = sizeof chunk;
    if (length == 0) continue;
    p->buffer.append(chunk, length);
    return true;
  }
  return false;
}

QxResult writeSentence(MessageObject* m, const Sentence& s) {
  QxResult r = writeBlock(m, kTextTag, s.text.data(), uint32_t(s.text.size()));
  if (r == 0) r = writeBlock(m, kMarkerTag, s.markers.data(), uint32_t(s.markers.size()));
  if (r == 0 && !s.pool.empty()) r = writeBlock(m, kPoolTag, s.pool.data(), uint32_t(s.pool.size()));
  return r;
}

QxResult process(void* instance, MessageObject* message, uint16_t*, uint32_t) {
  Preprocessor* p = instanceOf<Preprocessor>(instance);
  if (!p || !message) return kCoreBadArgument;
  try {
    for (;;) {
      Sentence s = p->splitter.cut(p->buffer, p->base, p->ended);
      if (s.kind == Sentence::kNone) {
        if (s.consumed > 0) {
          p->buffer.erase(0, s.consumed);
          p->base += uint32_t(s.consumed);
          continue;
        }
        if (p->ended) {
          p->restart();  // ready for the next text
          return kCoreNoMoreInput;
        }
        if (!readMore(p)) p->ended = true;
        continue;
      }
      if (s.kind == Sentence::kDocumentSwitch) {
        // The text after the switch goes back to the glue, for the
        // pre-processor of the new document type.
        const std::string rest = p->buffer.substr(s.consumed);
        p->buffer.clear();
        if (!rest.empty() && p->callbacks.UnGetInputText)
          p->callbacks.UnGetInputText(p->user, uint32_t(rest.size()), rest.data());
        p->base += uint32_t(s.consumed);
        return writeSentence(message, s);
      }
      p->buffer.erase(0, s.consumed);
      p->base += uint32_t(s.consumed);
      return writeSentence(message, s);
    }
  } catch (const std::bad_alloc&) {
    return kCoreNoMemory;
  }
}

PpInterface makeTable() {
  PpInterface t{};
  t.ObjOpen = objOpen;
  t.ObjClose = closeInstance<Preprocessor>;
  t.SetParam = setParam;
  t.Reinit = reinit;
  t.Process = process;
  t.Reset = reset;
  return t;
}

const PpInterface kTable = makeTable();

}  // namespace

extern "C" __attribute__((visibility("default"))) QxResult pp_GetInterface(uint32_t, void** table) {
  if (!table) return kCoreBadArgument;
  *table = const_cast<PpInterface*>(&kTable);
  return 0;
}
