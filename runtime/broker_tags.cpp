// Tag queries, component tables and the string query.
#include <cstring>
#include <initializer_list>

#include "runtime/broker_config.h"
#include "runtime/broker_internal.h"
#include "runtime/qx_heap.h"
#include "runtime/qx_heapstr.h"
#include "runtime/qx_osspi_ptr.h"

using namespace qx::broker;

namespace {

// Answers queries over the class's parsed configuration lists: one tag's value, a table of
// components matching a pattern, or the single component key that meets a set of tag conditions.
// findTag does the lookup behind all three. buildTable selects entries with keysMatch and fills a
// node for each, and the string query filters such a table and keeps one key. Results are copies
// on the class's heap, so callers give them back through the matching release call, and
// configuration entries are never handed out.
constexpr char kTagPrefix[] = "tag@";
constexpr size_t kTagPrefixLength = sizeof kTagPrefix - 1;

bool hasTagPrefix(const char* key) { return std::strncmp(key, kTagPrefix, kTagPrefixLength) == 0; }

// A heap copy of a tag's value; an empty value gives an empty text.
char* copyTagValue(HeapHandle heap, const char* value) { return qx::heapStrDup(heap, value ? value : ""); }

// The text must come from the heap of this object's class, as the results of the tag and string
// queries do.
QxResult checkedRelease(BrokerObject* object, char* text) {
  QxResult r = checkObject(object);
  if (r != 0) return r;
  r = osspi_IsGoodWritePtr(text, 1);
  if (r != 0) return r;
  heap_Free(heapOf(object->brokerClass), text);
  return 0;
}

// The nodes are one block, so their texts are freed one by one but the nodes together. Slots that
// were never filled hold null.
void freeTable(HeapHandle heap, ComponentNode* table, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    ComponentNode& n = table[i];
    for (char* text : {n.key, n.name, n.comptype, n.version, n.language, n.engine}) heap_Free(heap, text);
  }
  heap_Free(heap, table);
}

// Callers return only the first node, so the length is recovered by walking the links buildTable
// set.
size_t tableLength(const ComponentNode* table) {
  size_t n = 0;
  for (const ComponentNode* p = table; p; p = p->next) ++n;
  return n;
}

// Fills a node with copies of the key and its five tags.
bool fillNode(const BrokerClass* c, const char* key, ComponentNode* node) {
  HeapHandle heap = heapOf(c);
  node->key = qx::heapStrDup(heap, key);
  if (!node->key) return false;
  char** slots[] = {&node->name, &node->comptype, &node->version, &node->language, &node->engine};
  const char* names[] = {"NAME", "COMPTYPE", "VERSION", "LANGUAGE", "ENGINE"};
  for (size_t i = 0; i < 5; ++i) {
    // A tag that is absent gets the kTagMissing text, while one present without a value gets an
    // empty text.
    bool found = false;
    const char* value = findTag(c, key, names[i], &found);
    *slots[i] = found ? copyTagValue(heap, value) : qx::heapStrDup(heap, qx::kTagMissing);
    // Copies made so far stay in the node; buildTable frees them with the rest of the table.
    if (!*slots[i]) return false;
  }
  return true;
}

// The entries a pattern runs over: tag lines for a "tag@" pattern, else the
// interface and data lines.
const ConfigEntry* listFor(const BrokerClass* c, const char* pattern) {
  return hasTagPrefix(pattern) ? c->tags : c->modules;
}

// Counts the matches first so that all nodes fit one allocation, then fills them in list order. No
// match is a success with a null table.
QxResult buildTable(const BrokerClass* c, const char* pattern, ComponentNode** out) {
  *out = nullptr;
  const ConfigEntry* list = listFor(c, pattern);
  size_t count = 0;
  // With keys a1, a2 and b1, the pattern "a*" counts 2. A key listed twice counts twice.
  for (const ConfigEntry* e = list; e && e->key; ++e) count += keysMatch(e->key, pattern);
  if (count == 0) return 0;
  HeapHandle heap = heapOf(c);
  auto* table = static_cast<ComponentNode*>(heap_Calloc(heap, count, sizeof(ComponentNode)));
  if (!table) return qx::result(0x8150200A);
  size_t i = 0;
  // No null test on the list is needed here, because a nonzero count means it had entries.
  for (const ConfigEntry* e = list; e->key; ++e) {
    if (!keysMatch(e->key, pattern)) continue;
    if (!fillNode(c, e->key, &table[i])) {
      // Passing the full count works on a half-filled table because heap_Calloc zeroed the
      // remaining nodes.
      freeTable(heap, table, count);
      return qx::result(0x8150200A);
    }
    table[i].next = i + 1 < count ? &table[i + 1] : nullptr;
    ++i;
  }
  *out = table;
  return 0;
}

// Every condition must hold, so a count of zero accepts any key. A condition with an empty value
// matches a tag that is present but empty, not one that is missing.
bool satisfies(const BrokerClass* c, const char* key, const TagCondition* conditions, uint32_t count) {
  for (uint32_t i = 0; i < count; ++i) {
    bool found = false;
    const char* value = findTag(c, key, conditions[i].tag, &found);
    if (!found || std::strcmp(value ? value : "", conditions[i].value) != 0) return false;
  }
  return true;
}

}  // namespace

