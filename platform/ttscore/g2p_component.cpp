// The stand-in grapheme-to-phoneme component over espeak-ng (broker entry
// g2p_GetInterface). In a speak it hands the sentence text on to the voice
// font (espeak-ng transcribes as it speaks); its broad transcription writes
// espeak-ng's phoneme names of each word. Custom dictionaries are
// remembered by name and change nothing.
#include <espeak-ng/speak_lib.h>

#include <new>
#include <set>
#include <string>

#include "platform/espeak/espeak_session.h"
#include "platform/ttscore/core_instance.h"
#include "platform/ttscore/core_message.h"
#include "platform/ttscore/espeak_voice.h"
#include "recognizer/lexicon/g2p/g2p_plugin.h"
#include "runtime/qx_rsrc.h"

namespace {

using namespace ttscore;

struct G2p {
  static constexpr uint32_t kMark = 0x47325045;  // "EP2G"
  uint32_t mark = kMark;
  ResourceRecord* record = nullptr;
  ParamContainer* params = nullptr;
  std::set<std::string> dictionaries;
};


QxResult objOpen(SafeHandle, ResourceHandle resource, void** instance) {
  if (!instance) return kCoreBadArgument;
  ResourceRecord* record = nullptr;
  if (InitRsrcFunction(resource, &record) != 0) return kCoreBadArgument;
  {
    espeak::Session session;
    if (!session.ready()) return kCoreUnavailable;
  }
  auto* g = new (std::nothrow) G2p;
  if (!g) return kCoreNoMemory;
  g->record = record;
  g->params = static_cast<ParamContainer*>(record->paramContainer);
  *instance = g;
  return 0;
}


QxResult command(void* instance, const G2pCommandRecord* c) {
  G2p* g = instanceOf<G2p>(instance);
  if (!g || !c) return kCoreBadArgument;
  try {
    const std::string name = c->name ? std::string(c->name, c->length) : std::string();
    if (c->command == kG2pCommandLoad) g->dictionaries.insert(name);
    if (c->command == kG2pCommandUnload) g->dictionaries.erase(name);
  } catch (const std::bad_alloc&) {
    return kCoreNoMemory;
  }
  return 0;
}

QxResult transcribeTts(void* instance, MessageObject* message) {
  if (!instanceOf<G2p>(instance) || !message) return kCoreBadArgument;
  return moveTextForSynthesis(message);
}

// One word in espeak-ng's phoneme names (text of code page 1252, which
// espeak-ng's 8-bit mode reads as ISO-8859-1 for the Latin voices).
bool transcribeWord(std::string_view word, std::string* phonemes) {
  const std::string text(word);
  const void* at = text.c_str();
  while (at) {
    const char* part = espeak_TextToPhonemes(&at, espeakCHARS_8BIT, 0);
    if (!part) break;
    if (!phonemes->empty() && *part) *phonemes += ' ';
    *phonemes += part;
  }
  while (!phonemes->empty() && phonemes->back() == ' ') phonemes->pop_back();
  while (!phonemes->empty() && phonemes->front() == ' ') phonemes->erase(0, 1);
  return !phonemes->empty();
}

QxResult transcribeBroad(void* instance, MessageObject* message) {
  G2p* g = instanceOf<G2p>(instance);
  if (!g || !message) return kCoreBadArgument;
  try {
    espeak::Session session;
    if (!session.ready()) return kCoreUnavailable;
    // The voice the voice font of the voice in force speaks with.
    if (!selectVoice(espeakVoiceOf(g->record, g->params))) return kCoreUnavailable;
    return writeBroadTranscription(message, transcribeWord);
  } catch (const std::bad_alloc&) {
    return kCoreNoMemory;
  }
}

G2pPlugin makeTable() {
  G2pPlugin t{};
  t.ObjOpen = objOpen;
  t.ObjClose = closeInstance<G2p>;
  t.Command = command;
  t.TranscribeTts = transcribeTts;
  t.TranscribeBroadQxp = transcribeBroad;
  return t;
}

const G2pPlugin kTable = makeTable();

}  // namespace

extern "C" __attribute__((visibility("default"))) QxResult g2p_GetInterface(uint32_t, void** table) {
  if (!table) return kCoreBadArgument;
  *table = const_cast<G2pPlugin*>(&kTable);
  return 0;
}
