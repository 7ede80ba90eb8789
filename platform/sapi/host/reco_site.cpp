// The recognizer engine's site: what the engine calls back on the host
// during its life and its streams (reco_host.h).
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <utility>

#include "platform/atl/atl_object.h"
#include "platform/sapi/host/new_object.h"
#include "platform/sapi/host/phrase_builder.h"
#include "platform/sapi/host/phrase_parse.h"
#include "platform/sapi/host/reco_host.h"
#include "platform/sapi/host/reco_site.h"

namespace sapi::host {

namespace {

// Bounds on what an engine may hand the site in one call.
constexpr uint32_t kMaxPathTransitions = 4096;
constexpr uint32_t kMaxAlternatesSent = 1024;
// In characters; ends the copy of an event's text that has no closing zero within reach.
constexpr size_t kMaxEventText = 65535;

// Always eight digits: 26 becomes 0x0000001A, ten characters that fit the buffer with their zero.
std::string hex(uint32_t v) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X", unsigned(v));
  return text;
}

}  // namespace

// --- the COM object ---------------------------------------------------------

HRESULT RecoSite::create(RecoHost* host, RecoSite** out) {
  // The caller gets the one reference. host_ is a plain pointer back, so the site does not keep
  // the host alive.
  HRESULT hr = newObject(out);
  if (SUCCEEDED(hr)) (*out)->host_ = host;
  return hr;
}

// An engine may hold the site longer than the host lives; without a host each call answers
// E_UNEXPECTED.
#define QOLM_SITE_CALL(call) return host_ ? host_->call : E_UNEXPECTED

HRESULT RecoSite::Read(void* buffer, uint32_t size, uint32_t* read) { QOLM_SITE_CALL(siteRead(buffer, size, read)); }
HRESULT RecoSite::DataAvailable(uint32_t* bytes) { QOLM_SITE_CALL(siteDataAvailable(bytes)); }
HRESULT RecoSite::SetBufferNotifySize(uint32_t bytes) { QOLM_SITE_CALL(siteSetBufferNotifySize(bytes)); }
HRESULT RecoSite::ParseFromTransitions(const SPPARSEINFO* parse, ISpPhraseBuilder** builder) {
  QOLM_SITE_CALL(siteParse(parse, builder));
}
HRESULT RecoSite::Recognition(const SPRECORESULTINFO* result) { QOLM_SITE_CALL(siteRecognition(result)); }
HRESULT RecoSite::AddEvent(const SPEVENT* event, SPRECOCONTEXTHANDLE context) {
  QOLM_SITE_CALL(siteAddEvent(event, context));
}
HRESULT RecoSite::Synchronize(uint64_t position) { QOLM_SITE_CALL(siteSynchronize(position)); }
HRESULT RecoSite::IsAlternate(SPRULEHANDLE rule, SPRULEHANDLE alternate) {
  QOLM_SITE_CALL(siteIsAlternate(rule, alternate));
}
HRESULT RecoSite::GetMaxAlternates(SPRULEHANDLE rule, uint32_t* count) { QOLM_SITE_CALL(siteMaxAlternates(rule, count)); }
HRESULT RecoSite::UpdateRecoPos(uint64_t position) { QOLM_SITE_CALL(siteUpdateRecoPos(position)); }
HRESULT RecoSite::SetRuleClientContext(SPRULEHANDLE rule, void* context) {
  QOLM_SITE_CALL(siteSetRuleClientContext(rule, context));
}

#undef QOLM_SITE_CALL

HRESULT RecoSite::GetWordInfo(SPWORDENTRY* word, SPWORDINFOOPT options) {
  if (!host_) return E_UNEXPECTED;
  const HRESULT hr = host_->tables_.wordInfo(word, options);
  // Only E_INVALIDARG is recorded as the engine's mistake; other failures are just passed on.
  if (hr == E_INVALIDARG) host_->protocolError("GetWordInfo of unknown word " + hex(uint32_t(word->hWord)));
  return hr;
}

HRESULT RecoSite::GetRuleInfo(SPRULEENTRY* rule, SPRULEINFOOPT options) {
  if (!host_) return E_UNEXPECTED;
  // Options other than none are refused without a protocol error.
  if (options != SPRIO_NONE) return E_INVALIDARG;
  const HRESULT hr = host_->tables_.ruleInfo(rule);
  if (hr == E_INVALIDARG) host_->protocolError("GetRuleInfo of unknown rule " + hex(uint32_t(rule->hRule)));
  return hr;
}

