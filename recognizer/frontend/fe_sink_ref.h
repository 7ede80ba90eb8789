#pragma once
// A frame consumer reached through its DataSink interface pointer (id 7):
// the method table and the object behind it.
#include "recognizer/framework/ooc_object.h"
#include "recognizer/framework/api_object.h"
#include "recognizer/frontend/fe_data_sink.h"
#include "runtime/qx_edition.h"

namespace fe {

struct SinkRef {
  const DataSinkMethods* m = nullptr;
  void* object = nullptr;
  explicit operator bool() const { return m != nullptr; }
};

inline SinkRef sinkRef(void* iface) {
  if (!iface) return {};
  return {&ooc::interfaceTable<DataSinkIface>(iface)->sink, ooc::interfaceObject<DataSinkIface>(iface)};
}

// Connecting a producer to a consumer object: the consumer's DataSink is kept
// in *field and told the producer is its source; 0x85f02007 when the
// consumer has none (the producer stays unconnected).
inline QxResult connectSink(void* producer, void* consumer, void** field) {
  void* iface = consumer ? ooc::interfaceOf(consumer, kFxIfaceDataSink) : nullptr;
  if (!iface) return qx::result(0x85f02007);
  *field = iface;
  const SinkRef k = sinkRef(iface);
  return k.m->AttachSource(k.object, producer);
}

}  // namespace fe
