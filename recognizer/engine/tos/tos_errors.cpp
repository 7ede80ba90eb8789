// The first error and the first warning of a system, each tagged with the id
// of the module, queue or owner that reported it.
#include "recognizer/engine/tos/tos.h"

namespace {
uint32_t tagged(const TosContext* context, uint32_t code) { return code | (static_cast<uint32_t>(context->id) << 16); }
}  // namespace

extern "C" {

uint32_t tos_SetError(const TosContext* context, uint32_t code) {
  TosSystem* system = context->system;
  if (system->lastError == 0 || system->errorConsumed) {
    system->lastError = tagged(context, code);
    system->errorConsumed = 0;
  }
  if (system->callbacks.error) system->callbacks.error(system, system->lastError);
  return code & 0xFF;
}

uint32_t tos_GetError(const TosContext* context) {
  TosSystem* system = context->system;
  system->errorConsumed = 1;
  return system->lastError & 0xFFFF;
}

uint32_t tos_SetWarning(const TosContext* context, uint32_t code) {
  TosSystem* system = context->system;
  if (system->firstWarning == 0) system->firstWarning = tagged(context, code);
  if (system->callbacks.warning) system->callbacks.warning(system, system->firstWarning, context);
  return code & 0xFF;
}

}  // extern "C"
