#pragma once
// The low-level recognizer's instance record: one zero-filled heap block
// that is its own TosSystem (the system comes first), with the owner's ends
// of the feature and flag queues, the recognizer parameters, the scorer's
// parameter block and the decoder configuration, the owner's callbacks, the
// attached language data and installed context, the search networks built
// for that context, and the run state.
//
// The network builders (networks/network_setup.h) write the network slots;
// everything else belongs to the asrspill_ entry points.
#include <cstddef>
#include <cstdint>

#include "recognizer/engine/asrspill/decoder_protocol.h"
#include "recognizer/engine/ctxdata/ctxdata.h"
#include "recognizer/engine/langdata/langdata.h"
#include "recognizer/engine/networks/extra_event_graph.h"
#include "recognizer/engine/networks/word_network.h"
#include "recognizer/engine/tos/tos.h"
#include "runtime/qx_types.h"

extern "C" {

constexpr uint32_t kAsrInstanceMagic = 0x218DF4F5;

// Recognition modes.
enum : uint32_t {
  kAsrModeNone = 0,
  kAsrModeWordNet = 1,
  kAsrModeTree = 2,
  kAsrModeTwoPass = 3,
  kAsrModeGraph = 7,
  kAsrModePrebuiltTree = 8,
  kAsrModeWordNetFlag16 = 9,
};

// Input formats.
enum : uint32_t { kAsrInput8000 = 0, kAsrInput11000 = 1, kAsrInput16000 = 2, kAsrInputNotChosen = 3 };

// The networks of the tree, graph and second-pass paths.
typedef struct TreeNetwork TreeNetwork;
typedef struct Decoder6Network Decoder6Network;
typedef struct WordEndEntry WordEndEntry;
typedef struct AsrSegmentSummary AsrSegmentSummary;

// What the owner callbacks receive: the word and the user value given at creation.
typedef struct AsrOwnerPair {
  uint32_t word;
  void* user;
} AsrOwnerPair;

typedef struct AsrOwnerCallbacks {
  QxResult (*endOfUtterance)(uint32_t frame, AsrOwnerPair* pair);                    // 0
  void* neverCalled;                                                                  // 1
  QxResult (*statusRequest)(uint32_t status, AsrOwnerPair* pair, uint32_t five);     // 2
  QxResult (*candidateCheck)(const uint32_t* words, uint32_t count, uint32_t* accept,  // 3
                             AsrOwnerPair* pair);
} AsrOwnerCallbacks;

// The scorer's parameter block (event 73 and 83).
typedef struct AsrScorerParams {
  int16_t garbage;  // 50 minus parameter 10
  uint16_t second;
  int16_t distanceApproximation;  // parameter 24
} AsrScorerParams;

typedef struct RecognizerInstance RecognizerInstance;

struct RecognizerInstance {
  TosSystem system;  // first: the instance is its system
  TosContext context;  // {instance, 0}: every event the instance posts
  TosCallbacks callbacks;

  // The owner's ends of the queues.
  TosQueue* featureQueue;  // 7, read back
  uint16_t featureReaderSlot;
  TosQueue* flagQueue;  // 8, read back
  uint16_t flagReaderSlot;
  TosQueue* featureWriteQueue;
  uint16_t featureFrameBytes;
  TosQueue* flagWriteQueue;
  TosQueue* featureQueueCreated;

  // Parameters.
  uint32_t secondPassEnable;  // 17, initial 1
  uint32_t param26;           // initial 240
  int32_t minusTen;           // initial -10
  int32_t minusTwenty;        // initial -20
  uint32_t extraEventEnable;  // 20, initial 1

  AsrScorerParams scorerParams;
  DecoderConfig decoderConfig;

  AsrOwnerCallbacks owner;
  uint32_t (*statusCallback)(RecognizerInstance* instance, uint32_t status);
  uint32_t magic;  // kAsrInstanceMagic, cleared at destruction
  AsrOwnerPair ownerPair;

  // Resources.
  HeapHandle heap;
  CtxDataHandle* data;
  CtxContextHandle* installedContext;
  ContextImageAccessor contextImage;  // over the installed context's image

  // Flags of the installed context's image.
  uint8_t imageFlag8;
  uint8_t imageFlag4;
  uint8_t imageFlag2;  // the word network and the extra-event graph bracket items with the pause unit
  uint8_t decoder6NeedsMessage30;

  // Networks.
  WordNetwork* wordNetwork;        // first pass of the main decoder
  WordNetwork* secondPassNetwork;
  TreeNetwork* treeNetwork;
  Decoder6Network* graphNetwork;
  ExtraEventGraph* extraEventGraph;
  WordNetwork* mode3View;          // mode 3: the first-pass network seen without successors
  PronBoundary* pronBoundaries;    // one per first-pass pronunciation
  uint32_t* secondPassEntryMap;    // one per second-pass entry: the word it stands for
  const WordEndEntry* wordEnds;    // the prefix tree's word-end list
  // The first-pass network's own copies of arrays the installed image lacks
  // (or holds in another width); null while the image's arrays serve.
  uint16_t* ownedEntryFlags;
  uint32_t* ownedSuccessors;

  // Data.
  LangData* langData;
  BlobAccessor* extraEventAccessor;
  uint32_t dataValue;

  // Run state.
  uint32_t mode;
  uint8_t resultReady;
  void* pendingResult;
  uint32_t pendingKind;
  TosArg pendingArg;
  uint32_t inputFormat;
  uint32_t callerFrameBytes;  // feature bytes plus one
  const uint8_t* frameModules;
  uint8_t* frameBuffer;  // two frames
  uint8_t* storedFrames;
  uint8_t* storedWrite;
  uint8_t* storedEnd;
  uint32_t framesProcessed;
  uint32_t samplesPerFrame;  // 160 until data is attached
  uint32_t sampleRate;       // 16000 until data is attached
  uint16_t timeScaleNumerator;
  uint16_t timeScaleDenominator;
  uint8_t endOfUtterance;
  uint8_t secondPassPending;
  uint8_t firstPassNetworkLost;  // the decoder could not take it back after a second pass
  uint32_t lastStatus;  // 5: none pending

  // More parameters.
  void* secondPassResult;
  TosArg secondPassArg;
  uint32_t maxNBestSecondPass;  // 15 as set
  const uint8_t* leftover;
  uint32_t leftoverBytes;
  TosArg event42Data;
  uint8_t stopEndsInEvent7;
  uint32_t segmenterCounters[2];  // segmenter branch: utterances whose labels reached the owner, labels it took
  uint32_t mode3Table;  // 25
  int16_t activationPenalty;  // 22: given to activatable entries
  uint32_t maxPathLength;
  uint32_t treeVariant;  // 0-3
  ScoringInterface scoring;
  uint32_t networkSizes;
  uint8_t reduceNextActivation;  // the next network build starts with no entry active

  // The owner's buffers of the segmenter branch (asrspill_segmenter.h).
  uint16_t* segmentLabels;
  uint32_t segmentCapacity;
  AsrSegmentSummary* segmentSummary;
};
static_assert(offsetof(RecognizerInstance, system) == 0, "the instance is its own system");

}  // extern "C"
