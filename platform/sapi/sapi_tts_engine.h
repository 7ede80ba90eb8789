#pragma once
// The text-to-speech engine and its site.
//
// A speak call hands the engine the text as a list of fragments, each a
// stretch of the application's text with an action (speak it, spell it,
// pronounce it by phones, a silence, a bookmark, a section, or a tag the
// runtime does not know) and the voice's state for it. The engine writes
// audio to the site in its output format and events positioned in bytes of
// that audio, and polls the site's actions between pieces: abort, skip
// (sentences), rate and volume changes.
#include <cstdint>

#include "platform/com/com_unknown.h"
#include "platform/sapi/sapi_format.h"
#include "platform/sapi/sapi_lexicon.h"
#include "platform/sapi/sapi_types.h"

enum SPVACTIONS : int32_t {
  SPVA_Speak = 0,
  SPVA_Silence = 1,
  SPVA_Pronounce = 2,
  SPVA_Bookmark = 3,  // the fragment's text is the bookmark's name
  SPVA_SpellOut = 4,
  SPVA_Section = 5,
  SPVA_ParseUnknownTag = 6,  // the fragment's text is the whole tag
};

struct SPVPITCH {
  int32_t MiddleAdj;  // -10 .. 10
  int32_t RangeAdj;
};

// A say-as context: the category of the text and what it follows and
// precedes (each may be null).
struct SPVCONTEXT {
  const char16_t* pCategory;
  const char16_t* pBefore;
  const char16_t* pAfter;
};

struct SPVSTATE {
  SPVACTIONS eAction;
  LANGID LangID;
  uint16_t wReserved;
  int32_t EmphAdj;   // 1: emphasized
  int32_t RateAdj;   // -10 .. 10
  uint32_t Volume;   // 0 .. 100
  SPVPITCH PitchAdj;
  uint32_t SilenceMSecs;       // SPVA_Silence
  const SPPHONEID* pPhoneIds;  // SPVA_Pronounce; ends in 0
  SPPARTOFSPEECH ePartOfSpeech;
  SPVCONTEXT Context;
};

struct SPVTEXTFRAG {
  const SPVTEXTFRAG* pNext;
  SPVSTATE State;
  const char16_t* pTextStart;  // not terminated
  uint32_t ulTextLen;          // characters
  uint32_t ulTextSrcOffset;    // characters from the start of the application's text
};

// Speak flags that reach the engine.
inline constexpr uint32_t SPF_NLP_SPEAK_PUNC = 64;

// Actions a site asks for (GetActions answers a mask of them).
inline constexpr uint32_t SPVES_CONTINUE = 0;
inline constexpr uint32_t SPVES_ABORT = 1;
inline constexpr uint32_t SPVES_SKIP = 2;
inline constexpr uint32_t SPVES_RATE = 4;
inline constexpr uint32_t SPVES_VOLUME = 8;

enum SPVSKIPTYPE : uint32_t { SPVST_SENTENCE = 1 };

struct ISpTTSEngineSite : IUnknown {
  static constexpr IID iid = com::guid("{30F2FEE2-583E-4D4B-8A93-EBC49E7965B5}");
  // The site copies the events (and their string parameters).
  virtual HRESULT AddEvents(const SPEVENT* events, uint32_t count) = 0;
  virtual uint32_t GetActions() = 0;
  virtual HRESULT Write(const void* data, uint32_t size, uint32_t* written) = 0;
  // Reading a value clears its action.
  virtual HRESULT GetRate(int32_t* rate) = 0;
  virtual HRESULT GetVolume(uint16_t* volume) = 0;
  virtual HRESULT GetSkipInfo(SPVSKIPTYPE* type, int32_t* count) = 0;
  virtual HRESULT CompleteSkip(int32_t skipped) = 0;
};

struct ISpTTSEngine : IUnknown {
  static constexpr IID iid = com::guid("{2DF881AD-AEFA-4035-AC2C-C900794ABD26}");
  virtual HRESULT Speak(uint32_t flags, const GUID& formatId, const WAVEFORMATEX* format,
                        const SPVTEXTFRAG* fragments, ISpTTSEngineSite* site) = 0;
  // The format the engine writes; the target is what the caller would like
  // (either may be null). The answer is task memory.
  virtual HRESULT GetOutputFormat(const GUID* targetFormatId, const WAVEFORMATEX* targetFormat, GUID* formatId,
                                  WAVEFORMATEX** format) = 0;
};
