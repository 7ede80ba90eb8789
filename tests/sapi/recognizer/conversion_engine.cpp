/*
 * Implements a COM speech engine for tests that turns SAPI grammar rules into engine rules and
 * records how each conversion went. offerConversionEngine registers the class factory and writes
 * the token by which SAPI can find the engine. FinalConstruct opens the heap, lock class and
 * resource record; OnCreateGrammar and RuleNotify then build grammars and rules, the latter
 * through the site that SetSite stored. RecordingEngineGrammar copies each description on its way
 * into the real DefineRule. FinalRelease takes everything down, dependants first.
 */
#include "tests/sapi/recognizer/conversion_engine.h"

#include <cstddef>

#include "platform/atl/atl_factory.h"
#include "platform/com/com_activation.h"
#include "platform/com/com_guid.h"
#include "platform/plat_registry.h"
#include "platform/sapi/sapi_token.h"
#include "recognizer/api/api_ids.h"
#include "recognizer/api/factory/parser_factory.h"
#include "recognizer/api/grammar/grm_object.h"
#include "recognizer/framework/ooc_object.h"
#include "recognizer/lexicon/chain/lex_chain.h"
#include "recognizer/lexicon/lexobject/lex_object.h"
#include "runtime/qx_critsec.h"
#include "runtime/qx_heap.h"
#include "runtime/qx_rsrc.h"
#include "sapi/recognizer/transcription/no_phone_convertor.h"
#include "sapi/recognizer/transcription/sapi_lexicon.h"
#include "tests/recognizer/object_heap.h"

