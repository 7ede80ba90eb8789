#pragma once
// The basic vocabulary of the component object model as the servers and the
// speech runtime speak it: result codes (HRESULT), globally unique ids with
// their text form, and the success test. These are binary conventions
// shared between a server library and whoever loads it, so they keep their
// usual names and sit in the global namespace; everything that is only this
// stand-in's own lives in namespace com.
//
// An HRESULT has bit 31 set for failure; the low 16 bits are the code and
// bits 16-26 the facility (7 for the platform's error numbers).
#include <cstdint>

using HRESULT = int32_t;

inline constexpr bool SUCCEEDED(HRESULT hr) { return hr >= 0; }
inline constexpr bool FAILED(HRESULT hr) { return hr < 0; }

// A platform error number as an HRESULT: 0 stays S_OK, anything else becomes
// 0x8007xxxx.
inline constexpr HRESULT HRESULT_FROM_WIN32(uint32_t error) {
  return error == 0 ? 0 : HRESULT((error & 0xFFFFu) | 0x80070000u);
}

inline constexpr HRESULT S_OK = 0;
inline constexpr HRESULT S_FALSE = 1;
inline constexpr HRESULT E_NOTIMPL = HRESULT(0x80004001u);
inline constexpr HRESULT E_NOINTERFACE = HRESULT(0x80004002u);
inline constexpr HRESULT E_POINTER = HRESULT(0x80004003u);
inline constexpr HRESULT E_ABORT = HRESULT(0x80004004u);
inline constexpr HRESULT E_FAIL = HRESULT(0x80004005u);
inline constexpr HRESULT E_UNEXPECTED = HRESULT(0x8000FFFFu);
inline constexpr HRESULT E_ACCESSDENIED = HRESULT(0x80070005u);
inline constexpr HRESULT E_HANDLE = HRESULT(0x80070006u);
inline constexpr HRESULT E_OUTOFMEMORY = HRESULT(0x8007000Eu);
inline constexpr HRESULT E_INVALIDARG = HRESULT(0x80070057u);
// Class objects and activation.
inline constexpr HRESULT CLASS_E_NOAGGREGATION = HRESULT(0x80040110u);
inline constexpr HRESULT CLASS_E_CLASSNOTAVAILABLE = HRESULT(0x80040111u);
inline constexpr HRESULT REGDB_E_READREGDB = HRESULT(0x80040150u);
inline constexpr HRESULT REGDB_E_WRITEREGDB = HRESULT(0x80040151u);
inline constexpr HRESULT REGDB_E_CLASSNOTREG = HRESULT(0x80040154u);
inline constexpr HRESULT CO_E_CLASSSTRING = HRESULT(0x800401F3u);
inline constexpr HRESULT CO_E_DLLNOTFOUND = HRESULT(0x800401F8u);
inline constexpr HRESULT CO_E_ERRORINDLL = HRESULT(0x800401F9u);
// Self-registration and type libraries.
inline constexpr HRESULT SELFREG_E_TYPELIB = HRESULT(0x80040200u);
inline constexpr HRESULT SELFREG_E_CLASS = HRESULT(0x80040201u);
inline constexpr HRESULT TYPE_E_REGISTRYACCESS = HRESULT(0x8002801Cu);

// A 128-bit id: one 32-bit, two 16-bit and eight 8-bit fields, written as
// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" (the first three fields as
// numbers, then the eight bytes in order).
struct GUID {
  uint32_t d1;
  uint16_t d2;
  uint16_t d3;
  uint8_t d4[8];

  friend constexpr bool operator==(const GUID& a, const GUID& b) {
    if (a.d1 != b.d1 || a.d2 != b.d2 || a.d3 != b.d3) return false;
    for (int i = 0; i < 8; ++i) {
      if (a.d4[i] != b.d4[i]) return false;
    }
    return true;
  }
};
using IID = GUID;    // an interface's id
using CLSID = GUID;  // a class's id

inline constexpr GUID GUID_NULL{};

namespace com {
namespace detail {

constexpr int hexValue(char c) {
  return c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
}

// The value of `digits` hexadecimal characters at text[at]; a character that
// is no hex digit makes the constant expression fail to compile.
constexpr uint32_t hexField(const char* text, int at, int digits) {
  uint32_t v = 0;
  for (int i = 0; i < digits; ++i) {
    const int d = hexValue(text[at + i]);
    if (d < 0) throw "not a hexadecimal digit";
    v = v * 16 + uint32_t(d);
  }
  return v;
}

}  // namespace detail

// An id from its text form, at compile time, with or without the braces:
// com::guid("6B29FC40-CA47-1067-B31D-00DD010662DA").
consteval GUID guid(const char* text) {
  const int o = text[0] == '{' ? 1 : 0;
  if (text[o + 8] != '-' || text[o + 13] != '-' || text[o + 18] != '-' || text[o + 23] != '-' ||
      (o && (text[37] != '}' || text[38] != 0)) || (!o && text[36] != 0))
    throw "not the text form of an id";
  GUID g{detail::hexField(text, o, 8), uint16_t(detail::hexField(text, o + 9, 4)),
         uint16_t(detail::hexField(text, o + 14, 4)), {}};
  for (int i = 0; i < 8; ++i) {
    const int at = o + (i < 2 ? 19 + 2 * i : 24 + 2 * (i - 2));
    g.d4[i] = uint8_t(detail::hexField(text, at, 2));
  }
  return g;
}

}  // namespace com
