/*
 * Points the platform root and the registry store at one host folder.
 */
#include "platform/plat_installroot.h"

#include "platform/plat_path.h"
#include "platform/plat_registry.h"

namespace plat {

void useInstallRoot(const std::string& hostDirectory) {
  setRootDirectory(hostDirectory);
  // An empty folder is passed on as empty, not turned into "/registry".
  registrySetDirectory(hostDirectory.empty() ? "" : hostDirectory + "/" + kInstallRegistryFolder);
}

}  // namespace plat
