// SapiRecogMachine: its life, the books of grammars and rules, and the
// context built from them.
#include "sapi/recognizer/machine/recog_machine.h"

#include <algorithm>
#include <new>

#include "recognizer/api/api_ids.h"
#include "recognizer/api/context/ctx_iface.h"
#include "sapi/recognizer/engine/sr_engine.h"
#include "sapi/recognizer/grammar/rule_conversion.h"
#include "sapi/recognizer/states/recog_state.h"
#include "sapi/recognizer/transcription/no_phone_convertor.h"
#include "sapi/recognizer/transcription/sapi_lexicon.h"
#include "sapi/recognizer/wrappers/engine_result.h"

namespace {

template <class T>
void erase(std::vector<T*>& list, const T* item) {
  list.erase(std::remove(list.begin(), list.end(), item), list.end());
}

// Keeps the first failure of a sequence that goes on past failures.
void keep(HRESULT* first, HRESULT hr) {
  if (FAILED(hr) && SUCCEEDED(*first)) *first = hr;
}

}  // namespace

SapiRecogMachine::SapiRecogMachine(CSREngine* engine, CEngineInstance* instance, const CRefPtr& log)
    : instance_(instance), state_(SapiRecogStateEmpty::Instance()), engine_(engine), log_(log),
      values_(std::make_unique<sapi5::WordValueTable>(instance->Heap())) {}

SapiRecogMachine::~SapiRecogMachine() {
  // A machine that was not closed (or whose close failed part-way) lets go
  // of what is left here.
  if (!IsClosed()) Close();
}

const void* SapiRecogMachine::RecNotify() const {
  void* rec = recognizer_->Object();
  return ooc::interfaceOf(rec, kRecNotifyInterfaceId);
}

ISpSREngineSite* SapiRecogMachine::Site() { return engine_->Site(); }

HRESULT SapiRecogMachine::Open() {
  CEngineObject::Open();
  const LANGID language = engine_->Language();
  CWordTranscriber* transcriber = nullptr;
  if (engine_->HasTokenValue(u"Sapi5PhoneIDToQXPlusConvertor", engine_->LanguageName().c_str()))
    transcriber = new (std::nothrow) CSapiLexicon(engine_->GetPhoneConvertorPath().c_str());
  else
    transcriber = new (std::nothrow) CNoPhoneConvertor();
  if (!transcriber) return E_OUTOFMEMORY;
  transcriber_ = transcriber;
  HRESULT hr = transcriber_->Open();
  if (FAILED(hr)) return hr;

  if (FAILED(hr = instance_->CreateRecognizer(&recognizer_))) return hr;
  recognizer_->SetCallbacks(this, this);
  const RecParam mode{kRecParamTrailingSilenceDetectionMode, 1};
  if (FAILED(hr = SetRec(&mode, 1))) return hr;

  if (FAILED(hr = instance_->CreateFrontEnd(&frontEnd_))) return hr;
  const FxParam fixed[] = {{kFxBOSEnable, 1}, {kFxTrailingSilenceDetectionMode, 1}, {kFxMaxJumpBack, kMaxJumpBack}};
  if (FAILED(hr = SetFx(fixed, 3))) return hr;
  if (FAILED(hr = HResultFromEngine(Fe()->dataIface->Connect(Fe(), recognizer_->Object())))) return hr;
  frontEndAttached_ = true;

  if (!GetLexicon(language)) return lexiconResult_;

  int32_t slots = 0;
  if (FAILED(hr = GetRecParam(kRecParamMaxNBest, &slots))) return hr;
  return ResizePhraseSlots(uint32_t(slots));
}

