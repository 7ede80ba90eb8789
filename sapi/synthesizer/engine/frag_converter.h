#pragma once
// The engine text of one speak call: the SAPI text fragments turned into
// the core's 8-bit text with its ESC control sequences (volume, rate,
// pitch, pauses, text normalisation categories, phonemes, emphasis,
// bookmarks, customer pre-processing blocks), with the maps from engine
// byte positions back to the application's character offsets and the
// bookmark names by number.
#include <cstdint>

#include "platform/sapi/sapi_tts_engine.h"
#include "runtime/qx_broker.h"
#include "sapi/synthesizer/engine/heap_string.h"
#include "sapi/synthesizer/engine/index_tracking.h"
#include "sapi/synthesizer/engine/phone_conv.h"
#include "sapi/synthesizer/engine/tts_list.h"
#include "sapi/synthesizer/engine/tts_xlit.h"

namespace tts {

// The LANGID of a three-letter language code (any case); 0xFFFF when the
// code is not listed.
LANGID languageIdOf(const char* code);

struct ConverterSetup {
  SafeHandle instance{};
  HeapHandle heap = nullptr;
  BrokerObject* broker = nullptr;
  const SPVTEXTFRAG* fragments = nullptr;
  const PhoneConvTable* table = nullptr;  // null: no conversion table
  int32_t sapiRate = 0;
  uint16_t sapiVolume = 100;
  uint16_t maxVolume = 100;
  const char* languageCode = "";
  const char16_t* csppDatabase = nullptr;
  ISpLexicon* lexicon = nullptr;
};

class CTtsFragConverter {
 public:
  // Builds the converter and converts the whole list.
  explicit CTtsFragConverter(const ConverterSetup& setup);
  ~CTtsFragConverter();
  CTtsFragConverter(const CTtsFragConverter&) = delete;
  CTtsFragConverter& operator=(const CTtsFragConverter&) = delete;

  QxResult ConvertFragments(const SPVTEXTFRAG* fragments);
  QxResult ConvertFragment(const SPVTEXTFRAG* fragment, CWHeapStr* working);

  // The sequences, replacing the target's text.
  static void AppendVolume(int32_t n, CWHeapStr* target);
  static void AppendRate(int32_t adjust, CWHeapStr* target);
  static void AppendPitch(int32_t adjust, CWHeapStr* target);
  static void AppendPause(uint32_t ms, CWHeapStr* target);
  // Appends the say-as sequence of a context to the target.
  static void AppendSayAs(const char16_t* category, const char16_t* before, const char16_t* after,
                          CWHeapStr* target, int* mode);

  const char* text() const { return engineText_.c_str(); }
  uint32_t GetTextLength() const { return uint32_t(engineText_.Length()); }
  // 0x80002009 when the buffer is smaller than the text.
  QxResult CopyText(char* buffer, uint32_t* size) const;

  // The application's character offset of an engine byte position.
  QxResult MapPosition(uint32_t bytePosition, uint32_t* source) const;
  // The n-th bookmark's name (from 1); null when there are fewer.
  const char16_t* GetBookmark(uint32_t n) const;

  // A SAPI lexicon pronunciation of an 8-bit word for the core:
  // 0x11 "/+" phonemes 0x11 "/+" into text (capacity *size, then its
  // length). SPERR_NOT_IN_LEX without lexicon; a failure without a
  // conversion table or when the text does not fit.
  QxResult LookupSapiLexicon(const char* word, char* text, uint16_t* size);
  // " " ESC "/+" phonemes ESC "/+" " " of the pronunciation with that part
  // of speech, or an empty text.
  const char16_t* PronunciationByPartOfSpeech(SPPARTOFSPEECH pos, const char16_t* word, uint32_t n,
                                              uint32_t* length);

  LANGID languageId() const { return langId_; }

 private:
  void textModeSwitch(CWHeapStr* working);
  void emit(const CWHeapStr& scratch, CWHeapStr* working);
  void prelude(const SPVTEXTFRAG* f, CWHeapStr* working);
  void appendApplicationText(const char16_t* text, uint32_t n, CWHeapStr* working);
  void speakText(const SPVTEXTFRAG* f, CWHeapStr* working);
  void customerTag(const char16_t* t, uint32_t n, CWHeapStr* working);
  void appendCsppStart(const char16_t* database, CWHeapStr* working);
  // The first pronunciation (or the first with that part of speech) of a
  // word in the lexicon, converted; false when there is none.
  QxResult lexiconPhonemes(const char16_t* word, bool byPos, SPPARTOFSPEECH pos, char** phonemes,
                           uint32_t* size);

  HeapHandle heap_;
  CHeapStr engineText_;
  CTtsXlit xlit_;
  CIndexTracking tracking_;
  CTtsList<CWHeapStr> bookmarks_;
  LANGID langId_;
  const PhoneConvTable* table_;
  char16_t* pronunciation_ = nullptr;  // 1010 characters
  int32_t sapiRate_;
  uint16_t sapiVolume_;
  uint16_t maxVolume_;
  int32_t lastRate_ = -999, lastPitch_ = -999, lastVolume_ = -999;
  int sayAs_ = 0;
  bool databaseGiven_ = false;
  int csppState_ = 0;
  int csppDepth_ = 0;
  int csppCount_ = 0;
  CWHeapStr csppMessage_;
  CWHeapStr csppDatabase_;
  CWHeapStr defaultDatabase_;
  bool textMode_ = false;
  const SPVTEXTFRAG* list_;
  const SPVTEXTFRAG* lastFragment_ = nullptr;
  uint32_t lastLength_ = 0;
  ISpLexicon* lexicon_;
};

}  // namespace tts
