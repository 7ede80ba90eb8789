// The server library's COM entry points: its one class, the voice, and the
// process-wide engine state started at load and ended at unload. The class
// keys are written by the installer: the library carries no registration
// script of its own.
#include "platform/atl/atl_factory.h"
#include "platform/atl/atl_module.h"
#include "platform/plat_dynlib.h"
#include "sapi/synthesizer/engine/tts_class_id.h"
#include "sapi/synthesizer/engine/tts_engine_object.h"
#include "sapi/synthesizer/engine/tts_singleton.h"

namespace {

constexpr atl::ClassEntry kClasses[] = {
    atl::classEntry<tts::CTTSEngObj>(tts::CLSID_QOLMTL_DvEngine),
};

constexpr com::TypeLibInfo kTypeLib{tts::LIBID_TL_SAPI5_DVLib, 1, 0, 0, u"TL_SAPI5_DV 1.0 Type Library"};

constinit atl::Module gModule{kClasses, {}, &kTypeLib};

}  // namespace

extern "C" {

int DllMain(void* module, uint32_t reason, void*) {
  if (reason == plat::kDllProcessAttach) {
    tts::Singleton::GetInstance();
    gModule.start(static_cast<plat::Module*>(module));
    plat::disableThreadLibraryCalls(static_cast<plat::Module*>(module));
  } else if (reason == plat::kDllProcessDetach) {
    gModule.end();
    tts::Singleton::Destroy();
  }
  return 1;
}

HRESULT DllGetClassObject(const CLSID& clsid, const IID& iid, void** out) {
  return gModule.getClassObject(clsid, iid, out);
}

HRESULT DllCanUnloadNow() {
  if (gModule.canUnloadNow() != S_OK) return S_FALSE;
  tts::Singleton::Destroy();
  return S_OK;
}

HRESULT DllRegisterServer() { return gModule.registerServer(); }
HRESULT DllUnregisterServer() { return gModule.unregisterServer(); }

}  // extern "C"
