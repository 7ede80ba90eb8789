#pragma once
// Object tokens over the registry: a token (or a data key below it) is a
// key path under HKEY_LOCAL_MACHINE, read afresh at every call, so a token
// sees what the installer wrote even after it was made. Reads are checked
// (plat::regGetString and regGetDword): a missing value or key answers
// SPERR_NOT_FOUND, anything else the registry refuses answers
// HRESULT_FROM_WIN32 of its reason.
#include <string>
#include <vector>

#include "platform/sapi/sapi_token.h"

namespace sapi::host {

// A token over the key at `path` (below HKEY_LOCAL_MACHINE), with one
// reference for the caller. SPERR_NOT_FOUND when the key does not exist.
HRESULT createToken(const std::u16string& path, ISpObjectToken** out);

// A token of a category, as the runtime lists them.
struct TokenListing {
  std::u16string key;          // its key's name, e.g. "QOLMSREngine"
  std::u16string path;         // category + "\" + key
  std::u16string description;  // the default value, or empty
  std::u16string clsid;        // the CLSID value, or empty
  std::u16string name;         // Attributes\Name, or empty
  LANGID language = 0;         // Attributes\Language (hexadecimal), or 0
};

// The engine a token names: the token, its CLSID value, the class created
// in process (CoCreateInstance) for `iid`. On failure `why` says which of
// them was wrong, in words for a user: no such token, no class named, a
// class that is not registered (its server is not installed), a server
// library that is missing or does not load, or the engine's own failure.
HRESULT createEngine(const std::u16string& path, const IID& iid, void** engine, ISpObjectToken** token,
                     std::string* why);

// The tokens under a category key (sapi::kRecognizerTokens, kVoiceTokens),
// in the order of their names.
std::vector<TokenListing> listTokens(const char16_t* category);

}  // namespace sapi::host
