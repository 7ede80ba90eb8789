#pragma once
// One folder for a whole installation, as the tools' --root option names it:
// the platform root (plat_path.h) is the folder itself and the registry
// store (plat_registry.h) lives in its sub-folder "registry". Installations
// in different folders do not see each other, and every tool given the same
// folder sees the same one.
#include <string>

namespace plat {

inline constexpr char kInstallRegistryFolder[] = "registry";

// Sets both; an empty folder returns both to their own settings
// (QOLM_ROOT, QOLM_REGISTRY_DIR and their defaults).
void useInstallRoot(const std::string& hostDirectory);

}  // namespace plat
