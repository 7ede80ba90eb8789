// The front end's state table as constant data. Configuration events of the
// object stay in their state and deliver the same messages in every state
// that accepts them; start, flush and the end-pointer's speech events move
// the graph between ready, listening and speech.
#include "recognizer/frontend/graph/fe_state_table.h"

namespace {

// Describes the graph as nested constant arrays: a state selects a list of posters, a poster a
// list of transitions, and a transition holds the event, next state, owner action and messages.
// Message pairs are a module or queue id and a message number, closed by {0, 0}; the outer lists
// close with a null pointer. In a typical run, owner event 13 takes ready to listening,
// end-pointer event 200 takes it to speech, and 201 or an owner flush returns it to ready. Event
// numbers belong to their poster, so 201 differs between modules 8, 10 and 18.
constexpr TosMessagePair kNone[] = {{0, 0}};
// Saving and restoring must name the modules in one order, here 6, 5, 10, 3, 1, 12, 8, 15: the
// records lie one after another behind a running count, so a change to one list alone makes a
// module meet another module's record.
constexpr TosMessagePair kSaveMsgs[] = {{6, 5}, {5, 1}, {10, 104}, {3, 5}, {1, 2}, {12, 2}, {8, 104}, {15, 2}, {0, 0}};
constexpr TosMessagePair kRestoreMsgs[] = {{6, 4}, {5, 2},  {10, 103}, {3, 4}, {1, 3},
                                           {12, 1}, {8, 103}, {15, 3}, {0, 0}};
constexpr TosMessagePair kLevelBlockMsgs[] = {{6, 2}, {0, 0}};
constexpr TosMessagePair kEndPointerBlockMsgs[] = {{8, 102}, {0, 0}};
constexpr TosMessagePair kLevelEstimateMsgs[] = {{6, 1}, {0, 0}};
constexpr TosMessagePair kGetLevelMsgs[] = {{3, 1}, {0, 0}};
// For modules 5, 6, 8, 1 and 15 these are the restore messages again, which mean a reset when they
// carry no data. Modules 12 and 10 get messages of their own, and module 3 gets none.
constexpr TosMessagePair kResetMsgs[] = {{12, 10}, {10, 105}, {5, 2}, {6, 4}, {8, 103}, {1, 3}, {15, 3}, {0, 0}};
constexpr TosMessagePair kFillLevelMsgs[] = {{6, 3}, {0, 0}};
constexpr TosMessagePair kFillEndPointerMsgs[] = {{8, 101}, {0, 0}};
// The filterbank, median, cepstra, projection, hysteresis and assembly modules get no start
// message; one that gains state to be cleared per run has to be added here.
constexpr TosMessagePair kStartMsgs[] = {{1, 5},  {2, 1},  {3, 2}, {10, 106}, {6, 6},  {11, 1}, {5, 3},
                                         {8, 100}, {12, 3}, {15, 5}, {16, 3},  {17, 2}, {0, 0}};
// The first three go down the data path: framing, then noise, then dynamics. kSpeechEndMsgs
// repeats these three and leaves out modules 17 and 3.
constexpr TosMessagePair kFlushMsgs[] = {{2, 2}, {5, 4}, {11, 2}, {17, 3}, {3, 3}, {0, 0}};
constexpr TosMessagePair kNoiseLevelMsgs[] = {{5, 5}, {0, 0}};
constexpr TosMessagePair kAttachMsgs[] = {{1, 4}, {2, 3}, {3, 6}, {10, 107}, {12, 4}, {13, 1},
                                          {8, 106}, {5, 6}, {15, 4}, {16, 2}, {18, 1}, {0, 0}};
// Of the modules on the attach list, only projection, normalisation and assembly are told of the
// release; another module that must let go of the data needs an entry here.
constexpr TosMessagePair kReleaseMsgs[] = {{13, 2}, {12, 5}, {18, 2}, {0, 0}};
constexpr TosMessagePair kConsumerEndMsgs[] = {{8, 105}, {0, 0}};
constexpr TosMessagePair kCapacityMsgs[] = {{8, 107}, {0, 0}};
constexpr TosMessagePair kEndPointer108Msgs[] = {{8, 108}, {0, 0}};
constexpr TosMessagePair kCreateOptionalMsgs[] = {{15, 248}, {16, 248}, {17, 248}, {35, 248}, {36, 248}, {37, 248}, {0, 0}};
constexpr TosMessagePair kFillNoiseMsgs[] = {{5, 8}, {0, 0}};
constexpr TosMessagePair kNoiseBlockMsgs[] = {{5, 7}, {0, 0}};
constexpr TosMessagePair kWarpBlockMsgs[] = {{10, 102}, {0, 0}};
constexpr TosMessagePair kFillWarpMsgs[] = {{10, 101}, {0, 0}};
constexpr TosMessagePair kFillAssemblyMsgs[] = {{18, 4}, {0, 0}};
constexpr TosMessagePair kAssemblyBlockMsgs[] = {{18, 3}, {0, 0}};
// Module transitions.
constexpr TosMessagePair kSpeechEndMsgs[] = {{2, 2}, {5, 4}, {11, 2}, {0, 0}};
constexpr TosMessagePair kNormalisation8Msgs[] = {{12, 8}, {0, 0}};
constexpr TosMessagePair kNormalisation6Msgs[] = {{12, 6}, {0, 0}};
constexpr TosMessagePair kNormalisation7Msgs[] = {{12, 7}, {0, 0}};
constexpr TosMessagePair kNormalisation9Msgs[] = {{12, 9}, {0, 0}};
constexpr TosMessagePair kWarpChosenMsgs[] = {{4, 101}, {0, 0}};
constexpr TosMessagePair kResumeProjectionMsgs[] = {{13, 251}, {0, 0}};
constexpr TosMessagePair kSuspendProjectionMsgs[] = {{13, 252}, {0, 0}};
constexpr TosMessagePair kResumeNormalisationMsgs[] = {{12, 251}, {0, 0}};
constexpr TosMessagePair kSuspendNormalisationMsgs[] = {{12, 252}, {0, 0}};

// Builds a transition that keeps the state. Action 0 stands for no owner action, as the numbers in
// FeAction start at 1.
constexpr TosTransition stay(uint8_t event, const TosMessagePair* messages, uint8_t action = 0) {
  return TosTransition{event, 0, kTosStay, action, messages};
}

// Owner transitions.
constexpr TosTransition kSave = stay(1, kSaveMsgs);
constexpr TosTransition kRestore = stay(2, kRestoreMsgs);
constexpr TosTransition kLevelBlock = stay(3, kLevelBlockMsgs);
constexpr TosTransition kEndPointerBlock = stay(4, kEndPointerBlockMsgs);
constexpr TosTransition kLevelEstimate = stay(5, kLevelEstimateMsgs);
constexpr TosTransition kGetLevel = stay(6, kGetLevelMsgs);
constexpr TosTransition kReset = stay(7, kResetMsgs);
constexpr TosTransition kFillLevel = stay(10, kFillLevelMsgs);
constexpr TosTransition kFillEndPointer = stay(11, kFillEndPointerMsgs);
constexpr TosTransition kStart = {13, 0, kFeStateListening, 0, kStartMsgs};
// The owner moves listening to speech by itself: unlike kBeginToSpeech, this sends the
// normalisation nothing and calls no action.
constexpr TosTransition kStartInSpeech = {16, 0, kFeStateSpeech, 0, kNone};
// Accepted without effect, so a flush after the end-pointer has already ended speech does not send
// the flush messages on top of kSpeechEndMsgs.
constexpr TosTransition kFlushReady = stay(18, kNone);
constexpr TosTransition kFlushRunning = {18, 1, kFeStateReady, 0, kFlushMsgs};
constexpr TosTransition kNoiseLevel = stay(19, kNoiseLevelMsgs);
constexpr TosTransition kAttachFirst = {23, 0, kFeStateReady, 0, kAttachMsgs};
constexpr TosTransition kAttachAgain = stay(23, kAttachMsgs);
constexpr TosTransition kRelease = {24, 0, kFeStateNoData, 0, kReleaseMsgs};
constexpr TosTransition kConsumerEnd = stay(25, kConsumerEndMsgs);
constexpr TosTransition kCapacity = stay(26, kCapacityMsgs);
constexpr TosTransition kEndPointer108 = stay(27, kEndPointer108Msgs);
constexpr TosTransition kCreateOptional = stay(28, kCreateOptionalMsgs);
constexpr TosTransition kFillNoise = stay(29, kFillNoiseMsgs);
constexpr TosTransition kNoiseBlock = stay(30, kNoiseBlockMsgs);
constexpr TosTransition kWarpBlock = stay(31, kWarpBlockMsgs);
constexpr TosTransition kFillWarp = stay(32, kFillWarpMsgs);
constexpr TosTransition kFillAssembly = stay(33, kFillAssemblyMsgs);
constexpr TosTransition kAssemblyBlock = stay(34, kAssemblyBlockMsgs);

// Creating the optional modules and filling the level, end-pointer and noise blocks are listed in
// this state alone, so they have to be done while no data is attached. Saving, starting and the
// assembly block have no entry until it is.
constexpr const TosTransition* kOwnerState0[] = {
    &kRestore, &kLevelBlock, &kEndPointerBlock, &kLevelEstimate, &kGetLevel, &kReset, &kFillLevel,
    &kFillEndPointer, &kAttachFirst, &kCapacity, &kEndPointer108, &kCreateOptional, &kFillNoise, &kNoiseBlock,
    &kWarpBlock, &kFillWarp, nullptr};
constexpr const TosTransition* kOwnerState1[] = {
    &kSave, &kRestore, &kLevelBlock, &kEndPointerBlock, &kLevelEstimate, &kGetLevel, &kReset, &kStart,
    &kFlushReady, &kNoiseLevel, &kAttachAgain, &kRelease, &kCapacity, &kEndPointer108, &kNoiseBlock, &kWarpBlock,
    &kFillWarp, &kFillAssembly, &kAssemblyBlock, nullptr};
// During a run the parameter blocks, save, restore, reset, attach and release are not listed; the
// graph has to return to ready first.
constexpr const TosTransition* kOwnerState2[] = {&kLevelEstimate, &kGetLevel, &kStartInSpeech, &kFlushRunning,
                                                 &kNoiseLevel, nullptr};
constexpr const TosTransition* kOwnerState3[] = {&kLevelEstimate, &kGetLevel, &kFlushRunning, &kNoiseLevel,
                                                 &kConsumerEnd, nullptr};

// Signal events in every state.
constexpr TosTransition kSignal = stay(11, kNone, kFeActionSignalEvent);
constexpr TosTransition kNoiseSignal = stay(10, kNone, kFeActionSignalEvent);
constexpr TosTransition kLevelEvent = stay(11, kNone, kFeActionLevelEvent);
constexpr TosTransition kLevelRange = stay(12, kNone, kFeActionSignalEvent);
constexpr const TosTransition* kMonitorAll[] = {&kSignal, nullptr};
constexpr const TosTransition* kNoiseAll[] = {&kNoiseSignal, nullptr};
constexpr const TosTransition* kLevelAll[] = {&kLevelEvent, &kLevelRange, nullptr};

// The end-pointer.
constexpr TosTransition kBeginIgnored = stay(200, kNone);
constexpr TosTransition kEndIgnored = stay(201, kNone);
constexpr TosTransition kBeginToSpeech = {200, 0, kFeStateSpeech, kFeActionSpeechBegin, kNormalisation8Msgs};
constexpr TosTransition kBeginInSpeech = stay(200, kNormalisation8Msgs, kFeActionSpeechBegin);
constexpr TosTransition kSpeechEnd = {201, 1, kFeStateReady, kFeActionSpeechEnd, kSpeechEndMsgs};
constexpr TosTransition kEndForConsumer = stay(202, kNormalisation6Msgs, kFeActionEndNotice);
constexpr TosTransition kOnset = stay(203, kNormalisation7Msgs, kFeActionOnset);
constexpr TosTransition kOnsetRewind = stay(204, kNone, kFeActionOnsetRewind);
// Keeps the state even in speech: the graph does not fall back to listening, the normalisation
// gets message 6 and the owner learns of it through its action.
constexpr TosTransition kBackToSilence = stay(205, kNormalisation6Msgs, kFeActionBackToSilence);
constexpr TosTransition kEndPointer206 = stay(206, kNormalisation9Msgs);
constexpr const TosTransition* kEndPointerReady[] = {&kBeginIgnored, &kEndIgnored, nullptr};
constexpr const TosTransition* kEndPointerListening[] = {&kBeginToSpeech, &kOnset, &kOnsetRewind, &kBackToSilence,
                                                         &kEndPointer206, nullptr};
constexpr const TosTransition* kEndPointerSpeech[] = {&kBeginInSpeech, &kSpeechEnd, &kEndForConsumer, &kOnset,
                                                      &kBackToSilence, nullptr};

// The warp estimator's choice reaches the filterbank; the assembly module
// resumes and suspends the projection and the normalisation.
constexpr TosTransition kWarpChosen = stay(201, kWarpChosenMsgs);
constexpr const TosTransition* kWarpRunning[] = {&kWarpChosen, nullptr};
constexpr TosTransition kResumeProjection = stay(201, kResumeProjectionMsgs);
constexpr TosTransition kSuspendProjection = stay(202, kSuspendProjectionMsgs);
constexpr TosTransition kResumeNormalisation = stay(203, kResumeNormalisationMsgs);
constexpr TosTransition kSuspendNormalisation = stay(204, kSuspendNormalisationMsgs);
constexpr const TosTransition* kAssemblyReady[] = {&kResumeProjection, &kSuspendProjection, &kResumeNormalisation,
                                                   &kSuspendNormalisation, nullptr};

// The end is marked by the null list, not by the 0, since poster 0 is also the owner.
constexpr TosStateEntry kState0[] = {
    {0, kOwnerState0}, {1, kMonitorAll}, {5, kNoiseAll}, {6, kLevelAll}, {0, nullptr}};
// The assembly module's requests are listed in this state alone, so they cannot resume or suspend
// the projection and normalisation during a run.
constexpr TosStateEntry kState1[] = {{0, kOwnerState1}, {1, kMonitorAll},      {5, kNoiseAll},
                                     {6, kLevelAll},    {8, kEndPointerReady}, {10, kWarpRunning},
                                     {18, kAssemblyReady}, {0, nullptr}};
constexpr TosStateEntry kState2[] = {{0, kOwnerState2}, {1, kMonitorAll},          {5, kNoiseAll},
                                     {6, kLevelAll},    {8, kEndPointerListening}, {10, kWarpRunning},
                                     {0, nullptr}};
constexpr TosStateEntry kState3[] = {{0, kOwnerState3}, {1, kMonitorAll},       {5, kNoiseAll},
                                     {6, kLevelAll},    {8, kEndPointerSpeech}, {10, kWarpRunning},
                                     {0, nullptr}};

// Indexed by FeGraphState, so the order must follow the enum: entry 2 is listening.
constexpr const TosStateEntry* kStates[kFeStateCount] = {kState0, kState1, kState2, kState3};
constexpr TosTableSet kSets[] = {{kFeStateCount, kStates}};
constexpr TosStateTables kTables = {1, kSets};

}  // namespace

// The tables are static, so the heap goes unused and the caller has nothing to free.
extern "C" const TosStateTables* fe_GetStateTables(HeapHandle) { return &kTables; }
