#pragma once
// An HRESULT as messages show it: "0x80004005".
#include <cstdio>
#include <string>

#include "platform/com/com_types.h"

namespace sapi::host {

inline std::string hresultText(HRESULT hr) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X", unsigned(hr));
  return text;
}

}  // namespace sapi::host
