/*
 * Builds the chain from language data and a compiled context image to a recognizer fed by a front
 * end, and reads its results back as words. The constructor makes the factory, lexicon, grammar,
 * context, recognizer and front end in that order and reports an input that does not fit as a
 * RoadRefusal; Parts holds them all and takes them down. Before a file restoreSetUp brings back
 * the front end's saved state, listenOnly and chooseWarp frame a pass without the recognizer, and
 * restart gives each pass a fresh one. After the audio, heard turns the result into words, span
 * and confidence.
 */
#include "tools/decode/recognition_road.h"

#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "recognizer/api/api_ids.h"
#include "recognizer/api/context/ctx_iface.h"
#include "recognizer/api/factory/sapi5_factory.h"
#include "recognizer/api/grammar/grm_object.h"
#include "recognizer/api/recognizer/rec_iface.h"
#include "recognizer/api/result/result_iface.h"
#include "recognizer/engine/asrspill/asrspill.h"
#include "recognizer/engine/ctxdata/ctxdata.h"
#include "runtime/qx_heap.h"
#include "tools/decode/context_grammar.h"
#include "tools/decode/decode_heap.h"
#include "tools/decode/decoder.h"
#include "tools/decode/entry_words.h"
#include "tools/decode/file_recognition.h"

namespace decode {

namespace {

// The recognizer's parameter of each engine parameter the command takes
// (--param names the engine's ids); the others the recognizer object does
// not set.
bool recognizerParam(uint32_t engineId, uint32_t* id) {
  static constexpr std::pair<uint32_t, uint32_t> kIds[] = {
      {kAsrParamTrailingSilenceMode, kRecParamTrailingSilenceDetectionMode},
      {kAsrParamMinTrailingSilence, kRecParamMinTrailingSilence},
      {kAsrParamAccuracy, kRecParamAccuracy},
      {kAsrParamGarbage, kRecParamGarbage},
      {kAsrParamSecondPassEnable, kRecParamSecondPassEnable},
      {kAsrParamMaxNBestSecondPass, kRecParamMaxNBestSecondPass},
      {kAsrParamExtraEventEnable, kRecParamExtraEventEnable},
      {kAsrParamInitBeamWidth, kRecParamInitBeamWidth},
      {kAsrParamActivationPenalty, kRecParam9},
      {kAsrParamDistanceApproximation, kRecParamFirstPassDistanceApproximation},
#if !QX_EDITION_CE5
      {kAsrParamMode3Table, kRecParam11},  // the CE 5 recognizer has no such parameter
#endif
  };
  for (const auto& [engine, rec] : kIds) {
    if (engine == engineId) {
      *id = rec;
      return true;
    }
  }
  // *id stays as it was; makeRecognizer turns the false into an error before the pair is used.
  return false;
}

// The grammar compiler's messages, for the error that follows them.
QxResult collect(const char16_t* message, void* context) {
  auto* text = static_cast<std::string*>(context);
  if (!text->empty()) *text += "; ";
  // Each UTF-16 unit from 0x80 up becomes one '?', so a character stored as a surrogate pair shows
  // as two.
  for (; *message; ++message) *text += *message < 0x80 ? char(*message) : '?';
  return 0;
}

}  // namespace

std::string hexWord(uint32_t word) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X", unsigned(word));
  return text;
}

// The engine objects, null until made. parts_ is complete before the constructor's body runs, so a
// throw halfway through that body still runs ~Parts, which frees just what exists by then.
struct RecognitionRoad::Parts {
  // The factory is constructed on language's bytes; as a member, this copy outlasts the
  // destructor's body, which deletes the factory.
  std::vector<uint8_t> language, image;
  std::vector<std::string> words;  // the word of each entry of the image
  std::vector<RecognizerParam> params;
  uint32_t searchMode = 0;
  // Filled by collect and never cleared, so a refusal quotes the messages of the grammar and the
  // context together.
  std::string messages;
  Sapi5Factory* factory = nullptr;
  // This and the three below are interface pointers, not objects: they go through
  // ooc::interfaceObject before a call or a delete.
  const void* lexicon = nullptr;
  const void* grammar = nullptr;
  const void* context = nullptr;
  const void* rec = nullptr;
  FrontEnd* frontEnd = nullptr;
  // Whether the front end feeds the recognizer now; listenOnly changes it too, and dropRecognizer
  // disconnects by it.
  bool connected = false;
  bool attached = false;
  std::vector<uint8_t> frontEndState;  // the front end's state image as set up, before any file
  bool estimatesWarp = false;

