// SapiRecogMachine: the lexicon, the grammars' words transcribed again when
// the runtime's lexicon changes, the numbered parameters with their
// pending overrides, and the phrase slots.
#include <new>

#include "platform/com/com_taskmem.h"
#include "recognizer/lexicon/cache/lex_cache.h"
#include "recognizer/lexicon/lexobject/lex_object.h"
#include "sapi/recognizer/engine/sr_engine.h"
#include "sapi/recognizer/machine/recog_machine.h"
#include "sapi/recognizer/wrappers/engine_result.h"

namespace {

// The runtime's lexicon words of a grammar word, freed with the entry.
struct WordInfo {
  SPWORDENTRY entry{};
  ~WordInfo() {
    // CoTaskMemFree ignores null, so fields the runtime left unset need no test here.
    CoTaskMemFree(entry.pszDisplayText);
    CoTaskMemFree(entry.pszLexicalForm);
    CoTaskMemFree(entry.aPhoneId);
  }
};

// A transition entry whose word the runtime transcribes: a word transition
// (type 1) without required confidence.
bool isPlainWord(const sapi5::TransitionEntry* entry) {
  return entry && entry->wordHandle != sapi5::kSpecialTransition && entry->type == 1 &&
         entry->requiredConfidence == 0;
}

// Recognizer parameters whose explicit values outlive a commit, and the
// front end's.
bool isPendingRec(int32_t id) { return id == 1 || id == 2 || id == 3; }
bool isPendingFx(int32_t id) { return id == kFxMinTrailingSilence; }
constexpr int32_t kDropOverride = -1;

// Records an explicit value of a pending parameter; true when the value
// drops the override instead (the engine is then not called).
bool dropsOverride(PendingParams& pending, int32_t id, int32_t value) {
  // With SetFxParam(kFxMinTrailingSilence, -1) the entry is removed and the front end keeps
  // whatever value it has now; -1 itself never reaches the engine for a pending parameter.
  if (value == kDropOverride) {
    pending.Remove(uint32_t(id));
    return true;
  }
  // The value is recorded before the caller hands it to the engine, and a failing engine call does
  // not take the record back.
  pending.Set(uint32_t(id), value);
  return false;
}

}  // namespace

// --- the lexicon -------------------------------------------------------------

CLexicon* SapiRecogMachine::GetLexicon(LANGID) {
  // The return value can only say that there is no lexicon; the reason is left in lexiconResult_,
  // which callers read when they get null. The language argument is ignored: the engine's current
  // language decides.
  lexiconResult_ = S_OK;
  const bool dictionary = engine_->HasDictionary(engine_->Language());
  if (!lexicon_) {
    std::u16string data;
    if (FAILED(lexiconResult_ = engine_->ReadLanguageValue(u"Languages", &data))) return nullptr;
    const std::u16string& cacheFile = engine_->CacheFile();
    // An engine without a cache file passes null, not an empty name.
    const char16_t* cache = cacheFile.empty() ? nullptr : cacheFile.c_str();
    CLexicon* made = nullptr;
    lexiconResult_ =
        dictionary ? instance_->CreateLexicon(engine_->BaseDirectory().c_str(), cache, engine_->CacheCapacity(),
                                              engine_->GetDictionaryPath(engine_->Language()).c_str(), &made)
                   : instance_->CreateLexicon(engine_->BaseDirectory().c_str(), cache, engine_->CacheCapacity(), &made);
    if (FAILED(lexiconResult_)) return nullptr;
    // The member is set only after creation succeeded, so a failed attempt leaves it null and the
    // next call tries again from the start.
    lexicon_ = made;
    try {
      lexicon_->SetCacheFile(cacheFile);
    } catch (const std::bad_alloc&) {
      // Without the name the cache is not written back; the lexicon serves.
    }
    lexicon_->SetCacheUpdatePosition(engine_->CacheUpdatePosition());
    return lexicon_;
  }
  // A lexicon made while the language had no dictionary gets one here as soon as the engine has
  // it. If loading or attaching fails, the existing lexicon is still returned and the failure
  // shows only in lexiconResult_; a later call tries again while no dictionary is attached.
  if (dictionary && !lexicon_->Dictionary()) {
    CDictionary* loaded = nullptr;
    lexiconResult_ = instance_->LoadDictionary(engine_->GetDictionaryPath(engine_->Language()).c_str(), true, &loaded);
    if (SUCCEEDED(lexiconResult_)) lexiconResult_ = lexicon_->AttachDictionary(loaded);
  }
  return lexicon_;
}

