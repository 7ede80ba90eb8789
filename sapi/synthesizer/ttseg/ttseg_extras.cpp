// What an instance opens beside its voice: the audio fetcher, registered in
// the instance's object registry as "AUDIO_FETCHER" for the components;
// the message-dump component; and the network object an outside component
// registers as "INET", held while components are loaded.
#include "sapi/synthesizer/ttseg/ttseg_component.h"
#include "sapi/synthesizer/ttseg/ttseg_log.h"

namespace ttseg {

namespace {

// Ties an instance to helper objects, two of them shared by name through its object registry.
// openAudioFetcher creates a fetcher and publishes its table and handle; ttseg_ResetAudioFetcher
// borrows it from the registry, and closeAudioFetcher withdraws and destroys it. Both look at
// audioFetcherRegistered first and do nothing when it is clear. A successful objc_GetObject is
// matched by an objc_ReleaseObject, which for the network object comes later, in releaseInet. The
// dump component is not registered: its function goes into the voice font's callbacks instead.
constexpr char kAudioFetcherName[] = "AUDIO_FETCHER";
constexpr char kInetName[] = "INET";

}  // namespace

QxResult openAudioFetcher(Object* o) {
  Class* c = nullptr;
  if (checkClass(o->cls, &c) != 0) return qx::result(kBadHandle);
  void* table = nullptr;
  QxResult r = brk_InterfaceQuery(brokerOf(o), "audiofetch", kAudioFetchVersion, nullptr, &table);
  if (r != 0) return r;
  ObjectRegistry* registry = registryOf(o);
  if (!registry) return 0;
  const auto* fetcher = static_cast<const AudioFetchInterface*>(table);
  SafeHandle handle{};
  r = fetcher->ObjOpen(SafeHandle{}, o->resource, &handle);
  if (!failed(r)) {
    const RegisteredObject registered{1, table, handle, 0};
    r = objc_RegisterObject(registry, kAudioFetcherName, &registered);
  }
  // Reached by a failed open and by a failed registration. Only the second can leave a handle to
  // close, and the object has to be closed while its table is still held.
  if (failed(r)) {
    if (handle.ptr) fetcher->ObjClose(handle);
    brk_InterfaceRelease(brokerOf(o), table);
    return r;
  }
  o->audioFetcherRegistered = 1;
  return 0;
}

void closeAudioFetcher(Object* o) {
  ObjectRegistry* registry = registryOf(o);
  if (!o->audioFetcherRegistered || !registry) return;
  RegisteredObject* registered = nullptr;
  if (objc_GetObject(registry, kAudioFetcherName, &registered) == 0) {
    // Copied by value because the entry belongs to the registry and is withdrawn two lines further
    // on, while its table and handle are still needed to close the object.
    const RegisteredObject held = *registered;
    objc_ReleaseObject(registry, kAudioFetcherName);
    objc_UnregisterObject(registry, kAudioFetcherName);
    static_cast<const AudioFetchInterface*>(held.interfaceTable)->ObjClose(held.object);
    brk_InterfaceRelease(brokerOf(o), held.interfaceTable);
  }
  o->audioFetcherRegistered = 0;
}

void openDumpComponent(Object* o) {
  void* table = nullptr;
  // The component is optional: without it the instance simply keeps dump null, and tearDown then
  // has nothing to release.
  if (brk_InterfaceQuery(brokerOf(o), "vqt/logging", kMsgDumpVersion, nullptr, &table) != 0 || !table) return;
  o->dump = static_cast<const MsgDumpInterface*>(table);
  o->vf.callbacks.logger = o->dumpObject;
  o->vf.callbacks.dumpFn = o->dump->reserved[0];
}

void acquireInet(Object* o) {
  ObjectRegistry* registry = registryOf(o);
  RegisteredObject* registered = nullptr;
  if (registry && objc_GetObject(registry, kInetName, &registered) == 0) {
    o->inet.table = static_cast<const InetInterface*>(registered->interfaceTable);
    o->inet.object = registered->object;
  }
  // Set even when nothing was found, so it records that the lookup was made. Whether an object is
  // really held shows in the table, which is why releaseInet tests both.
  o->inet.acquired = 1;
}

// Forgets the network object, so that the next load looks it up again.
void releaseInet(Object* o) {
  if (o->inet.acquired && o->inet.table) objc_ReleaseObject(registryOf(o), kInetName);
  o->inet.table = nullptr;
  safeh_GetNullHandle(&o->inet.object);
  o->inet.acquired = 0;
}

}  // namespace ttseg

using namespace ttseg;

QxResult ttseg_ResetAudioFetcher(Object* o) {
  ObjectRegistry* registry = registryOf(o);
  if (!o->audioFetcherRegistered || !registry) return 0;
  RegisteredObject* registered = nullptr;
  QxResult r = objc_GetObject(registry, kAudioFetcherName, &registered);
  if (r != 0) return r;
  r = static_cast<const AudioFetchInterface*>(registered->interfaceTable)->Reset(registered->object, registered);
  // The borrowed reference goes back even when Reset fails, and the caller still gets the result
  // of Reset.
  objc_ReleaseObject(registry, kAudioFetcherName);
  return r;
}
