// qolm-install: installs the servers and their data where the platform
// layer finds them, or takes them away again (install_command.h).
#include <iostream>

#include "tools/install/install_command.h"

int main(int argc, char** argv) {
  install::CommandIo io{std::cout, std::cerr, QOLM_DATA_DIRECTORY, QOLM_G2P_PLUGIN, QOLM_RECOGNIZER_SERVER,
                        {QOLM_TTS_SERVER, QOLM_TTS_CORE, QOLM_TTS_LOGGING},
                        {QOLM_TTS_SERVER_CE5, QOLM_TTS_CORE_CE5, QOLM_TTS_LOGGING}, QOLM_PAXELLOG_LIBRARY,
                        QOLM_RECOGNIZER_SERVER_CE5, QOLM_G2P_PLUGIN_CE5};
  return install::run(std::vector<std::string>(argv + 1, argv + argc), io);
}
