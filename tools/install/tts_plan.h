#pragma once
// What the text-to-speech server needs installed: the server library with
// its class, the core components' library and the logging component in the
// server's folder, the broker configuration "qxconfig.ini" there with a
// complete English voice set over them, the English phone-set conversion
// table, and the voice token that names the class.
#include <string>

#include "tools/install/install_plan.h"

namespace install {

struct TtsParts {
  std::string server;   // the server library (lib<name>.so); "" installs no server
  std::string core;     // the core components' library
  std::string logging;  // the logging component; "" for none
};

void addTextToSpeech(Plan* plan, const TtsParts& parts);

// The configuration and the conversion table as they are written; the
// configuration names the server library as the parts install it.
std::string ttsConfiguration(const TtsParts& parts);
std::string englishConversionTable();

}  // namespace install