HRESULT SapiRecogMachine::CreateEngineGrammar(LANGID language, CEngineGrammar** grammar) {
  *grammar = nullptr;
  CLexicon* lexicon = GetLexicon(language);
  // E_FAIL covers a null lexicon that came with a success code, so the caller never gets success
  // without a grammar.
  if (!lexicon) return FAILED(lexiconResult_) ? lexiconResult_ : E_FAIL;
  return instance_->CreateGrammar(lexicon, grammar);
}

// --- words transcribed again -------------------------------------------------

HRESULT SapiRecogMachine::TranscribeNewWords(bool) {
  HRESULT hr = S_OK;
  const bool changed = transcriber_->HasChanged(&hr);
  if (FAILED(hr)) return hr;
  if (!changed) return S_OK;
  // Reached only when the runtime's lexicon did change, and before the first grammar is touched;
  // with an unchanged lexicon the context is left alone.
  ReleaseContext();
  for (CEngineGrammar* grammar : engineGrammars_)
    if (FAILED(hr = TranscribeGrammarWords(grammar))) return hr;
  // Comes last on purpose: a grammar that fails returns before it, so the change is not marked as
  // handled while some words still have old transcriptions.
  return transcriber_->ResetGeneration();
}

// Walks the grammar's words and gives each plain one fresh transcriptions, from the runtime's
// pronunciations if it has some and otherwise from the engine's own lexicon. After GetWords
// succeeds, errors leave the loop instead of returning, because the word buffer must still be
// given back at the end.
HRESULT SapiRecogMachine::TranscribeGrammarWords(CEngineGrammar* grammar) {
  const GrmIface& table = *ooc::interfaceTable<GrmIface>(grammar->Grm());
  void* object = ooc::interfaceObject<GrmIface>(grammar->Grm());
  void* buffer = nullptr;
  uint32_t count = 0;
  HRESULT hr = HResultFromEngine(table.GetWords(object, &buffer, &count));
  if (FAILED(hr)) return hr;
  const auto* words = static_cast<const GrmWordEntry*>(buffer);
  ISpSREngineSite* site = Site();
  for (uint32_t i = 0; i < count && SUCCEEDED(hr); ++i) {
    // The "no value" word has no transition entry.
    if (words[i].value == sapi5::kNoWordValue) continue;
    // The word's value is the key to its transition entry in the machine's table; the entry holds
    // the runtime's word handle, which the grammar's word itself does not carry.
    const sapi5::TransitionEntry* entry = values_->entry(words[i].value);
    if (!isPlainWord(entry)) continue;
    WordInfo info;
    info.entry.hWord = SPWORDHANDLE(entry->wordHandle);
    if (FAILED(hr = site->GetWordInfo(&info.entry, SPWIO_WANT_TEXT))) break;
    HRESULT listed = S_OK;
    // Three outcomes: a list is used as it is; null with a failure in listed stops the loop; null
    // with success means the runtime offers no pronunciation, and the engine's lexicon is asked
    // below.
    if (CPronunciationList* list = WordTranscriptionFromSapi(transcriber_, info.entry, &listed)) {
      std::vector<PublicTranscription> records;
      try {
        // The records take over the data and size of the list's entries without copying the bytes,
        // so the list has to stay open until SetWordTranscriptions has returned.
        for (uint32_t k = 0; k < list->Count(); ++k) {
          PublicTranscription t{};
          t.type = 1;
          t.data = list->Entries()[k].data;
          t.size = list->Entries()[k].size;
          t.pos = -1;
          records.push_back(t);
        }
        hr = HResultFromEngine(table.SetWordTranscriptions(object, words[i], records.data(), uint32_t(records.size())));
      } catch (const std::bad_alloc&) {
        // Caught here so that the exception cannot skip closing the list or freeing the word
        // buffer.
        hr = E_OUTOFMEMORY;
      }
      CloseAndDelete(list);
      // A failure left in hr by the block above ends the loop through its condition.
      continue;
    }
    if (FAILED(listed)) {
      hr = listed;
      break;
    }
    CLexicon* lexicon = GetLexicon(engine_->Language());
    if (!lexicon) {
      hr = FAILED(lexiconResult_) ? lexiconResult_ : E_FAIL;
      break;
    }
    const LexIface& lex = *ooc::interfaceTable<LexIface>(lexicon->Lex());
    void* lexObject = ooc::interfaceObject<LexIface>(lexicon->Lex());
    PublicTranscription* found = nullptr;
    uint32_t foundCount = 0;
    // The fallback looks the word up by its text in the grammar, not by the text the runtime
    // returned.
    hr = HResultFromEngine(lex.GetPronunciations(lexObject, words[i].text, 1, &found, &foundCount));
    if (SUCCEEDED(hr)) hr = HResultFromEngine(table.SetWordTranscriptions(object, words[i], found, foundCount));
    // Freed after the grammar has been given the transcriptions, and also when either call failed.
    lex.FreePronunciations(lexObject, found);
  }
  table.FreeWords(object, buffer);
  return hr;
}

