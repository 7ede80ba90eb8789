#pragma once
// Result words of the recognizer library as the speech runtime sees them.
// The CE 6 edition hands the runtime E_INVALIDARG for every failure of the
// library, so its own error numbers never reach an application, and S_OK
// for success, also when the library added an informational word (bit 31
// clear): a call that succeeded with a note is no failure. The CE 5 edition
// passes the word on unchanged as the HRESULT (an informational word is a
// success code there), but for a bare status: a word with bit 31 clear,
// nothing in bits 16 to 30 and a value other than 0 or 1 is no HRESULT and
// no success (such as 11, a logging library that cannot be named), and
// becomes E_FAIL.
#include "sapi/recognizer/wrappers/heap_object.h"
#include "platform/com/com_types.h"
#include "recognizer/framework/ooc_object.h"
#include "runtime/qx_types.h"

inline constexpr bool IsBareStatus(QxResult word) { return (word & 0xFFFF0000u) == 0 && word > 1; }

inline HRESULT HResultFromEngine(QxResult word) {
  if (qx::kCe5) return IsBareStatus(word) ? E_FAIL : HRESULT(word);
  return (word & 0x80000000u) ? E_INVALIDARG : S_OK;
}

// The error number of a result word (its low 13 bits).
inline constexpr uint32_t EngineErrorNumber(QxResult word) { return word & 0x1FFFu; }

// Deletes an engine object (a null one is no failure).
inline HRESULT DeleteEngineObject(void* object) { return object ? HResultFromEngine(srv::DeleteObject(object)) : S_OK; }

// Deletes the engine object `object` that `held` refers to and forgets it;
// on failure both stay, for a later try.
template <class Held>
HRESULT DeleteHeld(Held*& held, void* object) {
  if (!held) return S_OK;
  const HRESULT hr = DeleteEngineObject(object);
  if (SUCCEEDED(hr)) held = nullptr;
  return hr;
}
