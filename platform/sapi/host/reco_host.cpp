/*
 * Drives one recognizer engine through its life: creation from a token, grammar changes, streams
 * and teardown. The public grammar calls wrap an apply function in a closure and hand it to
 * change(), which runs it at once or queues it for deliverQueued() while a stream runs. slots_
 * maps the host's grammar ids to handles in tables_, and is touched only where changes are
 * applied. open() has to succeed before grammars or streams are of use, and every startStream()
 * needs a finishStream(), which joins the thread and delivers what is still queued.
 */
#include "platform/sapi/host/reco_host.h"

#include "platform/com/com_activation.h"
#include "platform/com/com_taskmem.h"
#include "platform/plat_codepage.h"
#include "platform/plat_debug.h"
#include "platform/plat_widetext.h"
#include "platform/sapi/host/hresult_text.h"
#include "platform/sapi/host/pcm_format.h"
#include "platform/sapi/host/reco_site.h"
#include "platform/sapi/host/token.h"

namespace sapi::host {

namespace {

std::string ruleText(const std::u16string& rule, GrammarId grammar) {
  return "rule \"" + plat::utf16ToUtf8(rule) + "\" of grammar " + std::to_string(grammar);
}

}  // namespace

// Failures are not reported here: open() checks the site and the events before it uses them.
// CoInitializeEx succeeds with S_FALSE when COM was already started on the thread, and that too
// needs its CoUninitialize, while a failure must not be balanced.
RecoHost::RecoHost() : lexicon_(LexiconService::acquire()) {
  comStarted_ = SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED));
  RecoSite::create(this, &site_);
  requestSync_ = plat::createEvent(false, false);
  dataAvailable_ = plat::createEvent(true, false);
  exit_ = plat::createEvent(true, false);
}

// The stream thread is joined first, since it uses everything released below. The engine goes
// before the site is detached, so that calls it makes while being released still find the host.
RecoHost::~RecoHost() {
  if (streaming_) {
    stopStream();
    finishStream();
  }
  if (engine_) {
    // The ids are copied because applyDelete erases from slots_, which would break a loop over the
    // map itself.
    std::vector<GrammarId> loaded;
    for (const auto& [id, handle] : slots_) loaded.push_back(id);
    for (GrammarId id : loaded) applyDelete(id);
    if (contextOpen_) engine_->OnDeleteRecoContext(engineContext_);
  }
  engine_.reset();
  token_.reset();
  if (site_) {
    site_->detach();
    site_->Release();
  }
  for (plat::Event* e : {requestSync_, dataAvailable_, exit_}) {
    if (e) plat::closeEvent(e);
  }
  lexicon_.reset();
  if (comStarted_) CoUninitialize();
}

// The engine stays in a local pointer until every step has succeeded. On failure engine_ is
// therefore still null, which the other methods take as not open. `why` may be null.
HRESULT RecoHost::open(const std::u16string& tokenPath, std::string* why) {
  std::string ignored;
  if (!why) why = &ignored;
  if (engine_) {
    *why = "an engine is open already";
    return E_UNEXPECTED;
  }
  if (!site_ || !requestSync_ || !dataAvailable_ || !exit_) {
    *why = "out of memory";
    return E_OUTOFMEMORY;
  }
  if (FAILED(lexicon_->registration())) {
    *why = "the lexicon class cannot be offered (" + hresultText(lexicon_->registration()) + ")";
    return lexicon_->registration();
  }
  atl::ComPtr<ISpSREngine> engine;
  atl::ComPtr<ISpObjectToken> token;
  HRESULT hr = createEngine(tokenPath, ISpSREngine::iid, engine.putVoid(), token.put(), why);
  if (FAILED(hr)) return hr;
  for (const TokenListing& t : listTokens(kRecognizerTokens)) {
    if (t.path == tokenPath) language_ = t.language;
  }
  atl::ComPtr<ISpObjectWithToken> withToken;
  if (FAILED(hr = engine->SetSite(site_))) {
    *why = "the engine refused its site (" + hresultText(hr) + ")";
    return hr;
  }
  if (FAILED(hr = engine.queryInterface(&withToken))) {
    *why = "the engine takes no object token";
    return hr;
  }
  if (FAILED(hr = withToken->SetObjectToken(token.get()))) {
    *why = "the engine refused its token (" + hresultText(hr) + ")";
    engine->SetSite(nullptr);
    return hr;
  }
  WAVEFORMATEX* wfx = nullptr;
  hr = engine->GetInputAudioFormat(nullptr, nullptr, &formatId_, &wfx);
  if (FAILED(hr = takePcmFormat(hr, formatId_, wfx, &format_, "the engine", "input audio", "asks for", why))) return hr;
  uint32_t value = 0;
  if (!tables_.counter().next(&value)) return E_OUTOFMEMORY;
  // siteAddEvent later compares the engine's context argument with this handle.
  contextHandle_ = SPRECOCONTEXTHANDLE(value);
  if (FAILED(hr = engine->OnCreateRecoContext(contextHandle_, &engineContext_))) {
    *why = "the engine refused a recognition context (" + hresultText(hr) + ")";
    return hr;
  }
  contextOpen_ = true;
  engine_ = std::move(engine);
  token_ = std::move(token);
  return S_OK;
}

