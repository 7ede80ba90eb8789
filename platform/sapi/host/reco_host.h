#pragma once
// The recognition host: the speech runtime's part for one recognizer
// engine, as an application drives it.
//
// open() creates the engine through COM from its token's class, and calls
// SetSite, SetObjectToken, GetInputAudioFormat and OnCreateRecoContext.
// Grammars (grammar_model.h, loaded from XML by grammar_xml.h) are given to
// the engine as the runtime does: OnCreateGrammar, WordNotify ADD for the
// words it has not seen, RuleNotify ADD for every rule, RuleNotify ACTIVATE
// for the rules to listen for, SetGrammarState ENABLED; deleting one
// deactivates and removes its rules before OnDeleteGrammar. Outside a
// stream these calls are made at once, on the caller's thread; during a
// stream they are queued, hRequestSync is signalled, and they are made
// inside the engine's next Synchronize, on the stream thread.
//
// A stream runs RecognizeStream on a thread of the host's, over an audio
// feed: hDataAvailable is signalled while bytes are there to read (or the
// end has not been read yet), Read waits for what it asks and answers fewer
// bytes only at the end, and hExit is signalled once the end has been read
// (or stopStream asks). Everything the engine reports through its site is
// recorded: events, recognitions with their phrases and alternates, sync
// and position reports, and every call the host refused as a protocol
// error (bad handles, positions outside the audio read, malformed records).
//
// Fault switches (HostFaults) make the site misbehave as a runtime may:
// short or failing reads, a stream that ends early or through Synchronize,
// a DataAvailable answer of the test's choosing and alternates refused; the
// lexicon has its own (LexiconStore::setOutOfSync).
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/atl/atl_comptr.h"
#include "platform/plat_event.h"
#include "platform/sapi/host/audio_feed.h"
#include "platform/sapi/host/grammar_model.h"
#include "platform/sapi/host/grammar_tables.h"
#include "platform/sapi/host/lexicon.h"
#include "platform/sapi/host/phrase_data.h"
#include "platform/sapi/sapi_sr_engine.h"

namespace sapi::host {

struct HostFaults {
  static constexpr uint64_t kNever = ~uint64_t(0);
  uint32_t shortReadAt = 0;       // the n-th Read of a stream (from 1) delivers at most shortReadBytes
  uint32_t shortReadBytes = 0;
  uint32_t failReadAt = 0;        // the n-th Read answers E_FAIL with nothing read
  uint64_t endAfterBytes = kNever;  // the audio seems to end after this many bytes
  std::optional<uint32_t> dataAvailable{};  // DataAvailable answers this
  uint32_t endAtSync = 0;         // the n-th Synchronize of a stream answers S_FALSE
  bool refuseAlternates = false;  // IsAlternate answers S_FALSE for every pair
  std::set<std::u16string> refusedAlternates{};  // ... or when the alternate's rule has one of these names
};

// An event as recorded, with the stream it came in (from 1) and, for a
// string parameter, its text.
struct RecordedEvent {
  SPEVENT event{};
  uint32_t stream = 0;
  std::u16string text;
};

struct Recognition {
  uint32_t stream = 0;
  bool falseRecognition = false;
  uint64_t start = 0, end = 0;  // bytes of the stream
  bool hasPhrase = false;
  PhraseData phrase;
  std::vector<PhraseData> alternates;
};

struct StreamRecord {
  HRESULT result = S_OK;  // what RecognizeStream answered
  uint64_t bytesRead = 0;
  uint32_t reads = 0;
  uint32_t notifySize = 0;
  std::vector<uint64_t> syncs;      // Synchronize positions
  std::vector<uint64_t> positions;  // UpdateRecoPos positions
};

// A grammar change as it was made: what, where and what the engine said.
struct DeliveredChange {
  std::string what;           // "load grammar 1", "activate rule 1 \"digits\"", ...
  bool insideSynchronize = false;
  uint32_t stream = 0;        // the stream it was made in, 0 outside one
  HRESULT result = S_OK;
};

using GrammarId = uint32_t;

class RecoSite;

class RecoHost {
 public:
  RecoHost();
  // Stops a running stream, deletes the grammars and the context and
  // releases the engine.
  ~RecoHost();
  RecoHost(const RecoHost&) = delete;
  RecoHost& operator=(const RecoHost&) = delete;

  // The engine of the token at `tokenPath` (below HKEY_LOCAL_MACHINE). On
  // failure `why` says what was wrong (the token, its class, the server).
  HRESULT open(const std::u16string& tokenPath, std::string* why);
  // The engine's input format (after open).
  const WAVEFORMATEX& format() const { return format_; }
  // The token's Attributes\Language (0 when it names none).
  LANGID language() const { return language_; }
  ISpSREngine* engine() const { return engine_.get(); }

  // Grammar changes: made at once outside a stream (the engine's answer is
  // returned), queued inside one (S_OK; the answer goes to changes()).
  // E_INVALIDARG for an unknown grammar, or a rule that the grammar lacks or
  // that is not top-level.
  HRESULT loadGrammar(Grammar grammar, GrammarId* id);
  HRESULT setRuleState(GrammarId grammar, const std::u16string& rule, bool active);
  HRESULT setGrammarState(GrammarId grammar, SPGRAMMARSTATE state);
  HRESULT deleteGrammar(GrammarId grammar);

