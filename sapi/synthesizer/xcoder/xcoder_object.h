#pragma once
// The transcoder's object record and the steps its entry points share.
#include "runtime/qx_paramc.h"
#include "sapi/synthesizer/xcoder/xcoder.h"
#include "sapi/synthesizer/xlit/xlit.h"

namespace xcoder {

enum Kind : uint8_t {
  kNone = 0,
  kUcsToPage = 1,     // xlit FromUnicode
  kPageToUcs = 2,     // xlit ToUnicode
  kUtf16ToUcs = 3,    // xlit Utf16ToUcs2
  kUtf16ToPage = 4,   // Utf16ToUcs2, then FromUnicode
};

// One piece of produced text: for each output byte the input offset (from
// inputBase) of the character that produced it.
struct Piece {
  int32_t* map;
  uint32_t count;       // output bytes
  uint32_t capacity;    // entries of map
  uint32_t inputBase;   // total input consumed before the piece
  uint32_t outputBase;  // previous piece's outputBase + count
  uint32_t inputCount;  // input bytes the piece consumed
  Piece* next;
};

struct Object {
  ResourceHandle resource;
  ParamListener inputListener;
  char inputParam[kParamNameBytes];
  ParamListener outputListener;
  char outputParam[kParamNameBytes];
  char inputType[kTypeNameBytes];
  char outputType[kTypeNameBytes];
  QxResult status;  // 0 chosen, 0x88102007 none possible, 0x8810200E choice pending
  uint32_t passThrough;
  // Read state.
  uint32_t held;      // bytes in the read buffer
  uint32_t consumed;  // of them, already converted
  QxResult lastRead;
  uint8_t* buffer;
  uint32_t total;  // input consumed before the buffer's start
  Piece* firstPiece;
  Piece* lastPiece;
  // The chosen transliterator.
  const XlitSizedInterface* xlit;
  uint8_t kind;
  // Where the object lives and whom it asks.
  HeapHandle heap;
  ParamContainer* params;  // the container the listeners are on, or null
  BrokerObject* broker;
};

QxResult checkObject(SafeHandle handle, Object** out);

// Chooses the conversion for the current types (status and result as the
// choice gives them).
QxResult choose(Object* o);
void releaseTransliterator(Object* o);

// Converts by the object's kind: *inBytes in = available, out = used;
// *outBytes in = capacity, out = produced (or needed). With outMap (one
// entry per output byte) each output byte gets the input offset of the
// character that produced it.
QxResult convert(Object* o, const uint8_t* in, uint32_t* inBytes, uint8_t* out, uint32_t* outBytes,
                 int32_t* outMap);

void freePieces(Object* o);

}  // namespace xcoder
