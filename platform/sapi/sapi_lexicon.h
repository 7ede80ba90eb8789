#pragma once
// The speech runtime's lexicon: pronunciations of words, per language, in
// the user's lexicon and the application's, with a generation number that
// every change moves on, so that an engine can ask which words changed
// since it last looked. An engine creates it through COM:
//
//   CoCreateInstance(CLSID_SpLexicon, nullptr, CLSCTX_ALL, ISpContainerLexicon::iid, ...)
//
// (the runtime offers the class while it runs, com_activation.h). Lists are
// filled into one buffer of task memory that the caller owns: it passes the
// list record zeroed (or with a buffer of its own from an earlier call,
// which is reused or reallocated) and frees pvBuffer with CoTaskMemFree.
#include <cstdint>

#include "platform/com/com_unknown.h"
#include "platform/sapi/sapi_types.h"

inline constexpr CLSID CLSID_SpLexicon = com::guid("{EB991D7F-2FEF-47B8-B5B2-464B4AE21548}");

// Lexicon kinds, as a mask in the calls that take several.
enum SPLEXICONTYPE : uint32_t {
  eLEXTYPE_USER = 1,
  eLEXTYPE_APP = 2,
};

enum SPPARTOFSPEECH : int32_t {
  SPPS_Unknown = 0,
  SPPS_Noun = 0x1000,
  SPPS_Verb = 0x2000,
  SPPS_Modifier = 0x3000,
  SPPS_Function = 0x4000,
  SPPS_Interjection = 0x5000,
};

enum SPWORDTYPE : int32_t {
  eWORDTYPE_ADDED = 1,
  eWORDTYPE_DELETED = 2,
};

struct SPWORDPRONUNCIATION {
  SPWORDPRONUNCIATION* pNextWordPronunciation;
  SPLEXICONTYPE eLexiconType;
  LANGID LangID;
  SPPARTOFSPEECH ePartOfSpeech;
  SPPHONEID* szPronunciation;  // ends in 0; inside the list's buffer
};

struct SPWORDPRONUNCIATIONLIST {
  uint32_t ulSize;     // bytes of pvBuffer
  uint8_t* pvBuffer;   // task memory, the caller's
  SPWORDPRONUNCIATION* pFirstWordPronunciation;
};

struct SPWORD {
  SPWORD* pNextWord;
  LANGID LangID;
  SPWORDTYPE eWordType;
  char16_t* pszWord;
  SPWORDPRONUNCIATION* pFirstWordPronunciation;  // for an added word
};

struct SPWORDLIST {
  uint32_t ulSize;
  uint8_t* pvBuffer;
  SPWORD* pFirstWord;
};

struct ISpLexicon : IUnknown {
  static constexpr IID iid = com::guid("{0BD09BEF-DA6E-43BE-A492-2C9A4A78075F}");
  // The pronunciations of a word in the lexicons of `types`: user lexicon
  // first, each in the order they were added. SPERR_NOT_IN_LEX when no such
  // lexicon has the word; SP_WORD_EXISTS_WITHOUT_PRONUNCIATION (a success
  // code, with an empty list) when it has the word without pronunciation.
  virtual HRESULT GetPronunciations(const char16_t* word, LANGID language, uint32_t types,
                                    SPWORDPRONUNCIATIONLIST* list) = 0;
  // Adds a pronunciation (or, with a null or empty one, the word alone) to
  // the user lexicon; the generation moves on.
  virtual HRESULT AddPronunciation(const char16_t* word, LANGID language, SPPARTOFSPEECH partOfSpeech,
                                   const SPPHONEID* pronunciation) = 0;
  // Removes that pronunciation (null: every pronunciation, and the word)
  // from the user lexicon; SPERR_NOT_IN_LEX when it is not there.
  virtual HRESULT RemovePronunciation(const char16_t* word, LANGID language, SPPARTOFSPEECH partOfSpeech,
                                      const SPPHONEID* pronunciation) = 0;
  virtual HRESULT GetGeneration(uint32_t* generation) = 0;
  // The words changed since *generation, which becomes the current one. An
  // empty list when nothing changed; SPERR_LEX_VERY_OUT_OF_SYNC when the
  // lexicon no longer remembers that generation (the caller starts over
  // from GetGeneration). No flags are defined: pass 0.
  virtual HRESULT GetGenerationChange(uint32_t flags, uint32_t* generation, SPWORDLIST* list) = 0;
};

// The user and application lexicons as one: the interface an engine asks
// for.
struct ISpContainerLexicon : ISpLexicon {
  static constexpr IID iid = com::guid("{5D6CBE16-E1B5-4AA5-8B3A-1227E1C7717D}");
};