namespace qtest {

namespace {

// Every word is one speech unit.
QxResult answerAll(void*, TranscriptionRecord*, uint32_t mask, void* queue) {
  static const uint8_t kUnit[2] = {1, 0};
  // A request without the speech units bit gets 0 with nothing queued.
  return (mask & kTrecSpeechUnits) ? lex::queueCopy(queue, kUnit, sizeof kUnit, kTrecSpeechUnits, 0) : 0;
}
const LexIface kLexicon = [] {
  LexIface t{};
  t.Lookup = answerAll;
  return t;
}();
// An interface is passed as the address of a field that points to its table, so this pointer needs
// storage of its own; &kLexiconField is what the grammars receive.
const LexIface* const kLexiconField = &kLexicon;

// The parser factory the grammars are given: an object with its heap word
// (where the CE 5 factory method allocates the parser) and the interface.
struct ParserFactoryObject {
  HeapObject heapObject;
  const ParserFactoryIface* parsers;
};
const ParserFactoryIface kParsers = [] {
  ParserFactoryIface t{};
  t.CreateParser = Sapi5Factory_CreateParser;
  // The distance from the start of the object to the interface field, by which code given only
  // &object.parsers can get back to the heap word.
  t.offset = offsetof(ParserFactoryObject, parsers);
  return t;
}();
const void* parserFactory() {
  static ParserFactoryObject object{{}, &kParsers};
  // The object is static and shared by all grammars, so its heap word is set again on each call
  // instead of being kept from the first one.
  object.heapObject.heap = qtest::objectHeap();
  return &object.parsers;
}

// A null pointer becomes an empty string, since constructing a std::u16string from null is
// undefined.
std::u16string text(const char16_t* s) { return s ? std::u16string(s) : std::u16string(); }

}  // namespace

ConversionSetup ConversionEngine::nextSetup;

// Words, pronunciations and arc successors are copied by value, so the tests can read them after
// the caller's description is gone.
DescriptionCopy DescriptionCopy::of(const char16_t* name, const Sapi5GrammarDesc& d) {
  DescriptionCopy c;
  c.name = text(name);
  c.kind = d.kind;
  c.ruleId = d.ruleId;
  c.emptyMatch = d.emptyMatch;
  for (uint32_t i = 0; i < d.wordCount; ++i) {
    const Sapi5WordCell& w = d.words[i];
#if QX_EDITION_CE5
    // This edition's cell holds no display text and no owner.
    Word word{u"", text(w.lexical), {}, w.pronunciations != nullptr};
#else
    Word word{text(w.display), text(w.lexical), {}, w.owner != nullptr};
#endif
    for (uint32_t k = 0; k < w.pronunciationCount; ++k) {
      const Sapi5PronEntry& e = w.pronunciations[k];
      // Built from pointer and size, so zero bytes inside the data do not cut the entry short.
      word.pronunciations.emplace_back(static_cast<const char*>(e.data), e.size);
    }
    c.words.push_back(word);
  }
  for (uint32_t i = 0; i < d.ruleNameCount; ++i) c.ruleNames.push_back(d.ruleNames[i].name);
  for (uint32_t i = 0; i < d.specialNameCount; ++i) c.specialNames.push_back(d.specialNames[i].name);
  for (uint32_t i = 0; i < d.arcCount; ++i) {
    const Sapi5ArcCell& a = d.arcs[i];
    c.arcs.push_back({a.kind, a.index, a.flags, a.value, std::vector<uint32_t>(a.successors, a.successors + a.successorCount)});
  }
  return c;
}

HRESULT RecordingEngineGrammar::DefineRule(const void* lexicon, const char16_t* name,
                                           const Sapi5GrammarDesc* description, uint32_t ruleFlags) {
  // Copied before the base call, so the record holds what came in. It is stored whether or not the
  // base call succeeds, with that call's result beside it.
  DescriptionCopy copy = DescriptionCopy::of(name, *description);
  copy.ruleFlags = ruleFlags;
  copy.result = CEngineGrammar::DefineRule(lexicon, name, description, ruleFlags);
  engine_->descriptions.push_back(copy);
  return copy.result;
}

HRESULT ConversionEngine::registerClass(uint32_t* cookie) {
  atl::ComPtr<IUnknown> factory;
  HRESULT hr =
      atl::Object<atl::ClassFactory<ConversionEngine>>::create(nullptr, nullptr, IID_IUnknown, factory.putVoid());
  if (FAILED(hr)) return hr;
  // COM takes its own reference to the factory, so the local one may go at return.
  // REGCLS_MULTIPLEUSE lets one registration serve any number of creations, and the cookie is what
  // revokes it.
  return CoRegisterClassObject(kConversionEngine, factory.get(), CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, cookie);
}

HRESULT offerConversionEngine(uint32_t* cookie) {
  HRESULT hr = ConversionEngine::registerClass(cookie);
  if (FAILED(hr)) return hr;
  const std::u16string clsid = com::guidText(kConversionEngine);
  // The && chain stops at the first write that fails. The language "409" is hexadecimal text for
  // US English, the same 0x409 that OnCreateGrammar gives its grammars.
  const bool written =
      plat::registrySeedString(plat::kHkeyLocalMachine, kConversionToken.c_str(), nullptr, u"conversion engine") == 0 &&
      plat::registrySeedString(plat::kHkeyLocalMachine, kConversionToken.c_str(), sapi::kTokenClsid, clsid) == 0 &&
      plat::registrySeedString(plat::kHkeyLocalMachine, (kConversionToken + u"\\Attributes").c_str(), u"Language",
                               u"409") == 0;
  return written ? S_OK : E_FAIL;
}

HRESULT ConversionEngine::FinalConstruct() {
  if (qtest::startObjects() != 0) return E_FAIL;
  // Set only once startObjects has succeeded, so that FinalRelease stops the objects only if they
  // were started.
  started_ = true;
  // The order matters: rsrc_Open takes the heap and the lock class opened just before it, and ||
  // stops at the first failure.
  if (heap_Open2(&heap_) != 0 || critsec_ClassOpen(&locks_) != 0 || rsrc_Open(heap_, locks_, nullptr, nullptr, &rsrc_) != 0)
    return E_FAIL;
  values_ = std::make_unique<sapi5::WordValueTable>(heap_);
  return S_OK;
}

// Rules go before the grammars they belong to, and values_ and the resource record before the heap
// they were made with. The object heap stops last, because the engine mode grammars are allocated
// on it.
void ConversionEngine::FinalRelease() {
  for (auto& [handle, rule] : rules) CloseAndDelete(rule);
  rules.clear();
  for (CSapiGrammar* g : grammars) CloseAndDelete(g);
  grammars.clear();
  CloseAndDelete(transcriber_);
  transcriber_ = nullptr;
  values_.reset();
  if (rsrc_.ptr) rsrc_Close(rsrc_);
  if (heap_) heap_Close(heap_);
  if (started_) qtest::stopObjects();
}

const void* oneUnitLexicon() { return &kLexiconField; }

// Builds the grammar in raw memory from the object heap. If the constructor fails, that memory is
// given back here and null is returned; otherwise the caller gets the grammar interface, not the
// start of the object.
const void* newEngineModeGrammar(ResourceHandle rsrc, const void* lexicon) {
  auto* object = static_cast<EngineModeGrammar*>(HeapObject__Alloc(qtest::objectHeap(), sizeof(EngineModeGrammar)));
  if (!object) return nullptr;
  const Sapi5GrammarHeader header{kSapi5DescKind, u"SAPI Grammar"};
  if (EngineModeGrammar_Con(object, nullptr, rsrc, nullptr, parserFactory(), "838860801", lexicon, &header, 0, 0,
                            nullptr, nullptr) != 0) {
    heap_Free(qtest::objectHeap(), object);
    return nullptr;
  }
  return ooc::interfaceOf(object, kGrmInterfaceId);
}

HRESULT ConversionEngine::makeDefaultGrammar(LANGID, CEngineGrammar** grammar) {
  // Without faults injected only memory can be wanting.
  const void* grm = newEngineModeGrammar(rsrc_, &kLexiconField);
  if (!grm) return E_OUTOFMEMORY;
  *grammar = new RecordingEngineGrammar(grm, this);
  // The out pointer is already set when Open runs, so after a failed Open the caller still holds
  // the grammar.
  return (*grammar)->Open();
}

HRESULT ConversionEngine::CreateEngineGrammar(LANGID language, CEngineGrammar** grammar) {
  // A test can put its own maker in the setup; without one the recording grammar is used.
  return setup_.makeGrammar ? setup_.makeGrammar(this, language, grammar) : makeDefaultGrammar(language, grammar);
}

HRESULT ConversionEngine::SetSite(ISpSREngineSite* site) {
  site_ = atl::ComPtr<ISpSREngineSite>(site);
  return S_OK;
}

HRESULT ConversionEngine::SetObjectToken(ISpObjectToken* token) {
  token_ = atl::ComPtr<ISpObjectToken>(token);
  if (setup_.phoneTable.empty()) transcriber_ = new CNoPhoneConvertor();
  else transcriber_ = new CSapiLexicon(setup_.phoneTable.c_str());
  // The result is kept in transcriberOpen for the tests to look at and does not reach the caller,
  // so a failed open still answers S_OK here.
  transcriberOpen = transcriber_->Open();
  return S_OK;
}

HRESULT ConversionEngine::GetObjectToken(ISpObjectToken** token) {
  *token = token_.get();
  // The caller gets a reference of its own. With no token set, it gets null and S_FALSE.
  if (*token) (*token)->AddRef();
  return *token ? S_OK : S_FALSE;
}

HRESULT ConversionEngine::GetInputAudioFormat(const GUID*, const WAVEFORMATEX*, GUID* formatId,
                                              WAVEFORMATEX** format) {
  // The format asked for is ignored: the answer is 16 kHz 16-bit mono in every case.
  return SpConvertStreamFormatEnum(SPSF_16kHz16BitMono, formatId, format);
}

HRESULT ConversionEngine::OnCreateGrammar(void*, SPGRAMMARHANDLE handle, void** engineGrammar) {
  auto* grammar = new CSapiGrammar(this, handle, 0x409);
  const HRESULT hr = grammar->Open();
  if (FAILED(hr)) {
    // A grammar that did not open is deleted before it is listed, so FinalRelease does not meet it
    // again, and the out pointer stays unwritten.
    CloseAndDelete(grammar);
    return hr;
  }
  grammars.push_back(grammar);
  *engineGrammar = grammar;
  return S_OK;
}

HRESULT ConversionEngine::OnDeleteGrammar(void* engineGrammar) {
  auto* grammar = static_cast<CSapiGrammar*>(engineGrammar);
  // The grammar's rules are found by the engine grammar they share with it and are closed first.
  // erase gives the next position, so the iterator moves on by itself only when nothing was
  // removed.
  for (auto it = rules.begin(); it != rules.end();) {
    if (it->second->EngineGrammar() == grammar->EngineGrammar()) {
      CloseAndDelete(it->second);
      it = rules.erase(it);
    } else {
      ++it;
    }
  }
  // Taken off the list before it is deleted, or FinalRelease would delete it a second time.
  std::erase(grammars, grammar);
  return CloseAndDelete(grammar);
}

HRESULT ConversionEngine::addRule(const SPRULEENTRY& entry) {
  auto* grammar = static_cast<CSapiGrammar*>(entry.pvClientGrammarContext);
  const void* lexicon = setup_.lexicon ? setup_.lexicon : &kLexiconField;
  CSapiRule* rule = nullptr;
  const HRESULT hr = ConvertSapiRule(this, lexicon, grammar->EngineGrammar(), entry, &rule);
  // Stored for failures too, so a test can look up how any rule's conversion ended.
  conversionResults[uint32_t(entry.hRule)] = hr;
  // Tests the rule and not hr: a rule handed back along with a failure is still kept, so that a
  // later removal can find and close it.
  if (rule) {
    rules[uint32_t(entry.hRule)] = rule;
    site_->SetRuleClientContext(entry.hRule, rule);
  }
  return hr;
}

HRESULT ConversionEngine::removeRule(const SPRULEENTRY& entry) {
  const auto it = rules.find(uint32_t(entry.hRule));
  // A rule that was never kept, for instance because its conversion produced none, has nothing to
  // undo.
  if (it == rules.end()) return S_OK;
  CSapiRule* rule = it->second;
  // Cleared while the rule still exists, since its name and engine grammar are needed. A failure
  // here is only returned at the end, after the rule has been dropped all the same.
  const HRESULT hr = rule->EngineGrammar()->ClearRule(rule->Name());
  rules.erase(it);
  CloseAndDelete(rule);
  site_->SetRuleClientContext(entry.hRule, nullptr);
  return hr;
}

HRESULT ConversionEngine::RuleNotify(SPCFGNOTIFY action, uint32_t count, const SPRULEENTRY* entries) {
  HRESULT result = S_OK;
  for (uint32_t i = 0; i < count; ++i) {
    SPRULEENTRY e{};
    // Only the handle is taken from the notification; the other fields are read afresh from the
    // site.
    e.hRule = entries[i].hRule;
    if (HRESULT hr = site_->GetRuleInfo(&e, SPRIO_NONE); FAILED(hr)) return hr;
    HRESULT hr = S_OK;
    // An invalidated rule is removed and then added again, but only if the removal succeeded.
    // Other actions do nothing and count as success.
    if (action == SPCFGN_ADD) hr = addRule(e);
    else if (action == SPCFGN_REMOVE) hr = removeRule(e);
    else if (action == SPCFGN_INVALIDATE && SUCCEEDED(hr = removeRule(e))) hr = addRule(e);
    // One rule's failure does not stop the others, and the first one is what gets returned: if the
    // second of three fails, the third is still handled. Only a failed GetRuleInfo ends the loop
    // at once.
    if (FAILED(hr) && SUCCEEDED(result)) result = hr;
  }
  return result;
}

}  // namespace qtest
