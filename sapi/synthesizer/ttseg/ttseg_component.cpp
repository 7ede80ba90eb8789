// Loading and unloading one component: the broker hands out the
// component's table (and, through its ClassOpen, a class handle), the
// kind's ObjOpen makes the instance. A slot whose load fails is left empty.
#include <cstring>

#include "runtime/qx_heap.h"
#include "sapi/synthesizer/ttseg/ttseg_component.h"
#include "sapi/synthesizer/ttseg/ttseg_log.h"

namespace ttseg {

namespace {

// Fills and empties an instance's pre-processor, grapheme-to-phoneme and voice font slots through
// two shared templates, and sends dictionary commands to the grapheme-to-phoneme component.
// loadSlot gets the table from the broker and then lets the caller's lambda open the instance;
// unloadSlot goes the other way, closing the instance before releasing the table. A null table is
// what marks a slot as empty. emptySlot leaves the key alone, so the same component can be loaded
// again later. The dictionary functions need a grapheme-to-phoneme instance to be loaded already.
template <typename Slot>
void emptySlot(Slot& s) {
  s.table = nullptr;
  s.instance = nullptr;
  safeh_GetNullHandle(&s.cls);
}

// Queries the slot's key and opens an instance with `open` (table, class).
template <typename Slot, typename Open>
QxResult loadSlot(Object* o, Slot& s, uint8_t version, const char* failure, Open open) {
  if (s.table || !s.key[0]) return 0;
  void* table = nullptr;
  QxResult r = brk_InterfaceQuery(brokerOf(o), s.key, version, &s.cls, &table);
  if (r != 0) {
    emptySlot(s);
    return r;
  }
  // Stored before the open because the lambdas call ObjOpen through the slot's own table.
  s.table = static_cast<decltype(s.table)>(table);
  r = open(s);
  // Only the top bit makes a failure here: 0x81202000 undoes the load, while a nonzero word
  // without that bit keeps the component and loadSlot still returns 0.
  if (failed(r)) {
    TTSEG_LOG(o->record, kLogTrace, failure, s.key);
    brk_InterfaceRelease(brokerOf(o), table);
    emptySlot(s);
    return r;
  }
  return 0;
}

template <typename Slot>
QxResult unloadSlot(Object* o, Slot& s, bool onlyWithInstance, const char* message) {
  if (!s.table) return 0;
  // With onlyWithInstance set, as for the voice font, a slot without an instance skips ObjClose
  // and just gives its table back. The other two kinds call ObjClose whenever there is a table.
  if (!onlyWithInstance || s.instance) {
    QxResult r = s.table->ObjClose(s.instance);
    if (failed(r)) return r;
  }
  s.instance = nullptr;
  TTSEG_LOG(o->record, kLogTrace, message, s.key);
  // The release needs the table pointer, so it comes before emptySlot clears it.
  brk_InterfaceRelease(brokerOf(o), const_cast<void*>(static_cast<const void*>(s.table)));
  emptySlot(s);
  return 0;
}

}  // namespace

QxResult loadPreprocessor(Object* o) {
  // Unlike the other two kinds, this ObjOpen takes no class handle. The callbacks are passed by
  // address from the slot, with the instance as their user data, so they must be filled in before
  // the load.
  return loadSlot(o, o->pp, kPpVersion, "TTSEG Load PP: PP ObjOpen error handling: release PP interface %s",
                  [o](PpSlot& s) { return s.table->ObjOpen(o->resource, &s.callbacks, o, &s.instance); });
}

QxResult loadG2p(Object* o) {
  return loadSlot(o, o->g2p, kG2pTtsVersion, "TTSEG Load PP: G2P ObjOpen error handling: release G2P interface %s",
                  [o](G2pSlot& s) { return s.table->ObjOpen(s.cls, o->resource, &s.instance); });
}

QxResult loadVoiceFont(Object* o) {
  return loadSlot(o, o->vf, kVfVersion, "TTSEG Load Vf: VF ObjOpen error handling: release VF interface %s",
                  [o](VfSlot& s) { return s.table->ObjOpen(s.cls, o->resource, &s.callbacks, o, &s.instance); });
}

QxResult unloadPreprocessorSlot(Object* o, PpSlot& slot) {
  return unloadSlot(o, slot, false, "TTSEG Unload PP: release current PP interface %s");
}

QxResult unloadPreprocessor(Object* o) { return unloadPreprocessorSlot(o, o->pp); }

QxResult unloadG2p(Object* o) {
  return unloadSlot(o, o->g2p, false, "TTSEG Unload G2P: release current G2P interface %s");
}

QxResult unloadVoiceFont(Object* o) {
  return unloadSlot(o, o->vf, true, "TTSEG Unload VF: release current VF interface %s");
}

QxResult applyCustomG2p(Object* o, const CustomG2pEntry* list, const TtsegParam* params, uint16_t count,
                        uint32_t* results) {
  // The list ends at its first empty name or after kCustomG2pEntries entries, whichever comes
  // first.
  for (size_t i = 0; i < kCustomG2pEntries && list[i].name[0]; ++i) {
    const CustomG2pEntry& e = list[i];
    const bool load = e.operation == kCustomLoad;
    const uint32_t id = load ? kTtsegLoadCustomG2p : kTtsegUnloadCustomG2p;
    // This result stands when no grapheme-to-phoneme instance is loaded, so an unload then fails
    // just as a load does.
    QxResult r = qx::result(kUnsupported);
    if (o->g2p.instance) {
      r = ttseg_CustomG2pCommand(o, id, e.name);
      // An unload of a dictionary the component does not know is no failure.
      if (!load) r = 0;
    }
    if (r == 0) continue;
    // Both the command and the name must match. If the list loads "a" and then "b" and "a" fails,
    // each load parameter naming "a" is marked, an unload parameter naming "a" is not, and "b" is
    // never sent.
    for (uint16_t k = 0; params && results && k < count; ++k) {
      if (params[k].id == id && params[k].string && std::strcmp(params[k].string, e.name) == 0)
        results[k] = qx::result(kFailed);
    }
    return r;
  }
  return 0;
}

}  // namespace ttseg

using namespace ttseg;

QxResult ttseg_CustomG2pCommand(Object* o, uint32_t id, const char* name) {
  if (!o->g2p.instance) return qx::result(kUnsupported);
  // A component without a Command entry ignores the request and reports success, so applyCustomG2p
  // goes on to the next entry.
  if (!o->g2p.table->Command) return 0;
  uint32_t command = 0;
  switch (id) {
    case kTtsegLoadCustomG2p: command = kG2pCommandLoad; break;
    case kTtsegUnloadCustomG2p: command = kG2pCommandUnload; break;
    case 100: command = kG2pCommandReset; break;
    default: return qx::result(kUnsupported);
  }
  // The component gets a heap copy of at most 255 characters of the name.
  const size_t length = name ? strnlen(name, 255) : 0;
  char* copy = nullptr;
  if (name) {
    // A name of 300 characters gives length 255 and a block of 256 bytes, the last one for the
    // terminator. A null name skips this and is sent as a null pointer with length 0.
    if (!(copy = static_cast<char*>(heap_Alloc(o->record->heap, length + 1)))) return qx::result(kNoMemory);
    std::memcpy(copy, name, length);
    copy[length] = 0;
  }
  const G2pCommandRecord record{command, uint16_t(length), copy};
  QxResult r = o->g2p.table->Command(o->g2p.instance, &record);
  // The copy lives only for the duration of the command, so a component must not hold on to the
  // pointer.
  heap_Free(o->record->heap, copy);
  return r;
}
