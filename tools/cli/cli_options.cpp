/*
 * Sorts a command line into operands and option values, and checks numbers given as text. parse
 * goes through the arguments once, finds each option in the caller's table by long name or letter,
 * and stores its value under the long name either way. It stops at the first error with the reason
 * in why, and what it had stored by then stays in out.
 */
#include "tools/cli/cli_options.h"

#include <cerrno>
#include <cstdlib>

namespace cli {

std::string Parsed::last(const std::string& name, const std::string& otherwise) const {
  auto it = values.find(name);
  return it == values.end() || it->second.empty() ? otherwise : it->second.back();
}

bool parse(const std::vector<std::string>& args, const std::vector<Option>& options, Parsed* out, std::string* why) {
  bool optionsEnded = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // A lone "-" and an empty argument are too short to be options, so they become operands.
    if (optionsEnded || a.size() < 2 || a[0] != '-') {
      out->operands.push_back(a);
      continue;
    }
    if (a == "--") {
      optionsEnded = true;
      continue;
    }
    // The value of option o, from the argument itself or the next one.
    const auto take = [&](const Option& o, const std::string& shown, const std::string* inline_) {
      if (!o.takesValue) {
        if (inline_) {
          *why = shown + " takes no value";
          return false;
        }
        out->values[o.name].push_back("");
        return true;
      }
      if (inline_) {
        out->values[o.name].push_back(*inline_);
        return true;
      }
      if (i + 1 >= args.size()) {
        *why = shown + " needs a value";
        return false;
      }
      // The next argument is taken whatever it looks like, so "-5" can be a value. Advancing i
      // keeps the outer loop from reading it again.
      out->values[o.name].push_back(args[++i]);
      return true;
    };
    if (a[1] == '-') {
      const size_t eq = a.find('=');
      const std::string name = a.substr(2, eq == std::string::npos ? std::string::npos : eq - 2);
      const Option* found = nullptr;
      for (const Option& o : options) {
        if (name == o.name) found = &o;
      }
      if (!found) {
        *why = "unknown option --" + name;
        return false;
      }
      const std::string value = eq == std::string::npos ? "" : a.substr(eq + 1);
      // A null pointer means no '=' was given. "--name=" passes an empty value instead, and the
      // next argument is left alone.
      if (!take(*found, "--" + name, eq == std::string::npos ? nullptr : &value)) return false;
      continue;
    }
    for (size_t k = 1; k < a.size(); ++k) {
      const Option* found = nullptr;
      for (const Option& o : options) {
        if (o.letter && o.letter == a[k]) found = &o;
      }
      if (!found) {
        *why = std::string("unknown option -") + a[k];
        return false;
      }
      const std::string shown = std::string("-") + a[k];
      // The rest of the bundle is the value: with h a flag and n taking a value, "-hn5" sets h and
      // gives n "5".
      if (found->takesValue && k + 1 < a.size()) {
        const std::string value = a.substr(k + 1);
        if (!take(*found, shown, &value)) return false;
        break;
      }
      if (!take(*found, shown, nullptr)) return false;
    }
  }
  return true;
}

bool number(const std::string& text, long low, long high, long* out) {
  if (text.empty() || text[0] == ' ' || text[0] == '+') return false;
  char* end = nullptr;
  errno = 0;
  const long v = std::strtol(text.c_str(), &end, 10);
  // errno catches a number too large for long, and *end catches trailing text as in "12x" or a
  // lone "-".
  if (errno || *end || v < low || v > high) return false;
  *out = v;
  return true;
}

}  // namespace cli