HRESULT SapiRecogMachine::Close() {
  HRESULT first = S_OK;
  // The context goes first: a grammar that a context uses cannot close.
  ReleaseContext();
  for (CSapiRule* rule : rules_) keep(&first, CloseAndDelete(rule));
  rules_.clear();
  activeRules_.clear();
  for (CSapiGrammar* grammar : grammars_) keep(&first, CloseAndDelete(grammar));
  grammars_.clear();
  engineGrammars_.clear();
  pendingRec_.Clear();
  pendingFx_.Clear();

  keep(&first, CloseAndDelete(transcriber_));
  transcriber_ = nullptr;
  if (frontEnd_) {
    if (frontEndAttached_) keep(&first, HResultFromEngine(Fe()->dataIface->Disconnect(Fe())));
    frontEndAttached_ = false;
    keep(&first, CloseAndDelete(frontEnd_));
    frontEnd_ = nullptr;
  }
  keep(&first, CloseAndDelete(recognizer_));
  recognizer_ = nullptr;
  if (lexicon_) {
    if (lexicon_->Dictionary()) keep(&first, lexicon_->DetachDictionary());
    // The lexicon's close writes the cache file back.
    keep(&first, CloseAndDelete(lexicon_));
    lexicon_ = nullptr;
  }
  log_.Reset(new (std::nothrow) CNoEngineLog());
  keep(&first, CloseAndDelete(instance_));
  instance_ = nullptr;

  if (resultPending_) keep(&first, ReleasePhrases());
  keep(&first, phrases_.Resize(0));
  CEngineObject::Close();
  return first;
}

// --- grammars ----------------------------------------------------------------

bool SapiRecogMachine::HasEnabledGrammar() const {
  return std::any_of(grammars_.begin(), grammars_.end(),
                     [](const CSapiGrammar* g) { return g->State() != SPGS_DISABLED; });
}

bool SapiRecogMachine::HoldsGrammar(const CSapiGrammar* grammar) const {
  return grammar && std::find(grammars_.begin(), grammars_.end(), grammar) != grammars_.end();
}

HRESULT SapiRecogMachine::AddGrammar(SPGRAMMARHANDLE handle, CSapiGrammar** grammar) {
  *grammar = nullptr;
  auto* made = new (std::nothrow) CSapiGrammar(this, handle, engine_->Language());
  if (!made) return E_OUTOFMEMORY;
  HRESULT hr = made->Open();
  if (SUCCEEDED(hr)) {
    try {
      grammars_.push_back(made);
      try {
        engineGrammars_.push_back(made->EngineGrammar());
      } catch (const std::bad_alloc&) {
        grammars_.pop_back();
        throw;
      }
    } catch (const std::bad_alloc&) {
      hr = E_OUTOFMEMORY;
    }
  }
  if (FAILED(hr)) {
    CloseAndDelete(made);
    return hr;
  }
  *grammar = made;
  return S_OK;
}

HRESULT SapiRecogMachine::RemoveGrammar(CSapiGrammar* grammar) {
  ReleaseContext();
  // The rules converted into the grammar go with it: their entries name
  // words of its engine grammar.
  HRESULT first = S_OK;
  CEngineGrammar* engineGrammar = grammar->EngineGrammar();
  for (size_t i = rules_.size(); i-- > 0;) {
    CSapiRule* rule = rules_[i];
    if (rule->EngineGrammar() != engineGrammar) continue;
    erase(activeRules_, rule);
    rules_.erase(rules_.begin() + ptrdiff_t(i));
    keep(&first, CloseAndDelete(rule));
  }
  erase(engineGrammars_, engineGrammar);
  erase(grammars_, grammar);
  keep(&first, CloseAndDelete(grammar));
  return first;
}

// --- rules -------------------------------------------------------------------

