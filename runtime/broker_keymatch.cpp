// Key matching of the broker's tag lookups, component tables and string
// queries. A "*" (a run of them counts as one) in either key makes the other
// key skip ahead to the first occurrence of the character after the "*", or
// to its end when the "*" is last; there is no backtracking, so a*c does not
// match abcbc. Keys that both hold a "*" never match.
#include <cstring>

#include "runtime/broker_config.h"

namespace qx::broker {
namespace {

// Steps past the run of "*" at `star` and moves `other` to where the rest of
// the starred key must continue.
void skipWildcard(const char*& star, const char*& other) {
  while (*star == '*') ++star;
  const char* next = *star ? std::strchr(other, *star) : nullptr;
  other = next ? next : other + std::strlen(other);
}

}  // namespace

bool keysMatch(const char* a, const char* b) {
  if (std::strchr(a, '*') && std::strchr(b, '*')) return false;
  while (*a && *b) {
    if (*a == '*') {
      skipWildcard(a, b);
    } else if (*b == '*') {
      skipWildcard(b, a);
    } else if (*a++ != *b++) {
      return false;
    }
  }
  return *a == 0 && *b == 0;
}

}  // namespace qx::broker