// --- grammar changes ----------------------------------------------------------

HRESULT RecoHost::change(std::string what, Change c) {
  if (!engine_) return E_UNEXPECTED;
  if (!streaming_) {
    const HRESULT hr = c();
    changes_.push_back({std::move(what), false, 0, hr});
    return hr;
  }
  {
    std::lock_guard<std::mutex> g(queueMutex_);
    queue_.emplace_back(std::move(what), std::move(c));
  }
  plat::setEvent(requestSync_);
  return S_OK;
}

// The queue is swapped out under the lock and run without it, so a change may queue another
// without deadlock; that one waits for the next delivery. Changes are made in the order they were
// queued.
void RecoHost::deliverQueued(bool insideSynchronize) {
  std::vector<std::pair<std::string, Change>> queued;
  {
    std::lock_guard<std::mutex> g(queueMutex_);
    queued.swap(queue_);
  }
  insideSynchronize_ = insideSynchronize;
  for (auto& [what, c] : queued) {
    const HRESULT hr = c();
    changes_.push_back({std::move(what), insideSynchronize, insideSynchronize ? streamNumber_ : 0, hr});
  }
  insideSynchronize_ = false;
}

// The id is handed out before the load is made, so later calls can name a grammar that is still
// queued. If the load fails the id stays unused and those calls get E_INVALIDARG. The grammar is
// shared because std::function needs a copyable closure, and copying the grammar with it would be
// costly.
HRESULT RecoHost::loadGrammar(Grammar grammar, GrammarId* id) {
  const GrammarId g = ++lastGrammar_;
  if (id) *id = g;
  auto shared = std::make_shared<const Grammar>(std::move(grammar));
  return change("load grammar " + std::to_string(g), [this, g, shared] { return applyLoad(g, *shared); });
}

HRESULT RecoHost::setRuleState(GrammarId grammar, const std::u16string& rule, bool active) {
  // The closure owns a copy of the name, because it may run on the stream thread after the
  // caller's string is gone.
  return change(std::string(active ? "activate " : "deactivate ") + ruleText(rule, grammar),
                [this, grammar, rule, active] { return applyRuleState(grammar, rule, active); });
}

HRESULT RecoHost::setGrammarState(GrammarId grammar, SPGRAMMARSTATE state) {
  return change("grammar " + std::to_string(grammar) + " state " + std::to_string(state),
                [this, grammar, state] { return applyGrammarState(grammar, state); });
}

HRESULT RecoHost::deleteGrammar(GrammarId grammar) {
  return change("delete grammar " + std::to_string(grammar), [this, grammar] { return applyDelete(grammar); });
}

// Null for an id that was never loaded, was deleted, or whose load is still queued.
GrammarTables::GrammarRecord* RecoHost::record(GrammarId id) {
  auto it = slots_.find(id);
  return it == slots_.end() ? nullptr : tables_.grammar(it->second);
}

SPRULEHANDLE RecoHost::ruleHandle(GrammarId grammar, const std::u16string& rule) {
  GrammarTables::GrammarRecord* g = record(grammar);
  GrammarTables::Rule* r = g ? tables_.ruleByName(g->handle, rule) : nullptr;
  return r ? r->handle : SPRULEHANDLE{};
}

// An empty list makes no call to the engine. The handles must still be in tables_, so this has to
// come before detach.
HRESULT RecoHost::notifyRules(SPCFGNOTIFY action, const std::vector<SPRULEHANDLE>& rules) {
  if (rules.empty()) return S_OK;
  std::vector<SPRULEENTRY> entries;
  for (SPRULEHANDLE h : rules) entries.push_back(tables_.entry(*tables_.rule(h)));
  return engine_->RuleNotify(action, uint32_t(entries.size()), entries.data());
}

