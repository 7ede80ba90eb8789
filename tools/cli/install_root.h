#pragma once
// The tools' --root: the folder qolm-install installed into, which must
// exist. It becomes the platform root and the registry store its
// "registry" folder (plat_installroot.h).
#include <string>

namespace cli {

// false with the reason when the folder does not exist.
bool useInstallRoot(const std::string& folder, std::string* why);

}  // namespace cli
