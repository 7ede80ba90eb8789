#pragma once
// The segmenter branch of the low-level recognizer: a second way of running
// in which the segmenter (module 3) cuts each utterance into acoustic labels
// without a grammar, hands them to the owner's two buffers and asks the
// owner, through the status-request callback, what to do next; the owner
// answers with asrspill_Reply.
//
// Road: asrspill_EnterSegmenter (states 1, 2 or 20, to state 15); reply 1 or
// 2 starts an utterance (state 16, then 17 listening); frames go in with
// asrspill_ProcessFrames and asrspill_EndOfData; the segmenter's labels
// fill the buffers and status 0 waits for the owner (state 18). There reply
// 1 takes the labels and 3 refuses them (both back to state 15), 2 takes
// them and holds the utterance (state 19); in 19 reply 2 ends the branch's
// run (state 20), 3 leaves the branch (state 1, segmenter destroyed). In
// state 15 reply 3 also leaves the branch. A context must be installed
// again after the branch is left.
#include <cstdint>

#include "recognizer/engine/asrspill/asrspill.h"

extern "C" {

// The owner's summary of the last segmented utterance.
typedef struct AsrSegmentSummary {
  int32_t silenceFrames;  // frames in the kept silence segments
  uint32_t labelCount;    // labels of the utterance
  uint32_t labelsStored;  // of them in the label buffer: at most its capacity
} AsrSegmentSummary;

// Answers of asrspill_Reply.
enum : uint32_t { kAsrReplyContinue = 1, kAsrReplyHold = 2, kAsrReplyRefuse = 3 };
// Statuses the branch leaves for the owner's status request; 5 is none.
enum : uint32_t { kAsrSegmentLabelsReady = 0, kAsrNoStatus = 5 };
// Status of an answer outside 1-3.
enum : uint32_t { kAsrBadReply = 6 };

// Makes the segmenter and hands it the scorer and the language data; the
// label buffer (capacity labels, may be null when 0) and the summary stay
// the owner's and must outlive the branch. 4 without a summary, 7 outside
// states 1, 2 and 20 or without language data.
uint32_t asrspill_EnterSegmenter(RecognizerInstance* instance, uint16_t* labels, uint32_t capacity,
                                 AsrSegmentSummary* summary);
// The owner's answer in states 15, 18 and 19 (else 7); 6 for an answer
// outside 1-3; 5 when the state has no way for it.
uint32_t asrspill_Reply(RecognizerInstance* instance, uint32_t answer);

}  // extern "C"
