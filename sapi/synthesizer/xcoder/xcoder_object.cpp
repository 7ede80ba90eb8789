// Transcoder objects: open and close, the character-set types and the
// parameter listeners that follow them.
#include <cstring>

#include "runtime/qx_edition.h"
#include "runtime/qx_heap.h"
#include "runtime/qx_rsrc.h"
#include "sapi/synthesizer/common/ascii_text.h"
#include "sapi/synthesizer/xcoder/xcoder_object.h"

namespace xcoder {

namespace {

constexpr QxResult kBadArgument = 0x88102007;
constexpr QxResult kPending = 0x8810200E;

// Stores the name as the type unless it is null, empty or too long; a name
// equal to the current one (ignoring case) changes nothing.
QxResult setType(Object* o, char* type, const char* name, size_t length) {
  // The longest name accepted has 127 characters, since the NUL needs the last byte of the type
  // field.
  if (!name || length == 0 || length >= kTypeNameBytes) return qx::result(kBadArgument);
  char copy[kTypeNameBytes];
  std::memcpy(copy, name, length);
  copy[length] = 0;
  // Returning before the status is touched keeps the current transliterator in use when the same
  // name is set again.
  if (tts::equalNoCase(type, copy)) return 0;
  std::memcpy(type, copy, length + 1);
  // The pending code has the error bit set, which xcoder_Read and xcoder_Convert test before they
  // work; the old transliterator stays held until choose replaces it.
  o->status = qx::result(kPending);
  return 0;
}

QxResult setTypeText(Object* o, char* type, const char* name) {
  // The scan stops at 128, so a longer name yields exactly 128 and setType rejects it without
  // reading further.
  return setType(o, type, name, name ? strnlen(name, kTypeNameBytes) : 0);
}

// The listeners take the parameter's value as the container holds it now,
// with its size: a value need not end in a NUL.
void follow(Object* o, char* type, const char* name) {
  const void* value = nullptr;
  uint32_t size = 0;
  if (!o->params || paramc_ParamGet(o->params, name, &value, &size) != 0 || !value) return;
  const char* text = static_cast<const char*>(value);
  // The result is dropped: a value that is empty or too long leaves the previous type in force.
  setType(o, type, text, strnlen(text, size));
}

void inputChanged(void* user, const char* name, const void*) {
  auto* o = static_cast<Object*>(user);
  follow(o, o->inputType, name);
}

void outputChanged(void* user, const char* name, const void*) {
  auto* o = static_cast<Object*>(user);
  follow(o, o->outputType, name);
}

// Reads the named parameter as the type, creating it with the default when
// missing, and listens to it.
void bindParameter(Object* o, const char* param, char* paramName, char* type, const char* fallback,
                   ParamListener* listener, ParamNotifyFn notify) {
  if (!param) return;
  // At most 63 characters are copied; the last byte stays zero because the object comes from
  // heap_Calloc.
  std::strncpy(paramName, param, kParamNameBytes - 1);
  if (!o->params) {
    setTypeText(o, type, fallback);
    return;
  }
  const void* value = nullptr;
  uint32_t size = 0;
  if (paramc_ParamGet(o->params, paramName, &value, &size) == 0 && value) {
    const char* text = static_cast<const char*>(value);
    setType(o, type, text, strnlen(text, size));
  } else {
    // The size includes the NUL, so "Standard" is stored with 9 bytes. The listener is added only
    // afterwards, so this write does not call it.
    paramc_ParamSetDefault(o->params, paramName, fallback, uint32_t(std::strlen(fallback) + 1));
    setTypeText(o, type, fallback);
  }
  *listener = ParamListener{o, nullptr, notify};
  // Registered under the stored copy of the name, because xcoder_ObjClose removes the listener by
  // that same copy. A non-null notify in the record tells it that there is one to remove.
  paramc_ListenerAdd(o->params, paramName, o, nullptr, notify);
}

const char* g_platformUcsName = nullptr;

}  // namespace

// Every entry point that takes an object handle goes through this check of tag and record size;
// *out is written only on success.
QxResult checkObject(SafeHandle handle, Object** out) {
  QxResult r = safeh_HandleCheck(handle, kXcoderObjectTag, sizeof(Object));
  if (r != 0) return r;
  *out = static_cast<Object*>(handle.ptr);
  return 0;
}

}  // namespace xcoder

using namespace xcoder;

