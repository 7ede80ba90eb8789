// CSREngine: its life, the engine methods that go to the machine's state,
// the ones it answers itself, and the operations the machine calls.
#include "sapi/recognizer/engine/sr_engine.h"

#include <atomic>
#include <new>

#include "recognizer/framework/ooc_object.h"
#include "sapi/recognizer/engine/base_directory.h"
#include "sapi/recognizer/engine/reco_context.h"
#include "sapi/recognizer/machine/recog_machine.h"
#include "sapi/recognizer/states/recog_state.h"

namespace {

// Engine objects made in the process (each Open counts one).
std::atomic<uint32_t> engineCounter{0};

// Swaps a counted reference. The new object gains its reference before the old one loses its own,
// and the member already holds the new pointer when Release runs, so code reached from Release
// does not find the old one there. A null `next` just lets go.
template <class I>
void replace(I*& held, I* next) {
  if (held == next) return;
  if (next) next->AddRef();
  I* old = held;
  held = next;
  if (old) old->Release();
}

}  // namespace

uint32_t CSREngine::EngineCounter() { return engineCounter.load(); }

CSREngine::~CSREngine() {
  replace<ISpObjectToken>(profile_, nullptr);
  replace<ISpObjectToken>(token_, nullptr);
  replace<ISpSREngineSite>(site_, nullptr);
}

HRESULT CSREngine::Open() {
  CEngineObject::Open();
#if !QX_EDITION_CE5
  // The CE 6 library's objects live on its shared heap, which this opens;
  // the CE 5 framework has none (the engine instance keeps a heap of its own).
  frameworkStarted_ = OOC_INIT() == 0;
  // Leaves before the thresholds are opened and before this engine is counted.
  if (!frameworkStarted_) return E_FAIL;
#endif
  const HRESULT validated = thresholds_.Open();
  engineNumber_ = ++engineCounter;
  const HRESULT directory = ReadBaseDirectory(&baseDirectory_);
  // The directory is read even when the thresholds fail, but the thresholds' failure is the one
  // reported. Either way the engine already has its number.
  return FAILED(validated) ? validated : directory;
}

// Tears down every part whatever fails on the way, and answers the first failure met. The
// framework is ended last, after the machine has been deleted and the engine object closed.
HRESULT CSREngine::Close() {
  HRESULT first = thresholds_.Close();
  if (machine_) {
    // The machine's Close carries on past a failure itself; what it
    // answers is kept, and the engine goes on with its own parts.
    const HRESULT closed = machine_->Close();
    delete machine_;
    machine_ = nullptr;
    if (SUCCEEDED(first)) first = closed;
  }
  audioBuffer_.reset();
  baseDirectory_.clear();
  CEngineObject::Close();
#if !QX_EDITION_CE5
  if (frameworkStarted_) {
    // Cleared first, so a repeated Close does not end the framework twice; an Open whose OOC_INIT
    // failed has nothing to end.
    frameworkStarted_ = false;
    if (OOC_TERMINATE() != 0 && SUCCEEDED(first)) first = E_FAIL;
  }
#endif
  return first;
}

// On S_OK the caller owns a reference and must release it. Without a token the answer is S_FALSE
// and a null pointer, so testing with SUCCEEDED alone is not enough.
HRESULT CSREngine::GetObjectToken(ISpObjectToken** token) {
  if (!token) return E_POINTER;
  *token = token_;
  if (!token_) return S_FALSE;
  token_->AddRef();
  return S_OK;
}

HRESULT CSREngine::SetSite(ISpSREngineSite* site) {
  replace(site_, site);
  return S_OK;
}

// The caller's proposed format is ignored; the answer depends on the rate kept by SetAudioFormat.
// That method accepts rates which have no stream format here: 8000 Hz can be framed, yet this
// answers E_NOTIMPL.
HRESULT CSREngine::GetInputAudioFormat(const GUID*, const WAVEFORMATEX*, GUID* formatId, WAVEFORMATEX** format) {
  if (!formatId || !format) return E_POINTER;
  if (sampleRate_ == 0) return SPERR_UNINITIALIZED;
  const SPSTREAMFORMAT input = InputFormatForRate(sampleRate_);
  if (input == SPSF_NoAssignedFormat) return E_NOTIMPL;
  return SpConvertStreamFormatEnum(input, formatId, format);
}

HRESULT CSREngine::SetRecoProfile(ISpObjectToken* profile) {
  replace(profile_, profile);
  return S_OK;
}

// Checks a pointer that came back from the runtime against the machine's own grammars. The cast
// from void* relies on OnCreateGrammar having handed out exactly a CSapiGrammar pointer.
bool CSREngine::Holds(void* engineGrammar) const {
  return machine_ && machine_->HoldsGrammar(static_cast<CSapiGrammar*>(engineGrammar));
}

