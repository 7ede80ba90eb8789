#pragma once
// The test COM server's interfaces and classes, shared by the server library
// (testcom.cpp) and the tests that load it.
//
// Classes:
//   TestCounter  ITestCounter and ITestText; may be aggregated; its own
//                registration writes its class key and ProgID.
//   TestOuter    ITestText of its own and ITestCounter through a TestCounter
//                that it aggregates (made in its FinalConstruct); its
//                registration writes no class key (the installer does).
//   TestFailing  FinalConstruct fails with E_ABORT; no class key either.
// The module's own registration writes an AppID entry and the type library.
//
// The library writes what happens to the platform's debug output, one line
// each: "testcom: attach", "testcom: detach", "testcom: construct <class>",
// "testcom: release <class>".
#include <cstdint>

#include "platform/com/com_bstr.h"
#include "platform/com/com_types.h"
#include "platform/com/com_unknown.h"

struct ITestCounter : IUnknown {
  static constexpr IID iid = com::guid("{5E0C1D2A-8B4F-4C61-9A57-3D2E1F0B6C01}");
  virtual HRESULT Add(int32_t amount) = 0;
  virtual HRESULT Get(int32_t* value) = 0;
};

struct ITestText : IUnknown {
  static constexpr IID iid = com::guid("{5E0C1D2A-8B4F-4C61-9A57-3D2E1F0B6C02}");
  // The class's name in task memory, which the caller frees.
  virtual HRESULT Name(char16_t** name) = 0;
  // A new BSTR of the text twice, which the caller frees.
  virtual HRESULT Twice(BSTR text, BSTR* twice) = 0;
};

namespace testcom {

inline constexpr CLSID kCounter = com::guid("{5E0C1D2A-8B4F-4C61-9A57-3D2E1F0B6C10}");
inline constexpr CLSID kOuter = com::guid("{5E0C1D2A-8B4F-4C61-9A57-3D2E1F0B6C11}");
inline constexpr CLSID kFailing = com::guid("{5E0C1D2A-8B4F-4C61-9A57-3D2E1F0B6C12}");
inline constexpr GUID kAppId = com::guid("{5E0C1D2A-8B4F-4C61-9A57-3D2E1F0B6C20}");
inline constexpr GUID kTypeLib = com::guid("{5E0C1D2A-8B4F-4C61-9A57-3D2E1F0B6C30}");

inline constexpr char16_t kCounterProgId[] = u"QolmTest.Counter.1";
inline constexpr char16_t kCounterIndependentProgId[] = u"QolmTest.Counter";
inline constexpr char16_t kAppIdName[] = u"testcom";

}  // namespace testcom
