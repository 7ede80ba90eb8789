#pragma once
// The engine text's control sequences as the stand-in core components read
// them. Every sequence starts with ESC (0x1B):
//   ESC "\vol=" N "\"  ESC "\rate=" N "\"  ESC "\pitch=" N "\"  ESC "\pause=" N "\"
//   ESC "\tn=" C "\" (read as category C; "spell", "normal", ...)  ESC "\Mrk=" K "\"
//   ESC "e "  ESC "%email "  ESC "%text"  ESC "%cspp " "<" D ">" " "
//   ESC "/+" P ESC "/+" (engine phonemes)  ESC '"' (emphasize the next word)
// and two of the stand-in pre-processor's own, which switch within the text:
//   ESC "\doc=" D "\" (document type D)  ESC "\voice=" V "\" (voice V)
// The sentence text the pre-processor hands on keeps the sequences the voice
// font acts on (volume, rate, pitch, pause, read-as, phonemes, emphasis).
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace ttscore {

inline constexpr char kEsc = 0x1B;

struct Sequence {
  enum Kind : uint8_t {
    kUnknown,
    kVolume,
    kRate,
    kPitch,
    kPause,
    kReadAs,
    kBookmark,
    kDocument,
    kVoice,
    kEndBlock,
    kEmail,
    kTextMode,
    kCspp,
    kPhonemes,
    kEmphasis,
  };
  Kind kind = kUnknown;
  size_t length = 1;         // bytes, ESC included
  uint32_t number = 0;       // volume, rate, pitch, pause (ms), bookmark
  std::string_view argument;  // read-as category, document type, voice, phonemes, database
  bool incomplete = false;   // the text ends before the sequence could be read whole
};

// The sequence at text[at] (an ESC). A sequence that is not well formed is
// an unknown one of one byte (the ESC alone, or ESC and the next byte), so
// that the text after it is read as text.
Sequence scanSequence(std::string_view text, size_t at);

// Blanks between words: space, tab, line ends and the other control bytes
// but ESC.
inline bool isBlank(char c) { return static_cast<unsigned char>(c) <= 0x20 && c != kEsc; }

// Prosody of the engine text's scales: volume 0..100 (100 normal), rate and
// pitch 1..100 (50 normal).
struct Prosody {
  uint32_t volume = 100;
  uint32_t rate = 50;
  uint32_t pitch = 50;
  bool operator==(const Prosody&) const = default;
};

}  // namespace ttscore