  // One stream over the feed, RecognizeStream's answer.
  HRESULT recognize(AudioFeed& feed, bool newAudioStream = true, bool realTimeAudio = false);
  // The same in two steps, for callers that act while it runs.
  void startStream(AudioFeed& feed, bool newAudioStream, bool realTimeAudio);
  HRESULT finishStream();
  // Asks the engine to end the stream: hExit, and S_FALSE from Synchronize.
  void stopStream();
  // Runs `action` on the stream thread inside the Read that passes `bytes`
  // of the stream (a test's way to change grammars at a known point).
  void atOffset(uint64_t bytes, std::function<void()> action);

  HostFaults& faults() { return faults_; }
  LexiconStore& lexicon() { return lexicon_->store(); }
  // GetMaxAlternates' answer (the application's setting), 0 by default.
  void setMaxAlternates(uint32_t count) { maxAlternates_ = count; }

  const std::vector<RecordedEvent>& events() const { return events_; }
  const std::vector<Recognition>& recognitions() const { return recognitions_; }
  const std::vector<StreamRecord>& streams() const { return streams_; }
  const std::vector<DeliveredChange>& changes() const { return changes_; }
  const std::vector<std::string>& protocolErrors() const { return protocolErrors_; }
  // The rule handle of a loaded grammar's rule (for tests that drive the
  // site by hand); 0 when there is none.
  SPRULEHANDLE ruleHandle(GrammarId grammar, const std::u16string& rule);
  GrammarTables& tables() { return tables_; }

 private:
  friend class RecoSite;
  using Change = std::function<HRESULT()>;

  HRESULT change(std::string what, Change c);
  void deliverQueued(bool insideSynchronize);
  HRESULT applyLoad(GrammarId id, const Grammar& grammar);
  HRESULT applyRuleState(GrammarId id, const std::u16string& rule, bool active);
  HRESULT applyGrammarState(GrammarId id, SPGRAMMARSTATE state);
  HRESULT applyDelete(GrammarId id);
  HRESULT notifyRules(SPCFGNOTIFY action, const std::vector<SPRULEHANDLE>& rules);
  GrammarTables::GrammarRecord* record(GrammarId id);
  void protocolError(std::string what);
  void updateDataEvent();

  // The site's calls (reco_site.cpp).
  HRESULT siteRead(void* buffer, uint32_t size, uint32_t* read);
  HRESULT siteDataAvailable(uint32_t* bytes);
  HRESULT siteSetBufferNotifySize(uint32_t bytes);
  HRESULT siteParse(const SPPARSEINFO* parse, ISpPhraseBuilder** builder);
  HRESULT siteRecognition(const SPRECORESULTINFO* result);
  HRESULT siteAddEvent(const SPEVENT* event, SPRECOCONTEXTHANDLE context);
  HRESULT siteSynchronize(uint64_t position);
  HRESULT siteIsAlternate(SPRULEHANDLE rule, SPRULEHANDLE alternate);
  HRESULT siteMaxAlternates(SPRULEHANDLE rule, uint32_t* count);
  HRESULT siteUpdateRecoPos(uint64_t position);
  HRESULT siteSetRuleClientContext(SPRULEHANDLE rule, void* context);

  std::shared_ptr<LexiconService> lexicon_;
  bool comStarted_ = false;
  atl::ComPtr<ISpSREngine> engine_;
  atl::ComPtr<ISpObjectToken> token_;
  RecoSite* site_ = nullptr;  // one reference held
  WAVEFORMATEX format_{};
  GUID formatId_{};
  LANGID language_ = 0;
  SPRECOCONTEXTHANDLE contextHandle_{};
  void* engineContext_ = nullptr;
  bool contextOpen_ = false;

  GrammarTables tables_;
  std::atomic<GrammarId> lastGrammar_{0};
  std::map<GrammarId, SPGRAMMARHANDLE> slots_;  // the loaded grammars; touched where changes are made
  std::mutex queueMutex_;
  std::vector<std::pair<std::string, Change>> queue_;
  std::vector<DeliveredChange> changes_;

  // The running stream.
  bool streaming_ = false;
  bool insideSynchronize_ = false;
  uint32_t streamNumber_ = 0;
  AudioFeed* feed_ = nullptr;
  std::thread streamThread_;
  HRESULT streamResult_ = S_OK;
  plat::Event* requestSync_ = nullptr;
  plat::Event* dataAvailable_ = nullptr;
  plat::Event* exit_ = nullptr;
  std::mutex streamMutex_;  // the feed's notifications against the stream thread
  bool endRead_ = false;
  bool stopRequested_ = false;
  uint32_t syncCalls_ = 0;
  std::vector<std::pair<uint64_t, std::function<void()>>> offsetActions_;

  HostFaults faults_;
  uint32_t maxAlternates_ = 0;
  std::vector<RecordedEvent> events_;
  std::vector<Recognition> recognitions_;
  std::vector<StreamRecord> streams_;
  std::vector<std::string> protocolErrors_;
};

}  // namespace sapi::host