HRESULT RecoHost::applyLoad(GrammarId id, const Grammar& grammar) {
  std::vector<SPWORDHANDLE> newWords;
  SPGRAMMARHANDLE handle{};
  HRESULT hr = tables_.attach(grammar, &handle, &newWords);
  if (FAILED(hr)) return hr;
  GrammarTables::GrammarRecord* g = tables_.grammar(handle);
  void* engineGrammar = nullptr;
  // Nothing is known to the engine yet if this fails, so detaching the tables is enough. Later
  // failures go through applyDelete, which needs the slot and engineGrammar set just below.
  if (FAILED(hr = engine_->OnCreateGrammar(engineContext_, handle, &engineGrammar))) {
    tables_.detach(handle);
    return hr;
  }
  g->engineGrammar = engineGrammar;
  slots_[id] = handle;
  if (!newWords.empty()) {
    // The entries point into these buffers and into the tables' strings, so both must live until
    // WordNotify returns. Each pronunciation gets a closing zero: phones 10, 20 are passed as 10,
    // 20, 0.
    std::vector<std::vector<SPPHONEID>> phones;
    std::vector<SPWORDENTRY> entries;
    for (SPWORDHANDLE w : newWords) {
      const GrammarTables::Word* word = tables_.word(w);
      phones.push_back(word->pronunciation);
      phones.back().push_back(0);
    }
    for (size_t i = 0; i < newWords.size(); ++i) {
      const GrammarTables::Word* word = tables_.word(newWords[i]);
      entries.push_back({newWords[i], word->language, const_cast<char16_t*>(word->display.c_str()),
                         const_cast<char16_t*>(word->lexical.c_str()), phones[i].data(), nullptr});
    }
    hr = engine_->WordNotify(SPCFGN_ADD, uint32_t(entries.size()), entries.data());
  }
  if (SUCCEEDED(hr)) hr = notifyRules(SPCFGN_ADD, g->rules);
  if (SUCCEEDED(hr)) {
    std::vector<SPRULEHANDLE> active;
    // g->rules and grammar.rules are matched by index, so attach must keep the rules in order. The
    // flag is set before the engine is told, so that an IsAlternate call from inside RuleNotify
    // already sees the rule as active.
    for (size_t i = 0; i < g->rules.size(); ++i) {
      if (grammar.rules[i].active) {
        tables_.rule(g->rules[i])->attributes |= SPRAF_Active;
        active.push_back(g->rules[i]);
      }
    }
    hr = notifyRules(SPCFGN_ACTIVATE, active);
  }
  if (SUCCEEDED(hr)) hr = engine_->SetGrammarState(engineGrammar, SPGS_ENABLED);
  // The load's error is returned, whatever the clean-up answers.
  if (FAILED(hr)) applyDelete(id);
  return hr;
}

HRESULT RecoHost::applyRuleState(GrammarId id, const std::u16string& name, bool active) {
  GrammarTables::GrammarRecord* g = record(id);
  GrammarTables::Rule* r = g ? tables_.ruleByName(g->handle, name) : nullptr;
  if (!r || !(r->attributes & SPRAF_TopLevel)) return E_INVALIDARG;
  // No call is made when the rule is already in the wanted state. Past this point the flag is
  // known to differ, so toggling it sets the new state and toggling again undoes it if the engine
  // refuses.
  if (bool(r->attributes & SPRAF_Active) == active) return S_OK;
  r->attributes ^= SPRAF_Active;
  const HRESULT hr = notifyRules(active ? SPCFGN_ACTIVATE : SPCFGN_DEACTIVATE, {r->handle});
  if (FAILED(hr)) r->attributes ^= SPRAF_Active;
  return hr;
}

HRESULT RecoHost::applyGrammarState(GrammarId id, SPGRAMMARSTATE state) {
  GrammarTables::GrammarRecord* g = record(id);
  if (!g || (state != SPGS_DISABLED && state != SPGS_ENABLED && state != SPGS_EXCLUSIVE)) return E_INVALIDARG;
  return engine_->SetGrammarState(g->engineGrammar, state);
}

