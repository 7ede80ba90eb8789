/*
 * Plays a scripted speech recognizer for the host and logs what the host asks of it. Rule notices
 * are resolved through the site into two parallel lists, the rules and their activation, so the
 * site must be set before the first notice. The stream loop reads audio, synchronizes with the
 * host and raises sound events at the script's offsets. When the audio ends, it turns the active
 * rules into phrases by walking their graphs and reports them as one recognition. A flag raised
 * around Synchronize lets the log mark the calls that arrive within it.
 */
#include "tests/platform/sapi/mocks/mock_sr_engine.h"

#include <cstdio>
#include <map>
#include <set>

#include "platform/atl/atl_factory.h"
#include "platform/com/com_activation.h"
#include "platform/com/com_taskmem.h"
#include "platform/plat_debug.h"
#include "platform/sapi/sapi_lexicon.h"

namespace mock {

namespace {

std::string hex(uint32_t v) {
  char text[16];
  std::snprintf(text, sizeof text, "%X", unsigned(v));
  return text;
}

// The names follow the numeric order of the notices; a value past the last one gives "?" instead
// of an index beyond the array.
const char* actionName(SPCFGNOTIFY a) {
  static const char* kNames[] = {"ADD", "REMOVE", "INVALIDATE", "ACTIVATE", "DEACTIVATE"};
  return a <= SPCFGN_DEACTIVATE ? kNames[a] : "?";
}

// The transitions of a state, freed when it goes.
struct StateInfo {
  // Zeroed, so that the destructor passes CoTaskMemFree a null pointer, which it accepts, when the
  // query has filled nothing in.
  SPSTATEINFO info{};
  HRESULT hr = E_FAIL;
  StateInfo(ISpSREngineSite* site, SPSTATEHANDLE state) { hr = site->GetStateInfo(state, &info); }
  ~StateInfo() { CoTaskMemFree(info.pTransitions); }
  // The site counts each kind of transition apart, but they share one array, so its length is the
  // sum of the four.
  uint32_t count() const {
    return info.cEpsilons + info.cRuleTransitions + info.cWordTransitions + info.cSpecialTransitions;
  }
};

// Gives the lexical form, then the display text if it differs, then a mark if there is a
// pronunciation, as in "one/1[pron]". The three strings of the entry belong to the caller of
// GetWordInfo and are freed here.
std::string wordText(ISpSREngineSite* site, SPWORDHANDLE word) {
  SPWORDENTRY e{};
  e.hWord = word;
  if (FAILED(site->GetWordInfo(&e, SPWIO_WANT_TEXT))) return "?";
  std::string text = plat::utf16ToUtf8(e.pszLexicalForm);
  if (e.pszDisplayText && std::u16string(e.pszDisplayText) != e.pszLexicalForm) {
    text.append("/").append(plat::utf16ToUtf8(e.pszDisplayText));
  }
  if (e.aPhoneId && e.aPhoneId[0]) text += "[pron]";
  CoTaskMemFree(e.pszDisplayText);
  CoTaskMemFree(e.pszLexicalForm);
  CoTaskMemFree(e.aPhoneId);
  return text;
}

}  // namespace

// Each engine copies this when it is constructed, so a test has to set it before the host creates
// the engine. It is static, so a value set by one test stays until it is set again.
SrScript MockSrEngine::nextScript;

// The local pointer gives up its reference on return, and the registration keeps the factory alive
// until the cookie is revoked.
HRESULT MockSrEngine::registerClass(uint32_t* cookie) {
  atl::ComPtr<IUnknown> factory;
  HRESULT hr = atl::Object<atl::ClassFactory<MockSrEngine>>::create(nullptr, nullptr, IID_IUnknown, factory.putVoid());
  if (FAILED(hr)) return hr;
  return CoRegisterClassObject(kMockRecognizer, factory.get(), CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, cookie);
}

void MockSrEngine::note(std::string call) { log.push_back(insideSync_ ? call + " [sync]" : std::move(call)); }

HRESULT MockSrEngine::SetSite(ISpSREngineSite* site) {
  note(site ? "SetSite" : "SetSite(null)");
  site_ = atl::ComPtr<ISpSREngineSite>(site);
  return S_OK;
}

HRESULT MockSrEngine::SetObjectToken(ISpObjectToken* token) {
  note("SetObjectToken");
  // The refused second call has already been logged, so a test can see that it was made.
  if (token_) return SPERR_ALREADY_INITIALIZED;
  token_ = atl::ComPtr<ISpObjectToken>(token);
  atl::ComPtr<ISpContainerLexicon> lexicon;
  // A lexicon that can't be created doesn't fail the call; lexiconCreated just stays false for the
  // test to check.
  if (SUCCEEDED(CoCreateInstance(CLSID_SpLexicon, nullptr, CLSCTX_ALL, ISpContainerLexicon::iid, lexicon.putVoid()))) {
    lexiconCreated = true;
    lexicon->GetGeneration(&lexiconGeneration);
    lexicon_ = atl::ComPtr<IUnknown>(lexicon.get());
  }
  return S_OK;
}

HRESULT MockSrEngine::GetObjectToken(ISpObjectToken** token) {
  *token = token_.get();
  // Without a token the caller gets a null pointer and S_FALSE; otherwise it gets a reference of
  // its own to release.
  if (!*token) return S_FALSE;
  (*token)->AddRef();
  return S_OK;
}

HRESULT MockSrEngine::GetInputAudioFormat(const GUID*, const WAVEFORMATEX*, GUID* formatId, WAVEFORMATEX** format) {
  note("GetInputAudioFormat");
  // SPSF_Default serves here as "no such format": a script rate other than 16000 or 11025 ends in
  // E_NOTIMPL.
  const SPSTREAMFORMAT f = script.sampleRate == 16000 ? SPSF_16kHz16BitMono
                           : script.sampleRate == 11025 ? SPSF_11kHz16BitMono
                                                        : SPSF_Default;
  return f == SPSF_Default ? E_NOTIMPL : SpConvertStreamFormatEnum(f, formatId, format);
}

HRESULT MockSrEngine::OnCreateRecoContext(SPRECOCONTEXTHANDLE, void** engineContext) {
  note("OnCreateRecoContext");
  *engineContext = this;
  return S_OK;
}

HRESULT MockSrEngine::OnDeleteRecoContext(void*) {
  note("OnDeleteRecoContext");
  return S_OK;
}

// The grammar handle is a running number from 1 dressed as a pointer, which makes log lines such
// as "OnDeleteGrammar 1" predictable. It must never be dereferenced. The context has to be the
// engine itself, as handed out by OnCreateRecoContext.
HRESULT MockSrEngine::OnCreateGrammar(void* context, SPGRAMMARHANDLE, void** engineGrammar) {
  note("OnCreateGrammar");
  if (context != this) return E_INVALIDARG;
  *engineGrammar = reinterpret_cast<void*>(uintptr_t(++grammars_));
  return S_OK;
}

HRESULT MockSrEngine::OnDeleteGrammar(void* engineGrammar) {
  note("OnDeleteGrammar " + std::to_string(uintptr_t(engineGrammar)));
  return S_OK;
}

HRESULT MockSrEngine::SetGrammarState(void* engineGrammar, SPGRAMMARSTATE state) {
  note("SetGrammarState " + std::to_string(uintptr_t(engineGrammar)) + " " + std::to_string(state));
  return S_OK;
}

HRESULT MockSrEngine::WordNotify(SPCFGNOTIFY action, uint32_t count, const SPWORDENTRY* words) {
  std::string call = std::string("WordNotify ") + actionName(action);
  for (uint32_t i = 0; i < count; ++i) call.append(" ").append(plat::utf16ToUtf8(words[i].pszLexicalForm));
  note(call);
  return S_OK;
}

// Entries are handled in order, and a failure returns at once with the earlier entries already
// applied. Apart from ADD, a notice for a rule that is not in the list gives E_INVALIDARG.
// INVALIDATE on a known rule changes neither list.
HRESULT MockSrEngine::RuleNotify(SPCFGNOTIFY action, uint32_t count, const SPRULEENTRY* entries) {
  note(std::string("RuleNotify ") + actionName(action) + " " + std::to_string(count));
  for (uint32_t i = 0; i < count; ++i) {
    SPRULEENTRY e{};
    e.hRule = entries[i].hRule;
    if (HRESULT hr = site_->GetRuleInfo(&e, SPRIO_NONE); FAILED(hr)) return hr;
    size_t at = 0;
    while (at < rules.size() && rules[at].hRule != e.hRule) ++at;
    if (action == SPCFGN_ADD) {
      // The refusal comes before the rule is stored, so a refused rule leaves no entry behind.
      if (script.refuseDictation && walk(e.hRule).graph.find("dictation") != std::string::npos) return E_INVALIDARG;
      rules.push_back(e);
      // Both lists must grow and shrink together, because sendResult uses one index for the two.
      active.push_back((e.Attributes & SPRAF_Active) != 0);
      // The context is the address of the vector itself, not of an element, so it stays the same
      // as rules come and go.
      site_->SetRuleClientContext(e.hRule, &rules);
    } else if (at == rules.size()) {
      return E_INVALIDARG;
    } else if (action == SPCFGN_REMOVE) {
      rules.erase(rules.begin() + std::ptrdiff_t(at));
      active.erase(active.begin() + std::ptrdiff_t(at));
    } else if (action == SPCFGN_ACTIVATE || action == SPCFGN_DEACTIVATE) {
      active[at] = action == SPCFGN_ACTIVATE;
    }
  }
  return S_OK;
}

// Walks breadth first from the initial state and prints each state once, for instance "s1: word
// one -> s2; s2: word two -> end;". Referenced rules are named by their handle and not entered. If
// the rule can't be queried, the result holds the handle alone.
WalkedRule MockSrEngine::walk(SPRULEHANDLE rule) {
  WalkedRule w;
  w.handle = rule;
  SPRULEENTRY e{};
  e.hRule = rule;
  if (FAILED(site_->GetRuleInfo(&e, SPRIO_NONE))) return w;
  std::vector<SPSTATEHANDLE> todo{e.hInitialState};
  std::set<uint32_t> seen;
  std::map<uint32_t, int> number;
  // States are numbered as they are first mentioned, so their names do not depend on the handle
  // values the host chose. A handle whose low 16 bits are zero is an end and gets no number.
  auto name = [&](SPSTATEHANDLE s) {
    if ((uint32_t(s) & 0xFFFF) == 0) return std::string("end");
    // The right side is evaluated before operator[] inserts the key, so the first state gets 1 and
    // not 2.
    if (!number.count(uint32_t(s))) number[uint32_t(s)] = int(number.size()) + 1;
    return std::string("s").append(std::to_string(number[uint32_t(s)]));
  };
  while (!todo.empty()) {
    const SPSTATEHANDLE s = todo.front();
    todo.erase(todo.begin());
    // A state may be queued several times, through joins or loops; dropping the repeats here is
    // what makes the walk end.
    if (!seen.insert(uint32_t(s)).second) continue;
    w.handles.push_back(uint32_t(s));
    StateInfo info(site_.get(), s);
    if (FAILED(info.hr)) {
      // A state that can't be read is shown as "?" and the walk goes on with the rest of the
      // queue.
      w.graph += name(s) + ": ?; ";
      continue;
    }
    w.graph += name(s) + ":";
    for (uint32_t i = 0; i < info.count(); ++i) {
      const SPTRANSITIONENTRY& t = info.info.pTransitions[i];
      w.handles.push_back(uint32_t(t.ID));
      std::string what;
      switch (t.Type) {
        case SPTRANSEPSILON: what = "eps"; break;
        case SPTRANSRULE:
          what = "rule " + hex(uint32_t(t.hRule));
          w.handles.push_back(uint32_t(t.hRule));
          break;
        case SPTRANSWORD:
          what = "word " + wordText(site_.get(), t.hWord);
          w.handles.push_back(uint32_t(t.hWord));
          break;
        case SPTRANSTEXTBUF: what = "textbuffer"; break;
        case SPTRANSWILDCARD: what = "wildcard"; break;
        case SPTRANSDICTATION: what = "dictation"; break;
        default: what = "type " + std::to_string(t.Type); break;
      }
      if (t.RequiredConfidence) what += t.RequiredConfidence > 0 ? "+" : "-";
      // The weight is printed as a whole percentage, 0.5 as w50, and left out when it is 1.
      if (t.Weight != 1.0f) what += " w" + std::to_string(int(t.Weight * 100));
      w.graph += " " + what + " -> " + name(t.hNextState) + ";";
      // An end is recorded once for each transition that reaches it, so the list can hold the same
      // handle repeatedly. Ends are not queued, as there is no state to query behind them.
      if ((uint32_t(t.hNextState) & 0xFFFF) == 0) {
        w.endStates.push_back(uint32_t(t.hNextState));
      } else {
        todo.push_back(t.hNextState);
      }
    }
    w.graph += " ";
  }
  if (!w.graph.empty()) w.graph.pop_back();
  return w;
}

// Follows a single path and keeps a stack of the states to come back to. For a reference followed
// by the word "please", the state after the reference is pushed, the referenced rule is walked to
// its end, and the popped state then yields "please". A state without transitions, or one that
// can't be read, gives an empty path.
std::vector<SPTRANSITIONID> MockSrEngine::firstPath(SPRULEHANDLE rule) {
  std::vector<SPTRANSITIONID> path;
  std::vector<SPSTATEHANDLE> returns;
  SPRULEENTRY e{};
  e.hRule = rule;
  if (FAILED(site_->GetRuleInfo(&e, SPRIO_NONE))) return path;
  SPSTATEHANDLE s = e.hInitialState;
  // The bound ends the walk in a rule that loops or refers to itself along this path; the result
  // is then empty.
  for (int steps = 0; steps < 1000; ++steps) {
    if ((uint32_t(s) & 0xFFFF) == 0) {
      if (returns.empty()) return path;
      s = returns.back();
      returns.pop_back();
      continue;
    }
    StateInfo info(site_.get(), s);
    if (FAILED(info.hr) || info.count() == 0) return {};
    // A word first where there is one, so that optional parts are taken.
    uint32_t pick = 0;
    for (uint32_t i = 0; i < info.count(); ++i) {
      if (info.info.pTransitions[i].Type == SPTRANSWORD) {
        pick = i;
        break;
      }
    }
    const SPTRANSITIONENTRY& t = info.info.pTransitions[pick];
    if (t.Type == SPTRANSRULE) {
      returns.push_back(t.hNextState);
      SPRULEENTRY r{};
      r.hRule = t.hRule;
      site_->GetRuleInfo(&r, SPRIO_NONE);
      s = r.hInitialState;
      continue;
    }
    // Epsilons are left out, and so are rule references, which have continued above; words,
    // wildcards, text buffers and dictation go into the path.
    if (t.Type != SPTRANSEPSILON) path.push_back(t.ID);
    s = t.hNextState;
  }
  return {};
}

HRESULT MockSrEngine::synchronize(uint64_t position) {
  // The host may call back into the engine during Synchronize, and note() reads this flag to mark
  // those calls. It is cleared before the result is looked at, so a failure doesn't leave it set.
  insideSync_ = true;
  const HRESULT hr = site_->Synchronize(position);
  insideSync_ = false;
  return hr;
}

// The first active rule gives the main phrase and later active ones can only become alternates.
// With no active rule there is nothing to report, which counts as success.
HRESULT MockSrEngine::sendResult(uint64_t start, uint64_t end) {
  std::vector<size_t> listened;
  for (size_t i = 0; i < rules.size(); ++i) {
    if (active[i]) listened.push_back(i);
  }
  if (listened.empty()) return S_OK;
  auto phrase = [&](size_t rule, ISpPhraseBuilder** builder) {
    const std::vector<SPTRANSITIONID> ids = firstPath(rules[rule].hRule);
    std::vector<SPPATHENTRY> path(ids.size());
    const uint64_t span = end - start;
    for (size_t i = 0; i < ids.size(); ++i) {
      path[i].hTransition = ids[i];
      // The audio is shared out evenly, with offsets relative to the start of the phrase. Clearing
      // the lowest bit keeps them on whole 16-bit samples: 1000 bytes over three elements give
      // offsets 0, 332 and 666 and a size of 332 each. An empty path skips the loop, so nothing is
      // divided by zero.
      path[i].elem.ulAudioStreamOffset = uint32_t(span * i / ids.size()) & ~1u;
      path[i].elem.ulAudioSizeBytes = uint32_t(span / ids.size()) & ~1u;
      path[i].elem.bDisplayAttributes = SPAF_ONE_TRAILING_SPACE;
      path[i].elem.ActualConfidence = SP_NORMAL_CONFIDENCE;
      path[i].elem.SREngineConfidence = script.confidence;
    }
    SPPARSEINFO parse{};
    parse.cbSize = sizeof parse;
    parse.hRule = rules[rule].hRule;
    parse.ullAudioStreamPosition = start;
    parse.ulAudioSize = uint32_t(span);
    parse.cTransitions = uint32_t(path.size());
    parse.pPath = path.data();
    HRESULT hr = site_->ParseFromTransitions(&parse, builder);
    if (hr != S_OK) return hr;
    SPPHRASE* p = nullptr;
    if (FAILED(hr = (*builder)->GetPhrase(&p))) return hr;
    // The parse result doesn't carry the script's rule confidence, so the phrase is taken out,
    // changed and put back into the same builder. The default 0.75 stays normal; from 0.8 on it
    // becomes high.
    p->Rule.SREngineConfidence = script.confidence;
    p->Rule.Confidence = script.confidence >= 0.8f ? SP_HIGH_CONFIDENCE : SP_NORMAL_CONFIDENCE;
    hr = (*builder)->InitFromPhrase(p);
    // The phrase can be freed only now, after InitFromPhrase has read it.
    CoTaskMemFree(p);
    return hr;
  };
  atl::ComPtr<ISpPhraseBuilder> best;
  HRESULT hr = phrase(listened[0], best.put());
  note("ParseFromTransitions " + std::to_string(hr));
  if (FAILED(hr)) return hr;
  uint32_t most = 0;
  if (FAILED(hr = site_->GetMaxAlternates(rules[listened[0]].hRule, &most))) return hr;
  std::vector<atl::ComPtr<ISpPhraseBuilder>> alternates;
  for (size_t i = 1; i < listened.size() && alternates.size() < most; ++i) {
    // A rule the site turns down is passed over and does not use up one of the allowed alternates.
    if (site_->IsAlternate(rules[listened[0]].hRule, rules[listened[i]].hRule) != S_OK) continue;
    atl::ComPtr<ISpPhraseBuilder> b;
    if (phrase(listened[i], b.put()) == S_OK) alternates.push_back(b);
  }
  std::vector<SPPHRASEALT> alts(alternates.size());
  // These pointers are borrowed; the alternates vector holds the references and has to outlive the
  // Recognition call.
  for (size_t i = 0; i < alternates.size(); ++i) alts[i].pPhrase = alternates[i].get();
  SPRECORESULTINFO r{};
  r.cbSize = sizeof r;
  r.eResultType = SPRT_CFG | (script.falseRecognition ? uint32_t(SPRT_FALSE_RECOGNITION) : 0u);
  r.ullStreamPosStart = start;
  r.ullStreamPosEnd = end;
  r.pPhrase = best.get();
  r.aPhraseAlts = alts.empty() ? nullptr : alts.data();
  r.ulNumAlts = uint32_t(alts.size());
  hr = site_->Recognition(&r);
  note("Recognition " + std::to_string(hr));
  return hr;
}

HRESULT MockSrEngine::RecognizeStream(const GUID& formatId, const WAVEFORMATEX* format, plat::Event* requestSync,
                                      plat::Event* dataAvailable, plat::Event* exit, int32_t newAudioStream,
                                      int32_t realTimeAudio, ISpObjectToken*) {
  note("RecognizeStream new=" + std::to_string(newAudioStream) + " realtime=" + std::to_string(realTimeAudio));
  if (!(formatId == SPDFID_WaveFormatEx) || !format || format->nSamplesPerSec != script.sampleRate) return E_INVALIDARG;
  site_->SetBufferNotifySize(script.readBytes);
  std::vector<uint8_t> buffer(script.readBytes);
  // Starting with a full count makes the first pass synchronize at position 0, before any audio is
  // read. With the default sizes, 3200 over 640, it then happens after every fifth full read.
  uint64_t position = 0, sinceSync = script.syncEveryBytes;
  bool started = false, ended = false, resultSent = false;
  const uint32_t timeoutMs = 600;
  // The comparisons with kWaitObject0 below depend on this order: 0 is exit, 1 is data, 2 is a
  // request to synchronize.
  plat::Event* const handles[] = {exit, dataAvailable, requestSync};
  for (;;) {
    uint32_t available = 0;
    site_->DataAvailable(&available);
    uint32_t want = 0;
    // Less than two bytes is not a whole sample, and 0xFFFFFFFF is not taken as a size; in both
    // cases the loop waits for an event instead.
    if (available != 0xFFFFFFFF && available >= 2) {
      want = std::min(available, script.readBytes);
    } else {
      const uint32_t w = plat::waitForMultipleObjects(3, handles, false, timeoutMs);
      if (w == plat::kWaitObject0 + 2) {
        const HRESULT hr = synchronize(position);
        if (FAILED(hr)) return hr;
        // S_FALSE from Synchronize ends the loop as a normal finish, while a failure leaves the
        // method at once and without the closing log line.
        if (hr == S_FALSE) break;
        continue;
      }
      // Exit and the timeout both end the stream here; only the data event goes on to a read, and
      // then for the full size.
      if (w != plat::kWaitObject0 + 1) break;
      want = script.readBytes;
    }
    if (sinceSync >= script.syncEveryBytes) {
      sinceSync = 0;
      const HRESULT hr = synchronize(position);
      if (FAILED(hr)) return hr;
      if (hr == S_FALSE) break;
      site_->UpdateRecoPos(position);
    }
    uint32_t got = 0;
    const HRESULT hr = site_->Read(buffer.data(), want, &got);
    // The end of the audio does not leave the loop. The engine goes on synchronizing and waiting
    // until exit, the timeout or S_FALSE.
    if (hr != S_OK || got < want) ended = true;
    const uint64_t before = position;
    position += got;
    sinceSync += got;
    // The event goes out after the read that covers its offset: with reads of 640 bytes, an offset
    // of 1000 falls in the second, from 640 to 1280. The started flag keeps it from repeating when
    // an offset lies on the border of two reads.
    if (!started && script.soundStartAt <= position && script.soundStartAt >= before) {
      started = true;
      for (uint16_t id : {uint16_t(SPEI_SOUND_START), uint16_t(SPEI_PHRASE_START)}) {
        SPEVENT e{};
        e.eEventId = id;
        e.ullAudioStreamOffset = script.soundStartAt;
        site_->AddEvent(&e, SPRECOCONTEXTHANDLE{});
      }
    }
    // This is tested after the start, so a sound that begins and ends within one read still raises
    // its events in order.
    if (started && script.soundEndAt <= position && script.soundEndAt >= before) {
      SPEVENT e{};
      e.eEventId = SPEI_SOUND_END;
      e.ullAudioStreamOffset = script.soundEndAt;
      site_->AddEvent(&e, SPRECOCONTEXTHANDLE{});
    }
    if (ended && started && script.recognize && !resultSent) {
      resultSent = true;
      // The end is limited to the audio actually read, which also covers a script that leaves
      // soundEndAt at kNever.
      if (HRESULT r = sendResult(script.soundStartAt, std::min(position, script.soundEndAt)); FAILED(r)) return r;
    }
  }
  note("RecognizeStream end");
  return S_OK;
}

}  // namespace mock