HRESULT SapiRecogMachine::NotifyRules(SPCFGNOTIFY action, uint32_t count, const SPRULEENTRY* rules) {
  if (action > SPCFGN_DEACTIVATE) return E_INVALIDARG;
  ISpSREngineSite* site = Site();
  if (!site) return E_UNEXPECTED;
  for (uint32_t i = 0; i < count; ++i) {
    SPRULEENTRY entry{};
    entry.hRule = rules[i].hRule;
    HRESULT hr = site->GetRuleInfo(&entry, SPRIO_NONE);
    if (FAILED(hr)) return hr;
    auto* grammar = static_cast<CSapiGrammar*>(entry.pvClientGrammarContext);
    if (!grammar) continue;
    auto* rule = static_cast<CSapiRule*>(entry.pvClientRuleContext);
    switch (action) {
      case SPCFGN_ADD: hr = AddRule(entry, grammar); break;
      case SPCFGN_REMOVE: hr = RemoveRule(entry); break;
      case SPCFGN_INVALIDATE:
        hr = RemoveRule(entry);
        if (SUCCEEDED(hr)) {
          entry.pvClientRuleContext = nullptr;
          hr = AddRule(entry, grammar);
        }
        break;
      case SPCFGN_ACTIVATE:
        // A rule whose conversion failed is not the runtime's client
        // context: there is nothing defined to listen for.
        if (rule && std::find(activeRules_.begin(), activeRules_.end(), rule) == activeRules_.end()) {
          try {
            activeRules_.push_back(rule);
          } catch (const std::bad_alloc&) {
            hr = E_OUTOFMEMORY;
          }
        }
        break;
      case SPCFGN_DEACTIVATE: erase(activeRules_, rule); break;
      default: break;
    }
    if (FAILED(hr)) return hr;
  }
  return S_OK;
}

HRESULT SapiRecogMachine::AddRule(const SPRULEENTRY& entry, CSapiGrammar* grammar) {
  ReleaseContext();
  if (!HoldsGrammar(grammar)) return E_INVALIDARG;
  CLexicon* lexicon = GetLexicon(engine_->Language());
  if (!lexicon) return lexiconResult_;
  CSapiRule* rule = nullptr;
  const HRESULT converted = ConvertSapiRule(this, lexicon->Lex(), grammar->EngineGrammar(), entry, &rule);
  if (rule) {
    try {
      rules_.push_back(rule);
    } catch (const std::bad_alloc&) {
      CloseAndDelete(rule);
      return E_OUTOFMEMORY;
    }
  }
  if (FAILED(converted)) return converted;
  HRESULT hr = Site()->SetRuleClientContext(entry.hRule, rule);
  if (FAILED(hr)) return hr;
  if (entry.Attributes & SPRAF_Active) {
    try {
      activeRules_.push_back(rule);
    } catch (const std::bad_alloc&) {
      return E_OUTOFMEMORY;
    }
  }
  return S_OK;
}

HRESULT SapiRecogMachine::RemoveRule(const SPRULEENTRY& entry) {
  ReleaseContext();
  auto* rule = static_cast<CSapiRule*>(entry.pvClientRuleContext);
  HRESULT hr = S_OK;
  if (rule && std::find(rules_.begin(), rules_.end(), rule) != rules_.end()) hr = DropRule(rule);
  const HRESULT cleared = Site()->SetRuleClientContext(entry.hRule, nullptr);
  return FAILED(hr) ? hr : cleared;
}

HRESULT SapiRecogMachine::DropRule(CSapiRule* rule) {
  // Off the active rules whatever the runtime's attributes say now: an
  // active rule that is gone must not be activated again.
  erase(activeRules_, rule);
  erase(rules_, rule);
  HRESULT hr = rule->EngineGrammar()->ClearRule(rule->Name());
  keep(&hr, CloseAndDelete(rule));
  return hr;
}

// --- the context -------------------------------------------------------------

HRESULT SapiRecogMachine::SetGrammarStateCore() {
  ReleaseContext();
  return S_OK;
}

#if QX_EDITION_CE5
// The CE 5 edition keeps no in-use mark and leaves the context-current flag
// alone: only a grammar's creation or deletion clears it.
void SapiRecogMachine::ReleaseContext() {
  if (!context_) return;
  if (recognizer_) recognizer_->Table().ReleaseContext(recognizer_->Object());
  CloseAndDelete(context_);
  context_ = nullptr;
}
#else
void SapiRecogMachine::ReleaseContext() {
  if (context_) {
    if (recognizer_ && recognizer_->ContextInUse()) {
      recognizer_->Table().ReleaseContext(recognizer_->Object());
      recognizer_->SetContextInUse(false);
    }
    CloseAndDelete(context_);
    context_ = nullptr;
  }
  contextCurrent_ = false;
}
#endif

