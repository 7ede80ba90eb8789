// The recognizer engine server's module: its one class, CSREngine, made
// through the class factory, and its registration: the type library and
// the AppID entry "sreng" named by "sreng.DLL". The class key and the
// speech runtime's recognizer token are the installer's.
#include "platform/atl/atl_factory.h"
#include "platform/atl/atl_module.h"
#include "platform/plat_dynlib.h"
#include "sapi/recognizer/engine/engine_class.h"
#include "sapi/recognizer/engine/sr_engine.h"

namespace {

constexpr atl::RegistryEntry kModuleScript[] = {
    {atl::Root::kClassesRoot, u"AppID\\{0574FAFD-9FAA-4B62-975E-95C761E34AD2}", nullptr, u"sreng"},
    {atl::Root::kClassesRoot, u"AppID\\sreng.DLL", u"AppID", srengine::kAppIdText},
};

#if QX_EDITION_CE5
// The CE 5 edition's class script: its ProgIDs (each naming the class, the
// version-independent one its current version) and the threading model.
#define QOLM_SRENGINE_CLSID u"{52DB64EE-3FCC-4570-AE3C-C6E8D4EF8DF0}"
constexpr atl::RegistryEntry kClassScript[] = {
    {atl::Root::kClassesRoot, u"QOLMSREngine.QOLMSREngine.1", nullptr, u"SREngine Class"},
    {atl::Root::kClassesRoot, u"QOLMSREngine.QOLMSREngine.1\\CLSID", nullptr, QOLM_SRENGINE_CLSID},
    {atl::Root::kClassesRoot, u"QOLMSREngine.QOLMSREngine", nullptr, u"SREngine Class"},
    {atl::Root::kClassesRoot, u"QOLMSREngine.QOLMSREngine\\CLSID", nullptr, QOLM_SRENGINE_CLSID},
    {atl::Root::kClassesRoot, u"QOLMSREngine.QOLMSREngine\\CurVer", nullptr, srengine::kProgId},
    {atl::Root::kClassesRoot, u"CLSID\\" QOLM_SRENGINE_CLSID u"\\ProgID", nullptr, srengine::kProgId},
    {atl::Root::kClassesRoot, u"CLSID\\" QOLM_SRENGINE_CLSID u"\\VersionIndependentProgID", nullptr,
     srengine::kIndependentProgId},
    {atl::Root::kClassesRoot, u"CLSID\\" QOLM_SRENGINE_CLSID u"\\InprocServer32", u"ThreadingModel", u"Both"},
};
#undef QOLM_SRENGINE_CLSID
static_assert(srengine::kEngineClassCe5 == com::guid("{52DB64EE-3FCC-4570-AE3C-C6E8D4EF8DF0}"));
constexpr atl::ClassEntry kClasses[] = {atl::classEntry<CSREngine>(srengine::kEngineClass, kClassScript)};
#else
constexpr atl::ClassEntry kClasses[] = {atl::classEntry<CSREngine>(srengine::kEngineClass)};
#endif

constinit atl::Module gModule{kClasses, kModuleScript, &srengine::kTypeLib};

}  // namespace

extern "C" {

int DllMain(void* module, uint32_t reason, void*) {
  if (reason == plat::kDllProcessAttach) {
    gModule.start(static_cast<plat::Module*>(module));
    plat::disableThreadLibraryCalls(static_cast<plat::Module*>(module));
  } else if (reason == plat::kDllProcessDetach) {
    gModule.end();
  }
  return 1;
}

HRESULT DllGetClassObject(const CLSID& clsid, const IID& iid, void** out) {
  return gModule.getClassObject(clsid, iid, out);
}
HRESULT DllCanUnloadNow() { return gModule.canUnloadNow(); }
HRESULT DllRegisterServer() { return gModule.registerServer(); }
HRESULT DllUnregisterServer() { return gModule.unregisterServer(); }

}  // extern "C"
