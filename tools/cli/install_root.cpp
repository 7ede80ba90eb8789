/*
 * Makes the folder absolute and checks that it is a directory before handing it to the platform
 * layer, so a failed call leaves the platform root as it was.
 */
#include "tools/cli/install_root.h"

#include <filesystem>

#include "platform/plat_installroot.h"

namespace cli {

bool useInstallRoot(const std::string& folder, std::string* why) {
  std::error_code ec;
  const std::filesystem::path root = std::filesystem::absolute(folder, ec);
  if (ec || !std::filesystem::is_directory(root, ec)) {
    *why = "--root " + folder + ": no such folder (install into it with qolm-install --root)";
    return false;
  }
  plat::useInstallRoot(root.string());
  return true;
}

}  // namespace cli
