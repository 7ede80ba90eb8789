// Transcription of one word: the characters checked and made plain, each
// English accent of espeak-ng asked for its phonemes, the phonemes mapped
// onto the demo phone set with the trainer's own table, and the distinct
// pronunciations written as one transcription.
#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/espeak/espeak_session.h"
#include "platform/g2p/espeak_g2p.h"
#include "tools/train/espeak_phones.h"

namespace espeakg2p {

namespace {

// The notation expands at most this many alternatives of a transcription.
constexpr size_t kMaxAlternatives = 16;
// The accent of the language code ENU, whose pronunciation comes first.
constexpr char kFirstAccent[] = "en-us";

struct Accent {
  std::string language;    // "en-gb-scotland"
  std::string identifier;  // the voice file, "gmw/en-GB-scotland"
};

// espeak-ng's own English voices (the mbrola ones speak through mbrola and
// transcribe as the accents they borrow): those of the family folder "gmw/"
// whose first language is English, one per language. Read once, under the
// session.
const std::vector<Accent>& accents(const espeak::Session& session) {
  static std::vector<Accent> list;
  static bool read = false;
  if (read || !session.ready()) return list;
  read = true;
  for (const espeak_VOICE* const* v = espeak_ListVoices(nullptr); v && *v; ++v) {
    const char* id = (*v)->identifier;
    const char* languages = (*v)->languages;
    // The language list: a priority byte, a name and its NUL, ...
    if (!id || !languages || !languages[0] || std::strncmp(id, "gmw/", 4) != 0) continue;
    const std::string language = languages + 1;
    if (language.rfind("en", 0) != 0) continue;
    const bool seen = std::any_of(list.begin(), list.end(), [&](const Accent& a) { return a.language == language; });
    if (!seen) list.push_back({language, id});
  }
  std::sort(list.begin(), list.end(), [](const Accent& a, const Accent& b) {
    const bool af = a.language == kFirstAccent, bf = b.language == kFirstAccent;
    return af != bf ? af : a.language < b.language;
  });
  return list;
}

// The word as UTF-8 for espeak-ng, with the typographic apostrophes and
// hyphens made plain (they read as word breaks otherwise); nothing for an
// empty word or one with a character that is no Latin letter, digit or the
// punctuation of a word: controls, other scripts (which an English voice
// would name letter by letter) and surrogates.
std::optional<std::string> plainText(std::u16string_view word) {
  if (word.empty()) return std::nullopt;
  std::string out;
  for (char16_t c : word) {
    if (c == u'\u2018' || c == u'\u2019' || c == u'\u02BC') c = u'\'';
    if (c == u'\u2010' || c == u'\u2011') c = u'-';
    const bool latin = (c >= 0x20 && c < 0x7F) || (c >= 0xA0 && c < 0x250) || (c >= 0x1E00 && c < 0x1F00);
    if (!latin) return std::nullopt;
    if (c < 0x80) {
      out += char(c);
    } else if (c < 0x800) {
      out += char(0xC0 | (c >> 6));
      out += char(0x80 | (c & 0x3F));
    } else {
      out += char(0xE0 | (c >> 12));
      out += char(0x80 | ((c >> 6) & 0x3F));
      out += char(0x80 | (c & 0x3F));
    }
  }
  return out;
}

// espeak-ng's mnemonics for the whole text in the current voice: it answers
// a clause at a time.
std::string mnemonics(const std::string& text) {
  std::string out;
  const void* at = text.c_str();
  while (at) {
    const char* clause = espeak_TextToPhonemes(&at, espeakCHARS_UTF8, 0);
    if (clause && *clause) {
      if (!out.empty()) out += ' ';
      out += clause;
    }
  }
  return out;
}

// The phones of the mnemonics, the words run together ("b i: t u: b i:"
// for B2B); nothing when a mnemonic is not in the table or no phone is left.
std::optional<std::string> phones(const std::string& mnemonicText) {
  const train::MappedWords mapped = train::mapEspeakPhonemes(mnemonicText);
  if (!mapped.unknown.empty()) return std::nullopt;
  std::string out;
  for (const std::vector<std::string>& word : mapped.words) {
    for (const std::string& p : word) {
      if (!out.empty()) out += ' ';
      out += p;
    }
  }
  if (out.empty()) return std::nullopt;
  return out;
}

}  // namespace

bool available() {
  espeak::Session session;
  return !accents(session).empty();
}

std::optional<std::string> transcribe(std::u16string_view word) {
  const std::optional<std::string> text = plainText(word);
  if (!text) return std::nullopt;
  std::vector<std::string> found;
  {
    espeak::Session session;
    for (const Accent& accent : accents(session)) {
      if (found.size() == kMaxAlternatives) break;
      if (espeak_SetVoiceByName(accent.identifier.c_str()) != EE_OK) continue;
      const std::optional<std::string> p = phones(mnemonics(*text));
      if (p && std::find(found.begin(), found.end(), *p) == found.end()) found.push_back(*p);
    }
    session.settleVoices();
  }
  if (found.empty()) return std::nullopt;
  if (found.size() == 1) return found[0];
  std::string out = "(";
  for (size_t i = 0; i < found.size(); ++i) out += (i ? "|" : "") + found[i];
  return out + ")";
}

}  // namespace espeakg2p
