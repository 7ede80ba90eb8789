// The feature assembly module: stream selection by mask and the copy of the
// selected streams into one record per frame.
#include "recognizer/frontend/features/fe_assembly.h"

#include <cstring>

#include "recognizer/engine/langdata/langdata.h"
#include "recognizer/engine/tos/tos_queue.h"
#include "recognizer/engine/tos/tos_state_table.h"
#include "recognizer/frontend/graph/fe_module.h"

namespace {

// For each frame, process joins the selected feature streams, in mask-bit order, into one output
// record. The mask, the stream lengths and the output size have to agree: init sets them from
// parameters, languageData sets them anew when language data arrives, and setMask changes the
// selection on request. These last two also tell the input queues which ports the module reads and
// resize the output. setMask then posts events that resume or suspend the projection and
// normalisation modules.
enum : uint8_t { kMsgLanguageData = 1, kMsgLanguageReleased = 2, kMsgSetMask = 3, kMsgGetMask = 4 };

// Events the module posts to resume and suspend the modules it reads.
enum : uint8_t {
  kEventResumeProjection = 201,
  kEventSuspendProjection = 202,
  kEventResumeNormalisation = 203,
  kEventSuspendNormalisation = 204,
};

// The input port of each stream, indexed by mask-bit number: bit 1 (projected) reads port 1, bit 3
// (the flag) port 0. The order must match length[], because process uses one index for both.
constexpr uint8_t kPortOfStream[kFeStreams] = {6, 1, 2, 0, 3, 5, 4};
enum { kIndexOptional = 0, kIndexProjected = 1 };
// Inputs the language data's arrival detaches: normalised, dynamics,
// cepstra and the signal-to-noise measure.
constexpr uint8_t kDetachedAtStart[] = {2, 3, 4, 5};

FeAssembly* self(TosModule* m) { return reinterpret_cast<FeAssembly*>(m); }

// Names this module's own reader slot to the queue behind the port. A port without a queue counts
// as success, so an unconnected stream fails neither languageData nor setMask.
int toPort(FeAssembly* a, uint8_t port, uint8_t message) {
  const TosPort& p = a->module.inputs[port];
  return p.queue ? tos_QueueMessage(p.queue, message, p.in.readerSlot, 0) : 1;
}

void setStreamLength(FeAssembly* a, uint32_t index, uint16_t bytes) {
  a->length[index] = bytes;
  a->module.inputs[kPortOfStream[index]].in.frameBytes = bytes;
}

void setOutputBytes(FeAssembly* a, uint16_t bytes) {
  // An unchanged size returns early, so the queue is reset only when the record really changes
  // length.
  if (bytes == a->outputBytes) return;
  a->outputBytes = bytes;
  a->module.outputs[0].out.frameBytes = bytes;
  tos_QueueReset(a->module.outputs[0].queue, bytes);
}

int init(TosModule* m) {
  FeAssembly* a = self(m);
  const TosContext* c = &m->context;
  const int32_t projected = tos_GetParam(c, 101, 25);
  const int32_t cepstra = tos_GetParam(c, 102, 12) + 1;
  const int32_t normalised = tos_GetParam(c, 103, 39);
  const int32_t dynamics = tos_GetParam(c, 104, 39);
  // Dynamics and cepstra are 16-bit values, so their counts stop at 0x7FFF: 32767 doubled is
  // 65534, which still fits a 16-bit byte length.
  if (projected < 1 || projected > 0xFFFF || cepstra < 1 || cepstra > 0x7FFF || normalised < 1 ||
      normalised > 0xFFFF || dynamics < 1 || dynamics > 0x7FFF) {
    tos_SetError(c, kTosErrorMissingTable);
    return 1;
  }
  const uint16_t lengths[kFeStreams] = {2, uint16_t(projected), uint16_t(normalised), 1,
                                        uint16_t(2 * dynamics), 4, uint16_t(2 * cepstra)};
  for (uint32_t i = 0; i < kFeStreams; ++i) setStreamLength(a, i, lengths[i]);
  a->mask = kFeStreamDefault;
  a->outputBytes = static_cast<uint16_t>(a->length[kIndexProjected] + 1);
  m->outputs[0].out.frameBytes = a->outputBytes;
  return 0;
}

void process(TosModule* m, void** inputs, unsigned) {
  FeAssembly* a = self(m);
  bool any = false;
  for (uint32_t i = 0; i < kFeStreams; ++i)
    if ((a->mask >> i) & 1) any = any || inputs[kPortOfStream[i]];
  // One selected stream with a frame is enough for a record; with none, no write frame is
  // requested.
  if (!any) return;
  auto* out = static_cast<uint8_t*>(tos_QueueGetWriteFrame(m->outputs[0].queue));
  if (!out || m->context.system->outOfMemory) return;
  for (uint32_t i = 0; i < kFeStreams; ++i) {
    if (!((a->mask >> i) & 1)) continue;
    if (const void* in = inputs[kPortOfStream[i]]) std::memcpy(out, in, a->length[i]);
    // Advances even when the stream had no frame, so the streams behind it keep their offsets:
    // with the optional stream selected, the projected features start at byte 2 either way.
    out += a->length[i];
  }
}

// Returns to the default selection. With a 24-row projection matrix the record takes 1 + 24 = 25
// bytes, or 27 when the front-end option adds the 2-byte optional stream.
int languageData(FeAssembly* a, const LangData* ld) {
  if (!ld) return 0;
  if (const auto* matrix = static_cast<const uint8_t*>(ld->slots.projection(ld)))
    setStreamLength(a, kIndexProjected, fe::load<uint16_t>(matrix));
  a->option = ld->slots.frontEndOption(ld);
  a->mask = a->option ? kFeStreamDefault | kFeStreamOptional : kFeStreamDefault;
  for (uint8_t port : kDetachedAtStart)
    if (!toPort(a, port, kTosQueueMsgDetachReader)) return 0;
  setOutputBytes(a, static_cast<uint16_t>(1 + a->length[kIndexProjected] + (a->option ? a->length[kIndexOptional] : 0)));
  return 1;
}

int setMask(FeAssembly* a, uint16_t mask) {
  if (mask > kFeStreamAll || ((mask & kFeStreamOptional) && !a->option)) return 0;
  uint32_t total = 0;
  for (uint32_t i = 0; i < kFeStreams; ++i) {
    const bool selected = (mask >> i) & 1;
    if (!toPort(a, kPortOfStream[i], selected ? kTosQueueMsgStartReader : kTosQueueMsgDetachReader)) return 0;
    if (selected) total += a->length[i];
  }
  if (total > 0xFFFF) return 0;
  setOutputBytes(a, static_cast<uint16_t>(total));
  const TosContext* c = &a->module.context;
  int posted;
  // Projected features need both modules running. Without them projection is suspended, and
  // normalisation runs only if its own stream is selected: mask 4 posts 202 and 203, mask 16 posts
  // 202 and 204.
  if (mask & kFeStreamProjected) {
    posted = tos_PostEvent(c, kEventResumeProjection, 0, 0) == 0 && tos_PostEvent(c, kEventResumeNormalisation, 0, 0) == 0;
  } else {
    posted = tos_PostEvent(c, kEventSuspendProjection, 0, 0) == 0 &&
             tos_PostEvent(c, mask & kFeStreamNormalised ? kEventResumeNormalisation : kEventSuspendNormalisation, 0, 0) == 0;
  }
  if (!posted) return 0;
  // Stored last, once the queues and both events have accepted the change, because process selects
  // by this value.
  a->mask = mask;
  return 1;
}

int message(TosModule* m, uint8_t msg, TosArg data, TosArg) {
  FeAssembly* a = self(m);
  switch (msg) {
    case kMsgLanguageData:
      return languageData(a, reinterpret_cast<const LangData*>(data));
    case kMsgLanguageReleased:
      return 1;
    case kMsgSetMask:
      return data ? setMask(a, *reinterpret_cast<const uint16_t*>(data)) : 0;
    case kMsgGetMask:
      if (data) std::memcpy(reinterpret_cast<void*>(data), &a->mask, sizeof a->mask);
      return 1;
    case kTosMsgDestroy:
      tos_ModuleDestroy(m);
      return 1;
    default:
      return 0;
  }
}

}  // namespace

extern "C" {

TosModule* fe_CreateAssembly(TosSystem* system, uint8_t id) {
  return tos_ModuleCreate(system, id, kFeStreams, 1, &process, &init, &message, sizeof(FeAssembly));
}

}  // extern "C"
