#pragma once
// The basic vocabulary of the speech interfaces between the speech runtime
// (the host, platform/sapi/host) and the two engine servers: result codes,
// handles, languages, phone ids, events and audio formats. Like COM's
// vocabulary (com_types.h) these are the binary contract between a server
// library and whoever loads it, so they keep their usual names in the
// global namespace; what is only this stand-in's own lives in namespace sapi.
//
// Handles are 32-bit values the runtime hands out: an engine stores them in
// 32-bit fields and names rules after them. The runtime never gives a
// handle whose low 16 bits are 0, except the end state of a rule: a state
// handle whose low half is 0 is the end of its rule (sapi_sr_engine.h).
#include <cstdint>

#include "platform/com/com_types.h"

using LANGID = uint16_t;
// A phone of a language's phone set; pronunciations are strings of them
// ending in 0.
using SPPHONEID = uint16_t;

enum class SPGRAMMARHANDLE : uint32_t {};
enum class SPRULEHANDLE : uint32_t {};
enum class SPSTATEHANDLE : uint32_t {};
enum class SPWORDHANDLE : uint32_t {};
enum class SPTRANSITIONID : uint32_t {};
enum class SPRECOCONTEXTHANDLE : uint32_t {};

// Result codes of the speech interfaces (facility 4). The SP_ ones are
// success codes that are not S_OK and keep their own meaning.
inline constexpr HRESULT SPERR_UNINITIALIZED = HRESULT(0x80045001u);
inline constexpr HRESULT SPERR_ALREADY_INITIALIZED = HRESULT(0x80045002u);
inline constexpr HRESULT SPERR_UNSUPPORTED_FORMAT = HRESULT(0x80045003u);
inline constexpr HRESULT SPERR_TTS_ENGINE_EXCEPTION = HRESULT(0x80045012u);
inline constexpr HRESULT SPERR_ENGINE_BUSY = HRESULT(0x80045014u);
inline constexpr HRESULT SPERR_NOT_IN_LEX = HRESULT(0x80045019u);
inline constexpr HRESULT SPERR_LEX_VERY_OUT_OF_SYNC = HRESULT(0x8004501Bu);
inline constexpr HRESULT SP_NO_PARSE_FOUND = HRESULT(0x0004502Cu);
inline constexpr HRESULT SP_WORD_EXISTS_WITHOUT_PRONUNCIATION = HRESULT(0x00045037u);
inline constexpr HRESULT SPERR_NO_MORE_ITEMS = HRESULT(0x80045039u);
inline constexpr HRESULT SPERR_NOT_FOUND = HRESULT(0x8004503Au);
inline constexpr HRESULT SPERR_STREAM_POS_INVALID = HRESULT(0x8004504Du);

// Confidence classes (SPPHRASEELEMENT, SPPHRASERULE, required confidences).
inline constexpr int8_t SP_LOW_CONFIDENCE = -1;
inline constexpr int8_t SP_NORMAL_CONFIDENCE = 0;
inline constexpr int8_t SP_HIGH_CONFIDENCE = 1;

// Events, as an engine hands them to its site. The 64-bit offset is in
// bytes of the audio stream. lParam's type says who owns what it points
// to: the site copies a string parameter, and the sender keeps (and frees)
// its own memory.
enum SPEVENTENUM : uint16_t {
  SPEI_TTS_BOOKMARK = 4,        // lParam: the bookmark's name (string), wParam: its leading number
  SPEI_WORD_BOUNDARY = 5,       // lParam: character offset in the text, wParam: length
  SPEI_PHONEME = 6,             // lParam: the phone id, wParam: duration (ms) in the high 16 bits
  SPEI_SENTENCE_BOUNDARY = 7,   // as a word boundary
  SPEI_VISEME = 8,              // lParam: the viseme, wParam: duration (ms) in the high 16 bits
  SPEI_END_SR_STREAM = 34,      // the runtime's own: a recognition stream ended (wParam: its HRESULT)
  SPEI_SOUND_START = 35,
  SPEI_SOUND_END = 36,
  SPEI_PHRASE_START = 37,
  SPEI_RECOGNITION = 38,        // the runtime's own, for a recognition
  SPEI_FALSE_RECOGNITION = 43,  // the runtime's own, for a false recognition
  SPEI_START_SR_STREAM = 48,    // the runtime's own: a recognition stream started
  SPEI_SR_PRIVATE = 52,         // an engine's own event
};

enum SPEVENTLPARAMTYPE : uint16_t {
  SPET_LPARAM_IS_UNDEFINED = 0,
  SPET_LPARAM_IS_TOKEN = 1,
  SPET_LPARAM_IS_OBJECT = 2,
  SPET_LPARAM_IS_POINTER = 3,
  SPET_LPARAM_IS_STRING = 4,
};

struct SPEVENT {
  uint16_t eEventId;     // SPEVENTENUM
  uint16_t elParamType;  // SPEVENTLPARAMTYPE
  uint32_t ulStreamNum;
  uint64_t ullAudioStreamOffset;
  uintptr_t wParam;
  intptr_t lParam;
};
