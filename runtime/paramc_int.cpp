// 32-bit integer forms of the parameter calls, used inside the library.
#include <cstring>

#include "runtime/qx_paramc.h"

extern "C" {

QxResult paramc_ParamSetDefaultInt(ParamContainer* c, const char* name, int32_t value) {
  return paramc_ParamSetDefault(c, name, &value, sizeof value);
}

QxResult paramc_ParamSetTmpOverrideInt(ParamContainer* c, const char* name, int32_t value) {
  return paramc_ParamSetTmpOverride(c, name, &value, sizeof value);
}

QxResult paramc_ParamSetInt(ParamContainer* c, const char* name, int32_t value) {
  return paramc_ParamSet(c, name, &value, sizeof value);
}

QxResult paramc_ParamGetInt(ParamContainer* c, const char* name, int32_t* value) {
  if (!value) return qx::result(0x80002007);
  const void* bytes = nullptr;
  uint32_t size = 0;
  QxResult r = paramc_ParamGet(c, name, &bytes, &size);
  if (r != 0) return r;
  // A value shorter than an integer is not read past its end.
  if (size < sizeof *value) return qx::result(0x80002012);
  std::memcpy(value, bytes, sizeof *value);
  return 0;
}

}  // extern "C"
