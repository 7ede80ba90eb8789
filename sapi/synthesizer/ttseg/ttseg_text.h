#pragma once
// Bounded text work of TTSEG: parameter values read into and stored from
// fixed buffers, decimal numbers, and copies into fixed-size fields that
// never run past them.
#include <cstddef>
#include <cstdint>

#include "runtime/qx_paramc.h"
#include "runtime/qx_types.h"
#include "sapi/synthesizer/common/ascii_text.h"

namespace ttseg {

// Room for the longest parameter text TTSEG takes (255 characters).
inline constexpr size_t kTextBytes = 256;

struct Text {
  char s[kTextBytes];
  bool present;
};

// The parameter's effective value as text. A missing parameter is no
// failure (present = false); a value that does not fit is refused.
QxResult readText(ParamContainer* c, const char* name, Text* out);
// Stores the text with its NUL: mode 1 in the override layer, else in the
// default layer.
QxResult storeText(ParamContainer* c, const char* name, const char* text, int32_t mode);
QxResult storeNumber(ParamContainer* c, const char* name, long value, int32_t mode);
// Copies the parameter from one container to another when the source has it.
QxResult copyParam(ParamContainer* from, ParamContainer* to, const char* name, int32_t mode);

// A decimal number with an optional sign; false for anything else.
bool parseNumber(const char* text, long* value);

// Copies the text when it fits the field with its NUL; false (and the field
// left empty) when it does not.
bool copyFitting(char* field, size_t size, const char* text);
// Copies as much of the text as fits, always with a NUL.
void copyTruncated(char* field, size_t size, const char* text);
// The length of a caller's text of at most `limit` characters; false when
// there is no NUL within limit + 1 bytes or the pointer cannot be read.
bool boundedLength(const char* text, size_t limit, size_t* length);
void lowerCase(char* text);

using tts::equalNoCase;

}  // namespace ttseg
