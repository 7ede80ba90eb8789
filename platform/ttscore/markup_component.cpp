// The stand-in markup parser (broker entry mprs_GetInterface): reads the
// raw input through the glue's reader at the first Process of a run, and
// answers one event per Process: plain text in block 23 (UTF-16), or a
// change as one 24-byte record in block 41 (kind in the first word, value in
// the fifth) with its text in block 42 (UTF-16 counted in bytes). Non-zero
// at the end; the end of a run forgets the input.
#include <deque>
#include <new>
#include <string>

#include "platform/ttscore/core_instance.h"
#include "platform/ttscore/core_message.h"
#include "platform/ttscore/markup_reader.h"
#include "sapi/synthesizer/core/core_components.h"

namespace {

using namespace ttscore;

constexpr uint32_t kReadBytes = 4096;
constexpr size_t kLongestInput = 4u << 20;  // what one run reads at most
constexpr uint32_t kChangeRecordBytes = 24;
constexpr size_t kLongestChangeText = 255;
constexpr QxResult kEnd = 1;

struct Parser {
  static constexpr uint32_t kMark = 0x4D505253;  // "MPRS"
  uint32_t mark = kMark;
  MprsCallbacks callbacks{};
  void* user = nullptr;
  bool read = false;
  std::deque<MarkupEvent> events;
};


QxResult objOpen(SafeHandle, ResourceHandle, const MprsCallbacks* callbacks, void* user, uintptr_t, uintptr_t,
                 uintptr_t, void** instance) {
  if (!callbacks || !callbacks->Read || !instance) return kCoreBadArgument;
  auto* p = new (std::nothrow) Parser;
  if (!p) return kCoreNoMemory;
  p->callbacks = *callbacks;
  p->user = user;
  *instance = p;
  return 0;
}


void readAll(Parser* p) {
  std::string input;
  for (int empty = 0; input.size() < kLongestInput && empty < 3;) {
    char chunk[kReadBytes];
    uint32_t length = sizeof chunk;
    if (p->callbacks.Read(p->user, &length, chunk, nullptr) != 0) break;
    if (length > sizeof chunk) length = sizeof chunk;
    empty = length == 0 ? empty + 1 : 0;
    input.append(chunk, length);
  }
  p->events = readMarkup(input);
  p->read = true;
}

void clearUsed(MessageObject* m, uint32_t tag) {
  MessageBlock* block = nullptr;
  uint16_t capacity = 0;
  if (msg_GetpBlock(m, tag, &block, &capacity) == 0) block->used = 0;
}

QxResult process(void* instance, MessageObject* message, uint32_t) {
  Parser* p = instanceOf<Parser>(instance);
  if (!p || !message) return kCoreBadArgument;
  try {
    if (!p->read) readAll(p);
    for (uint32_t tag : {kWordTag, kChangeTag, kChangeTextTag}) clearUsed(message, tag);
    if (p->events.empty()) return kEnd;
    const MarkupEvent e = std::move(p->events.front());
    p->events.pop_front();
    if (e.kind == MarkupEvent::kText)
      return writeBlock(message, kWordTag, e.text.data(), uint32_t(e.text.size()));
    const uint32_t record[6] = {e.change, 0, 0, 0, e.value, 0};
    QxResult r = writeBlock(message, kChangeTag, record, 1, kChangeRecordBytes);
    // A change names a language, a type, a voice: its text is short.
    const size_t units = e.text.size() < kLongestChangeText ? e.text.size() : kLongestChangeText;
    if (r == 0) r = writeBlock(message, kChangeTextTag, e.text.data(), uint32_t(units * 2));
    return r;
  } catch (const std::bad_alloc&) {
    return kCoreNoMemory;
  }
}

QxResult endOfRun(void* instance, uint32_t) {
  Parser* p = instanceOf<Parser>(instance);
  if (!p) return kCoreBadArgument;
  p->events.clear();
  p->read = false;
  return 0;
}

MprsInterface makeTable() {
  MprsInterface t{};
  t.ObjOpen = objOpen;
  t.ObjClose = closeInstance<Parser>;
  t.Process = process;
  t.EndOfRun = endOfRun;
  return t;
}

const MprsInterface kTable = makeTable();

}  // namespace

extern "C" __attribute__((visibility("default"))) QxResult mprs_GetInterface(uint32_t, void** table) {
  if (!table) return kCoreBadArgument;
  *table = const_cast<MprsInterface*>(&kTable);
  return 0;
}
