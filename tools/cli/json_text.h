#pragma once
// JSON strings for the speech tools' JSON lines.
#include <string>

namespace cli {

// The text (UTF-8) as a JSON string literal, quotes included.
std::string jsonString(const std::string& text);

}  // namespace cli