HRESULT CSREngine::OnCreateGrammar(void*, SPGRAMMARHANDLE grammar, void** engineGrammar) {
  if (!engineGrammar) return E_POINTER;
  *engineGrammar = nullptr;
  // The machine is used without a further test below, so success from Ready() has to mean that
  // `machine_` is set.
  if (HRESULT hr = Ready(); FAILED(hr)) return hr;
  SapiRecogMachine& m = *machine_;
  // The context is marked out of date before anything can fail, so it stays marked even if the
  // transcription or the state's own step then fails.
  m.SetContextCurrent(false);
  HRESULT hr = m.TranscribeNewWords(false);
  if (FAILED(hr)) return hr;
  CSapiGrammar* made = nullptr;
  hr = m.State()->OnCreateGrammar(m, grammar, &made);
  // The state may succeed without making a grammar; the caller then sees success with a null
  // pointer.
  if (SUCCEEDED(hr) && made) *engineGrammar = made;
  return hr;
}

HRESULT CSREngine::OnDeleteGrammar(void* engineGrammar) {
  if (HRESULT hr = Ready(); FAILED(hr)) return hr;
  if (!Holds(engineGrammar)) return E_INVALIDARG;
  machine_->SetContextCurrent(false);
  return machine_->State()->OnDeleteGrammar(*machine_, static_cast<CSapiGrammar*>(engineGrammar));
}

HRESULT CSREngine::SetGrammarState(void* engineGrammar, SPGRAMMARSTATE state) {
#if QX_EDITION_CE5
  // This edition records the state and goes no further: the machine builds
  // its context from every grammar, whatever its state.
  if (machine_ && Holds(engineGrammar)) {
    auto* grammar = static_cast<CSapiGrammar*>(engineGrammar);
    if (CEngineGrammar* e = grammar->EngineGrammar()) e->SetState(state);
    grammar->ChangeState(state);
  }
  return S_OK;
#else
  if (HRESULT hr = Ready(); FAILED(hr)) return hr;
  SapiRecogMachine& m = *machine_;
  // With no grammars at all the call succeeds before the pointer is checked; once there are some,
  // an unknown pointer is E_INVALIDARG.
  if (m.Grammars().empty()) return S_OK;
  if (!Holds(engineGrammar)) return E_INVALIDARG;
  auto* grammar = static_cast<CSapiGrammar*>(engineGrammar);
  // Kept for the rollback below, since both grammar objects take the new state before the
  // machine's state is asked.
  const SPGRAMMARSTATE old = grammar->State();
  if (CEngineGrammar* e = grammar->EngineGrammar()) e->SetState(state);
  grammar->ChangeState(state);
  const HRESULT hr = m.State()->SetGrammarState(m, grammar, state);
  // Anything but S_OK undoes the change, so a success code such as S_FALSE also restores the old
  // state while still being returned.
  if (hr != S_OK) {
    if (CEngineGrammar* e = grammar->EngineGrammar()) e->SetState(old);
    grammar->RestoreStates(old);
  }
  return hr;
#endif
}

// The word details are dropped; the machine's state learns only that words changed.
HRESULT CSREngine::WordNotify(SPCFGNOTIFY, uint32_t, const SPWORDENTRY*) {
  if (HRESULT hr = Ready(); FAILED(hr)) return hr;
  return machine_->State()->WordNotify(*machine_);
}

HRESULT CSREngine::RuleNotify(SPCFGNOTIFY action, uint32_t count, const SPRULEENTRY* rules) {
  if (HRESULT hr = Ready(); FAILED(hr)) return hr;
  // A null list is accepted when the count is 0.
  if (count && !rules) return E_INVALIDARG;
  return machine_->State()->RuleNotify(*machine_, action, count, rules);
}

// Grammars, language models and adaptation the engine does not offer.
HRESULT CSREngine::LoadProprietaryGrammar(void*, const GUID&, const char16_t*, const void*, uint32_t, SPLOADOPTIONS) {
  return E_NOTIMPL;
}
HRESULT CSREngine::UnloadProprietaryGrammar(void*) { return E_NOTIMPL; }
HRESULT CSREngine::SetProprietaryRuleState(void*, const char16_t*, void*, SPRULESTATE, uint32_t*) { return E_NOTIMPL; }
HRESULT CSREngine::SetProprietaryRuleIdState(void*, uint32_t, SPRULESTATE) { return E_NOTIMPL; }
HRESULT CSREngine::LoadSLM(void*, const char16_t*) { return E_NOTIMPL; }
HRESULT CSREngine::UnloadSLM(void*) { return E_NOTIMPL; }
HRESULT CSREngine::SetSLMState(void*, SPRULESTATE) { return E_NOTIMPL; }
HRESULT CSREngine::SetWordSequenceData(void*, const char16_t*, uint32_t, const SPTEXTSELECTIONINFO*) {
  return E_NOTIMPL;
}
HRESULT CSREngine::SetTextSelection(void*, const SPTEXTSELECTIONINFO*) { return E_NOTIMPL; }
HRESULT CSREngine::SetAdaptationData(void*, const char16_t*, uint32_t) { return E_NOTIMPL; }