HRESULT RecoSite::GetStateInfo(SPSTATEHANDLE state, SPSTATEINFO* info) {
  if (!host_) return E_UNEXPECTED;
  const HRESULT hr = host_->tables_.stateInfo(state, info);
  if (hr == E_INVALIDARG) host_->protocolError("GetStateInfo of unknown or end state " + hex(uint32_t(state)));
  return hr;
}

// --- the host's side ----------------------------------------------------------

HRESULT RecoHost::siteRead(void* buffer, uint32_t size, uint32_t* read) {
  // A null buffer is accepted only for a read of zero bytes.
  if (!read || (!buffer && size)) return E_POINTER;
  *read = 0;
  if (!streaming_ || !feed_) {
    protocolError("Read outside a stream");
    return E_UNEXPECTED;
  }
  StreamRecord& s = streams_.back();
  // Counted from 1, so the fault switches' default of 0 matches no read.
  const uint32_t call = ++s.reads;
  bool ended = false;
  {
    std::lock_guard<std::mutex> g(streamMutex_);
    ended = endRead_;
    // A failed read ends the stream as well: later reads deliver nothing, and updateDataEvent
    // signals exit.
    if (call == faults_.failReadAt) endRead_ = true;
  }
  if (call == faults_.failReadAt) {
    updateDataEvent();
    return E_FAIL;
  }
  // Once a read has come back short the stream has ended: nothing more.
  uint64_t want = ended ? 0 : size;
  if (call == faults_.shortReadAt) want = std::min<uint64_t>(want, faults_.shortReadBytes);
  if (faults_.endAfterBytes != HostFaults::kNever) {
    // With an end after 1000 bytes and 900 read, a request for 400 is cut to 100. The inner
    // minimum keeps the subtraction from wrapping once the limit is passed.
    want = std::min<uint64_t>(want, faults_.endAfterBytes - std::min(faults_.endAfterBytes, s.bytesRead));
  }
  // Done without the lock, because the read may wait for audio while the feed's notification needs
  // streamMutex_ in updateDataEvent.
  const size_t got = want ? feed_->read(static_cast<uint8_t*>(buffer), size_t(want)) : 0;
  const uint64_t before = s.bytesRead;
  {
    std::lock_guard<std::mutex> g(streamMutex_);
    s.bytesRead += got;
    // Compared with the size asked for, not with `want`, so a read cut short by a fault switch
    // ends the stream too. A read of zero bytes does not.
    if (got < size) endRead_ = true;
  }
  *read = uint32_t(got);
  updateDataEvent();
  // Runs the actions whose offset this read passed: going from 900 to 1000 runs those at 901 to
  // 1000, and one at 900 ran with the read before. The action is taken out before it is called, so
  // it runs once. No lock is held, so it may call the host's grammar methods, which queue their
  // changes.
  for (auto& [at, action] : offsetActions_) {
    if (action && at > before && at <= s.bytesRead) std::exchange(action, nullptr)();
  }
  return S_OK;
}

HRESULT RecoHost::siteDataAvailable(uint32_t* bytes) {
  if (!bytes) return E_POINTER;
  // The switch's answer is given as it stands, with or without a stream.
  if (faults_.dataAvailable) {
    *bytes = *faults_.dataAvailable;
    return S_OK;
  }
  bool ended = false;
  {
    std::lock_guard<std::mutex> g(streamMutex_);
    ended = endRead_;
  }
  // Nothing is on offer once the end has been read. The count is cut to 0xFFFFFFFE below, so that
  // a larger one does not wrap in 32 bits.
  uint64_t n = feed_ && !ended ? feed_->available() : 0;
  if (faults_.endAfterBytes != HostFaults::kNever && !streams_.empty()) {
    n = std::min(n, faults_.endAfterBytes - std::min(faults_.endAfterBytes, streams_.back().bytesRead));
  }
  *bytes = uint32_t(std::min<uint64_t>(n, 0xFFFFFFFEu));
  return S_OK;
}

HRESULT RecoHost::siteSetBufferNotifySize(uint32_t bytes) {
  // Outside a stream the size is accepted and dropped; each stream starts with 0.
  if (!streaming_) return S_OK;
  {
    std::lock_guard<std::mutex> g(streamMutex_);
    streams_.back().notifySize = bytes;
  }
  // Called after the lock is released, since it takes the same non-recursive mutex. A smaller size
  // may already be met by the bytes waiting, so the event is worked out again.
  updateDataEvent();
  return S_OK;
}

