#pragma once
// The espeak-ng voice of the voice in force: the ESPEAKVOICE tag of the
// voice font that the instance's "voice", "langcode" and "reduction" name,
// else the language's default voice. Selecting it needs an espeak::Session.
#include <string>

#include "runtime/qx_paramc.h"
#include "runtime/qx_types.h"

namespace ttscore {

std::string espeakVoiceOf(ResourceRecord* record, ParamContainer* params);
// Makes the voice espeak-ng's current one (nothing when it already is).
bool selectVoice(const std::string& voice);

}  // namespace ttscore
