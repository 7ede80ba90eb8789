// Reading converted text from a caller's reader through the 1024-byte read
// buffer, recording a position-map piece for every read.
#include <cstring>

#include "runtime/qx_edition.h"
#include "runtime/qx_heap.h"
#include "sapi/synthesizer/xcoder/xcoder_object.h"

namespace xcoder {

namespace {

bool failed(QxResult r) { return (r & 0x80000000u) != 0; }
bool endOfInputWord(QxResult r) { return qx::resultNumber(r) == 3; }
bool tooSmall(QxResult r) { return failed(r) && qx::resultNumber(r) == qx::generic(9); }
bool utf16Input(uint8_t kind) { return kind == kUcsToPage || kind == kUtf16ToUcs || kind == kUtf16ToPage; }

Piece* appendPiece(Object* o, uint32_t capacity) {
  auto* p = static_cast<Piece*>(heap_Calloc(o->heap, 1, sizeof(Piece)));
  if (!p) return nullptr;
  p->map = static_cast<int32_t*>(heap_Alloc(o->heap, size_t(capacity ? capacity : 1) * sizeof(int32_t)));
  if (!p->map) {
    heap_Free(o->heap, p);
    return nullptr;
  }
  p->capacity = capacity;
  p->inputBase = o->total;
  p->outputBase = o->lastPiece ? o->lastPiece->outputBase + o->lastPiece->count : 0;
  if (o->lastPiece) o->lastPiece->next = p;
  else o->firstPiece = p;
  o->lastPiece = p;
  return p;
}

// Moves the unconsumed bytes to the buffer's start and asks the reader for
// the room behind them; *ended tells that the reader had nothing more.
QxResult refill(Object* o, XcoderReaderFn reader, void* user, bool* ended) {
  *ended = false;
  if (!o->buffer) {
    o->buffer = static_cast<uint8_t*>(heap_Alloc(o->heap, kReadBufferBytes));
    if (!o->buffer) return qx::result(0x8810200A);
    o->held = o->consumed = 0;
  }
  o->total += o->consumed;
  std::memmove(o->buffer, o->buffer + o->consumed, o->held - o->consumed);
  o->held -= o->consumed;
  o->consumed = 0;
  const uint32_t room = kReadBufferBytes - o->held;
  if (room == 0) return 0;
  uint32_t got = room;
  QxResult r = reader(user, &got, o->buffer + o->held, room);
  o->lastRead = r;
  if (endOfInputWord(r)) {
    got = 0;
  } else if (failed(r)) {
    return r;
  }
  if (got > room) got = room;  // a reader that claims more than it was given room for
  *ended = got == 0;
  o->held += got;
  return 0;
}

}  // namespace

void freePieces(Object* o) {
  for (Piece* p = o->firstPiece; p;) {
    Piece* next = p->next;
    heap_Free(o->heap, p->map);
    heap_Free(o->heap, p);
    p = next;
  }
  o->firstPiece = o->lastPiece = nullptr;
}

}  // namespace xcoder

using namespace xcoder;

extern "C" QxResult xcoder_Read(SafeHandle object, XcoderReaderFn reader, void* user, uint32_t* size,
                                void* buffer) {
  Object* o = nullptr;
  QxResult r = checkObject(object, &o);
  if (r != 0) return r;
  if (!reader || !buffer || !size) return qx::result(0x88102012);
  if (failed(o->status) && (r = choose(o)) != 0) return r;
  const uint32_t capacity = *size;

  if (o->passThrough) {
    uint32_t got = capacity;
    r = reader(user, &got, buffer, capacity);
    o->lastRead = r;
    if (failed(r) && !endOfInputWord(r)) return r;
    *size = got > capacity ? capacity : got;
    return *size == 0 ? kEndOfInput : r;
  }

  bool ended = false;
  if ((r = refill(o, reader, user, &ended)) != 0) return r;
  if (o->held == o->consumed) {
    *size = 0;
    return kEndOfInput;
  }
  Piece* piece = appendPiece(o, capacity);
  if (!piece) return qx::result(0x8810200A);

  // The input handed to one conversion is bounded so that its output fits
  // the caller's buffer: a conversion that overflows would count its whole
  // input as used and lose the text that did not fit.
  const uint32_t unconsumed = o->held - o->consumed;
  uint32_t limit = unconsumed < capacity ? unconsumed : capacity;
  uint32_t used = 0, produced = 0;
  for (;;) {
    if (utf16Input(o->kind)) limit &= ~1u;
    used = limit;
    produced = capacity;
    r = convert(o, o->buffer + o->consumed, &used, static_cast<uint8_t*>(buffer), &produced, piece->map);
    if (!tooSmall(r) || limit <= (utf16Input(o->kind) ? 2u : 1u)) break;
    limit /= 2;
  }
  if (qx::resultNumber(r) != 14) {
    if (tooSmall(r)) used = produced = 0;
    // At the end of the input a rest that converts to nothing (half a
    // character) is dropped, else every later read would find it again.
    const bool stuck = used == 0 && produced == 0 && ended;
    if (stuck) used = unconsumed;
    o->consumed += used;
    piece->count = produced;
    piece->inputCount = used;
    *size = produced;
    if (stuck) return kEndOfInput;
  }
  return r;
}