// Runs on the stream thread and on whichever thread the feed notifies from. The whole decision is
// made under the lock, so a stale view on one thread cannot undo the signal set by the other.
void RecoHost::updateDataEvent() {
  std::lock_guard<std::mutex> g(streamMutex_);
  if (!feed_ || !dataAvailable_) return;
  if (endRead_) {
    plat::resetEvent(dataAvailable_);
    plat::setEvent(exit_);
    return;
  }
  uint64_t available = feed_->available();
  bool ended = feed_->ended();
  const uint64_t read = streams_.empty() ? 0 : streams_.back().bytesRead;
  // With an end after 1000 bytes, 900 read and 300 waiting, 100 count as available and the feed as
  // ended.
  if (faults_.endAfterBytes != HostFaults::kNever && read + available >= faults_.endAfterBytes) {
    available = faults_.endAfterBytes - std::min(faults_.endAfterBytes, read);
    ended = true;
  }
  const uint32_t notify = streams_.empty() ? 0 : streams_.back().notifySize;
  // A notify size of 0 counts as 1, so an empty feed does not signal. With a size of 3200, 1600
  // waiting bytes do not signal either, unless the audio has ended: then the event is set even for
  // no bytes, so that the engine comes to read the end.
  if (ended || available >= std::max<uint64_t>(notify, 1)) {
    plat::setEvent(dataAvailable_);
  } else {
    plat::resetEvent(dataAvailable_);
  }
}

// Checks the engine's record, resolves each transition to its place in the tables, lets parsePath
// find the rule tree, and then fills in one element per transition. The tree's first and count are
// indexes into those elements, so none may be left out.
HRESULT RecoHost::siteParse(const SPPARSEINFO* parse, ISpPhraseBuilder** builder) {
  if (!builder) return E_POINTER;
  *builder = nullptr;
  if (!parse) return E_POINTER;
  // The size is checked before the other fields are used, since a record of another size may be
  // laid out differently.
  if (parse->cbSize != sizeof(SPPARSEINFO)) {
    protocolError("ParseFromTransitions with cbSize " + std::to_string(parse->cbSize) + ", not " +
                  std::to_string(sizeof(SPPARSEINFO)));
    return E_INVALIDARG;
  }
  GrammarTables::Rule* rule = tables_.rule(parse->hRule);
  if (!rule || parse->cTransitions > kMaxPathTransitions || (parse->cTransitions && !parse->pPath) ||
      parse->ulSREnginePrivateDataSize > kMaxPrivateData ||
      (parse->ulSREnginePrivateDataSize && !parse->pSREnginePrivateData)) {
    protocolError(!rule ? "ParseFromTransitions of unknown rule " + hex(uint32_t(parse->hRule))
                        : "ParseFromTransitions with a malformed path or private data");
    return E_INVALIDARG;
  }
  std::vector<SPTRANSITIONID> ids(parse->cTransitions);
  std::vector<GrammarTables::Place> places(parse->cTransitions);
  for (uint32_t i = 0; i < parse->cTransitions; ++i) {
    ids[i] = parse->pPath[i].hTransition;
    const bool known = tables_.transition(ids[i], &places[i]);
    // The place is filled in only for a known transition, so the type is read only then. Epsilons
    // and rule references are refused below because the search takes those by itself; a path names
    // only what was recognized.
    const uint8_t type = known ? places[i].rule->states[places[i].state].transitions[places[i].index].type : 0;
    if (!known || type == SPTRANSEPSILON || type == SPTRANSRULE) {
      protocolError("ParseFromTransitions with transition " + hex(uint32_t(ids[i])) +
                    (known ? ", which is no word or special transition" : ", which is unknown"));
      return E_INVALIDARG;
    }
  }
  PhraseData phrase;
  // SP_NO_PARSE_FOUND is a success code, so a FAILED test would let it through and build a phrase
  // without a parse. It is an ordinary answer and no protocol error is recorded.
  if (HRESULT hr = parsePath(tables_, parse->hRule, ids.data(), parse->cTransitions, &phrase.rule); hr != S_OK) {
    return hr;
  }
  const GrammarTables::GrammarRecord* g = tables_.grammar(rule->grammar);
  phrase.language = g ? g->language : 0;
  phrase.grammarId = uint32_t(rule->grammar);
  phrase.position = parse->ullAudioStreamPosition;
  phrase.audioSize = parse->ulAudioSize;
  phrase.engineId = parse->SREngineID;
  phrase.privateData.assign(parse->pSREnginePrivateData,
                            parse->pSREnginePrivateData + parse->ulSREnginePrivateDataSize);
  for (uint32_t i = 0; i < parse->cTransitions; ++i) {
    const SPPHRASEELEMENT& from = parse->pPath[i].elem;
    const GrammarTables::Transition& t = places[i].rule->states[places[i].state].transitions[places[i].index];
    // The engine's element is the starting point, but the required confidence and the word's texts
    // are taken from the grammar. Transitions that are not words show as three dots.
    PhraseElement e = PhraseElement::placed(from);
    e.requiredConfidence = t.requiredConfidence;
    if (const GrammarTables::Word* w = t.type == SPTRANSWORD ? tables_.word(t.word) : nullptr) {
      e.display = w->display;
      e.lexical = w->lexical;
      e.pronunciation = w->pronunciation;
    } else {
      e.display = e.lexical = u"...";
    }
    phrase.elements.push_back(std::move(e));
  }
  return PhraseBuilder::create(std::move(phrase), builder);
}