// Goes through every step even when the engine fails one, and returns the first failure. The
// tables are detached last, because the notifications look the rules up in them and the engine may
// still ask about them.
HRESULT RecoHost::applyDelete(GrammarId id) {
  GrammarTables::GrammarRecord* g = record(id);
  if (!g) return E_INVALIDARG;
  std::vector<SPRULEHANDLE> active;
  for (SPRULEHANDLE h : g->rules) {
    GrammarTables::Rule* r = tables_.rule(h);
    if (r->attributes & SPRAF_Active) {
      r->attributes &= ~SPRAF_Active;
      active.push_back(h);
    }
  }
  HRESULT first = notifyRules(SPCFGN_DEACTIVATE, active);
  const HRESULT removed = notifyRules(SPCFGN_REMOVE, g->rules);
  if (SUCCEEDED(first)) first = removed;
  const HRESULT deleted = engine_->OnDeleteGrammar(g->engineGrammar);
  if (SUCCEEDED(first)) first = deleted;
  tables_.detach(g->handle);
  slots_.erase(id);
  return first;
}

// --- streams --------------------------------------------------------------------

void RecoHost::atOffset(uint64_t bytes, std::function<void()> action) {
  offsetActions_.emplace_back(bytes, std::move(action));
}

// The feed must live until finishStream. Starting again before that would assign over a running
// std::thread, which ends the program.
void RecoHost::startStream(AudioFeed& feed, bool newAudioStream, bool realTimeAudio) {
  streams_.emplace_back();
  ++streamNumber_;
  syncCalls_ = 0;
  {
    std::lock_guard<std::mutex> g(streamMutex_);
    feed_ = &feed;
    endRead_ = false;
    stopRequested_ = false;
  }
  // Clears signals left over from the stream before; otherwise this one could be told to exit at
  // once.
  plat::resetEvent(requestSync_);
  plat::resetEvent(exit_);
  RecordedEvent start;
  start.event.eEventId = SPEI_START_SR_STREAM;
  start.stream = streamNumber_;
  events_.push_back(start);
  streaming_ = true;
  if (!engine_) {
    // The stream still counts and is recorded. With no thread to join, finishStream reports this
    // result.
    streamResult_ = E_UNEXPECTED;
    return;
  }
  // The callback is set before the first check, so bytes that arrive between the two are not
  // missed.
  feed.setNotify([this] { updateDataEvent(); });
  updateDataEvent();
  streamThread_ = std::thread([this, newAudioStream, realTimeAudio] {
    streamResult_ = engine_->RecognizeStream(formatId_, &format_, requestSync_, dataAvailable_, exit_,
                                             newAudioStream ? 1 : 0, realTimeAudio ? 1 : 0, nullptr);
  });
}

HRESULT RecoHost::finishStream() {
  if (!streaming_) return E_UNEXPECTED;
  // After the join the stream's result and records can be read here without a lock.
  if (streamThread_.joinable()) streamThread_.join();
  feed_->setNotify(nullptr);
  {
    std::lock_guard<std::mutex> g(streamMutex_);
    feed_ = nullptr;
  }
  streaming_ = false;
  offsetActions_.clear();
  streams_.back().result = streamResult_;
  RecordedEvent end;
  end.event.eEventId = SPEI_END_SR_STREAM;
  end.event.ullAudioStreamOffset = streams_.back().bytesRead;
  // The cast through uint32_t keeps the sign from spreading in 64 bits: E_FAIL is stored as
  // 0x80004005, not 0xFFFFFFFF80004005.
  end.event.wParam = uintptr_t(uint32_t(streamResult_));
  end.stream = streamNumber_;
  events_.push_back(end);
  // Changes that came after the engine's last Synchronize.
  deliverQueued(false);
  return streamResult_;
}

HRESULT RecoHost::recognize(AudioFeed& feed, bool newAudioStream, bool realTimeAudio) {
  startStream(feed, newAudioStream, realTimeAudio);
  return finishStream();
}

// Does not wait, so finishStream is still needed. The flag serves engines that call Synchronize
// without watching the event. startStream clears both, so a stop asked for before the start has no
// effect.
void RecoHost::stopStream() {
  {
    std::lock_guard<std::mutex> g(streamMutex_);
    stopRequested_ = true;
  }
  plat::setEvent(exit_);
}

void RecoHost::protocolError(std::string what) {
  plat::debugWrite((u"sapi host: " + plat::utf8ToWide(what) + u"\n").c_str());
  protocolErrors_.push_back(std::move(what));
}

}  // namespace sapi::host