// The same answer goes out for every word, without looking at it.
HRESULT CSREngine::IsPronounceable(void*, const char16_t*, SPWORDPRONOUNCEABLE* answer) {
  if (!answer) return E_POINTER;
  *answer = SPWP_UNKNOWN_WORD_PRONOUNCEABLE;
  return S_OK;
}

HRESULT CSREngine::OnCreateRecoContext(SPRECOCONTEXTHANDLE context, void** engineContext) {
  if (!engineContext) return E_POINTER;
  *engineContext = nullptr;
  auto* made = new (std::nothrow) CRecoContext(context);
  if (!made) return E_OUTOFMEMORY;
  const HRESULT hr = made->Open();
  if (FAILED(hr)) {
    // Open failed but the object exists, so it goes through the same closing path as a normal
    // delete and the caller's pointer stays null.
    CloseAndDelete(made);
    return hr;
  }
  *engineContext = made;
  return hr;
}

HRESULT CSREngine::OnDeleteRecoContext(void* engineContext) {
  if (!engineContext) return E_INVALIDARG;
  // Ends the object's life; the runtime's pointer must not be used afterwards.
  return CloseAndDelete(static_cast<CRecoContext*>(engineContext));
}

HRESULT CSREngine::SetContextState(void* engineContext, SPCONTEXTSTATE state) {
  if (!engineContext) return E_INVALIDARG;
  static_cast<CRecoContext*>(engineContext)->SetState(state);
  return S_OK;
}

HRESULT CSREngine::PrivateCall(void*, void*, uint32_t) { return S_OK; }

HRESULT CSREngine::PrivateCallEx(void*, const void*, uint32_t, void** out, uint32_t* outSize) {
  if (!out || !outSize) return E_POINTER;
  *out = nullptr;
  *outSize = 0;
  return S_OK;
}

HRESULT CSREngine::SetPropertyString(SPPROPSRC, void*, const char16_t*, const char16_t*) { return S_FALSE; }

HRESULT CSREngine::GetPropertyString(SPPROPSRC, void*, const char16_t*, char16_t** value) {
  if (!value) return E_POINTER;
  *value = nullptr;
  return S_FALSE;
}

HRESULT CSREngine::Synchronize(uint64_t position) {
  // The outcome is kept in the member as well as returned; without a site it is E_UNEXPECTED.
  synchronized_ = site_ ? site_->Synchronize(position) : E_UNEXPECTED;
  return synchronized_;
}

// One dictionary serves whatever language is asked for, and an empty path means there is none.
const std::u16string& CSREngine::GetDictionaryPath(LANGID) const { return dictionaryPath_; }

bool CSREngine::HasDictionary(LANGID) const { return !dictionaryPath_.empty(); }

HRESULT CSREngine::AddEvent(uint32_t id, uint64_t offset) { return AddEvent(id, offset, 0, 0); }

HRESULT CSREngine::AddEvent(uint32_t id, uint64_t offset, uintptr_t wParam, intptr_t lParam) {
  if (!site_) return E_UNEXPECTED;
  // The event id is narrowed to 16 bits, so a larger id would lose its upper part.
  const SPEVENT event{uint16_t(id), SPET_LPARAM_IS_UNDEFINED, 0, offset, wParam, lParam};
  return site_->AddEvent(&event, SPRECOCONTEXTHANDLE{});
}

// Framing and buffer are prepared in locals and the members change only once both have succeeded,
// so a refused format leaves the previous one working. Buffer, framing and rate must change
// together, because the buffer's size comes from the framing. Lack of memory is answered with
// E_FAIL too.
HRESULT CSREngine::SetAudioFormat(uint32_t sampleRate, uint32_t frameMilliseconds) {
  AudioFraming framing;
  if (!FramingOf(sampleRate, frameMilliseconds, &framing)) return E_FAIL;
  std::unique_ptr<uint8_t[]> buffer(new (std::nothrow) uint8_t[framing.bufferBytes]);
  if (!buffer) return E_FAIL;
  audioBuffer_ = std::move(buffer);
  framing_ = framing;
  sampleRate_ = sampleRate;
  return S_OK;
}