HRESULT RecoHost::siteRecognition(const SPRECORESULTINFO* r) {
  // Everything is checked and read before anything is recorded, so a refused result leaves
  // recognitions_ and events_ as they were.
  if (!r) return E_POINTER;
  const uint64_t read = streams_.empty() ? 0 : streams_.back().bytesRead;
  std::string wrong;
  if (!streaming_) {
    wrong = "outside a stream";
  } else if (r->cbSize != sizeof(SPRECORESULTINFO)) {
    wrong = "with cbSize " + std::to_string(r->cbSize) + ", not " + std::to_string(sizeof(SPRECORESULTINFO));
  } else if ((r->eResultType & ~uint32_t(SPRT_FALSE_RECOGNITION)) != SPRT_CFG) {
    wrong = "of result type " + std::to_string(r->eResultType);
  } else if (!r->pPhrase && !(r->eResultType & SPRT_FALSE_RECOGNITION)) {
    wrong = "without a phrase";
  } else if (r->ulNumAlts > kMaxAlternatesSent || (r->ulNumAlts && !r->aPhraseAlts)) {
    wrong = "with " + std::to_string(r->ulNumAlts) + " alternates and no array for them";
  }
  if (!wrong.empty()) {
    protocolError("Recognition " + wrong);
    return E_INVALIDARG;
  }
  // The range must be in order and within the audio already read: 3200..6400 is refused when 6000
  // bytes were read, and an end at exactly 6000 is accepted.
  if (r->ullStreamPosStart > r->ullStreamPosEnd || r->ullStreamPosEnd > read) {
    protocolError("Recognition at " + std::to_string(r->ullStreamPosStart) + ".." +
                  std::to_string(r->ullStreamPosEnd) + " with " + std::to_string(read) + " bytes read");
    return SPERR_STREAM_POS_INVALID;
  }
  Recognition rec;
  rec.stream = streamNumber_;
  rec.falseRecognition = (r->eResultType & SPRT_FALSE_RECOGNITION) != 0;
  rec.start = r->ullStreamPosStart;
  rec.end = r->ullStreamPosEnd;
  if (r->pPhrase) {
    if (HRESULT hr = readPhrase(r->pPhrase, &rec.phrase); FAILED(hr)) {
      protocolError("Recognition with a phrase that cannot be read");
      return hr;
    }
    rec.hasPhrase = true;
  }
  // One bad alternate refuses the whole result, including a main phrase that was read well.
  for (uint32_t i = 0; i < r->ulNumAlts; ++i) {
    PhraseData alternate;
    if (!r->aPhraseAlts[i].pPhrase || FAILED(readPhrase(r->aPhraseAlts[i].pPhrase, &alternate))) {
      protocolError("Recognition with alternate " + std::to_string(i) + " missing or unreadable");
      return E_INVALIDARG;
    }
    rec.alternates.push_back(std::move(alternate));
  }
  recognitions_.push_back(std::move(rec));
  RecordedEvent e;
  e.event.eEventId = recognitions_.back().falseRecognition ? SPEI_FALSE_RECOGNITION : SPEI_RECOGNITION;
  e.event.ullAudioStreamOffset = r->ullStreamPosEnd;
  // The parameter is the index into recognitions(), so the first recognition has 0, and the event
  // is placed at the end of the audio it covers.
  e.event.lParam = intptr_t(recognitions_.size() - 1);
  e.stream = streamNumber_;
  events_.push_back(std::move(e));
  return S_OK;
}

