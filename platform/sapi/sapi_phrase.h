#pragma once
// Phrases: what a recognizer engine reports as recognized. The engine names
// the transitions its words came from (a path, SPPARSEINFO); the runtime
// parses them against the rule and hands back a phrase builder holding the
// phrase (its rule tree, elements and texts); the engine may change the
// phrase's confidences and sends the builders, best first, in a
// SPRECORESULTINFO.
#include <cstdint>

#include "platform/com/com_unknown.h"
#include "platform/sapi/sapi_types.h"

// Display attributes of an element.
inline constexpr uint8_t SPAF_ONE_TRAILING_SPACE = 2;
inline constexpr uint8_t SPAF_TWO_TRAILING_SPACES = 4;
inline constexpr uint8_t SPAF_CONSUME_LEADING_SPACES = 8;

// One recognized word (or a wildcard or text buffer stretch). Offsets and
// sizes are bytes of the audio stream; an element's offset counts from the
// start of its phrase.
struct SPPHRASEELEMENT {
  uint32_t ulAudioStreamOffset;
  uint32_t ulAudioSizeBytes;
  const char16_t* pszDisplayText;
  const char16_t* pszLexicalForm;
  const SPPHONEID* pszPronunciation;  // ends in 0; null when the word has none
  uint8_t bDisplayAttributes;
  int8_t RequiredConfidence;  // SP_LOW_CONFIDENCE .. SP_HIGH_CONFIDENCE
  int8_t ActualConfidence;
  float SREngineConfidence;  // the engine's own, 0 to 1
};

// A rule of the phrase and the elements it spans; the phrase's own rule is
// the top of a tree of the rules it went through.
struct SPPHRASERULE {
  const char16_t* pszName;
  uint32_t ulId;
  uint32_t ulFirstElement;
  uint32_t ulCountOfElements;
  const SPPHRASERULE* pNextSibling;
  const SPPHRASERULE* pFirstChild;
  float SREngineConfidence;
  int8_t Confidence;  // confidence class
};

struct SPPHRASE {
  uint32_t cbSize;  // sizeof(SPPHRASE)
  LANGID LangID;
  uint64_t ullGrammarID;
  uint64_t ullAudioStreamPosition;  // the phrase's start in the stream
  uint32_t ulAudioSizeBytes;
  SPPHRASERULE Rule;                 // spans every element
  const SPPHRASEELEMENT* pElements;  // Rule.ulCountOfElements of them
  GUID SREngineID;
  uint32_t ulSREnginePrivateDataSize;
  const uint8_t* pSREnginePrivateData;
};

struct ISpPhrase : IUnknown {
  static constexpr IID iid = com::guid("{FFA21513-63C8-4A92-91C6-ADCE7459659F}");
  // A copy of the phrase in one block of task memory (its texts and rules
  // inside it), which the caller frees with CoTaskMemFree.
  virtual HRESULT GetPhrase(SPPHRASE** phrase) = 0;
  // The display texts of `count` elements from `first` (all to the end for
  // 0xFFFFFFFF), spaced as their display attributes say, in task memory.
  virtual HRESULT GetText(uint32_t first, uint32_t count, char16_t** text) = 0;
};

struct ISpPhraseBuilder : ISpPhrase {
  static constexpr IID iid = com::guid("{1765B522-0F08-4AF0-B1B1-14F2E7DAA1B0}");
  // Replaces the builder's phrase by a copy of this one.
  virtual HRESULT InitFromPhrase(const SPPHRASE* phrase) = 0;
};

// One transition of a parse: the runtime fills the element's texts from
// the transition's word, the engine the rest.
struct SPPATHENTRY {
  SPTRANSITIONID hTransition;
  SPPHRASEELEMENT elem;
};

struct SPPARSEINFO {
  uint32_t cbSize;  // sizeof(SPPARSEINFO)
  SPRULEHANDLE hRule;
  uint64_t ullAudioStreamPosition;
  uint32_t ulAudioSize;
  uint32_t cTransitions;
  SPPATHENTRY* pPath;
  GUID SREngineID;
  uint32_t ulSREnginePrivateDataSize;
  const uint8_t* pSREnginePrivateData;
  int32_t fHypothesis;
};

enum SPRESULTTYPE : uint32_t {
  SPRT_CFG = 0,
  SPRT_FALSE_RECOGNITION = 4,  // added to SPRT_CFG
};

struct SPPHRASEALT {
  ISpPhraseBuilder* pPhrase;
  uint32_t ulStartElementInParent;
  uint32_t cElementsInParent;
  uint32_t cElementsInAlternate;
  void* pvAltExtra;
  uint32_t cbAltExtra;
};

struct SPRECORESULTINFO {
  uint32_t cbSize;  // sizeof(SPRECORESULTINFO)
  uint32_t eResultType;  // SPRESULTTYPE bits
  int32_t fHypothesis;
  int32_t fProprietaryAutoPause;
  uint64_t ullStreamPosStart;
  uint64_t ullStreamPosEnd;
  SPGRAMMARHANDLE hGrammar;
  uint32_t ulSizeEngineData;
  void* pvEngineData;
  ISpPhraseBuilder* pPhrase;  // null for a false recognition without phrase
  SPPHRASEALT* aPhraseAlts;
  uint32_t ulNumAlts;
};
