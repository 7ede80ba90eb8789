#pragma once
// Interface ids of the engine API objects. An object's GetInterface (the
// ApiObject slot) answers the ids of its class and of its bases; ids that no
// object of the factory answers yield null. The kind codes the objects
// answer in IsKindOf are the ObjectTypeCode values of api_object.h; the base
// interface of every AsrObject is kAsrBaseInterfaceId (4).
#include <cstdint>

extern "C" {

enum ApiInterfaceId : uint32_t {
  kRecNotifyInterfaceId = 2,
  kDataSinkInterfaceId = 7,
  kCtxBufInterfaceId = 8,
  kCtxGrmInterfaceId = 9,
  kCtxInterfaceId = 10,
  kGrmInterfaceId = 16,
  // The audio source's extension interface: no object the factory creates
  // answers it.
  kSourceExtensionInterfaceId = 22,
  kRecInterfaceId = 26,
  kResBufInterfaceId = 27,
  kResGrmInterfaceId = 29,
  kResultInterfaceId = 30,
};

}  // extern "C"
