// The recognizer's state table as constant data.
//
// Owner events (poster 0) that configure the graph never change the state,
// call no action and deliver the same messages in every state that accepts
// them (kConfigNN, event NN); the flow events start, stop and end
// recognitions in the four modes and the segmenter branch. Decoders post end
// of speech (8), result (9), no result (10) and candidate check (13) from
// their stopping and result states; the second pass always runs on the main
// decoder, so the result states of modes 1, 2 and 7 share one list.
#include "recognizer/engine/asrspill/asrspill_state_table.h"

namespace {

// Messages (target, message) of the transitions, each list ended by {0, 0}.
constexpr TosMessagePair kBackToSegmenterMsgs[] = {{2, 252}, {3, 251}, {1, 251}, {4, 252}, {6, 252}, {0, 0}};
// All six modules are resumed (251) before the data messages follow. A module made later gets its
// data message from its own event instead: 34 for a decoder in events 98 and 115, 8 for the
// segmenter in event 88.
constexpr TosMessagePair kDataAttachedMsgs[] = {{2, 251}, {3, 251}, {4, 251}, {6, 251}, {5, 251}, {1, 251}, {1, 5},
                                                {2, 34},  {3, 8},   {4, 34},  {6, 34},  {5, 7},   {0, 0}};
constexpr TosMessagePair kDataDetachedMsgs[] = {{1, 6}, {0, 0}};
// Unlike kStopAllMsgs this leaves out the segmenter, since it answers a decoder's own end of
// speech. The decoder that posted the event is stopped by the same list, together with the other
// two and the extra-event detector.
constexpr TosMessagePair kEndOfSpeechMsgs[] = {{2, 4}, {4, 4}, {6, 4}, {5, 3}, {0, 0}};
// The network goes to all three decoders whatever the mode; events 87, 90 and 91 settle which of
// them is running. That is why the second pass and reinstallFirstPassNetwork post those events
// before 36.
constexpr TosMessagePair kNetworkInstalledMsgs[] = {{2, 35}, {4, 35}, {6, 35}, {0, 0}};
// A transition without messages points to this list, which holds just the end mark, so its message
// pointer is never null.
constexpr TosMessagePair kNone[] = {{0, 0}};
// Makes the segmenter (248), removes the extra-event detector (255) and wakes the scorer before
// message 8. Event 16 is the counterpart: it removes the segmenter and sends the scorer 9, which
// gives it back its own batch threshold.
constexpr TosMessagePair kSegmenterOnMsgs[] = {{3, 248}, {5, 255}, {1, 251}, {1, 8}, {0, 0}};
constexpr TosMessagePair kSegmenterStartMsgs[] = {{3, 1}, {0, 0}};
// Mode 1 starts all three decoders; modes 2, 3 and 7 below start just the tree, main and graph
// decoder (modules 4, 2 and 6). In the four modes message 2 starts the extra-event detector too.
constexpr TosMessagePair kStartMode1Msgs[] = {{2, 3}, {4, 3}, {6, 3}, {5, 2}, {0, 0}};
constexpr TosMessagePair kStartMode2Msgs[] = {{4, 3}, {5, 2}, {0, 0}};
constexpr TosMessagePair kStartMode3Msgs[] = {{2, 3}, {5, 2}, {0, 0}};
constexpr TosMessagePair kStartMode7Msgs[] = {{6, 3}, {5, 2}, {0, 0}};
// The stop from a listening state. The same request has a different number for each kind of
// module: 4 for a decoder, 2 for the segmenter, 3 for the extra-event detector.
constexpr TosMessagePair kStopAllMsgs[] = {{2, 4}, {3, 2}, {4, 4}, {6, 4}, {5, 3}, {0, 0}};
// This list and the three single-module ones after it serve a stop that arrives after the start
// but before event 2 has moved the instance on to listening.
constexpr TosMessagePair kStopDecoder6Msgs[] = {{6, 4}, {0, 0}};
constexpr TosMessagePair kStopMainMsgs[] = {{2, 4}, {0, 0}};
constexpr TosMessagePair kStopSegmenterMsgs[] = {{3, 2}, {0, 0}};
constexpr TosMessagePair kStopTreeMsgs[] = {{4, 4}, {0, 0}};
constexpr TosMessagePair kConfig15Msgs[] = {{3, 5}, {0, 0}};
constexpr TosMessagePair kConfig16Msgs[] = {{3, 255}, {1, 9}, {0, 0}};
constexpr TosMessagePair kConfig17Msgs[] = {{2, 38}, {4, 38}, {6, 38}, {0, 0}};
// Follows event 17 as its closing half: the second passes post 17 before their frames and 21
// afterwards. Event 17 is accepted in the second-pass states 6 and 10, but 21 only in states 1, 2
// and 20, so a pass must be out of its result state before it posts 21.
constexpr TosMessagePair kConfig21Msgs[] = {{2, 37}, {4, 37}, {6, 37}, {0, 0}};
constexpr TosMessagePair kConfig25Msgs[] = {{2, 28}, {6, 28}, {0, 0}};
constexpr TosMessagePair kConfig26Msgs[] = {{2, 29}, {0, 0}};
// Opens one stretch of stored frames: the main decoder starts with the message it gets at a mode 1
// or mode 3 start, and the extra-event detector is suspended (252) so that it does not take part
// in the replay.
constexpr TosMessagePair kConfig31Msgs[] = {{2, 3}, {5, 252}, {0, 0}};
// Closes the stretch that event 31 opened. The detector is resumed first, then the main decoder is
// stopped, upon which it reports with event 9, 10 or 13. A pass that fails before this event has
// to resume the detector itself.
constexpr TosMessagePair kConfig32Msgs[] = {{5, 251}, {2, 4}, {0, 0}};
// Events 38, 39, 73, 83 and 85 wake the scorer ahead of their own message, as event 90 or 91 may
// have left it suspended. Events 112 and 113 send theirs without waking it.
constexpr TosMessagePair kConfig38Msgs[] = {{1, 251}, {1, 1}, {0, 0}};
constexpr TosMessagePair kConfig39Msgs[] = {{1, 251}, {1, 2}, {0, 0}};
// Makes the decoders let go of their network. In the graph and tree modes it comes before event 91
// or 90 and a new 36, so that the main decoder no longer holds the second-pass network when the
// first-pass one returns.
constexpr TosMessagePair kConfig41Msgs[] = {{2, 39}, {4, 39}, {6, 39}, {0, 0}};
constexpr TosMessagePair kConfig73Msgs[] = {{1, 251}, {1, 3}, {0, 0}};
constexpr TosMessagePair kConfig74Msgs[] = {{2, 27}, {0, 0}};
constexpr TosMessagePair kConfig83Msgs[] = {{1, 251}, {1, 4}, {0, 0}};
constexpr TosMessagePair kConfig84Msgs[] = {{2, 26}, {4, 26}, {6, 26}, {0, 0}};
constexpr TosMessagePair kConfig85Msgs[] = {{1, 251}, {1, 7}, {0, 0}};
// Spreads the scoring record fetched by event 85 to each module that scores with it. The segmenter
// is in the list, so entering its branch uses this same event.
constexpr TosMessagePair kConfig86Msgs[] = {{2, 36}, {4, 36}, {6, 36}, {5, 6}, {3, 9}, {0, 0}};
// Gives the run to the main decoder: it and the scorer are resumed, while the segmenter and the
// tree and graph decoders are suspended. The second pass needs this after a first pass in the
// graph or tree mode.
constexpr TosMessagePair kConfig87Msgs[] = {{2, 251}, {3, 252}, {1, 251}, {4, 252}, {6, 252}, {0, 0}};
// The same switch as kBackToSegmenterMsgs with {3, 8} added, which hands the language data to the
// segmenter. Event 105 can leave that out because the segmenter received the data when the branch
// was entered.
constexpr TosMessagePair kConfig88Msgs[] = {{2, 252}, {3, 251}, {1, 251}, {4, 252}, {6, 252}, {3, 8}, {0, 0}};
// Here and in event 91 a single decoder is resumed and even the scorer is suspended, whereas 87
// and 88 keep the scorer running.
constexpr TosMessagePair kConfig90Msgs[] = {{4, 251}, {6, 252}, {2, 252}, {3, 252}, {1, 252}, {0, 0}};
constexpr TosMessagePair kConfig91Msgs[] = {{6, 251}, {4, 252}, {2, 252}, {3, 252}, {1, 252}, {0, 0}};
constexpr TosMessagePair kConfig97Msgs[] = {{4, 255}, {0, 0}};
// A tree decoder made here has missed event 37, so 34 hands it the data at once; it must come
// after 248, which creates the module. Event 115 does the same for the graph decoder, and 97 and
// 114 remove the two.
constexpr TosMessagePair kConfig98Msgs[] = {{4, 248}, {4, 34}, {0, 0}};
constexpr TosMessagePair kConfig99Msgs[] = {{5, 1}, {0, 0}};
constexpr TosMessagePair kConfig100Msgs[] = {{5, 248}, {0, 0}};
constexpr TosMessagePair kConfig101Msgs[] = {{5, 255}, {0, 0}};
constexpr TosMessagePair kConfig102Msgs[] = {{5, 8}, {0, 0}};
// The same message as event 101. They differ in where they are accepted: 101 in states 0 and 2,
// 103 in state 2 alone.
constexpr TosMessagePair kConfig103Msgs[] = {{5, 255}, {0, 0}};
constexpr TosMessagePair kConfig112Msgs[] = {{1, 12}, {0, 0}};
// The event's argument tells the scorer where to begin: the first frame of the stretch to replay
// the first pass's records, or 0xFFFFFFFF to turn the replay off.
constexpr TosMessagePair kConfig113Msgs[] = {{1, 13}, {0, 0}};
constexpr TosMessagePair kConfig114Msgs[] = {{6, 255}, {0, 0}};
constexpr TosMessagePair kConfig115Msgs[] = {{6, 248}, {6, 34}, {0, 0}};
constexpr TosMessagePair kConfig116Msgs[] = {{6, 30}, {0, 0}};

// Transitions: event, run flag, next state, action, messages.
constexpr TosTransition kStartMode1_E1_To3 = {1, 0, 3, 0, kStartMode1Msgs};
// Event numbers depend on the poster. Event 1 from the owner starts mode 1, but from the segmenter
// it ends the utterance being listened to and calls action 1, as a decoder's event 8 does.
constexpr TosTransition kStopSegmenter_E1_To18_Run_A1 = {1, 1, 18, 1, kStopSegmenterMsgs};
// Moves to the state numbered one higher: 3 to 4, 5 to 6, 16 to 17. States 4, 6, 8, 10, 12, 14,
// 17, 22 and 24 are named as a target by no transition, so this is the way into them and the
// numbering must keep each pair adjacent.
constexpr TosTransition kPlain_E2_Next = {2, 0, kTosNextState, 0, kNone};
// A stop that comes when nothing is listening any more, for instance just after a decoder has
// found the end of speech, is accepted without effect instead of being refused.
constexpr TosTransition kPlain_E3_Stay = {3, 0, kTosStay, 0, kNone};
// The segmenter's labels arrive as the event's data and action 15 copies them out. The state stays
// 18, because the next move belongs to the owner's answer.
constexpr TosTransition kPlain_E3_Stay_A15 = {3, 0, kTosStay, 15, kNone};
// The run flag is set on the moves from a started or listening state to the state that waits for
// the outcome: 5, 9, 13 and 23 for modes 1, 3, 2 and 7, and 18 for the segmenter.
constexpr TosTransition kStopAll_E3_To13_Run = {3, 1, 13, 0, kStopAllMsgs};
constexpr TosTransition kStopAll_E3_To18_Run = {3, 1, 18, 0, kStopAllMsgs};
constexpr TosTransition kStopAll_E3_To23_Run = {3, 1, 23, 0, kStopAllMsgs};
constexpr TosTransition kStopAll_E3_To5_Run = {3, 1, 5, 0, kStopAllMsgs};
constexpr TosTransition kStopAll_E3_To9_Run = {3, 1, 9, 0, kStopAllMsgs};
constexpr TosTransition kStopDecoder6_E3_To23_Run = {3, 1, 23, 0, kStopDecoder6Msgs};
constexpr TosTransition kStopMain_E3_To5_Run = {3, 1, 5, 0, kStopMainMsgs};
constexpr TosTransition kStopMain_E3_To9_Run = {3, 1, 9, 0, kStopMainMsgs};
constexpr TosTransition kStopSegmenter_E3_To18_Run = {3, 1, 18, 0, kStopSegmenterMsgs};
constexpr TosTransition kStopTree_E3_To13_Run = {3, 1, 13, 0, kStopTreeMsgs};
constexpr TosTransition kStartMode3_E6_To7 = {6, 0, 7, 0, kStartMode3Msgs};
// The way back to ready from any running state, without a message or an action. States 0, 1 and 2
// do not list it, which is why the second passes compare the state with ready before they post 7.
constexpr TosTransition kPlain_E7_To2 = {7, 0, 2, 0, kNone};
constexpr TosTransition kEndOfSpeech_E8_To13_Run_A1 = {8, 1, 13, 1, kEndOfSpeechMsgs};
constexpr TosTransition kEndOfSpeech_E8_To23_Run_A1 = {8, 1, 23, 1, kEndOfSpeechMsgs};
constexpr TosTransition kEndOfSpeech_E8_To5_Run_A1 = {8, 1, 5, 1, kEndOfSpeechMsgs};
constexpr TosTransition kEndOfSpeech_E8_To9_Run_A1 = {8, 1, 9, 1, kEndOfSpeechMsgs};
// A decoder may still post end of speech after the owner's stop has already moved the instance to
// the result state; the late event is taken and changes nothing.
constexpr TosTransition kPlain_E8_Stay = {8, 0, kTosStay, 0, kNone};
// From the owner, event 8 starts mode 2 and event 9 starts mode 7; from a decoder the same numbers
// mean end of speech and result. The poster's own list keeps them apart.
constexpr TosTransition kStartMode2_E8_To11 = {8, 0, 11, 0, kStartMode2Msgs};
// A first-pass result does not end the recognition: the instance stays in the result state, from
// which event 2 can still lead on to a second pass.
constexpr TosTransition kPlain_E9_Stay_A3 = {9, 0, kTosStay, 3, kNone};
// In the two-pass mode's state 10 neither a result (action 7) nor its absence (action 8) leaves
// the state, since several stretches may be decoded one after another.
constexpr TosTransition kPlain_E9_Stay_A7 = {9, 0, kTosStay, 7, kNone};
// The second pass's result on the main decoder ends the recognition, so the instance is ready
// again by the time the pass restores its settings.
constexpr TosTransition kPlain_E9_To2_A2 = {9, 0, 2, 2, kNone};
constexpr TosTransition kStartMode7_E9_To21 = {9, 0, 21, 0, kStartMode7Msgs};
constexpr TosTransition kPlain_E10_Stay_A8 = {10, 0, kTosStay, 8, kNone};
// Event 10 has a different meaning by state and poster: no result from a decoder, labels taken
// from the owner in state 18, and the start of an utterance from the owner in state 15.
constexpr TosTransition kPlain_E10_To15_A13 = {10, 0, 15, 13, kNone};
constexpr TosTransition kPlain_E10_To2_A6 = {10, 0, 2, 6, kNone};
constexpr TosTransition kSegmenterStart_E10_To16_A12 = {10, 0, 16, 12, kSegmenterStartMsgs};
// Action 11 posts event 16 itself, and states 15, 18 and 19 do not accept that event while state 1
// does. The action therefore counts on state 1 being in force when its post is handled.
constexpr TosTransition kPlain_E11_To1_A11 = {11, 0, 1, 11, kNone};
// Refusing means two things: in state 18 it clears the summary and returns to state 15 for another
// utterance, while in 15 and 19 the same event leaves the branch altogether.
constexpr TosTransition kPlain_E12_To15_A14 = {12, 0, 15, 14, kNone};
constexpr TosTransition kPlain_E12_To1_A11 = {12, 0, 1, 11, kNone};
// A candidate check has its own action for each decoder: 4 for the main one, 5 for the tree and 16
// for the graph.
constexpr TosTransition kPlain_E13_Stay_A16 = {13, 0, kTosStay, 16, kNone};
constexpr TosTransition kPlain_E13_Stay_A4 = {13, 0, kTosStay, 4, kNone};
constexpr TosTransition kPlain_E13_Stay_A5 = {13, 0, kTosStay, 5, kNone};
constexpr TosTransition kSegmenterOn_E14_To15 = {14, 0, 15, 0, kSegmenterOnMsgs};
constexpr TosTransition kConfig15 = {15, 0, kTosStay, 0, kConfig15Msgs};
constexpr TosTransition kConfig16 = {16, 0, kTosStay, 0, kConfig16Msgs};
constexpr TosTransition kConfig17 = {17, 0, kTosStay, 0, kConfig17Msgs};
constexpr TosTransition kConfig21 = {21, 0, kTosStay, 0, kConfig21Msgs};
// Holding takes two steps. The first 22 counts the labels as taken (action 9) and waits in state
// 19; a second one sets the segmenter idle (action 10) and ends the run in state 20.
constexpr TosTransition kPlain_E22_To19_A9 = {22, 0, 19, 9, kNone};
constexpr TosTransition kPlain_E22_To20_A10 = {22, 0, 20, 10, kNone};
constexpr TosTransition kSegmenterStart_E22_To16_A12 = {22, 0, 16, 12, kSegmenterStartMsgs};
constexpr TosTransition kConfig25 = {25, 0, kTosStay, 0, kConfig25Msgs};
constexpr TosTransition kConfig26 = {26, 0, kTosStay, 0, kConfig26Msgs};
constexpr TosTransition kConfig31 = {31, 0, kTosStay, 0, kConfig31Msgs};
constexpr TosTransition kConfig32 = {32, 0, kTosStay, 0, kConfig32Msgs};
constexpr TosTransition kConfig34 = {34, 0, kTosStay, 0, kNone};
constexpr TosTransition kConfig35 = {35, 0, kTosStay, 0, kNone};
// The second pass installs its network while in state 6, 10, 14 or 24 and must remain there to
// decode. The other variant, for states 1, 2 and 20, makes the instance ready.
constexpr TosTransition kNetworkInstalled_E36_Stay = {36, 0, kTosStay, 0, kNetworkInstalledMsgs};
constexpr TosTransition kNetworkInstalled_E36_To2 = {36, 0, 2, 0, kNetworkInstalledMsgs};
// New data leads to state 1 even from ready, so a network has to be installed again before a
// recognition can start.
constexpr TosTransition kDataAttached_E37_To1 = {37, 0, 1, 0, kDataAttachedMsgs};
constexpr TosTransition kConfig38 = {38, 0, kTosStay, 0, kConfig38Msgs};
constexpr TosTransition kConfig39 = {39, 0, kTosStay, 0, kConfig39Msgs};
constexpr TosTransition kConfig41 = {41, 0, kTosStay, 0, kConfig41Msgs};
constexpr TosTransition kConfig42 = {42, 0, kTosStay, 0, kNone};
constexpr TosTransition kConfig73 = {73, 0, kTosStay, 0, kConfig73Msgs};
constexpr TosTransition kConfig74 = {74, 0, kTosStay, 0, kConfig74Msgs};
constexpr TosTransition kConfig83 = {83, 0, kTosStay, 0, kConfig83Msgs};
constexpr TosTransition kConfig84 = {84, 0, kTosStay, 0, kConfig84Msgs};
constexpr TosTransition kConfig85 = {85, 0, kTosStay, 0, kConfig85Msgs};
constexpr TosTransition kConfig86 = {86, 0, kTosStay, 0, kConfig86Msgs};
constexpr TosTransition kConfig87 = {87, 0, kTosStay, 0, kConfig87Msgs};
constexpr TosTransition kConfig88 = {88, 0, kTosStay, 0, kConfig88Msgs};
constexpr TosTransition kConfig90 = {90, 0, kTosStay, 0, kConfig90Msgs};
constexpr TosTransition kConfig91 = {91, 0, kTosStay, 0, kConfig91Msgs};
constexpr TosTransition kDataDetached_E95_To0 = {95, 0, 0, 0, kDataDetachedMsgs};
// Sends nothing, yet its place matters: state 15 alone lists it, so the post succeeds only after
// event 14 has brought the instance into the branch.
constexpr TosTransition kConfig96 = {96, 0, kTosStay, 0, kNone};
constexpr TosTransition kConfig97 = {97, 0, kTosStay, 0, kConfig97Msgs};
constexpr TosTransition kConfig98 = {98, 0, kTosStay, 0, kConfig98Msgs};
constexpr TosTransition kConfig99 = {99, 0, kTosStay, 0, kConfig99Msgs};
constexpr TosTransition kConfig100 = {100, 0, kTosStay, 0, kConfig100Msgs};
constexpr TosTransition kConfig101 = {101, 0, kTosStay, 0, kConfig101Msgs};
constexpr TosTransition kConfig102 = {102, 0, kTosStay, 0, kConfig102Msgs};
constexpr TosTransition kConfig103 = {103, 0, kTosStay, 0, kConfig103Msgs};
// Returns from state 19 or 20 to 15 with the segmenter that already exists, whereas event 14 from
// state 20 sends the message that makes one.
constexpr TosTransition kBackToSegmenter_E105_To15 = {105, 0, 15, 0, kBackToSegmenterMsgs};
constexpr TosTransition kConfig112 = {112, 0, kTosStay, 0, kConfig112Msgs};
constexpr TosTransition kConfig113 = {113, 0, kTosStay, 0, kConfig113Msgs};
constexpr TosTransition kConfig114 = {114, 0, kTosStay, 0, kConfig114Msgs};
constexpr TosTransition kConfig115 = {115, 0, kTosStay, 0, kConfig115Msgs};
constexpr TosTransition kConfig116 = {116, 0, kTosStay, 0, kConfig116Msgs};

// Per state and poster: the transition lists, each ended by a null.
constexpr const TosTransition* kState0_Poster0[] = {&kDataAttached_E37_To1,
                                                    &kConfig17,
                                                    &kConfig41,
                                                    &kConfig42,
                                                    &kConfig73,
                                                    &kConfig74,
                                                    &kConfig83,
                                                    &kConfig84,
                                                    &kConfig100,
                                                    &kConfig101,
                                                    nullptr};
// The state with data but no network. It can change modules and settings, but it lists no start
// event; 36 has to lead to state 2 first.
constexpr const TosTransition* kState1_Poster0[] = {&kNetworkInstalled_E36_To2,
                                                    &kDataAttached_E37_To1,
                                                    &kDataDetached_E95_To0,
                                                    &kSegmenterOn_E14_To15,
                                                    &kConfig16,
                                                    &kConfig17,
                                                    &kConfig21,
                                                    &kConfig34,
                                                    &kConfig35,
                                                    &kConfig38,
                                                    &kConfig39,
                                                    &kConfig41,
                                                    &kConfig74,
                                                    &kConfig83,
                                                    &kConfig84,
                                                    &kConfig85,
                                                    &kConfig86,
                                                    &kConfig87,
                                                    &kConfig90,
                                                    &kConfig91,
                                                    &kConfig97,
                                                    &kConfig98,
                                                    &kConfig112,
                                                    &kConfig114,
                                                    &kConfig115,
                                                    &kConfig116,
                                                    nullptr};
// The one state that starts recognitions. It also accepts 21, 41, 90, 91, 36 and 84, the events by
// which a second pass puts the first-pass setup back, so those belong after the return to ready.
constexpr const TosTransition* kState2_Poster0[] = {&kStartMode1_E1_To3,
                                                    &kStartMode3_E6_To7,
                                                    &kStartMode2_E8_To11,
                                                    &kStartMode7_E9_To21,
                                                    &kPlain_E3_Stay,
                                                    &kSegmenterOn_E14_To15,
                                                    &kNetworkInstalled_E36_To2,
                                                    &kDataAttached_E37_To1,
                                                    &kConfig17,
                                                    &kConfig21,
                                                    &kConfig25,
                                                    &kConfig26,
                                                    &kConfig38,
                                                    &kConfig39,
                                                    &kConfig41,
                                                    &kConfig74,
                                                    &kConfig83,
                                                    &kConfig84,
                                                    &kConfig85,
                                                    &kConfig86,
                                                    &kConfig87,
                                                    &kConfig90,
                                                    &kConfig91,
                                                    &kConfig97,
                                                    &kConfig98,
                                                    &kConfig99,
                                                    &kConfig100,
                                                    &kConfig101,
                                                    &kConfig102,
                                                    &kConfig103,
                                                    &kConfig112,
                                                    &kConfig114,
                                                    &kConfig115,
                                                    &kConfig116,
                                                    nullptr};
// No decoder has an entry while a recognition is started but not yet listening, so an event posted
// by one finds no transition here.
constexpr const TosTransition* kState3_Poster0[] = {&kPlain_E2_Next, &kStopMain_E3_To5_Run, &kPlain_E7_To2, &kConfig26,
                                                    nullptr};
constexpr const TosTransition* kState4_Poster0[] = {&kStopAll_E3_To5_Run, &kPlain_E7_To2, &kConfig17, &kConfig26,
                                                    nullptr};
constexpr const TosTransition* kState4_Poster2[] = {&kEndOfSpeech_E8_To5_Run_A1, nullptr};
// Also serves states 9, 13 and 23, so a change here affects the result state of every mode. Only
// the lists of the decoders' own events differ between them.
constexpr const TosTransition* kState5_Poster0[] = {&kPlain_E2_Next, &kPlain_E3_Stay, &kPlain_E7_To2, nullptr};
constexpr const TosTransition* kState5_Poster2[] = {&kPlain_E8_Stay, &kPlain_E9_Stay_A3, &kPlain_E10_To2_A6,
                                                    &kPlain_E13_Stay_A4, nullptr};
// Must contain whatever the replay posts before its result: 87, 36, 84, 17, 31 and 32. Event 21 is
// absent, so the pass reaches ready through a result or event 7 before posting it.
constexpr const TosTransition* kState6_Poster0[] = {&kPlain_E3_Stay, &kPlain_E7_To2, &kNetworkInstalled_E36_Stay,
                                                    &kConfig17,      &kConfig31,     &kConfig32,
                                                    &kConfig74,      &kConfig84,     &kConfig87,
                                                    &kConfig90,      &kConfig91,     nullptr};
constexpr const TosTransition* kState6_Poster2[] = {&kPlain_E9_To2_A2, &kPlain_E10_To2_A6, &kPlain_E13_Stay_A4,
                                                    nullptr};
constexpr const TosTransition* kState7_Poster0[] = {&kPlain_E2_Next, &kStopMain_E3_To9_Run, &kPlain_E7_To2, &kConfig26,
                                                    nullptr};
constexpr const TosTransition* kState8_Poster0[] = {&kStopAll_E3_To9_Run, &kPlain_E7_To2, &kConfig17, &kConfig26,
                                                    nullptr};
constexpr const TosTransition* kState8_Poster2[] = {&kEndOfSpeech_E8_To9_Run_A1, nullptr};
// Differs from state 6 by accepting 113 for the scorer's replay and 99, and by omitting 87, 90 and
// 91: mode 3 already runs its first pass on the main decoder, so no switch is needed.
constexpr const TosTransition* kState10_Poster0[] = {&kPlain_E3_Stay, &kPlain_E7_To2, &kNetworkInstalled_E36_Stay,
                                                     &kConfig17,      &kConfig31,     &kConfig32,
                                                     &kConfig74,      &kConfig84,     &kConfig99,
                                                     &kConfig113,     nullptr};
// None of these leaves state 10, so the two-pass mode ends its second pass with the owner's event
// 7.
constexpr const TosTransition* kState10_Poster2[] = {&kPlain_E9_Stay_A7, &kPlain_E10_Stay_A8, &kPlain_E13_Stay_A4,
                                                     nullptr};
constexpr const TosTransition* kState11_Poster0[] = {&kPlain_E2_Next, &kStopTree_E3_To13_Run, &kPlain_E7_To2,
                                                     &kConfig26, nullptr};
constexpr const TosTransition* kState12_Poster0[] = {&kStopAll_E3_To13_Run, &kPlain_E7_To2, &kConfig17, &kConfig26,
                                                     nullptr};
constexpr const TosTransition* kState12_Poster4[] = {&kEndOfSpeech_E8_To13_Run_A1, nullptr};
constexpr const TosTransition* kState13_Poster4[] = {&kPlain_E8_Stay, &kPlain_E9_Stay_A3, &kPlain_E10_To2_A6,
                                                     &kPlain_E13_Stay_A5, nullptr};
// Events 10 and 22 both start an utterance, so answers 1 and 2 have the same effect here.
constexpr const TosTransition* kState15_Poster0[] = {&kPlain_E7_To2,
                                                     &kSegmenterStart_E10_To16_A12,
                                                     &kSegmenterStart_E22_To16_A12,
                                                     &kPlain_E11_To1_A11,
                                                     &kPlain_E12_To1_A11,
                                                     &kConfig15,
                                                     &kConfig85,
                                                     &kConfig86,
                                                     &kConfig88,
                                                     &kConfig96,
                                                     nullptr};
constexpr const TosTransition* kState16_Poster0[] = {&kPlain_E2_Next, &kStopSegmenter_E3_To18_Run, &kPlain_E7_To2,
                                                     nullptr};
// Stopping while listening sends the stop to the decoders and the detector as well as the
// segmenter; before listening, state 16 stops the segmenter alone.
constexpr const TosTransition* kState17_Poster0[] = {&kStopAll_E3_To18_Run, &kPlain_E7_To2, nullptr};
constexpr const TosTransition* kState17_Poster3[] = {&kStopSegmenter_E1_To18_Run_A1, nullptr};
constexpr const TosTransition* kState18_Poster0[] = {&kPlain_E10_To15_A13,
                                                     &kPlain_E12_To15_A14,
                                                     &kPlain_E22_To19_A9,
                                                     &kPlain_E11_To1_A11,
                                                     &kPlain_E7_To2,
                                                     &kConfig39,
                                                     nullptr};
constexpr const TosTransition* kState18_Poster3[] = {&kPlain_E3_Stay_A15, nullptr};
// Event 10 is not listed, so answer 1 is refused after the labels have been held; answer 2 ends
// the run and answer 3 leaves the branch.
constexpr const TosTransition* kState19_Poster0[] = {&kPlain_E22_To20_A10, &kPlain_E11_To1_A11,
                                                     &kPlain_E12_To1_A11,  &kBackToSegmenter_E105_To15,
                                                     &kPlain_E7_To2,       nullptr};
// The transitions of state 1 together with 7 and 105. A finished branch can thus be reconfigured,
// given a network or entered again without being left first.
constexpr const TosTransition* kState20_Poster0[] = {&kPlain_E7_To2,
                                                     &kSegmenterOn_E14_To15,
                                                     &kNetworkInstalled_E36_To2,
                                                     &kDataAttached_E37_To1,
                                                     &kDataDetached_E95_To0,
                                                     &kBackToSegmenter_E105_To15,
                                                     &kConfig16,
                                                     &kConfig17,
                                                     &kConfig21,
                                                     &kConfig34,
                                                     &kConfig35,
                                                     &kConfig38,
                                                     &kConfig39,
                                                     &kConfig41,
                                                     &kConfig74,
                                                     &kConfig83,
                                                     &kConfig84,
                                                     &kConfig85,
                                                     &kConfig86,
                                                     &kConfig87,
                                                     &kConfig90,
                                                     &kConfig91,
                                                     &kConfig97,
                                                     &kConfig98,
                                                     &kConfig112,
                                                     &kConfig114,
                                                     &kConfig115,
                                                     &kConfig116,
                                                     nullptr};
constexpr const TosTransition* kState21_Poster0[] = {&kPlain_E2_Next, &kStopDecoder6_E3_To23_Run, &kPlain_E7_To2,
                                                     &kConfig26, nullptr};
constexpr const TosTransition* kState22_Poster0[] = {&kStopAll_E3_To23_Run, &kPlain_E7_To2, &kConfig17, &kConfig26,
                                                     nullptr};
constexpr const TosTransition* kState22_Poster6[] = {&kEndOfSpeech_E8_To23_Run_A1, nullptr};
constexpr const TosTransition* kState23_Poster6[] = {&kPlain_E8_Stay, &kPlain_E9_Stay_A3, &kPlain_E10_To2_A6,
                                                     &kPlain_E13_Stay_A16, nullptr};

// The states: one entry per poster, ended by an entry without transitions.
constexpr TosStateEntry kState0[] = {{0, kState0_Poster0}, {0, nullptr}};
// The end entry carries poster 0, which is also the owner's number, so a search must recognise the
// end by the null list and not by the poster.
constexpr TosStateEntry kState1[] = {{0, kState1_Poster0}, {0, nullptr}};
constexpr TosStateEntry kState2[] = {{0, kState2_Poster0}, {0, nullptr}};
constexpr TosStateEntry kState3[] = {{0, kState3_Poster0}, {0, nullptr}};
constexpr TosStateEntry kState4[] = {{0, kState4_Poster0}, {2, kState4_Poster2}, {0, nullptr}};
constexpr TosStateEntry kState5[] = {{0, kState5_Poster0}, {2, kState5_Poster2}, {0, nullptr}};
constexpr TosStateEntry kState6[] = {{0, kState6_Poster0}, {2, kState6_Poster2}, {0, nullptr}};
constexpr TosStateEntry kState7[] = {{0, kState7_Poster0}, {0, nullptr}};
constexpr TosStateEntry kState8[] = {{0, kState8_Poster0}, {2, kState8_Poster2}, {0, nullptr}};
constexpr TosStateEntry kState9[] = {{0, kState5_Poster0}, {2, kState5_Poster2}, {0, nullptr}};
constexpr TosStateEntry kState10[] = {{0, kState10_Poster0}, {2, kState10_Poster2}, {0, nullptr}};
constexpr TosStateEntry kState11[] = {{0, kState11_Poster0}, {0, nullptr}};
// Modes 2 and 7 listen to poster 4 and 6 in place of 2: an event from a decoder that does not
// serve the current mode has no entry.
constexpr TosStateEntry kState12[] = {{0, kState12_Poster0}, {4, kState12_Poster4}, {0, nullptr}};
constexpr TosStateEntry kState13[] = {{0, kState5_Poster0}, {4, kState13_Poster4}, {0, nullptr}};
constexpr TosStateEntry kState15[] = {{0, kState15_Poster0}, {0, nullptr}};
constexpr TosStateEntry kState16[] = {{0, kState16_Poster0}, {0, nullptr}};
constexpr TosStateEntry kState17[] = {{0, kState17_Poster0}, {3, kState17_Poster3}, {0, nullptr}};
constexpr TosStateEntry kState18[] = {{0, kState18_Poster0}, {3, kState18_Poster3}, {0, nullptr}};
constexpr TosStateEntry kState19[] = {{0, kState19_Poster0}, {0, nullptr}};
constexpr TosStateEntry kState20[] = {{0, kState20_Poster0}, {0, nullptr}};
constexpr TosStateEntry kState21[] = {{0, kState21_Poster0}, {0, nullptr}};
constexpr TosStateEntry kState22[] = {{0, kState22_Poster0}, {6, kState22_Poster6}, {0, nullptr}};
constexpr TosStateEntry kState23[] = {{0, kState5_Poster0}, {6, kState23_Poster6}, {0, nullptr}};

// States 6, 14 and 24 share one list: the second pass always runs on the main decoder.
constexpr const TosStateEntry* kStates[] = {
    kState0,  kState1,  kState2,  kState3,  kState4,  kState5,  kState6,  kState7,  kState8,
    kState9,  kState10, kState11, kState12, kState13, kState6,  kState15, kState16, kState17,
    kState18, kState19, kState20, kState21, kState22, kState23, kState6,
};
// A state's number is its index in kStates. The check catches a missing or surplus entry but not
// two that are swapped, so a new state must go in at its own number.
static_assert(sizeof(kStates) / sizeof(kStates[0]) == kAsrStateCount, "one list per state");

constexpr TosTableSet kTableSets[] = {{kAsrStateCount, kStates}};
constexpr TosStateTables kRoot = {1, kTableSets};

}  // namespace

// The heap argument is ignored because nothing is allocated: every instance receives the same
// constant tables, and the caller must not free them.
extern "C" const TosStateTables* asrspill_GetStateTables(HeapHandle) { return &kRoot; }
