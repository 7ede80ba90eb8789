#pragma once
// GNU-style command lines for the speech tools: long options as --name
// VALUE or --name=VALUE, short ones as -x VALUE or -xVALUE, flags without
// values (short flags may be bundled: -hq), "--" ending the options, and
// "-" taken as an operand (standard input or output).
#include <map>
#include <string>
#include <vector>

namespace cli {

struct Option {
  const char* name;     // long name, without "--"
  char letter;          // short name, or 0
  bool takesValue;
};

struct Parsed {
  std::map<std::string, std::vector<std::string>> values;  // by long name; a flag has one empty value per use
  std::vector<std::string> operands;

  bool has(const std::string& name) const { return values.count(name) != 0; }
  // The last value given for the option, or `otherwise`.
  std::string last(const std::string& name, const std::string& otherwise = "") const;
};

// false with the reason ("unknown option --x", "--root needs a value",
// "--json takes no value").
bool parse(const std::vector<std::string>& args, const std::vector<Option>& options, Parsed* out, std::string* why);

// A whole decimal number from `low` to `high`.
bool number(const std::string& text, long low, long high, long* out);

}  // namespace cli