  const Sapi5FactoryIface& create() const { return *factory->createIface; }
  void* recognizer() const { return ooc::interfaceObject<RecIface>(rec); }
  const RecIface& recognizerIface() const { return *ooc::interfaceTable<RecIface>(rec); }

  // For example "the context does not compile (0x00000005): first message; second message", or
  // without the colon when there are no messages.
  RoadRefusal refused(RoadRefusal::Input input, const std::string& what, QxResult r) const {
    return RoadRefusal(input, what + " (" + hexWord(r) + ")" + (messages.empty() ? "" : ": " + messages));
  }

  // A recognizer listening to the context with the parameters, behind the
  // front end once there is one.
  void makeRecognizer() {
    using Input = RoadRefusal::Input;
    if (const QxResult r = create().CreateRecognizer(factory, &rec)) throw refused(Input::kBoth, "no recognizer", r);
    void* ctx = ooc::interfaceObject<CtxIface>(context);
    // The CE 5 recognizer takes the context's Ctx interface, the CE 6 one the object.
#if QX_EDITION_CE5
    const void* attachable = context;
#else
    void* attachable = ctx;
#endif
    if (const QxResult r = recognizerIface().SetContext(recognizer(), attachable, nullptr, searchMode, nullptr)) {
      throw refused(Input::kContext, "the recognizer refused the context", r);
    }
    // Set before the steps that can still throw, so that dropRecognizer releases the context after
    // a failure in them.
    attached = true;
    // The context outlives its recognizers, so the rules are switched on again for each new one,
    // with that recognizer's own notify interface.
    const void* notify = ooc::interfaceOf(recognizer(), kRecNotifyInterfaceId);
    if (const QxResult r = ooc::interfaceTable<CtxIface>(context)->ActivateAllRules(ctx, notify)) {
      throw refused(Input::kContext, "the context's rules cannot be switched on", r);
    }
    // One parameter a call, so that a refusal can name the one at fault. It is a plain
    // runtime_error, as neither the language data nor the context is to blame.
    for (const RecognizerParam& param : params) {
      RecParam pair{0, uint32_t(param.value)};
      const std::string what = "parameter " + std::to_string(param.id) + " = " + std::to_string(param.value);
      if (!recognizerParam(param.id, &pair.id)) {
        throw std::runtime_error("the recognizer refused " + what + ": not a parameter the recognizer object sets");
      }
      if (const QxResult r = recognizerIface().SetParams(recognizer(), &pair, 1)) {
        throw std::runtime_error("the recognizer refused " + what + " (" + hexWord(r) + ")");
      }
    }
    if (frontEnd) {
      if (const QxResult r = frontEnd->dataIface->Connect(frontEnd, recognizer())) {
        throw RoadRefusal(Input::kBoth, "front end refused the recognizer (" + hexWord(r) + ")");
      }
      connected = true;
    }
  }

  void dropRecognizer() {
    // The recognizer is detached on both sides, front end and context, before it is deleted, so
    // that neither is left connected to a freed object. The flags and the null pointer make a
    // second call do nothing, and let it clear up a recognizer that was only half made.
    if (connected) frontEnd->dataIface->Disconnect(frontEnd);
    connected = false;
    if (attached) recognizerIface().ReleaseContext(recognizer());
    attached = false;
    if (rec) HeapObject__Delete(recognizer());
    rec = nullptr;
  }

  ~Parts() {
    // The recognizer goes first because disconnecting it needs the front end and releasing its
    // context needs the context; the factory, which made the others, goes last.
    dropRecognizer();
    if (frontEnd) HeapObject__Delete(frontEnd);
    if (context) HeapObject__Delete(ooc::interfaceObject<CtxIface>(context));
    if (grammar) HeapObject__Delete(ooc::interfaceObject<GrmIface>(grammar));
    if (lexicon) HeapObject__Delete(ooc::interfaceObject<LexIface>(lexicon));
    if (factory) HeapObject__Delete(factory);
  }
};

