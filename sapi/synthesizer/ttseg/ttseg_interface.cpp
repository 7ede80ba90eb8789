// TTSEG's function table.
#include "runtime/qx_edition.h"
#include "sapi/synthesizer/ttseg/ttseg_object.h"

namespace {

// Publishes the engine's entry points as one constant table, which ttseg_GetInterface hands to
// callers after checking the version and the output pointer. Reserved slots share a stub that
// reports success.
QxResult reservedOperation(void) { return 0; }

// Entries are matched by position, so their order must follow the fields of TtsegInterface.
constexpr TtsegInterface kInterface = {
    {0, 0},
    ttseg_ClassOpen,
    ttseg_ClassClose,
    ttseg_ObjOpen,
    ttseg_ObjClose,
    ttseg_GetParams,
    ttseg_SetParams,
    ttseg_ResetParams,
    ttseg_Speak,
    ttseg_Break,
    ttseg_Transcribe,
    ttseg_GetProductList,
    ttseg_GetLanguageList,
    ttseg_GetVoiceList,
    ttseg_GetDocumentList,
    ttseg_GetCustomG2PList,
    ttseg_SpeakFromPosition,
    {reservedOperation, reservedOperation, reservedOperation},
    ttseg_GetSpeechDBList,
    reservedOperation,
    ttseg_SpeakEx,
};

}  // namespace

extern "C" QxResult ttseg_GetInterface(uint32_t version, const TtsegInterface** table) {
  // The CE 5 edition compares only the low byte of the version.
  const uint32_t v = qx::kCe5 ? (version & 0xFF) : version;
  // With the low-byte comparison 0x103 becomes 3 and is accepted; with the full comparison it is
  // refused.
  if (v != 0 && v != 3) return qx::result(ttseg::kUnsupported);
  if (!table) return qx::result(ttseg::kNullPointer);
  *table = &kInterface;
  return 0;
}
