// Pronunciations from the SAPI lexicon: for the core's dictionary lookups
// and for words spoken with a part of speech.
#include <cstring>
#include <string>

#include "platform/com/com_taskmem.h"
#include "platform/plat_codepage.h"
#include "runtime/qx_edition.h"
#include "runtime/qx_heap.h"
#include "sapi/synthesizer/engine/frag_converter.h"
#include "sapi/synthesizer/engine/frag_text.h"

namespace tts {

namespace {

// Counted after blanks are removed: a word of 99 characters is still looked up, one of 100 gives
// an empty text.
constexpr uint32_t kMaxWord = 99;
constexpr size_t kPronunciationChars = 1010;

}  // namespace

// Both public lookups test lexicon_ before they come here, because it is used without a check. On
// success the caller owns *phonemes and must release it with heap_Free on heap_; on failure it
// stays null and there is nothing to free.
QxResult CTtsFragConverter::lexiconPhonemes(const char16_t* word, bool byPos, SPPARTOFSPEECH pos, char** phonemes,
                                            uint32_t* size) {
  *phonemes = nullptr;
  SPWORDPRONUNCIATIONLIST list{};
  HRESULT hr = lexicon_->GetPronunciations(word, langId_, eLEXTYPE_USER | eLEXTYPE_APP, &list);
  if (FAILED(hr)) return QxResult(hr);
  const SPWORDPRONUNCIATION* chosen = nullptr;
  for (const SPWORDPRONUNCIATION* p = list.pFirstWordPronunciation; p && !chosen; p = p->pNextWordPronunciation) {
    if (!byPos || p->ePartOfSpeech == pos) chosen = p;
  }
  QxResult r = QxResult(SPERR_NOT_IN_LEX);
  if (chosen) {
    int kind = 0;
    r = ConvertPhonemes(heap_, table_, chosen->szPronunciation, phonemes, size, &kind);
  }
  // The chosen entry lies inside this buffer, so it is released only after ConvertPhonemes has
  // written the phonemes to memory of its own.
  CoTaskMemFree(list.pvBuffer);
  return r;
}

QxResult CTtsFragConverter::LookupSapiLexicon(const char* word, char* text, uint16_t* size) {
  if (!lexicon_) return QxResult(SPERR_NOT_IN_LEX);
  if (!word || !text || !size) return qx::result(0x80002007);
  // Without a table the lexicon's phone ids cannot become engine phonemes:
  // that is a failure, so the core never reads its buffer as an answer.
  if (!table_) return qx::result(0x80002014);
  const std::u16string wide = plat::ansiToWide(word);
  char* phonemes = nullptr;
  uint32_t bytes = 0;
  QxResult r = lexiconPhonemes(wide.c_str(), false, SPPS_Unknown, &phonemes, &bytes);
  if (r != 0) return r;
  const size_t n = std::strlen(phonemes);
  const size_t total = n + 6;  // 0x11 "/+" P 0x11 "/+"
  // Five phoneme characters make a total of 11 and need a *size of at least 12, for the closing
  // zero. Since *size has 16 bits, a total that passes here also fits the cast below.
  if (total + 1 > *size) {
    heap_Free(heap_, phonemes);
    return qx::result(0x80002009);
  }
  std::memcpy(text, "\x11/+", 3);
  // A 0x11 among the phonemes would close the pronunciation early; a blank in its place keeps the
  // length at n.
  for (size_t i = 0; i < n; ++i) text[3 + i] = phonemes[i] == 0x11 ? ' ' : phonemes[i];
  std::memcpy(text + 3 + n, "\x11/+", 3);
  text[total] = 0;
  *size = uint16_t(total);
  heap_Free(heap_, phonemes);
  return 0;
}

// The result points to the converter's own buffer, or to a literal when there is none: the caller
// must not free it, and the next call overwrites it.
const char16_t* CTtsFragConverter::PronunciationByPartOfSpeech(SPPARTOFSPEECH pos, const char16_t* word, uint32_t n,
                                                               uint32_t* length) {
  *length = 0;
  if (!pronunciation_) return u"";
  pronunciation_[0] = 0;
  std::u16string compact;
  for (uint32_t i = 0; i < n; ++i) {
    // White space is dropped inside the word too, so "ice cream" is looked up as "icecream".
    if (word[i] != u' ' && word[i] != u'\t' && word[i] != u'\r' && word[i] != u'\n') compact += word[i];
  }
  if (compact.size() > kMaxWord || compact.empty() || !lexicon_) return pronunciation_;
  char* phonemes = nullptr;
  uint32_t bytes = 0;
  if (lexiconPhonemes(compact.c_str(), true, pos, &phonemes, &bytes) != 0) return pronunciation_;
  const std::u16string wide = plat::ansiToWide(phonemes);
  heap_Free(heap_, phonemes);
  if (wide.size() + 8 > kPronunciationChars) return pronunciation_;
  std::u16string text = u" \x1b/+";
  for (char16_t c : wide) text += safeUnit(c);
  text += u"\x1b/+ ";
  std::memcpy(pronunciation_, text.c_str(), (text.size() + 1) * sizeof(char16_t));
  *length = uint32_t(text.size());
  return pronunciation_;
}

}  // namespace tts