namespace {

// The language block's leading text, as a context or language data names its language.
std::string languageText(const uint8_t* block) {
  std::string text;
  // A null block gives "", and a block without a zero byte ends at its fixed size.
  for (uint32_t i = 0; block && i < kCtxLanguageBlockBytes && block[i]; ++i) {
    text += block[i] >= 0x20 && block[i] < 0x7F ? char(block[i]) : '?';
  }
  return text;
}

}  // namespace

RecognitionRoad::RecognitionRoad(const std::vector<uint8_t>& language, const std::vector<uint8_t>& contextImage,
                                 const std::vector<RecognizerParam>& params,
                                 const std::vector<std::string>& givenWords)
    : parts_(std::make_unique<Parts>()) {
  using Input = RoadRefusal::Input;
  Parts& p = *parts_;
  p.language = language;
  p.params = params;
  void* storage = HeapObject__Alloc(objectHeap(), kSapi5FactorySize);
  if (!storage) throw RoadRefusal(Input::kBoth, "out of memory");
  // Until this succeeds the storage is raw memory: it is freed as such, and p.factory stays null
  // so that ~Parts does not delete an object that was never constructed.
  if (const QxResult r = Sapi5Factory_Con(storage, p.language.data(), uint32_t(p.language.size()))) {
    heap_Free(objectHeap(), storage);
    throw RoadRefusal(Input::kLanguage, "not language data the engine can open (" + hexWord(r) + ")");
  }
  p.factory = static_cast<Sapi5Factory*>(storage);
  const LngObject& lng = *p.factory->language;
  if (lng.rateCode != 16) {
    throw RoadRefusal(Input::kLanguage,
                      "language data for " + std::to_string(lng.rateCode) + " kHz: need 16 kHz");
  }

  p.image = contextImage;
  // The size is tested first, as the header is read next. The conversion works in place on the
  // road's own copy; entryWords needs the host order it leaves.
  if (p.image.size() < kCtxHeaderBytes || ctxdata_ImageToHostOrder(p.image.data(), p.image.size()) != 0) {
    throw RoadRefusal(Input::kContext, "not a compiled context image, or one whose layout does not hold");
  }
  const uint8_t* block = LngObject_GetLanguageBlock(p.factory->language);
  // The whole block has to match byte for byte, not just its text, so two blocks that show the
  // same language name can still be refused as different.
  if (!block || std::memcmp(p.image.data() + 8, block, kCtxLanguageBlockBytes) != 0) {
    const std::string own = languageText(p.image.data() + 8);
    throw RoadRefusal(Input::kBoth, "the context was compiled for other language data (the context's language: " +
                                        (own.empty() ? std::string("none") : "\"" + own + "\"") +
                                        ", the language data's: \"" + languageText(block) + "\")");
  }
  // The index is the entry's number, by which heard looks a word up; given words replace the
  // dictionary search altogether.
  p.words = givenWords.empty() ? entryWords(lng, p.image.data(), p.image.size()) : givenWords;
  std::unique_ptr<ContextRule> rule;
  try {
    rule = std::make_unique<ContextRule>(lng, p.image, p.words);
  } catch (const std::exception& e) {
    throw RoadRefusal(Input::kContext, e.what());
  }
  // Copied out because the rule ends with the constructor, while makeRecognizer needs the mode at
  // every restart.
  p.searchMode = rule->searchMode();

  if (const QxResult r = p.create().GetLexicon(p.factory, &p.lexicon)) {
    throw RoadRefusal(Input::kLanguage, "no lexicon (" + hexWord(r) + ")");
  }
  const Sapi5GrammarHeader header{kSapi5DescKind, u"context"};
  if (const QxResult r = p.create().CreateGrammar(p.factory, p.lexicon, &header, collect, &p.messages, &p.grammar)) {
    throw RoadRefusal(Input::kBoth, "no grammar (" + hexWord(r) + ")");
  }
  const GrmIface& grm = *ooc::interfaceTable<GrmIface>(p.grammar);
  if (const QxResult r = grm.DefineRule(ooc::interfaceObject<GrmIface>(p.grammar), p.lexicon, u"<context>",
                                        rule->desc(), kGrmRuleRoot)) {
    throw p.refused(Input::kContext, "the grammar refused the context", r);
  }
  if (const QxResult r = p.create().CreateContextWithResults(p.factory, &p.grammar, 1, 0, collect, &p.messages,
                                                             &p.context)) {
    throw p.refused(Input::kContext, "the context does not compile", r);
  }
  // frontEnd is still null, so this recognizer comes up unconnected and is connected below; from
  // restart on, makeRecognizer does both.
  p.makeRecognizer();

  void* fe = nullptr;
  if (const QxResult r = p.create().CreateFrontEnd(p.factory, &fe)) {
    throw RoadRefusal(Input::kLanguage, "front end refused the language data (" + hexWord(r) + ")");
  }
  // Stored before Connect, so that ~Parts deletes the front end when the connection is refused.
  p.frontEnd = static_cast<FrontEnd*>(fe);
  if (const QxResult r = p.frontEnd->dataIface->Connect(fe, p.recognizer())) {
    throw RoadRefusal(Input::kBoth, "front end refused the recognizer (" + hexWord(r) + ")");
  }
  p.connected = true;
  // Begin- and end-of-speech detection, the front end ending the utterance.
  const FxParam detection[] = {{kFxBOSEnable, 1}, {kFxTrailingSilenceDetectionMode, 1}};
  if (const QxResult r = p.frontEnd->fxIface->SetParams(fe, detection, 2)) {
    throw RoadRefusal(Input::kLanguage, "front end refused speech detection (" + hexWord(r) + ")");
  }
  // The front end's state as set up: every file starts from it, so that no
  // adaptation (the frequency warp included) leaks from one file into the next.
  uint32_t bytes = 0;
  // Asked with a null buffer, SaveState gives the size; the second call fills the buffer, and the
  // last resize follows the size that call reports.
  QxResult r = p.frontEnd->fxIface->SaveState(fe, nullptr, &bytes);
  if (r == 0) {
    p.frontEndState.resize(bytes);
    r = p.frontEnd->fxIface->SaveState(fe, p.frontEndState.data(), &bytes);
  }
  if (r != 0) throw RoadRefusal(Input::kLanguage, "the front end saves no state (" + hexWord(r) + ")");
  p.frontEndState.resize(bytes);
  const LangDataWarpTables* warp = lng.langData->slots.warpTables(lng.langData);
  // Tables whose default class is 0 count as none, and recognizeFile then skips the warp pass.
  p.estimatesWarp = warp && warp->defaultClass != 0;
}

