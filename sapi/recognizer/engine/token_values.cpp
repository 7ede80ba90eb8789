/*
 * Reads strings and numbers from the keys of an object token. The token functions open a sub-key
 * for the length of one call and then read a value in it; the string readers copy the text and
 * free the COM allocation.
 */
#include "sapi/recognizer/engine/token_values.h"

#include <new>

#include "platform/com/com_taskmem.h"

HRESULT ReadKeyString(ISpDataKey* key, const char16_t* name, std::u16string* value) {
  value->clear();
  char16_t* text = nullptr;
  const HRESULT hr = key->GetStringValue(name, &text);
  if (FAILED(hr)) return hr;
  HRESULT copied = S_OK;
  if (text) {
    // Caught here so that the text is still freed when the copy runs out of memory.
    try {
      value->assign(text);
    } catch (const std::bad_alloc&) {
      copied = E_OUTOFMEMORY;
    }
  }
  CoTaskMemFree(text);
  return copied;
}

HRESULT OpenSubKey(ISpDataKey* key, const char16_t* subKey, atl::ComPtr<ISpDataKey>* out) {
  return key->OpenKey(subKey, out->put());
}

HRESULT ReadTokenString(ISpDataKey* token, const char16_t* subKey, const char16_t* name, std::u16string* value) {
  value->clear();
  atl::ComPtr<ISpDataKey> key;
  const HRESULT hr = OpenSubKey(token, subKey, &key);
  if (FAILED(hr)) return hr;
  return ReadKeyString(key.get(), name, value);
}

bool HasTokenValue(ISpDataKey* token, const char16_t* subKey, const char16_t* name) {
  atl::ComPtr<ISpDataKey> key;
  HRESULT hr = OpenSubKey(token, subKey, &key);
  if (hr == SPERR_NOT_FOUND) return false;
  // A key that exists but cannot be opened counts as having the value, so the caller goes on to
  // read it and meets the real error.
  if (FAILED(hr)) return true;
  char16_t* text = nullptr;
  hr = key->GetStringValue(name, &text);
  CoTaskMemFree(text);
  return hr != SPERR_NOT_FOUND;
}

HRESULT ReadKeyDword(ISpDataKey* key, const char16_t* name, uint32_t fallback, uint32_t* value) {
  uint32_t read = 0;
  const HRESULT hr = key->GetDWORD(name, &read);
  // Only a missing value takes the fallback; other failures are returned and leave the caller's
  // value untouched.
  if (hr == SPERR_NOT_FOUND) {
    *value = fallback;
    return S_OK;
  }
  if (SUCCEEDED(hr)) *value = read;
  return hr;
}

uint32_t ReadTokenDword(ISpDataKey* token, const char16_t* subKey, const char16_t* name, HRESULT* result) {
  atl::ComPtr<ISpDataKey> key;
  uint32_t value = 0;
  *result = OpenSubKey(token, subKey, &key);
  if (SUCCEEDED(*result)) *result = key->GetDWORD(name, &value);
  return SUCCEEDED(*result) ? value : 0;
}
