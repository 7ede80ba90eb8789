/*
 * Maps an instance's parameters to an espeak-ng voice name and makes that voice current.
 * espeakVoiceOf asks the broker for a tag first and falls back on a table of language codes; its
 * answer is what selectVoice takes. selectVoice remembers its last choice in function statics, so
 * that memory is shared by all callers.
 */
#include "platform/ttscore/espeak_voice.h"

#include <espeak-ng/speak_lib.h>

#include "platform/ttscore/core_message.h"
#include "runtime/qx_broker.h"

namespace ttscore {

namespace {

std::string defaultVoice(const std::string& code) {
  static constexpr struct {
    const char* code;
    const char* voice;
  } kVoices[] = {{"enu", "en-us"}, {"eng", "en"}, {"ena", "en"}, {"deu", "de"}, {"ged", "de"},
                 {"fra", "fr"},    {"frf", "fr"}, {"spe", "es"}, {"iti", "it"}, {"dun", "nl"},
                 {"ptb", "pt-br"}, {"ptp", "pt"}, {"sws", "sv"}, {"non", "nb"}, {"dad", "da"}};
  for (const auto& v : kVoices) {
    if (code == v.code) return v.voice;
  }
  return "en-us";
}

std::string lower(std::string s) {
  for (char& c : s) c = (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
  return s;
}

}  // namespace

std::string espeakVoiceOf(ResourceRecord* record, ParamContainer* params) {
  const std::string code = lower(paramText(params, "langcode"));
  auto* broker = record ? static_cast<BrokerObject*>(record->brokerObject) : nullptr;
  const std::string voice = paramText(params, "voice");
  const std::string reduction = lower(paramText(params, "reduction"));
  if (broker && !voice.empty()) {
    // The requested reduction is tried first, then full, then red. With code enu, voice V1 and no
    // reduction, the first key asked for is vf/enu/v1/full.
    for (const std::string& form : {reduction, std::string("full"), std::string("red")}) {
      if (form.empty()) continue;
      const std::string key = lower("vf/" + code + "/" + voice + "/" + form);
      char* value = nullptr;
      if (brk_TagQuery(broker, key.c_str(), "ESPEAKVOICE", &value) == 0 && value) {
        // Copied before the release, after which value must not be read.
        std::string found = value;
        brk_TagRelease(broker, value);
        return found;
      }
    }
  }
  return defaultVoice(code);
}

bool selectVoice(const std::string& voice) {
  // The voice this module set last, and what espeak-ng called it: another
  // holder of the session may have chosen another voice since.
  static std::string chosen, identifier;
  const espeak_VOICE* current = espeak_GetCurrentVoice();
  if (current && current->identifier && voice == chosen && identifier == current->identifier) return true;
  // A failure leaves the remembered pair alone, so it still describes the last voice set
  // successfully here.
  if (espeak_SetVoiceByName(voice.c_str()) != EE_OK) return false;
  current = espeak_GetCurrentVoice();
  chosen = voice;
  identifier = current && current->identifier ? current->identifier : "";
  return true;
}

}  // namespace ttscore