// Defined here, where Parts is a complete type, as unique_ptr needs to delete it.
RecognitionRoad::~RecognitionRoad() = default;

FrontEnd* RecognitionRoad::frontEnd() { return parts_->frontEnd; }

std::string RecognitionRoad::restart() {
  Parts& p = *parts_;
  // No image is passed, unlike in restoreSetUp, which goes back to the state before any file. A
  // failure here returns with the old recognizer still in place.
  if (const QxResult r = p.frontEnd->fxIface->RestoreState(p.frontEnd, nullptr, 0)) {
    return "RestoreState failed (" + hexWord(r) + ")";
  }
  p.dropRecognizer();
  try {
    p.makeRecognizer();
  } catch (const std::exception& e) {
    // Callers pass errors on as text, so the exceptions of makeRecognizer end here; what it had
    // made stays in Parts for the next dropRecognizer.
    return e.what();
  }
  return "";
}

std::string RecognitionRoad::restoreSetUp() {
  Parts& p = *parts_;
  if (const QxResult r =
          p.frontEnd->fxIface->RestoreState(p.frontEnd, p.frontEndState.data(), uint32_t(p.frontEndState.size()))) {
    return "the front end refused its own state (" + hexWord(r) + ")";
  }
  return "";
}

bool RecognitionRoad::estimatesWarp() const { return parts_->estimatesWarp; }

