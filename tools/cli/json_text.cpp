#include "tools/cli/json_text.h"

#include <cstdio>

namespace cli {

std::string jsonString(const std::string& text) {
  std::string out = "\"";
  // Unsigned, because a negative char from a UTF-8 sequence would pass the < 0x20 test.
  for (unsigned char c : text) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20) {
          char e[8];
          std::snprintf(e, sizeof e, "\\u%04x", c);
          out += e;
        } else {
          out += char(c);
        }
    }
  }
  return out + "\"";
}

}  // namespace cli
