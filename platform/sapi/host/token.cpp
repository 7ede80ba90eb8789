/*
 * Reads speech object tokens from registry keys below HKEY_LOCAL_MACHINE and creates the engine a
 * token names. Token objects and the data keys opened from them hold just a path: a read opens the
 * key, copies the answer out and closes the key again. createEngine goes from path to token to
 * CLSID value to COM class, and words a failure on the way for the user. listTokens reads the keys
 * directly, without token objects.
 */
#include "platform/sapi/host/token.h"

#include <cstdio>
#include <cstring>

#include "platform/atl/atl_comptr.h"
#include "platform/atl/atl_object.h"
#include "platform/com/com_activation.h"
#include "platform/com/com_guid.h"
#include "platform/com/com_taskmem.h"
#include "platform/plat_debug.h"
#include "platform/plat_registry.h"
#include "platform/plat_widetext.h"
#include "platform/sapi/host/new_object.h"

namespace sapi::host {

namespace {

// Error 2 is the registry's file-not-found, for a missing key or value alike. Success passes
// through too: 0 becomes S_OK, which GetDWORD relies on, while 5 (access denied) becomes
// 0x80070005.
HRESULT fromRegistry(uint32_t error) { return error == 2 ? SPERR_NOT_FOUND : HRESULT_FROM_WIN32(error); }

HRESULT copyOut(const std::u16string& text, char16_t** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  // The caller frees the block with CoTaskMemFree, as createEngine does. The extra character is
  // the terminator, so 3 characters take 8 bytes.
  auto* p = static_cast<char16_t*>(CoTaskMemAlloc((text.size() + 1) * sizeof(char16_t)));
  if (!p) return E_OUTOFMEMORY;
  std::memcpy(p, text.c_str(), (text.size() + 1) * sizeof(char16_t));
  *out = p;
  return S_OK;
}

// An open key for one call.
class KeyHandle {
 public:
  // The constructor cannot report a failure, so a user checks error() before get().
  explicit KeyHandle(const std::u16string& path) { error_ = plat::regOpenKey(plat::kHkeyLocalMachine, path.c_str(), &key_); }
  ~KeyHandle() {
    if (error_ == 0) plat::regCloseKey(key_);
  }
  KeyHandle(const KeyHandle&) = delete;
  KeyHandle& operator=(const KeyHandle&) = delete;
  uint32_t error() const { return error_; }
  plat::RegKey get() const { return key_; }

 private:
  plat::RegKey key_ = nullptr;
  uint32_t error_ = 0;
};

// What a token and its data keys read: the key at `path`.
template <class I>
class KeyReader : public I {
 public:
  void setPath(std::u16string path) { path_ = std::move(path); }
  const std::u16string& path() const { return path_; }

  HRESULT GetStringValue(const char16_t* name, char16_t** value) override {
    if (!value) return E_POINTER;
    *value = nullptr;
    KeyHandle k(path_);
    if (k.error()) return fromRegistry(k.error());
    std::u16string text;
    if (uint32_t e = plat::regGetString(k.get(), name, &text)) return fromRegistry(e);
    return copyOut(text, value);
  }
  HRESULT GetDWORD(const char16_t* name, uint32_t* value) override {
    if (!value) return E_POINTER;
    KeyHandle k(path_);
    if (k.error()) return fromRegistry(k.error());
    return fromRegistry(plat::regGetDword(k.get(), name, value));
  }
  HRESULT OpenKey(const char16_t* subKey, ISpDataKey** key) override;
  HRESULT EnumKeys(uint32_t index, char16_t** name) override { return enumerate(index, name, true); }
  HRESULT EnumValues(uint32_t index, char16_t** name) override { return enumerate(index, name, false); }

 private:
  HRESULT enumerate(uint32_t index, char16_t** name, bool keys) {
    if (!name) return E_POINTER;
    *name = nullptr;
    KeyHandle k(path_);
    if (k.error()) return fromRegistry(k.error());
    std::u16string text;
    uint32_t type = 0;
    std::vector<uint8_t> data;
    const uint32_t e = keys ? plat::regEnumKey(k.get(), index, &text) : plat::regEnumValue(k.get(), index, &text, &type, &data);
    // 259 is the registry's no-more-items code, the normal end for a caller who counts index up
    // from 0, so it gets its own answer apart from real errors.
    if (e == 259) return SPERR_NO_MORE_ITEMS;
    if (e) return fromRegistry(e);
    return copyOut(text, name);
  }