HRESULT SapiRecogMachine::BuildContext() {
  if (lexicon_ && lexicon_->Dictionary()) {
    // The dictionary is loaded again from its file at the next need, so
    // that changes written to it are heard.
    HRESULT hr = lexicon_->DetachDictionary();
    if (FAILED(hr)) return hr;
  }
  // The CE 5 edition builds the context from every grammar, whatever the
  // state recorded for it.
  std::vector<CEngineGrammar*> enabled;
  try {
    for (CSapiGrammar* g : grammars_)
      if ((qx::kCe5 || g->State() == SPGS_ENABLED) && g->EngineGrammar()) enabled.push_back(g->EngineGrammar());
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  HRESULT hr = instance_->CreateContext(enabled.data(), enabled.size(), &context_);
  if (FAILED(hr)) {
    context_ = nullptr;
    return hr;
  }
  const uint32_t mode = engine_->DynamicProgramming();
  const void* depth = mode == CSREngine::kDynProgTree ? engine_->TreeDepth() : nullptr;
#if QX_EDITION_CE5
  // This edition's recognizer takes the context's Ctx interface.
  hr = HResultFromEngine(recognizer_->Table().SetContext(recognizer_->Object(), context_->Ctx(), nullptr, mode, depth));
#else
  hr = HResultFromEngine(recognizer_->Table().SetContext(recognizer_->Object(), context_->Object(), nullptr, mode, depth));
#endif
  if (SUCCEEDED(hr) && !qx::kCe5) recognizer_->SetContextInUse(true);
  return hr;
}

#if QX_EDITION_CE5
// Builds the context when it is not current (the old one goes once the new
// one is in place) or when none exists, whatever is active; then activates
// the active rules. Grammars that hold no rule at all (the runtime removes
// a grammar's rules before the grammar) have nothing to compile, which the
// compiler would refuse as a context of only silence: the old context goes
// and none is built until a rule is defined again.
HRESULT SapiRecogMachine::ApplyGrammars() {
  if (rules_.empty()) {
    ReleaseContext();
    contextCurrent_ = true;
    return S_OK;
  }
  CEngineContext* aside = nullptr;
  if (!contextCurrent_ || !context_) {
    aside = contextCurrent_ ? nullptr : context_;
    context_ = nullptr;
    const HRESULT hr = BuildContext();
    if (FAILED(hr)) {
      context_ = nullptr;
      CloseAndDelete(aside);
      return hr;
    }
  }
  const HRESULT hr = ActivateRules();
  CloseAndDelete(aside);
  if (FAILED(hr)) return hr;
  contextCurrent_ = true;
  return S_OK;
}

HRESULT SapiRecogMachine::ActivateRules() {
  const void* notify = RecNotify();
  void* ctxObject = context_->Object();
  const CtxIface& ctx = *ooc::interfaceTable<CtxIface>(context_->Ctx());
  HRESULT hr = HResultFromEngine(ctx.DeactivateAllRules(ctxObject, notify));
  if (FAILED(hr) || activeRules_.empty()) return hr;
  const void* ctxGrm = ooc::interfaceOf(ctxObject, kCtxGrmInterfaceId);
  for (CSapiRule* rule : activeRules_) {
    CEngineGrammar* grammar = rule->EngineGrammar();
    const char16_t* names[] = {rule->Name()};
    const GrmIface& table = *ooc::interfaceTable<GrmIface>(grammar->Grm());
    hr = HResultFromEngine(table.ActivateRules(ooc::interfaceObject<GrmIface>(grammar->Grm()), ctxGrm, names, 1, notify));
    if (FAILED(hr)) return hr;
  }
  if (useOptimalParams_) {
    // Front-end parameter 6 from the context: 200 for a word list, else 700.
    uint32_t setting = 0;
    if (FAILED(hr = HResultFromEngine(ctx.GetSearchSettingA(ctxObject, &setting)))) return hr;
    const FxParam fx{kFxMinTrailingSilence, setting};
    if (FAILED(hr = SetFx(&fx, 1))) return hr;
    if (FAILED(hr = HResultFromEngine(recognizer_->Table().Commit(recognizer_->Object())))) return hr;
  }
  return ApplyPendingParams();
}
#else
HRESULT SapiRecogMachine::ApplyGrammars() {
  // A context released while nothing was recognizable leaves the flag set
  // with no context; once something is recognizable again it is built anew
  // (else audio would restart over a recognizer without context).
  if (!context_ && IsRecognizable()) contextCurrent_ = false;
  CEngineContext* aside = nullptr;
  if (!(contextCurrent_ && context_)) {
    if (!contextCurrent_) {
      // The old context goes once the new one is in place (the recognizer
      // lets go of it when it takes the new one).
      aside = context_;
      if (aside && recognizer_->ContextInUse()) {
        recognizer_->Table().ReleaseContext(recognizer_->Object());
        recognizer_->SetContextInUse(false);
      }
      context_ = nullptr;
      if (IsRecognizable()) {
        const HRESULT hr = BuildContext();
        if (FAILED(hr)) {
          CloseAndDelete(aside);
          return hr;
        }
      }
    }
  }
  if (context_) {
    HRESULT hr = ActivateRules();
    if (FAILED(hr)) {
      CloseAndDelete(aside);
      return hr;
    }
  }
  CloseAndDelete(aside);
  contextCurrent_ = true;
  return S_OK;
}

HRESULT SapiRecogMachine::ActivateRules() {
  const void* notify = RecNotify();
  const void* ctx = context_->Ctx();
  void* ctxObject = context_->Object();
  HRESULT hr = HResultFromEngine(ooc::interfaceTable<CtxIface>(ctx)->DeactivateAllRules(ctxObject, notify));
  if (FAILED(hr)) return hr;
  if (!IsRecognizable()) return HResultFromEngine(recognizer_->Table().Commit(recognizer_->Object()));

  const void* ctxGrm = ooc::interfaceOf(ctxObject, kCtxGrmInterfaceId);
  for (CSapiRule* rule : activeRules_) {
    CEngineGrammar* grammar = rule->EngineGrammar();
    if (grammar->State() == SPGS_DISABLED) continue;
    const char16_t* names[] = {rule->Name()};
    const GrmIface& table = *ooc::interfaceTable<GrmIface>(grammar->Grm());
    hr = HResultFromEngine(table.ActivateRules(ooc::interfaceObject<GrmIface>(grammar->Grm()), ctxGrm, names, 1, notify));
    if (FAILED(hr)) return hr;
  }
  if (useOptimalParams_) {
    if (FAILED(hr = HResultFromEngine(recognizer_->Table().Commit(recognizer_->Object())))) return hr;
    int32_t trailing = 0;
    if (FAILED(hr = GetRecParam(kRecParamMinTrailingSilence, &trailing))) return hr;
    const FxParam fx{kFxMinTrailingSilence, uint32_t(trailing / 2)};
    if (FAILED(hr = SetFx(&fx, 1))) return hr;
  }
  return ApplyPendingParams();
}
#endif

namespace {

// The pending values as the engine's {id, value} pairs.
template <class Pair>
bool pairsOf(const PendingParams& pending, std::vector<Pair>* pairs) {
  try {
    for (uint16_t i = 0; i < pending.Count(); ++i)
      pairs->push_back({pending.Entries()[i].id, uint32_t(pending.Entries()[i].value)});
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

}  // namespace

HRESULT SapiRecogMachine::ApplyPendingParams() {
  HRESULT hr = S_OK;
  if (pendingRec_.Count()) {
    std::vector<RecParam> pairs;
    if (!pairsOf(pendingRec_, &pairs)) return E_OUTOFMEMORY;
    if (FAILED(hr = SetRec(pairs.data(), uint32_t(pairs.size())))) return hr;
  }
  if (pendingFx_.Count()) {
    std::vector<FxParam> pairs;
    if (!pairsOf(pendingFx_, &pairs)) return E_OUTOFMEMORY;
    hr = SetFx(pairs.data(), uint32_t(pairs.size()));
  }
  return hr;
}
