/*
 * Finds the cheapest way to lay an utterance's frames over a chain of units, by dynamic
 * programming. Both entry points first flatten the chain into a list of nodes, one per state of
 * each unit. align fills a table of costs frame by frame and walks back from the best end node,
 * while uniformAlignment spreads the frames by a formula. Either way the result is a path of node
 * indices, which fromPath turns into model states and segments.
 */
#include "tools/train/viterbi_aligner.h"

#include <limits>

namespace train {

namespace {

constexpr double kNever = std::numeric_limits<double>::infinity();

struct Node {
  size_t unit;
  uint32_t state;
  uint32_t distinct;            // index of the state among the chain's distinct states
  std::vector<size_t> entries;  // nodes a frame may come from, besides this one
};

struct Flat {
  std::vector<Node> nodes;
  std::vector<uint32_t> distinct;  // the chain's distinct model states
  std::vector<size_t> starts, ends;
};

// Example: unit A with two states, an optional B with one and C with one give nodes 0, 1, 2 and 3.
// Node 3 can be entered from 2 or, skipping B, from 1; starts is {0} and ends is {3}.
Flat flatten(const Chain& chain) {
  Flat f;
  std::vector<size_t> firstNode, lastNode;
  for (size_t u = 0; u < chain.units.size(); ++u) {
    firstNode.push_back(f.nodes.size());
    for (uint32_t s : chain.units[u].states) {
      uint32_t d = 0;
      while (d < f.distinct.size() && f.distinct[d] != s) ++d;
      if (d == f.distinct.size()) f.distinct.push_back(s);
      Node n{u, s, d, {}};
      if (f.nodes.size() > firstNode[u]) {
        n.entries.push_back(f.nodes.size() - 1);
      } else {
        // The unit's first state follows the last state of the unit before,
        // or of any earlier unit when only optional units lie between.
        for (size_t v = u; v-- > 0;) {
          if (!chain.units[v].states.empty()) n.entries.push_back(lastNode[v]);
          if (!chain.units[v].optional) break;
        }
      }
      f.nodes.push_back(n);
    }
    lastNode.push_back(f.nodes.size() - 1);
    // A unit without states has no last node. The value stored here is not used, because both
    // readers of lastNode test for empty states first.
    if (chain.units[u].states.empty()) lastNode.back() = firstNode[u] - 1;
  }
  for (size_t u = 0; u < chain.units.size(); ++u) {
    if (!chain.units[u].states.empty()) f.starts.push_back(firstNode[u]);
    if (!chain.units[u].optional) break;
  }
  for (size_t u = chain.units.size(); u-- > 0;) {
    if (!chain.units[u].states.empty()) f.ends.push_back(lastNode[u]);
    if (!chain.units[u].optional) break;
  }
  return f;
}

// Segments are split by comparing nodes, not model states, so two neighbouring nodes that share a
// model state still get separate stateSegments. The cost stays 0 here.
Alignment fromPath(const Flat& f, const std::vector<size_t>& path) {
  Alignment a;
  a.ok = true;
  for (size_t t = 0; t < path.size(); ++t) {
    const Node& n = f.nodes[path[t]];
    a.states.push_back(n.state);
    if (t == 0 || path[t] != path[t - 1]) a.stateSegments.push_back({n.unit, t, t + 1});
    else a.stateSegments.back().end = t + 1;
    if (t == 0 || n.unit != f.nodes[path[t - 1]].unit) a.segments.push_back({n.unit, t, t + 1});
    else a.segments.back().end = t + 1;
  }
  return a;
}

}  // namespace

Alignment align(const Chain& chain, size_t frames, const StateCost& cost) {
  const Flat f = flatten(chain);
  const size_t n = f.nodes.size();
  if (frames == 0 || n == 0) return {};
  // prev[i] is the least cost of a path ending in node i at the frame before; infinity marks a
  // node no path has reached.
  std::vector<double> local(f.distinct.size()), prev(n, kNever), next(n);
  std::vector<uint32_t> back(frames * n);
  for (size_t t = 0; t < frames; ++t) {
    for (size_t d = 0; d < f.distinct.size(); ++d) local[d] = cost(t, f.distinct[d]);
    for (size_t i = 0; i < n; ++i) {
      double best = kNever;
      size_t from = i;
      if (t == 0) {
        for (size_t s : f.starts) {
          if (s == i) best = 0;
        }
      } else {
        best = prev[i];
        for (size_t e : f.nodes[i].entries) {
          // The strict comparison lets staying in the node win a tie.
          if (prev[e] < best) best = prev[e], from = e;
        }
      }
      next[i] = best + local[f.nodes[i].distinct];
      back[t * n + i] = uint32_t(from);
    }
    prev.swap(next);
  }
  size_t last = n;
  for (size_t e : f.ends) {
    // With fewer frames than the shortest way through the chain, the end nodes are still infinite
    // and last stays n, so the result is not ok.
    if (prev[e] < kNever && (last == n || prev[e] < prev[last])) last = e;
  }
  if (last == n) return {};
  std::vector<size_t> path(frames);
  for (size_t t = frames; t-- > 0;) {
    path[t] = last;
    last = back[t * n + last];
  }
  Alignment a = fromPath(f, path);
  a.cost = prev[path.back()];
  return a;
}

Alignment uniformAlignment(const Chain& chain, size_t frames) {
  const Flat f = flatten(chain);
  std::vector<size_t> required;
  for (size_t i = 0; i < f.nodes.size(); ++i) {
    if (!chain.units[f.nodes[i].unit].optional) required.push_back(i);
  }
  if (required.empty() || frames < required.size()) return {};
  std::vector<size_t> path(frames);
  // Having at least as many frames as nodes gives every node one or more. Example: 7 frames over 3
  // nodes give 0 0 0 1 1 2 2.
  for (size_t t = 0; t < frames; ++t) path[t] = required[t * required.size() / frames];
  return fromPath(f, path);
}

}  // namespace train