// --- parameters ----------------------------------------------------------------

HRESULT SapiRecogMachine::SetRec(const RecParam* pairs, uint32_t count) {
  return HResultFromEngine(recognizer_->Table().SetParams(recognizer_->Object(), pairs, count));
}

HRESULT SapiRecogMachine::SetFx(const FxParam* pairs, uint32_t count) {
  return HResultFromEngine(Fe()->fxIface->SetParams(Fe(), pairs, count));
}

// For ids 1 to 3 the value is recorded as an override first, then set like any other; -1 only
// removes the override and returns.
HRESULT SapiRecogMachine::SetRecParam(int32_t id, int32_t value) {
  if (isPendingRec(id) && dropsOverride(pendingRec_, id, value)) return S_OK;
  const RecParam pair{uint32_t(id), uint32_t(value)};
  HRESULT hr = SetRec(&pair, 1);
  // OnResult stops adding alternates when the slots are full, so the slots have to follow the
  // N-best limit. They change only after the recognizer accepted the new value.
  if (SUCCEEDED(hr) && id == kRecParamMaxNBest) hr = ResizePhraseSlots(uint32_t(value));
  return hr;
}

HRESULT SapiRecogMachine::SetFxParam(int32_t id, int32_t value) {
  if (isPendingFx(id) && dropsOverride(pendingFx_, id, value)) return S_OK;
  const FxParam pair{uint32_t(id), uint32_t(value)};
  return SetFx(&pair, 1);
}

HRESULT SapiRecogMachine::GetRecParam(int32_t id, int32_t* value) {
  RecParam pair{uint32_t(id), 0};
  const HRESULT hr = HResultFromEngine(recognizer_->Table().GetParams(recognizer_->Object(), &pair, 1));
  *value = SUCCEEDED(hr) ? int32_t(pair.value) : 0;
  return hr;
}

HRESULT SapiRecogMachine::GetFxParam(int32_t id, int32_t* value) {
  FxParam pair{uint32_t(id), 0};
  const HRESULT hr = HResultFromEngine(Fe()->fxIface->GetParams(Fe(), &pair, 1));
  *value = SUCCEEDED(hr) ? int32_t(pair.value) : 0;
  return hr;
}

// --- phrase slots ----------------------------------------------------------------

HRESULT SapiRecogMachine::ReleasePhrases() {
  // The flags are cleared only after the release succeeded; otherwise resultPending_ stays set and
  // a later StopStream tries the release again.
  const HRESULT hr = phrases_.Release();
  if (FAILED(hr)) return hr;
  falseRecognition_ = false;
  resultPending_ = 0;
  return S_OK;
}

// A pending result is given up before the slots change. Its flag is then 0, so a SendRecognition
// that follows returns S_OK without reporting anything.
HRESULT SapiRecogMachine::ResizePhraseSlots(uint32_t count) {
  if (resultPending_) {
    const HRESULT hr = ReleasePhrases();
    if (FAILED(hr)) return hr;
  }
  return phrases_.Resize(count);
}
