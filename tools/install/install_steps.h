#pragma once
// Carrying out a plan (install_plan.h) on the platform: the root and the
// registry store are those the platform layer is set to.
//
// Installing writes the registry values and keys first (so that a store that
// refuses changes stops it before anything else is written), then the
// folders and files, then the servers. Files are written beside their place
// and renamed over it, never rewritten in place (a running process may have
// the old one mapped); with `link` they are symbolic links to their sources.
// When a step fails, what the installation wrote is taken away again.
//
// Uninstalling removes each item when it is there and goes on past items
// that are not; afterwards registry keys and folders that the removals left
// empty are removed too, up to (not including) the roots.
#include <ostream>

#include "tools/install/install_plan.h"

namespace install {

// Each failure is written to `err` as one line.
bool installPlan(const Plan& plan, bool link, std::ostream& err);
bool uninstallPlan(const Plan& plan, std::ostream& err);

}  // namespace install
