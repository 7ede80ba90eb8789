#pragma once
// The English grapheme-to-phoneme plug-in over espeak-ng ("qolmg2penu",
// loaded by the grapheme-to-phoneme object for the language code ENU): the
// result words it answers and the transcription it makes, which the
// plug-in's table (espeak_g2p_plugin.cpp) hands over in block 14.
#include <optional>
#include <string>
#include <string_view>

#include "runtime/qx_edition.h"
#include "runtime/qx_types.h"

namespace espeakg2p {

// A word it gives no pronunciation for: empty, with a character outside the
// Latin script and the punctuation of words, or one espeak-ng speaks as
// nothing but pauses.
inline constexpr QxResult kNoPronunciation = 0x8E002014;
// A version other than 2, an unknown instance, a message without a well-formed
// word block, or an out pointer that is null.
inline constexpr QxResult kBadArgument = qx::result(0x8E002007);
inline constexpr QxResult kNoMemory = qx::result(0x8E00200A);
// espeak-ng cannot be initialised (its data is missing) or has no English
// accent of its own.
inline constexpr QxResult kUnavailable = 0x8E002100;

// Whether espeak-ng is there to transcribe with: initialised, with at least
// one English accent.
bool available();

// The word's pronunciation in the demo language data's phone set, as one
// transcription of the pronunciation notation: the phones separated by
// spaces ("k I t&S @ n"), or, where espeak-ng's English accents say the
// word differently, each accent's phones as an alternative of one group
// ("(f O: t i|f O: r t i)"), American English first and the others in the
// order of their names, each pronunciation once. An empty answer when it
// has none (see kNoPronunciation).
std::optional<std::string> transcribe(std::u16string_view word);

}  // namespace espeakg2p
