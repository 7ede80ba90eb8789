#pragma once
// A voice of the tests' own, driven through the host as a real one is. It
// reads VoiceName from its token, writes 16-bit mono at 22050 Hz, and for
// every fragment of a speak call logs its action, text and state, then
// speaks it: a sentence boundary at the start of the call; for text, a
// word boundary per word (character offsets in the application's text)
// and kSamplesPerChar samples per character; for a silence, its length in
// samples; for a bookmark, a bookmark event with its name in task memory,
// freed after AddEvents. Before each fragment it polls the site's actions:
// an abort ends the call, a skip is completed with the count asked, rate
// and volume are read.
#include <string>
#include <vector>

#include "platform/atl/atl_comptr.h"
#include "platform/atl/atl_object.h"
#include "platform/sapi/sapi_token.h"
#include "platform/sapi/sapi_tts_engine.h"

namespace mock {

inline constexpr CLSID kMockVoice = com::guid("{E67F7E77-9142-4777-9A0C-8D03DD0CC239}");
inline constexpr uint32_t kVoiceRate = 22050;
inline constexpr uint32_t kSamplesPerChar = 100;

class MockTtsEngine : public atl::ObjectRoot, public ISpTTSEngine, public ISpObjectWithToken {
 public:
  using Interfaces = atl::InterfaceList<ISpTTSEngine, ISpObjectWithToken>;

  static HRESULT registerClass(uint32_t* cookie);
  static MockTtsEngine* of(ISpTTSEngine* engine) { return static_cast<MockTtsEngine*>(engine); }

  std::vector<std::string> log;
  std::string voiceName;
  // Events are placed this many bytes after the audio written (a voice
  // that breaks the rules).
  uint64_t eventsAhead = 0;

  HRESULT Speak(uint32_t flags, const GUID& formatId, const WAVEFORMATEX* format, const SPVTEXTFRAG* fragments,
                ISpTTSEngineSite* site) override;
  HRESULT GetOutputFormat(const GUID* targetFormatId, const WAVEFORMATEX* targetFormat, GUID* formatId,
                          WAVEFORMATEX** format) override;
  HRESULT SetObjectToken(ISpObjectToken* token) override;
  HRESULT GetObjectToken(ISpObjectToken** token) override;

 private:
  atl::ComPtr<ISpObjectToken> token_;
};

}  // namespace mock
