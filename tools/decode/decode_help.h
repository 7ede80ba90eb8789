#pragma once
// qolm-decode's usage line and its --help text.
namespace decode {

extern const char kUsage[];
extern const char kHelp[];

}  // namespace decode
