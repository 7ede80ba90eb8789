#pragma once
// A log object as a logging factory would hand it out (an interface
// pointer to EngineLogObjectIface over a heap object): it records its
// calls, and "deleted" when it goes. Needs the object framework started.
#include <string>
#include <vector>

#include "sapi/recognizer/wrappers/engine_log.h"

namespace qtest {

// The log's interface pointer; its calls go to `calls`.
const void* newFakeLog(std::vector<std::string>* calls);

}  // namespace qtest
