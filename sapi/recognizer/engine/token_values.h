#pragma once
// Reading the engine's object token: strings and numbers of a data key or
// of one of its sub-keys, copied out of the task memory the token hands
// them in. A value or key that is not there answers SPERR_NOT_FOUND; any
// other failure is the token's own.
#include <cstdint>
#include <string>

#include "platform/atl/atl_comptr.h"
#include "platform/sapi/sapi_token.h"

// The string value `name` of the data key.
HRESULT ReadKeyString(ISpDataKey* key, const char16_t* name, std::u16string* value);

// The string value `name` of the sub-key `subKey`; empty, with the
// failure, when the sub-key or the value cannot be read.
HRESULT ReadTokenString(ISpDataKey* token, const char16_t* subKey, const char16_t* name, std::u16string* value);

// Whether the token holds the value: false only when the sub-key or the
// value is not there; a value that cannot be read for another reason
// counts as held (reading it then fails).
bool HasTokenValue(ISpDataKey* token, const char16_t* subKey, const char16_t* name);

// The sub-key of the data key, or null with the failure.
HRESULT OpenSubKey(ISpDataKey* key, const char16_t* subKey, atl::ComPtr<ISpDataKey>* out);

// The numeric value `name`; `fallback` when it is not there (S_OK then);
// any other failure ends with it.
HRESULT ReadKeyDword(ISpDataKey* key, const char16_t* name, uint32_t fallback, uint32_t* value);

// The numeric value `name` of the sub-key `subKey`, 0 when it cannot be
// read; what the opening or the read answered goes to *result.
uint32_t ReadTokenDword(ISpDataKey* token, const char16_t* subKey, const char16_t* name, HRESULT* result);