  std::u16string path_;
};

class DataKey : public atl::ObjectRoot, public KeyReader<ISpDataKey> {
 public:
  using Interfaces = atl::InterfaceList<ISpDataKey>;
};

class ObjectToken : public atl::ObjectRoot, public KeyReader<ISpObjectToken> {
 public:
  using Interfaces = atl::InterfaceList<ISpObjectToken, ISpDataKey>;
  HRESULT GetId(char16_t** id) override { return copyOut(u"HKEY_LOCAL_MACHINE\\" + path(), id); }
};

// A reader of the key at `path`, which must exist.
template <class T, class I>
HRESULT createReader(const std::u16string& path, I** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  {
    // Opened only to prove that the key exists, and closed by the end of the block. Later reads
    // open it anew, so they answer SPERR_NOT_FOUND if the key has been deleted since.
    KeyHandle k(path);
    if (k.error()) return fromRegistry(k.error());
  }
  T* object = nullptr;
  if (HRESULT hr = newObject(&object); FAILED(hr)) return hr;
  object->setPath(path);
  *out = object;
  return S_OK;
}

// Defined down here because it makes a DataKey, which derives from KeyReader and so must come
// after it. Opening C below A\B gives a reader of A\B\C.
template <class I>
HRESULT KeyReader<I>::OpenKey(const char16_t* subKey, ISpDataKey** key) {
  if (!key) return E_POINTER;
  *key = nullptr;
  if (!subKey || !*subKey) return E_INVALIDARG;
  return createReader<DataKey>(path_ + u"\\" + subKey, key);
}

// Any failure gives an empty text, so a missing value and an empty one look the same to the
// caller. A null name reads the key's default value, as listTokens does for the description.
std::u16string readString(const std::u16string& path, const char16_t* name) {
  KeyHandle k(path);
  std::u16string text;
  if (k.error() == 0) plat::regGetString(k.get(), name, &text);
  return text;
}

}  // namespace

HRESULT createToken(const std::u16string& path, ISpObjectToken** out) { return createReader<ObjectToken>(path, out); }

// engine, token and why must not be null. On failure token stays null and why holds the reason; on
// success why is left untouched.
HRESULT createEngine(const std::u16string& path, const IID& iid, void** engine, ISpObjectToken** token,
                     std::string* why) {
  *engine = nullptr;
  *token = nullptr;
  const std::string name = "the token HKEY_LOCAL_MACHINE\\" + plat::utf16ToUtf8(path);
  char code[16];
  atl::ComPtr<ISpObjectToken> t;
  HRESULT hr = createToken(path, t.put());
  if (FAILED(hr)) {
    *why = hr == SPERR_NOT_FOUND ? name + " does not exist" : name + " cannot be read";
    return hr;
  }
  char16_t* text = nullptr;
  hr = t->GetStringValue(kTokenClsid, &text);
  // Copied before the free, since the class id and the messages below need the text. After a
  // failed read the pointer is null, which CoTaskMemFree accepts.
  const std::u16string clsidText = text ? text : u"";
  CoTaskMemFree(text);
  if (FAILED(hr)) {
    *why = name + " names no engine class (it has no CLSID value): its server is not installed";
    return hr;
  }
  CLSID clsid{};
  if (FAILED(CLSIDFromString(clsidText.c_str(), &clsid))) {
    *why = name + " has the CLSID value \"" + plat::utf16ToUtf8(clsidText) + "\", which is not a class id";
    return REGDB_E_CLASSNOTREG;
  }
  hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, iid, engine);
  if (FAILED(hr)) {
    const std::string engineClass = "the engine class " + plat::utf16ToUtf8(clsidText) + " of " + name;
    std::snprintf(code, sizeof code, "0x%08X", unsigned(hr));
    if (hr == REGDB_E_CLASSNOTREG) {
      *why = engineClass + " is not registered: its server is not installed";
    } else if (hr == CO_E_DLLNOTFOUND) {
      *why = "the server library of " + engineClass + " is missing";
    } else if (hr == CO_E_ERRORINDLL || hr == REGDB_E_READREGDB) {
      *why = "the server library of " + engineClass + " does not load (" + code + ")";
    } else {
      *why = "creating " + engineClass + " failed (" + code + ")";
    }
    return hr;
  }
  *token = t.detach();
  return S_OK;
}

std::vector<TokenListing> listTokens(const char16_t* category) {
  std::vector<TokenListing> out;
  KeyHandle k(category);
  if (k.error()) return out;
  std::u16string name;
  for (uint32_t i = 0; plat::regEnumKey(k.get(), i, &name) == 0; ++i) {
    TokenListing t;
    t.key = name;
    t.path = std::u16string(category) + u"\\" + name;
    t.description = readString(t.path, nullptr);
    t.clsid = readString(t.path, kTokenClsid);
    const std::u16string attributes = t.path + u"\\" + kTokenAttributes;
    t.name = readString(attributes, u"Name");
    const std::u16string language = readString(attributes, u"Language");
    const char16_t* end = nullptr;
    // The whole text must be one hexadecimal number that fits a LANGID: "409" gives 0x0409, while
    // "409;9" stops at the semicolon and "10409" exceeds 0xFFFF, so both leave the language 0.
    const int32_t v = plat::wideToLong(language.c_str(), &end, 16);
    if (!language.empty() && end && !*end && v > 0 && v <= 0xFFFF) t.language = LANGID(v);
    out.push_back(std::move(t));
  }
  return out;
}

}  // namespace sapi::host
