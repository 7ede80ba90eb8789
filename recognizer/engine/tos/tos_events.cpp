// Event posting over the owner's state tables and delivery of (target,
// message) pairs to modules and queues.
#include "recognizer/engine/tos/tos_internal.h"
#include "recognizer/engine/tos/tos_state_table.h"

namespace {

// Turns a posted event into a state change, a series of messages and an owner action. The lookup
// goes by table set, current state, poster and event; only the first entry matching the poster is
// searched, and a miss is recorded as an error. Each message goes to the module with the target
// id, else to the queue, else it may create the target.
const TosTransition* findTransition(const TosSystem* system, uint8_t poster, uint8_t event) {
  const TosStateTables* root = system->stateTables;
  if (!root || system->tableSet >= root->setCount) return nullptr;
  const TosTableSet& set = root->sets[system->tableSet];
  if (system->state >= set.stateCount) return nullptr;
  const TosStateEntry* entry = set.states[system->state];
  while (entry && entry->transitions && entry->poster != poster) ++entry;
  if (!entry || !entry->transitions) return nullptr;
  for (const TosTransition* const* t = entry->transitions; *t; ++t)
    if ((*t)->event == event) return *t;
  return nullptr;
}

}  // namespace

extern "C" {

int tos_PostEvent(const TosContext* context, uint8_t event, TosArg data, TosArg arg) {
  // Copied first: the context lies in the poster, which one of the
  // transition's messages may destroy (message 255).
  TosSystem* system = context->system;
  const uint8_t poster = context->id;
  const TosTransition* transition = findTransition(system, poster, event);
  if (!transition) {
    tos_SetError(context, kTosErrorNoTransition);
    return kTosErrorNoTransition;
  }
  uint16_t next = transition->next;
  // From state 3 this gives 4. The new state is stored before any message goes out, so an event
  // posted from a message handler is looked up in the new state.
  if (next == kTosNextState) next = static_cast<uint16_t>(system->state + 1);
  if (next != kTosStay && next != system->state) {
    system->state = next;
    // A stop skips the messages and the action, but the state stays changed.
    if (system->callbacks.stateChanged)
      if (uint8_t stop = system->callbacks.stateChanged(system, next)) return stop;
  }
  int result = 0;
  for (const TosMessagePair* pair = transition->messages; pair && pair->message != 0; ++pair) {
    // A refused message marks the result as failed without holding back the later ones; running
    // out of memory ends the list.
    if (!tos_SendMessage(system, pair, data, arg)) result = 1;
    if (system->outOfMemory) return 1;
    // The graph runs after each message, not once after the list.
    if (transition->run && tos_Run(system, nullptr)) return 1;
  }
  if (transition->action && system->action)
    result |= system->action(transition->action, system, poster, event, data, arg);
  return system->outOfMemory ? 1 : result;
}

int tos_SendMessage(TosSystem* system, const TosMessagePair* pair, TosArg data, TosArg arg) {
  const uint8_t message = pair->message;
  if (TosModule* module = tos_GetModule(system, pair->target)) {
    // Read before the handler runs, since the handler may suspend or free the module.
    const bool wasActive = module->active != 0;
    int result = 0;
    // A suspended module's handler hears only the destroy message.
    if ((wasActive || message == kTosMsgDestroy) && module->message) {
      result = module->message(module, message, data, arg);
      if (system->outOfMemory) return result;
    }
    // The framework's own commands follow the module's handler; 255 has
    // already freed the module.
    if (message >= kTosMsgExists && message <= kTosMsgSuspend) result = tos::moduleCommand(module, message, data);
    // A suspended module that did nothing still counts as success, so the post does not fail.
    return (wasActive || result) ? result : 1;
  }
  if (TosQueue* queue = tos_GetQueue(system, pair->target)) return tos_QueueMessage(queue, message, data, arg);
  if (message == kTosMsgExists) return tos::createOnDemand(system, pair->target);
  // A target that does not exist is not a failure.
  return 1;
}

}  // extern "C"