namespace qx::broker {

// The query key is "tag@" + the component key. Every tag line whose key
// matches it and whose tag name is the one asked for is a candidate; one
// whose key equals the query key wins at once, else the last one wins.
const char* findTag(const BrokerClass* c, const char* componentKey, const char* tagName, bool* found) {
  *found = false;
  const char* value = nullptr;
  for (const ConfigEntry* e = c->tags; e && e->key; ++e) {
    // An entry's first value is null when the configuration left it empty, so it is tested before
    // strcmp.
    if (!hasTagPrefix(e->key) || !e->first || std::strcmp(e->first, tagName) != 0) continue;
    const char* entryKey = e->key + kTagPrefixLength;
    if (!keysMatch(entryKey, componentKey)) continue;
    *found = true;
    value = e->second;
    // For the component ab, "tag@a*=NAME,x" followed by "tag@ab=NAME,y" gives x, then y, and
    // stops. In the opposite order y is found at once and the wildcard line is never reached.
    if (std::strcmp(entryKey, componentKey) == 0) break;
  }
  return value;
}

// A "*" has no special meaning here, and the first of several equal keys wins.
const ConfigEntry* findModule(const BrokerClass* c, const char* key) {
  for (const ConfigEntry* e = c->modules; e && e->key; ++e) {
    if (std::strcmp(e->key, key) == 0) return e;
  }
  return nullptr;
}

}  // namespace qx::broker

extern "C" {

QxResult brk_TagQuery(BrokerObject* object, const char* componentKey, const char* tagName, char** out) {
  QxResult r = checkObject(object);
  if (r != 0) return r;
  if ((r = osspi_IsGoodWritePtr(out, sizeof *out)) != 0) return r;
  *out = nullptr;
  if ((r = osspi_IsGoodReadPtr(componentKey, 1)) != 0 || (r = osspi_IsGoodReadPtr(tagName, 1)) != 0) return r;
  const BrokerClass* c = object->brokerClass;
  bool found = false;
  const char* value = findTag(c, componentKey, tagName, &found);
  // The flag decides, not the value, since a null value also stands for a tag that is present but
  // empty.
  if (!found) return qx::result(0x81502014);
  *out = copyTagValue(heapOf(c), value);
  return *out ? 0 : qx::result(0x8150200A);
}

QxResult brk_TagRelease(BrokerObject* object, char* value) { return checkedRelease(object, value); }

QxResult brk_ComponentTableQuery(BrokerObject* object, const char* keyPattern, ComponentNode** out) {
  QxResult r = checkObject(object);
  if (r != 0) return r;
  if ((r = osspi_IsGoodWritePtr(out, sizeof *out)) != 0) return r;
  *out = nullptr;
  if ((r = osspi_IsGoodReadPtr(keyPattern, 1)) != 0) return r;
  return buildTable(object->brokerClass, keyPattern, out);
}

QxResult brk_ComponentTableRelease(BrokerObject* object, ComponentNode* table) {
  QxResult r = checkObject(object);
  if (r != 0) return r;
  // Null is accepted because a query without matches hands out a null table.
  if (table) freeTable(heapOf(object->brokerClass), table, tableLength(table));
  return 0;
}

// Succeeds only when exactly one table node meets the conditions. Two nodes with the same key are
// still ambiguous, as nodes are counted rather than distinct keys.
QxResult brk_BrokerStringQuery(BrokerObject* object, const char* keyPattern, const TagCondition* conditions,
                               uint32_t conditionCount, char** out) {
  QxResult r = checkObject(object);
  if (r != 0) return r;
  if ((r = osspi_IsGoodWritePtr(out, sizeof *out)) != 0) return r;
  *out = nullptr;
  if ((r = osspi_IsGoodReadPtr(keyPattern, 1)) != 0) return r;
  // With a count of zero the conditions pointer is not looked at and may be null.
  if (conditionCount != 0 && (r = osspi_IsGoodReadPtr(conditions, conditionCount * sizeof *conditions)) != 0)
    return r;
  for (uint32_t i = 0; i < conditionCount; ++i) {
    if ((r = osspi_IsGoodReadPtr(conditions[i].tag, 1)) != 0 || (r = osspi_IsGoodReadPtr(conditions[i].value, 1)) != 0)
      return r;
  }
  const BrokerClass* c = object->brokerClass;
  HeapHandle heap = heapOf(c);
  ComponentNode* table = nullptr;
  if ((r = buildTable(c, keyPattern, &table)) != 0) return r;
  char* key = nullptr;
  for (ComponentNode* n = table; n && r == 0; n = n->next) {
    if (!satisfies(c, n->key, conditions, conditionCount)) continue;
    if (key) {
      r = qx::result(0x81502100);  // ambiguous
    } else if (!(key = qx::heapStrDup(heap, n->key))) {
      r = qx::result(0x8150200A);
    }
  }
  // The table is released before the outcome is judged, so every path below is covered; the key is
  // a separate copy and outlives it.
  if (table) freeTable(heap, table, tableLength(table));
  if (r == 0 && !key) r = qx::result(0x81502014);
  if (r != 0) {
    // After an ambiguous match this holds the first key found, which must not leak.
    heap_Free(heap, key);
    return r;
  }
  *out = key;
  return 0;
}

QxResult brk_BrokerStringRelease(BrokerObject* object, char* key) { return checkedRelease(object, key); }

}  // extern "C"
