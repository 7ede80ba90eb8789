#pragma once
// The table-driven state machine of a TosSystem. Events posted by the owner
// (poster 0) and by modules (their ids) are looked up in the current state's
// list; the first entry of the poster and its first transition with the event
// win. A transition sets the next state, delivers (target, message) pairs
// (running the graph after each when asked) and calls an owner action.
#include "recognizer/engine/tos/tos.h"

extern "C" {

enum {
  kTosStay = 0xFFFF,       // next state: keep the current one
  kTosNextState = 0xFFFE,  // next state: the current one plus one
};

// Framework messages to modules and queues.
enum {
  kTosMsgExists = 248,          // also: create on demand
  kTosMsgReattachInputs = 249,  // data = look-back count, 0 for none
  kTosMsgStopInputs = 250,
  kTosMsgResume = 251,
  kTosMsgSuspend = 252,
  kTosMsgDestroy = 255,
};

// One delivery: a module id (inside the module range) or a queue id.
typedef struct TosMessagePair {
  uint8_t target;
  uint8_t message;
} TosMessagePair;

typedef struct TosTransition {
  uint8_t event;
  uint8_t run;  // nonzero: run the graph after each message
  uint16_t next;
  uint8_t action;                   // 0 = none
  const TosMessagePair* messages;   // ended by a pair whose message is 0
} TosTransition;

// One poster's transitions in a state; a state's list ends with an entry
// whose transitions are null.
typedef struct TosStateEntry {
  uint8_t poster;
  const TosTransition* const* transitions;  // ended by a null
} TosStateEntry;

typedef struct TosTableSet {
  uint16_t stateCount;
  const TosStateEntry* const* states;  // indexed by state; lists may be shared
} TosTableSet;

struct TosStateTables {
  uint16_t setCount;
  const TosTableSet* sets;
};

// 0 success; 5 when the state has no transition for (poster, event); 1 when
// a message failed or memory ran out; else the state-change callback's
// nonzero answer, or the action's result.
int tos_PostEvent(const TosContext* context, uint8_t event, TosArg data, TosArg arg);
// Delivers one pair: nonzero success, 0 failure.
int tos_SendMessage(TosSystem* system, const TosMessagePair* pair, TosArg data, TosArg arg);

}  // extern "C"
