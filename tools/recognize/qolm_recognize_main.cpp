// qolm-recognize: recognizes WAV files against an XML grammar through the
// installed recognizer server (recognize_command.h).
#include <iostream>

#include "tools/recognize/recognize_command.h"

int main(int argc, char** argv) {
  recognize::CommandIo io{std::cout, std::cerr, 0};
  return recognize::run(std::vector<std::string>(argv + 1, argv + argc), io);
}
