#pragma once
// The recognizer engine server's COM class and type library. Each edition
// is a class of its own, so that both servers can be installed side by
// side: an object token names the edition it runs on by its CLSID value.
// The CE 5 edition also registers its ProgIDs, under which the class can
// be found by name.
#include "platform/com/com_typelib.h"
#include "platform/com/com_types.h"
#include "runtime/qx_edition.h"

namespace srengine {

inline constexpr CLSID kEngineClassCe6 = com::guid("{A482B1EA-305A-429D-A257-0EA32B5D1B4B}");
inline constexpr CLSID kEngineClassCe5 = com::guid("{52DB64EE-3FCC-4570-AE3C-C6E8D4EF8DF0}");
inline constexpr CLSID kEngineClass = qx::kCe5 ? kEngineClassCe5 : kEngineClassCe6;

inline constexpr GUID kTypeLibCe6 = com::guid("{2FE5E46E-C0A9-4900-8AF0-FD08156932F4}");
inline constexpr GUID kTypeLibCe5 = com::guid("{5501EA6B-EA3E-4B63-AEAA-02800611EB98}");
inline constexpr com::TypeLibInfo kTypeLib{qx::kCe5 ? kTypeLibCe5 : kTypeLibCe6, 1, 0, 0, u"srengLib"};

// The CE 6 edition's AppID entry, named "sreng".
inline constexpr char16_t kAppIdText[] = u"{0574FAFD-9FAA-4B62-975E-95C761E34AD2}";
inline constexpr GUID kAppId = com::guid("{0574FAFD-9FAA-4B62-975E-95C761E34AD2}");

// The CE 5 edition's ProgIDs.
inline constexpr char16_t kProgId[] = u"QOLMSREngine.QOLMSREngine.1";
inline constexpr char16_t kIndependentProgId[] = u"QOLMSREngine.QOLMSREngine";

}  // namespace srengine