extern "C" {

// Null until the first xcoder_ClassOpen; the text is static, so the caller must not free it.
const char* xcoder_PlatformUcsName(void) { return g_platformUcsName; }

// The class has no state of its own: its handle carries a null pointer and just the tag, and
// closing it has nothing to free.
QxResult xcoder_ClassOpen(BrokerObject*, HeapHandle, SafeHandle* out) {
  static const char kUcs2Le[] = "UCS-2LE";
  if (!g_platformUcsName) g_platformUcsName = kUcs2Le;
  if (out) *out = SafeHandle{nullptr, kXcoderClassTag};
  return 0;
}

QxResult xcoder_ClassClose(SafeHandle) { return 0; }

// Heap, parameter container and broker all come from the resource record. When neither parameter
// is named, both types stay the empty strings of the zeroed object; they compare equal, so the
// first choice is pass-through.
QxResult xcoder_ObjOpen(SafeHandle, ResourceHandle resource, const char* inputParam, const char* outputParam,
                        SafeHandle* out) {
  ResourceRecord* record = nullptr;
  if (!out || !resource.ptr || InitRsrcFunction(resource, &record) != 0) return qx::result(kBadArgument);
  // From here on a failed allocation leaves the caller with a null handle.
  safeh_GetNullHandle(out);
  auto* o = static_cast<Object*>(heap_Calloc(record->heap, 1, sizeof(Object)));
  if (!o) return qx::result(0x8810200A);
  o->resource = resource;
  o->heap = record->heap;
  o->params = static_cast<ParamContainer*>(record->paramContainer);
  o->broker = static_cast<BrokerObject*>(record->brokerObject);
  o->status = qx::result(kBadArgument);
  bindParameter(o, inputParam, o->inputParam, o->inputType, "Standard", &o->inputListener, inputChanged);
  bindParameter(o, outputParam, o->outputParam, o->outputType, "", &o->outputListener, outputChanged);
  // Nothing is chosen yet: the first read or conversion chooses.
  o->status = qx::result(kBadArgument);
  *out = SafeHandle{o, kXcoderObjectTag};
  return 0;
}

QxResult xcoder_ObjClose(SafeHandle object) {
  Object* o = nullptr;
  QxResult r = checkObject(object, &o);
  if (r != 0) return r;
  // The listeners hold the object as their user pointer, so they are removed before anything is
  // freed; a later parameter change would otherwise reach freed memory.
  if (o->params) {
    if (o->inputListener.notify)
      paramc_ListenerRemove(o->params, o->inputParam, o, nullptr, o->inputListener.notify);
    if (o->outputListener.notify)
      paramc_ListenerRemove(o->params, o->outputParam, o, nullptr, o->outputListener.notify);
  }
  releaseTransliterator(o);
  freePieces(o);
  heap_Free(o->heap, o->buffer);
  // The object goes last, since the frees before it take the heap and their pointers from it.
  heap_Free(o->heap, o);
  return 0;
}

// Prepares for a new text: positions count from 0 again, and refill allocates a new buffer on the
// next read. Types, listeners and the chosen transliterator are kept.
QxResult xcoder_Reset(SafeHandle object) {
  Object* o = nullptr;
  QxResult r = checkObject(object, &o);
  if (r != 0) return r;
  freePieces(o);
  heap_Free(o->heap, o->buffer);
  o->buffer = nullptr;
  o->held = o->consumed = o->total = 0;
  o->lastRead = 0;
  return 0;
}

// Only stores the name, as xcoder_SetOutputType does; success does not mean that a conversion
// exists for it, because the choice waits for the next read or conversion.
QxResult xcoder_SetInputType(SafeHandle object, const char* name) {
  Object* o = nullptr;
  QxResult r = checkObject(object, &o);
  return r != 0 ? r : setTypeText(o, o->inputType, name);
}

QxResult xcoder_SetOutputType(SafeHandle object, const char* name) {
  Object* o = nullptr;
  QxResult r = checkObject(object, &o);
  return r != 0 ? r : setTypeText(o, o->outputType, name);
}

QxResult xcoder_GetInputType(SafeHandle object, char* buffer, uint32_t size) {
  Object* o = nullptr;
  QxResult r = checkObject(object, &o);
  if (r != 0) return r;
  const size_t length = std::strlen(o->inputType);
  // The NUL needs room too: "Standard" has 8 characters and takes a buffer of at least 9 bytes.
  if (!buffer || size <= length) return qx::result(0x88102009);
  std::memcpy(buffer, o->inputType, length + 1);
  return 0;
}

// Unlike the single setters this chooses at once, even if both names are unchanged, so the result
// tells whether the pair can be converted.
QxResult xcoder_SetTypes(SafeHandle object, const char* input, const char* output) {
  Object* o = nullptr;
  QxResult r = checkObject(object, &o);
  if (r != 0) return r;
  // The input is stored first: if the output name is then rejected, the new input type remains
  // beside the old output type.
  if (setTypeText(o, o->inputType, input) != 0 || setTypeText(o, o->outputType, output) != 0) {
    o->status = qx::result(kBadArgument);
    return o->status;
  }
  return choose(o);
}

}  // extern "C"