HRESULT RecoHost::siteAddEvent(const SPEVENT* event, SPRECOCONTEXTHANDLE context) {
  if (!event) return E_POINTER;
  const uint64_t read = streams_.empty() ? 0 : streams_.back().bytesRead;
  const uint16_t id = event->eEventId;
  // The engine may send only these four. Recognition and stream start and end events are recorded
  // by the host itself.
  const bool allowed = id == SPEI_SOUND_START || id == SPEI_SOUND_END || id == SPEI_PHRASE_START || id == SPEI_SR_PRIVATE;
  // A zero context is accepted as well as the one made by open().
  if (!allowed || (context != SPRECOCONTEXTHANDLE{} && context != contextHandle_) ||
      event->elParamType > SPET_LPARAM_IS_STRING || !streaming_) {
    protocolError("AddEvent of event " + std::to_string(id) + (streaming_ ? "" : " outside a stream"));
    return E_INVALIDARG;
  }
  if (event->ullAudioStreamOffset > read) {
    protocolError("AddEvent of event " + std::to_string(id) + " at " + std::to_string(event->ullAudioStreamOffset) +
                  " with " + std::to_string(read) + " bytes read");
    return SPERR_STREAM_POS_INVALID;
  }
  RecordedEvent e;
  e.event = *event;
  e.stream = streamNumber_;
  // The text belongs to the engine, so it is copied, and the pointer in the recorded event is
  // cleared so that nobody follows it later.
  if (event->elParamType == SPET_LPARAM_IS_STRING && event->lParam) {
    const auto* text = reinterpret_cast<const char16_t*>(event->lParam);
    for (size_t n = 0; text[n] && n < kMaxEventText; ++n) e.text += text[n];
    e.event.lParam = 0;
  }
  events_.push_back(std::move(e));
  return S_OK;
}

HRESULT RecoHost::siteSynchronize(uint64_t position) {
  if (!streaming_) {
    protocolError("Synchronize outside a stream");
    return E_UNEXPECTED;
  }
  StreamRecord& s = streams_.back();
  s.syncs.push_back(position);
  // Queued grammar changes are made before the answer is chosen, so they reach the engine even
  // when it is then told to stop.
  deliverQueued(true);
  // Counted from 1 in each stream, so the default of 0 never ends one.
  if (++syncCalls_ == faults_.endAtSync) return S_FALSE;
  // Taken only after the changes are delivered: the engine may call the site from inside them, and
  // some of those calls need this mutex.
  std::lock_guard<std::mutex> g(streamMutex_);
  return stopRequested_ ? S_FALSE : S_OK;
}

HRESULT RecoHost::siteIsAlternate(SPRULEHANDLE rule, SPRULEHANDLE alternate) {
  GrammarTables::Rule* a = tables_.rule(rule);
  GrammarTables::Rule* b = tables_.rule(alternate);
  if (!a || !b) {
    // Names the first of the two handles that is unknown.
    protocolError("IsAlternate of unknown rule " + hex(uint32_t(a ? alternate : rule)));
    return E_INVALIDARG;
  }
  // The fault switches come first, so they refuse even a rule paired with itself.
  if (faults_.refuseAlternates || faults_.refusedAlternates.count(b->name)) return S_FALSE;
  if (a == b) return S_OK;
  // Two different rules are alternates only if both are top-level and active; a top-level rule
  // that is switched off gives S_FALSE.
  const uint32_t listened = SPRAF_TopLevel | SPRAF_Active;
  return (a->attributes & listened) == listened && (b->attributes & listened) == listened ? S_OK : S_FALSE;
}

HRESULT RecoHost::siteMaxAlternates(SPRULEHANDLE rule, uint32_t* count) {
  if (!count) return E_POINTER;
  // The count is the same for all rules; the handle is only checked.
  if (!tables_.rule(rule)) {
    protocolError("GetMaxAlternates of unknown rule " + hex(uint32_t(rule)));
    return E_INVALIDARG;
  }
  *count = maxAlternates_;
  return S_OK;
}

HRESULT RecoHost::siteUpdateRecoPos(uint64_t position) {
  // The position is kept as reported, without a check against the bytes read, and is dropped
  // outside a stream.
  if (streaming_) streams_.back().positions.push_back(position);
  return S_OK;
}

HRESULT RecoHost::siteSetRuleClientContext(SPRULEHANDLE rule, void* context) {
  GrammarTables::Rule* r = tables_.rule(rule);
  if (!r) {
    protocolError("SetRuleClientContext of unknown rule " + hex(uint32_t(rule)));
    return E_INVALIDARG;
  }
  // Only the pointer is stored, so what it points to remains the engine's to manage.
  r->clientContext = context;
  return S_OK;
}

}  // namespace sapi::host