std::string RecognitionRoad::listenOnly(bool on) {
  Parts& p = *parts_;
  // Already as asked: with `on` true and nothing connected both sides are true, and a second
  // Disconnect is avoided.
  if (on == !p.connected) return "";
  const QxResult r = on ? p.frontEnd->dataIface->Disconnect(p.frontEnd)
                        : p.frontEnd->dataIface->Connect(p.frontEnd, p.recognizer());
  if (r) return std::string(on ? "Disconnect" : "Connect") + " failed (" + hexWord(r) + ")";
  // Changed only after the call succeeded, so that the flag keeps telling the real state.
  p.connected = !on;
  return "";
}

std::string RecognitionRoad::chooseWarp() {
  const QxResult r = parts_->frontEnd->fxIface->Reset(parts_->frontEnd);
  return r ? "Reset failed (" + hexWord(r) + ")" : "";
}

std::string RecognitionRoad::beginOfSpeech(bool on) {
  // Only this parameter is sent, not the end-of-speech mode the constructor set with it.
  // recognizeFile switches it back on after its second hearing, since the next file uses the same
  // front end.
  const FxParam v{kFxBOSEnable, on ? 1u : 0u};
  const QxResult r = parts_->frontEnd->fxIface->SetParams(parts_->frontEnd, &v, 1);
  return r ? std::string("front end refused begin-of-speech detection ") + (on ? "on" : "off") + " (" + hexWord(r) + ")"
           : "";
}

RecognitionRoad::Heard RecognitionRoad::heard() {
  Parts& p = *parts_;
  Heard out;
  void* result = nullptr;
  if (const QxResult r = p.recognizerIface().GetResult(p.recognizer(), &result)) {
    out.error = "GetResult failed (" + hexWord(r) + ")";
    return out;
  }
  const void* iface = ooc::interfaceOf(result, kResultInterfaceId);
  const ResultIface& t = *ooc::interfaceTable<ResultIface>(iface);
  uint32_t count = 0, type = 0;
  ResultInfo info{};
  // The first failure skips the calls after it. A count of 0 is no error: `any` stays false and
  // the info is not asked for. Of several utterances only the first is read.
  QxResult r = t.GetNbrOfUtterances(result, &count);
  if (r == 0) r = t.GetType(result, &type);
  if (r == 0 && count) r = t.GetInfo(result, 0, &info);
  if (r == 0 && count) {
    out.any = true;
    out.loopBetter = type == kResultTypeFalseRecognition;
    // A result without the second pass on a prefix tree carries no
    // confidence (0xFFFFFFFF) and no positions.
    out.confidence = info.confidence <= 10000 ? int32_t(info.confidence) : kNoConfidence;
    const auto known = [](uint32_t position) { return position != kGrmNoPosition; };
    bool& timed = out.timed;
    // Each word item names its entry by its value.
    for (uint32_t i = 0; i < info.itemCount; ++i) {
      const GrmResultItem& item = info.items[i];
      // Tags and items without an entry name no word.
      if (item.tag || !item.entryCount) continue;
      const uint32_t e = item.entries[0].value;
      // With five words, entry 3 gives its word and entry 7 gives "[7]".
      const std::string w = e < p.words.size() ? p.words[e] : std::string(1, '[').append(std::to_string(e)).append("]");
      // An entry of no word is left out before the span is touched, so that silence at either end
      // does not widen it.
      if (w.empty()) continue;
      out.words.push_back(w);
      if (known(item.start) && known(item.end)) {
        // The first word with both positions sets the start and each later one moves the end:
        // words at 100-200 and 250-400 give 100-400. A word without positions is kept but does not
        // change the span.
        if (!timed) out.start = item.start;
        out.end = item.end;
        timed = true;
      }
    }
    // When no word had positions, the utterance's own span serves, if both its ends are known.
    if (!timed && known(info.start) && known(info.end)) {
      out.start = info.start;
      out.end = info.end;
      timed = true;
    }
  }
  if (r != 0) out.error = "the result cannot be read (" + hexWord(r) + ")";
  // The result is deleted on success and failure alike, but only after its items have been read
  // and the words copied out.
  HeapObject__Delete(result);
  return out;
}

}  // namespace decode
