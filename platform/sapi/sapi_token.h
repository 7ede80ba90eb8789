#pragma once
// Object tokens: the registry keys that describe an engine (which class to
// create, its language, its files and settings) and the interfaces through
// which an engine reads its own token.
//
// A token is a key under one of the token categories below; its value
// "CLSID" names the engine's class, its sub-key "Attributes" the values by
// which the runtime picks it (Language, Name), and the rest is the engine's
// own. An engine reads it through ISpDataKey: every string it is handed is
// task memory that it frees with CoTaskMemFree. A value or sub-key that is
// not there answers SPERR_NOT_FOUND; a value of another type (a DWORD read
// as a string, say) or one whose data is damaged answers another failure,
// HRESULT_FROM_WIN32 of the registry's reason; the end of an enumeration
// answers SPERR_NO_MORE_ITEMS.
#include <cstdint>

#include "platform/com/com_unknown.h"
#include "platform/sapi/sapi_types.h"

struct ISpDataKey : IUnknown {
  static constexpr IID iid = com::guid("{D5831233-B8F8-4815-9E97-636653DD78C5}");
  // A null or empty name reads the key's default value.
  virtual HRESULT GetStringValue(const char16_t* name, char16_t** value) = 0;
  virtual HRESULT GetDWORD(const char16_t* name, uint32_t* value) = 0;
  // A sub-key (a path with backslashes) as a key of its own.
  virtual HRESULT OpenKey(const char16_t* subKey, ISpDataKey** key) = 0;
  // The names of the key's sub-keys and of its values, by index from 0.
  virtual HRESULT EnumKeys(uint32_t index, char16_t** name) = 0;
  virtual HRESULT EnumValues(uint32_t index, char16_t** name) = 0;
};

struct ISpObjectToken : ISpDataKey {
  static constexpr IID iid = com::guid("{C466A874-E665-48DF-9D94-41A0D392DDAD}");
  // The token's id: the full path of its key, "HKEY_LOCAL_MACHINE\...".
  virtual HRESULT GetId(char16_t** id) = 0;
};

// An engine that the runtime configures with its token.
struct ISpObjectWithToken : IUnknown {
  static constexpr IID iid = com::guid("{7D7C11F6-CE0E-4178-817F-F8E67819A1D9}");
  virtual HRESULT SetObjectToken(ISpObjectToken* token) = 0;
  // S_FALSE and null when the engine holds no token.
  virtual HRESULT GetObjectToken(ISpObjectToken** token) = 0;
};

namespace sapi {

// The token categories, under HKEY_LOCAL_MACHINE: one key per token below
// each (the installer writes them, the runtime reads them).
inline constexpr char16_t kRecognizerTokens[] = u"SOFTWARE\\Microsoft\\Speech\\Recognizers\\Tokens";
inline constexpr char16_t kVoiceTokens[] = u"SOFTWARE\\Microsoft\\Speech\\Voices\\Tokens";
// A token's value naming the engine's class ({...} text form).
inline constexpr char16_t kTokenClsid[] = u"CLSID";
// A token's sub-key with the values the runtime picks tokens by.
inline constexpr char16_t kTokenAttributes[] = u"Attributes";

}  // namespace sapi
