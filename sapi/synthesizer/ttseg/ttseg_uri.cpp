// Speaking from a URI through the network object an outside component
// registers as "INET": the fetch into a property map and a stream, which
// then replaces the adapter's input callback until the end of the speak.
#include <cstdlib>

#include "sapi/synthesizer/ttseg/ttseg_component.h"
#include "sapi/synthesizer/ttseg/ttseg_log.h"
#include "sapi/synthesizer/ttseg/ttseg_speak.h"

namespace ttseg {

namespace {

constexpr char kInetPropertiesName[] = "INET_PROPERTIES";
constexpr QxResult kEmptyResource = 0x81202800;
constexpr QxResult kNothingRead = 0x83202003;

// The URI stream reader, the input source while a URI is spoken.
QxResult readUri(void* user, uint32_t* length, char* buffer) {
  auto* o = static_cast<Object*>(user);
  uint32_t got = *length;
  const QxResult r = o->inet.table->Read(o->inet.object, buffer, &got, o->uriStream);
  if (failed(r)) {
    *length = 0;
    return r;
  }
  *length = got < *length ? got : *length;
  return *length == 0 ? kNothingRead : 0;
}

// The size may come as a number or as decimal text: "2048" gives 2048, while null text or text
// with no leading digits gives 0, which openUri treats as an empty resource.
uint64_t sizeOf(const InetValue& v) {
  if (v.type != kInetValueText) return v.number;
  return v.text ? std::strtoull(v.text, nullptr, 10) : 0;
}

}  // namespace

QxResult registerInetProperties(Object* o, SafeHandle stream) {
  // Without a stream, an inet object or a registry there is nothing to publish, and that counts as
  // success.
  if (!stream.ptr || !o->inet.table || !registryOf(o)) return 0;
  const RegisteredObject properties{1, const_cast<InetInterface*>(o->inet.table), stream, 0};
  QxResult r = objc_RegisterObject(registryOf(o), kInetPropertiesName, &properties);
  if (r == 0) o->inetPropertiesRegistered = 1;
  return r;
}

void unregisterInetProperties(Object* o) {
  if (!o->inetPropertiesRegistered) return;
  objc_UnregisterObject(registryOf(o), kInetPropertiesName);
  o->inetPropertiesRegistered = 0;
}

// A step that fails returns at once and leaves what is already open in o->uri and o->uriStream,
// where closeUri finds it.
QxResult openUri(Object* o, const char* uri, SafeHandle stream, const char** contentType, bool* endNow) {
  *endNow = false;
  ResourceRecord* record = o->record;
  const InetInterface* inet = o->inet.table;
  if (!inet) {
    TTSEG_LOG(record, kLogError, "No inet object available for speak from URI");
    return qx::result(kUnsupported);
  }
  QxResult r = inet->MapCreate(o->resource, &o->uri.map);
  if (r != 0) {
    // closeUri tests the handle's ptr, so a failed create or fetch must leave a null handle or
    // closeUri would release something that was not opened.
    safeh_GetNullHandle(&o->uri.map);
    TTSEG_LOG(record, kLogError, "Inet map create for speak from URI stream info failed");
    return r;
  }
  if ((r = inet->Fetch(o->inet.object, uri, 0, 0, stream, o->uri.map, &o->uriStream)) != 0) {
    safeh_GetNullHandle(&o->uriStream);
    TTSEG_LOG(record, kLogError, "Inet fetch for speak from URI failed");
    return r;
  }
  InetValue size{};
  if ((r = inet->MapGetProperty(o->uri.map, "inet.info.sizeBytes", &size)) != 0) {
    TTSEG_LOG(record, kLogError, "Inet_MapGetProperty(info_size_bytes) for speak from URI failed");
    return r;
  }
  if (sizeOf(size) == 0) return kEmptyResource;
  // A content type given by the caller wins. Otherwise the pointer handed out is the text inside
  // o->uri.contentType, which closeUri frees, so it must not be used after that.
  if (!*contentType) {
    if ((r = inet->MapGetProperty(o->uri.map, "inet.info.mimeType", &o->uri.contentType)) != 0) {
      TTSEG_LOG(record, kLogError, "Inet_MapGetProperty(contentType) for speak from URI failed");
      return r;
    }
    o->uri.contentTypeHeld = 1;
    if (o->uri.contentType.type != kInetValueText || !o->uri.contentType.text) {
      TTSEG_LOG(record, kLogError, "Bad param ID for speak from URI failed");
      *endNow = true;
      return 0;
    }
    *contentType = o->uri.contentType.text;
  }
  // The input is switched last, so a failure above leaves the previous source in place.
  o->input = InputSource{readUri, o};
  return 0;
}

void closeUri(Object* o) {
  const InetInterface* inet = o->inet.table;
  if (!inet) return;
  // The content type parameter belongs to the map and has to be freed before the map is destroyed.
  if (o->uri.map.ptr) {
    if (o->uri.contentTypeHeld && inet->MapFreeParam(o->uri.map, &o->uri.contentType) != 0)
      TTSEG_LOG(o->record, kLogError, "inet_MapFreeParam for speak from URI failed");
    inet->MapDestroy(o->uri.map);
  }
  if (o->uriStream.ptr) inet->Close(o->inet.object, o->uriStream);
  safeh_GetNullHandle(&o->uriStream);
  o->uri = UriState{};
}

}  // namespace ttseg
