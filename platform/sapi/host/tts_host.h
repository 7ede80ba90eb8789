#pragma once
// The text-to-speech host: the speech runtime's part for one voice.
//
// open() creates the voice through COM from its token's class, calls
// SetObjectToken and asks GetOutputFormat for the format it writes (16-bit
// PCM mono is all the host takes). speak() hands the voice a speak call's
// fragments (tts_text.h) with a site of the host's, on the caller's thread:
// the site keeps the audio the voice writes and copies the events it adds
// (string parameters included), and answers the voice's polls with the
// actions a caller scheduled: abort, skip (sentences), rate and volume,
// each once the audio written in the call reaches a given size. Every
// call the site refuses is kept as a protocol error: events other than
// the voice's own, events placed after the audio written so far, writes
// that are not whole samples. The fault switch failWriteAt makes a Write
// fail.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/atl/atl_comptr.h"
#include "platform/sapi/host/lexicon.h"
#include "platform/sapi/host/tts_text.h"
#include "platform/sapi/sapi_token.h"
#include "platform/sapi/sapi_tts_engine.h"

namespace sapi::host {

// Actions the site starts answering once `afterBytes` of audio have been
// written in the speak call: the SPVES_ bits, with the values GetRate,
// GetVolume and GetSkipInfo then answer. Reading a value clears its bit;
// an abort stays until the call ends.
struct TtsActions {
  uint64_t afterBytes = 0;
  uint32_t actions = 0;
  int32_t rate = 0;
  uint16_t volume = 100;
  int32_t skip = 0;  // sentences, negative backwards
};

struct TtsFaults {
  uint32_t failWriteAt = 0;  // the n-th Write of a call (from 1) answers E_FAIL
};

struct TtsEvent {
  SPEVENT event{};
  uint32_t speak = 0;  // the speak call, from 1
  std::u16string text;  // a string parameter's text (lParam is then 0)
};

struct SpeakRecord {
  HRESULT result = S_OK;
  uint64_t firstByte = 0;  // where its audio starts in audio()
  uint64_t bytes = 0;
  uint32_t writes = 0;
  std::vector<int32_t> completedSkips;  // what CompleteSkip was told
};

class TtsSite;

class TtsHost {
 public:
  TtsHost();
  ~TtsHost();
  TtsHost(const TtsHost&) = delete;
  TtsHost& operator=(const TtsHost&) = delete;

  // The voice of the token at `tokenPath` (below HKEY_LOCAL_MACHINE); on
  // failure `why` says what was wrong.
  HRESULT open(const std::u16string& tokenPath, std::string* why);
  const WAVEFORMATEX& format() const { return format_; }
  // The token's Attributes\Language (0 when it names none).
  LANGID language() const { return language_; }
  ISpTTSEngine* engine() const { return engine_.get(); }

  // One speak call; the voice's answer.
  HRESULT speak(const SpeakText& text, uint32_t flags = 0);
  // For the next speak calls, until cleared.
  void scheduleActions(const TtsActions& actions) { scheduled_.push_back(actions); }
  void clearActions() { scheduled_.clear(); }
  TtsFaults& faults() { return faults_; }
  LexiconStore& lexicon() { return lexicon_->store(); }

  // The audio of every call, one after the other.
  const std::vector<uint8_t>& audio() const { return audio_; }
  const std::vector<TtsEvent>& events() const { return events_; }
  const std::vector<SpeakRecord>& speaks() const { return speaks_; }
  const std::vector<std::string>& protocolErrors() const { return protocolErrors_; }

 private:
  friend class TtsSite;
  // The site's calls.
  HRESULT siteAddEvents(const SPEVENT* events, uint32_t count);
  uint32_t siteGetActions();
  HRESULT siteWrite(const void* data, uint32_t size, uint32_t* written);
  HRESULT siteGetRate(int32_t* rate);
  HRESULT siteGetVolume(uint16_t* volume);
  HRESULT siteGetSkipInfo(SPVSKIPTYPE* type, int32_t* count);
  HRESULT siteCompleteSkip(int32_t skipped);
  void protocolError(std::string what);

  std::shared_ptr<LexiconService> lexicon_;
  bool comStarted_ = false;
  atl::ComPtr<ISpTTSEngine> engine_;
  atl::ComPtr<ISpObjectToken> token_;
  TtsSite* site_ = nullptr;  // one reference held
  WAVEFORMATEX format_{};
  GUID formatId_{};
  LANGID language_ = 0;

  bool speaking_ = false;
  std::vector<TtsActions> scheduled_;
  std::vector<bool> fired_;  // per scheduled action, in this call
  uint32_t pending_ = 0;
  TtsActions current_;
  TtsFaults faults_;
  std::vector<uint8_t> audio_;
  std::vector<TtsEvent> events_;
  std::vector<SpeakRecord> speaks_;
  std::vector<std::string> protocolErrors_;
};

}  // namespace sapi::host
