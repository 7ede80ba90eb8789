#pragma once
// The text-to-speech engine's COM class and type library, which the
// installer registers.
#include "platform/com/com_guid.h"
#include "platform/com/com_types.h"

namespace tts {

inline constexpr CLSID CLSID_QOLMTL_DvEngine = com::guid("{6F2B9A3C-41D7-4E58-9C0B-7A1D35E8C264}");
inline constexpr GUID LIBID_TL_SAPI5_DVLib = com::guid("{6F2B9A3C-41D7-4E58-9C0B-7A1D35E8C265}");

}  // namespace tts
