// Choosing the conversion from the input and output types: pass-through, or
// a transliterator component found through the broker.
#include <cstdio>
#include <cstring>

#include "runtime/qx_edition.h"
#include "sapi/synthesizer/common/ascii_text.h"
#include "sapi/synthesizer/xcoder/xcoder_object.h"

namespace xcoder {

namespace {

constexpr char kStandard[] = "Standard";
constexpr char kUtf16[] = "UTF16_PlatformEndian";
constexpr char kUcs[] = "UCS_PlatformEndian";
// Only these five characters are compared, so an input type counts as UCS whatever follows
// "UCS_P", while an output type must match kUcs whole.
constexpr size_t kUcsPrefix = 5;  // "UCS_P"

QxResult query(Object* o, const char* key, uint8_t kind) {
  void* table = nullptr;
  QxResult r = o->broker ? brk_InterfaceQuery(o->broker, key, xlit::kSizedVersion, nullptr, &table)
                         : qx::result(0x88102007);
  if (r != 0 || !table) return r != 0 ? r : qx::result(0x88102007);
  o->xlit = static_cast<const XlitSizedInterface*>(table);
  o->kind = kind;
  return 0;
}

QxResult queryNamed(Object* o, const char* name, uint8_t kind) {
  // kTypeNameBytes already counts the NUL: the 5 characters of "xlit/", a name of 127 and its NUL
  // fill the 133 bytes exactly.
  char key[5 + kTypeNameBytes];
  std::snprintf(key, sizeof key, "xlit/%s", name);
  return query(o, key, kind);
}

// The first "xlit/*" component of the configuration.
QxResult queryFirst(Object* o, uint8_t kind) {
  if (!o->broker) return qx::result(0x88102007);
  ComponentNode* list = nullptr;
  QxResult r = brk_ComponentTableQuery(o->broker, "xlit/*", &list);
  if (r != 0) return r;
  // The key is read from the list node, so the query has to run before the list is released.
  r = list && list->key ? query(o, list->key, kind) : qx::result(0x8150200D);
  brk_ComponentTableRelease(o->broker, list);
  return r;
}

}  // namespace

void releaseTransliterator(Object* o) {
  if (o->xlit && o->broker) brk_InterfaceRelease(o->broker, const_cast<XlitSizedInterface*>(o->xlit));
  o->xlit = nullptr;
  o->kind = kNone;
}

// The old transliterator is released first, so a failed choice leaves none behind. A failure also
// leaves an error in status, which makes the next xcoder_Read or xcoder_Convert choose again.
QxResult choose(Object* o) {
  releaseTransliterator(o);
  const char* in = o->inputType;
  const char* out = o->outputType;
  if (tts::equalNoCase(in, out) || tts::equalNoCase(in, kStandard) || tts::equalNoCase(out, kStandard)) {
    o->passThrough = 1;
    o->status = 0;
    return 0;
  }
  QxResult r;
  if (tts::equalNoCase(in, kUtf16)) {
    // The UTF-16 to UCS-2 step is shared by all transliterators, so the first one found will do;
    // for a code page the output name selects it.
    r = tts::equalNoCase(out, kUcs) ? queryFirst(o, kUtf16ToUcs) : queryNamed(o, out, kUtf16ToPage);
  } else if (!tts::prefixNoCase(in, kUcs, kUcsPrefix)) {
    if (!tts::equalNoCase(out, kUcs)) {
      o->status = qx::result(0x88102007);
      return o->status;
    }
    r = queryNamed(o, in, kPageToUcs);
  } else {
    r = queryNamed(o, out, kUcsToPage);
  }
  if (r != 0) {
    // The status takes this fixed code, while the caller gets the error of the query itself.
    o->status = qx::result(0x88102007);
    return r;
  }
  o->passThrough = 0;
  o->status = 0;
  return 0;
}

}  // namespace xcoder
