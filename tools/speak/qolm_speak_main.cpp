// qolm-speak: speaks text or speech markup through the installed voice and
// writes a WAV file (speak_command.h).
#include <unistd.h>

#include <iostream>

#include "tools/speak/speak_command.h"

int main(int argc, char** argv) {
  speak::CommandIo io{std::cout, std::cerr, 0, ::isatty(1) == 1};
  return speak::run(std::vector<std::string>(argv + 1, argv + argc), io);
}
