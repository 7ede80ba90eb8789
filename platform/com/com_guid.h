#pragma once
// Ids in their text form "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}": written in
// upper case, read in either case, braces required; and the class id that a
// ProgID names in the registry (HKEY_CLASSES_ROOT\<ProgID>\CLSID).
#include <string>
#include <string_view>

#include "platform/com/com_types.h"

// The text with its terminator into a buffer of `count` units: answers 39,
// or 0 when the buffer is shorter.
int StringFromGUID2(const GUID& id, char16_t* buffer, int count);
// CO_E_CLASSSTRING for a text that is not an id (or a null one).
HRESULT CLSIDFromString(const char16_t* text, CLSID* out);
// E_INVALIDARG for a text that is not an id.
HRESULT IIDFromString(const char16_t* text, IID* out);
// REGDB_E_CLASSNOTREG when the ProgID or its CLSID key is missing,
// REGDB_E_READREGDB when the key holds no readable id, E_INVALIDARG for a
// null or empty ProgID.
HRESULT CLSIDFromProgID(const char16_t* progId, CLSID* out);

namespace com {

std::u16string guidText(const GUID& id);
// The id of a text form; false (and `out` untouched) for anything else.
bool parseGuid(std::u16string_view text, GUID* out);

}  // namespace com
