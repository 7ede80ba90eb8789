#pragma once
// Readable forms of networks for the compiler's tests: rules built from
// words, references and links, the label sequences a network accepts, and
// a structural listing that shows node order, flags and successors.
#include <initializer_list>
#include <set>
#include <string>

#include "tests/recognizer/grammar/grammar_fixture.h"

namespace qtest {

// A node's label: the word's text, {rule} for an entry node, @rule for a
// reference, #tag for a tag and 0 for a null node.
std::string label(const GrmNode* n);
// Every label sequence from an initial to a final node with at most
// `maxLength` nodes, one per string, labels separated by spaces.
std::set<std::string> paths(GrmNode* const* nodes, uint32_t count, uint32_t maxLength = 6);
// One line per node in list order: label, I and F for initial and final,
// and the successors' places in the list.
std::string listing(GrmNode* const* nodes, uint32_t count);

// Builds rule bodies through the body primitives.
class RuleBuilder {
 public:
  explicit RuleBuilder(GrmHandle* g) : g_(g) {}
  // A defined rule with the flags (null name: anonymous).
  GrmRule* rule(const char16_t* name, uint32_t flags = 0);
  GrmNode* word(GrmRule* r, const char16_t* text, uint32_t flags = 0);
  GrmNode* ref(GrmRule* r, GrmRule* target, uint32_t flags = 0);
  void link(GrmNode* from, GrmNode* to);
  // Links the nodes one after another; the first becomes initial, the last
  // final.
  void chain(std::initializer_list<GrmNode*> nodes);

 private:
  GrmHandle* g_;
};

}  // namespace qtest
