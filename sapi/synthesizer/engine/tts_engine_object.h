#pragma once
// CTTSEngObj: one SAPI voice of the text-to-speech server, the COM object
// SAPI creates from the voice's token. SetObjectToken reads the token and
// sets the voice; Speak turns the fragments into engine text and runs the
// speak loop, whose audio and events go to the site before it returns.
#include "platform/atl/atl_object.h"
#include "platform/sapi/sapi_token.h"
#include "platform/sapi/sapi_tts_engine.h"
#include "sapi/synthesizer/engine/tts_voice.h"

namespace tts {

class CTTSEngObj : public atl::ObjectRoot, public ISpTTSEngine, public ISpObjectWithToken, public TtsVoice {
 public:
  using Interfaces = atl::InterfaceList<ISpTTSEngine, ISpObjectWithToken>;
  static constexpr bool kAggregatable = false;

  HRESULT FinalConstruct();
  void FinalRelease();

  HRESULT SetObjectToken(ISpObjectToken* token) override;
  HRESULT GetObjectToken(ISpObjectToken** token) override;
  HRESULT GetOutputFormat(const GUID* targetFormatId, const WAVEFORMATEX* targetFormat, GUID* formatId,
                          WAVEFORMATEX** format) override;
  HRESULT Speak(uint32_t flags, const GUID& formatId, const WAVEFORMATEX* format, const SPVTEXTFRAG* fragments,
                ISpTTSEngineSite* site) override;

 private:
  HRESULT readToken();
  void skipLoop();
};

}  // namespace tts
