// The plug-in's entry and table: instances, and the transcription of the
// word in block 23 of a message into block 14. The text-to-speech core's
// operations (Command, TranscribeTts) are not offered.
#include <cstring>
#include <new>

#include "platform/g2p/espeak_g2p.h"
#include "recognizer/lexicon/g2p/g2p_plugin.h"

namespace {

using namespace espeakg2p;

// An open instance; the mark tells it from anything else a caller hands in.
struct Instance {
  static constexpr uint32_t kMark = 0x47325045;  // "EP2G"
  uint32_t mark = kMark;
};

bool isInstance(const void* instance) {
  return instance && static_cast<const Instance*>(instance)->mark == Instance::kMark;
}

QxResult objOpen(SafeHandle, ResourceHandle, void** instance) {
  if (!instance) return kBadArgument;
  *instance = nullptr;
  if (!available()) return kUnavailable;
  Instance* made = new (std::nothrow) Instance;
  if (!made) return kNoMemory;
  *instance = made;
  return 0;
}

QxResult objClose(void* instance) {
  if (!isInstance(instance)) return kBadArgument;
  Instance* open = static_cast<Instance*>(instance);
  open->mark = 0;
  delete open;
  return 0;
}

// The word of block 23, within what the block holds.
bool wordOf(const MessageObject* message, std::u16string_view* word) {
  MessageBlock* block = nullptr;
  uint16_t capacity = 0;
  if (msg_GetpBlock(message, kG2pWordTag, &block, &capacity) != 0 || !block || !block->data ||
      block->elementSize != sizeof(char16_t) || block->used > block->capacity)
    return false;
  *word = std::u16string_view(static_cast<const char16_t*>(block->data), block->used);
  return true;
}

QxResult transcribeBroad(void* instance, MessageObject* message) {
  std::u16string_view word;
  if (!isInstance(instance) || !message || !wordOf(message, &word)) return kBadArgument;
  std::optional<std::string> phonemes;
  try {
    phonemes = transcribe(word);
  } catch (const std::bad_alloc&) {
    return kNoMemory;
  }
  // A block counts its bytes in 16 bits.
  if (!phonemes || phonemes->size() > 0xFFFF) return kNoPronunciation;
  const uint32_t size = uint32_t(phonemes->size());
  QxResult r = msg_AllocBlock(message, kG2pResultTag, size);
  MessageBlock* result = nullptr;
  uint16_t capacity = 0;
  if (r == 0) r = msg_GetpBlock(message, kG2pResultTag, &result, &capacity);
  if (r != 0) return r;
  std::memcpy(result->data, phonemes->data(), size);
  result->used = uint16_t(size);
  return 0;
}

const G2pPlugin kTable = {{}, objOpen, objClose, nullptr, nullptr, {}, transcribeBroad};

}  // namespace

extern "C" __attribute__((visibility("default"))) QxResult g2p_GetInterface(uint32_t version,
                                                                             const G2pPlugin** table) {
  if (version != kG2pInterfaceVersion || !table) return kBadArgument;
  *table = &kTable;
  return 0;
}
