#pragma once
// String edits on component keys: "pp/<document type>/<code>",
// "vf/<code>/<voice>/<form>" and "lng/<code>". Every edit writes into a
// caller's buffer of a given size and refuses (false) what does not fit.
#include <cstddef>

namespace ttseg {

// The pre-processor key with another document type, keeping the language
// code; a type of more than 56 characters is refused.
bool replaceDocumentType(const char* key, const char* type, char* out, size_t size);
// The voice-font key with another voice; a name of more than 50
// characters is refused.
bool replaceVoice(const char* key, const char* voice, char* out, size_t size);
// A voice-font key that ends in a frequency: "/8", "/11", "/16" or "/22".
bool endsInFrequency(const char* key);
// The language codes (the three letters after the three-character prefix)
// of two keys are equal, ignoring case.
bool sameLanguageCode(const char* a, const char* b);
// The voices (third components) of two voice-font keys are equal, ignoring
// case.
bool sameVoice(const char* a, const char* b);
// The three letters after "vf/" or "lng/", in place.
bool writeCode(char* key, const char* prefix, const char* code);
// The last three characters.
bool readLastThree(const char* key, char out[4]);
bool writeLastThree(char* key, const char* three);
// The last component (after the last "/") and the one before it.
bool readLastComponent(const char* key, char* out, size_t size);
bool writeLastComponent(char* key, size_t size, const char* part);
bool readSecondLastComponent(const char* key, char* out, size_t size);

}  // namespace ttseg
