// Creating and destroying a grammar context: the grammars' networks joined
// between the start and end nodes, minimised on request, and written out as
// the compiled context image.
#include <cstring>

#include "recognizer/grammar/checks/grm_checks.h"
#include "recognizer/grammar/compile/grm_compile.h"
#include "recognizer/grammar/context/grm_context.h"
#include "recognizer/grammar/minimize/grm_fsm.h"
#include "recognizer/grammar/store/grm_section.h"
#include "runtime/qx_heap.h"
#include "runtime/qx_rsrc.h"

namespace {

using grm::kCtxNoMemory;

bool sameFormat(const char* a, const char* b) {
  if (!a || !b) return a == b;
  return std::strcmp(a, b) == 0;
}

// Everything the record owns goes back to the heap; the grammars' use
// counts are the caller's business. Until the boundary nodes are linked
// they are not in the node list.
void freeRecord(GrmCtxHandle* c, bool boundaryInList) {
  GrmHandle* g = c->grammars ? c->grammars[0] : nullptr;
  HeapHandle heap = c->resource->heap;
  for (uint32_t i = 0; i < c->nodeCount; ++i) grm::freeNode(g, c->nodes[i]);
  heap_Free(heap, c->nodes);
  if (!boundaryInList) {
    grm::freeNode(g, c->startNode);
    grm::freeNode(g, c->endNode);
  }
  if (c->boundary) {
    if (c->boundary->records) heap_Free(heap, c->boundary->records[0].data);
    heap_Free(heap, c->boundary->records);
    heap_Free(heap, c->boundary);
  }
  heap_Free(heap, c->image);
  heap_Free(heap, c->grammars);
  heap_Free(heap, c);
}

// A word item without text, value 0xFFFFFFFF, with a copy of the first
// grammar's boundary pronunciation record.
bool newBoundary(GrmCtxHandle* c) {
  HeapHandle heap = c->resource->heap;
  const GrmPronRecord& from = c->grammars[0]->boundary;
  auto* word = static_cast<GrmWord*>(heap_Calloc(heap, 1, sizeof(GrmWord)));
  if (!word) return false;
  c->boundary = word;
  word->kind = kGrmItemWord;
  word->value = kGrmAnyValue;
  word->records = static_cast<GrmPronRecord*>(heap_Calloc(heap, 1, sizeof(GrmPronRecord)));
  if (!word->records) return false;
  word->recordCount = 1;
  word->records[0] = {from.kind, from.tag, 0, nullptr};
  if (from.size && from.data) {
    word->records[0].data = heap_Alloc(heap, from.size);
    if (!word->records[0].data) return false;
    std::memcpy(word->records[0].data, from.data, from.size);
    word->records[0].size = from.size;
  }
  GrmHandle* g = c->grammars[0];
  c->startNode = grm::newNode(g, reinterpret_cast<GrmItem*>(word), 0);
  c->endNode = grm::newNode(g, reinterpret_cast<GrmItem*>(word), 0);
  return c->startNode && c->endNode;
}

// Appends a grammar's part of the network to the context's list; the first
// part is taken over as it is.
bool appendPart(GrmCtxHandle* c, GrmNode** part, uint32_t count) {
  HeapHandle heap = c->resource->heap;
  if (!c->nodes) {
    c->nodes = part;
    c->nodeCount = count;
    return true;
  }
  if (count == 0) {  // a grammar without nodes adds nothing
    heap_Free(heap, part);
    return true;
  }
  auto* grown = static_cast<GrmNode**>(heap_Realloc(heap, c->nodes, (size_t(c->nodeCount) + count) * sizeof(GrmNode*)));
  if (!grown) return false;
  std::memcpy(grown + c->nodeCount, part, count * sizeof(GrmNode*));
  c->nodes = grown;
  c->nodeCount += count;
  heap_Free(heap, part);
  return true;
}

QxResult compileGrammar(GrmCtxHandle* c, GrmHandle* g) {
  GrmNode** part = nullptr;
  uint32_t count = 0;
  const QxResult r = GrmCompileRules(g, 0, 0, c->grammars, c->grammarCount, &part, &count, 1);
  if (r != 0) return r;
  if (!appendPart(c, part, count)) {
    for (uint32_t k = 0; k < count; ++k) grm::freeNode(g, part[k]);
    heap_Free(c->resource->heap, part);
    return kCtxNoMemory;
  }
  return 0;
}

// Each grammar's section is taken just before the grammar is compiled (or,
// resolving only, all the same) and held until the use counts are raised;
// `held` counts the sections taken, from the first grammar on. A grammar's
// section is the CE 5 edition's; in the CE 6 edition taking it does nothing.
QxResult takeAndCompile(GrmCtxHandle* c, uint32_t* held) {
  for (uint32_t i = 0; i < c->grammarCount; ++i) {
    GrmHandle* g = c->grammars[i];
    QxResult r = grm::lockSection(g);
    if (r != 0) return r;
    ++*held;
    if (c->options & kGrmCtxResolveOnly) continue;
    r = compileGrammar(c, g);
    if (r != 0) return r;
  }
  return 0;
}

// Releases the sections from grammar `from` up to `held`.
void releaseSections(GrmCtxHandle* c, uint32_t from, uint32_t held) {
  for (uint32_t i = from; i < held; ++i) grm::unlockSection(c->grammars[i]);
}

// Raises each grammar's use count and releases its section, grammar by
// grammar; a release that fails ends it with its failure, and *raised
// tells how many counts were raised.
QxResult raiseUseCounts(GrmCtxHandle* c, uint32_t* raised) {
  for (uint32_t i = 0; i < c->grammarCount; ++i) {
    ++c->grammars[i]->contextUseCount;
    ++*raised;
    const QxResult r = grm::unlockSection(c->grammars[i]);
    if (r != 0) {
      releaseSections(c, i + 1, c->grammarCount);
      return r;
    }
  }
  return 0;
}

// Initial nodes are entered from the start node, final nodes lead to the
// end node; then the two join the list, start first.
QxResult linkBoundaries(GrmCtxHandle* c) {
  GrmHandle* g = c->grammars[0];
  for (uint32_t i = 0; i < c->nodeCount; ++i) {
    GrmNode* n = c->nodes[i];
    const uint32_t flags = grm::nodeFlags(n);
    if ((flags & kGrmNodeInitial) && !grm::addSuccessor(g, c->startNode, n)) return kCtxNoMemory;
    if ((flags & kGrmNodeFinal) && !grm::addSuccessor(g, n, c->endNode)) return kCtxNoMemory;
    grm::clearNodeFlags(n, kGrmNodeInitial | kGrmNodeFinal);
  }
  auto* grown =
      static_cast<GrmNode**>(heap_Realloc(c->resource->heap, c->nodes, (size_t(c->nodeCount) + 2) * sizeof(GrmNode*)));
  if (!grown) return kCtxNoMemory;
  grm::setNodeFlags(c->startNode, kGrmNodeInitial);
  grm::setNodeFlags(c->endNode, kGrmNodeFinal);
  grown[c->nodeCount++] = c->startNode;
  grown[c->nodeCount++] = c->endNode;
  c->nodes = grown;
  return 0;
}

// Minimisation rebuilds the list; the boundary nodes are found again by
// their item and flags.
QxResult minimize(GrmCtxHandle* c) {
  const QxResult r = GrmFsmMinimize(c->resource->heap, &c->nodes, &c->nodeCount);
  // The old boundary nodes are either kept in the list or freed with it.
  c->startNode = c->endNode = nullptr;
  if (r != 0) return r;
  const GrmItem* boundary = reinterpret_cast<GrmItem*>(c->boundary);
  for (uint32_t i = 0; i < c->nodeCount; ++i) {
    GrmNode* n = c->nodes[i];
    if (n->item != boundary) continue;
    if (!c->startNode && (grm::nodeFlags(n) & kGrmNodeInitial)) c->startNode = n;
    else if (!c->endNode && (grm::nodeFlags(n) & kGrmNodeFinal)) c->endNode = n;
  }
  return c->startNode && c->endNode ? 0 : grm::kCtxOnlySilence;
}

void lowerUseCounts(GrmCtxHandle* c) {
  for (uint32_t i = 0; i < c->grammarCount; ++i) --c->grammars[i]->contextUseCount;
}

// A creation that fails once the counts are raised lowers each of them
// under its grammar's section; a section that cannot be taken does not
// keep the count up.
void lowerUseCountsUnderSections(GrmCtxHandle* c, uint32_t raised) {
  for (uint32_t i = 0; i < raised; ++i) {
    GrmHandle* g = c->grammars[i];
    const bool locked = grm::lockSection(g) == 0;
    --g->contextUseCount;
    if (locked) grm::unlockSection(g);
  }
}

}  // namespace

extern "C" QxResult GrmCtxCreate(ResourceHandle resource, uint32_t, GrmHandle* const* grammars, uint32_t count,
                                 uint32_t, uint32_t options, GrmMessageCallback callback, void* callbackContext,
                                 void** image, GrmCtxHandle** context) {
  if (!grammars || !context || count == 0) return grm::kCtxNullPointer;
  for (uint32_t i = 0; i < count; ++i)
    if (!grammars[i]) return grm::kCtxNullPointer;
  for (uint32_t i = 0; i < count; ++i)
    if ((grammars[i]->options & kGrmNoCompile) && !(options & kGrmCtxResolveOnly)) return grm::kCtxCannotMix;
  for (uint32_t i = 1; i < count; ++i)
    if (!sameFormat(grammars[i]->formatName, grammars[0]->formatName)) return grm::kCtxCannotMix;

  ResourceRecord* record = nullptr;
  QxResult r = InitRsrcFunction(resource, &record);
  if (r != 0) return r;
  auto* c = static_cast<GrmCtxHandle*>(heap_Calloc(record->heap, 1, sizeof(GrmCtxHandle)));
  if (!c) return kCtxNoMemory;
  c->resource = record;
  c->resourceHandle = resource;
  c->options = options;
  c->callback = callback;
  c->callbackContext = callbackContext;
  c->grammars = static_cast<GrmHandle**>(heap_Alloc(record->heap, count * sizeof(GrmHandle*)));
  if (c->grammars) {
    std::memcpy(c->grammars, grammars, count * sizeof(GrmHandle*));
    c->grammarCount = count;
  }
  if (!c->grammars || !newBoundary(c)) {
    freeRecord(c, false);
    return kCtxNoMemory;
  }

  uint32_t held = 0;
  r = takeAndCompile(c, &held);
  if (r == 0) r = linkBoundaries(c);
  const bool linked = r == 0;
  if (r == 0 && (options & kGrmCtxMinimize)) r = minimize(c);
  if (r == 0 && (options & kGrmCtxResolveOnly)) r = GrmResolveImports(c->grammars, count);
  if (r != 0) {
    releaseSections(c, 0, held);
    freeRecord(c, linked);
    return r;
  }
  uint32_t raised = 0;
  r = raiseUseCounts(c, &raised);
  if (r == 0 && !(options & kGrmCtxResolveOnly)) r = GrmCtxBuildImage(c->grammars, count, c);
  if (r != 0) {
    lowerUseCountsUnderSections(c, raised);
    freeRecord(c, true);
    return r;
  }
  c->resource = grammars[0]->resource;
  c->resourceHandle = grammars[0]->resourceHandle;
  if (image) *image = c->image;
  *context = c;
  return 0;
}

extern "C" QxResult GrmCtxDestroy(GrmCtxHandle* context) {
  if (!context) return grm::kCtxNullPointer;
  lowerUseCounts(context);
  freeRecord(context, true);
  return 0;
}

extern "C" QxResult GrmCtxGetGrammars(GrmCtxHandle* context, GrmHandle*** grammars, uint32_t* count) {
  if (!context || !grammars || !count) return grm::kCtxNullPointer;
  *grammars = context->grammars;
  *count = context->grammarCount;
  return 0;
}

extern "C" QxResult GrmCtxFreeMemory(GrmCtxHandle* context, void* block) {
  if (!context) return grm::kCtxNullPointer;
  heap_Free(context->resource->heap, block);
  return 0;
}

extern "C" QxResult GrmFreeMemory(GrmHandle* grammar, void* block) {
  if (!grammar) return grm::kCtxNullPointer;
  heap_Free(grm::heapOf(grammar), block);
  return 0;
}

extern "C" QxResult GrmCtxCallGrammarHook(GrmCtxHandle* context, uintptr_t argument, uintptr_t* answer,
                                          const uintptr_t* block, uint32_t options) {
  if (!context || !answer) return grm::kCtxNullPointer;
  for (uint32_t i = 0; i < context->grammarCount; ++i) {
    if (context->grammars[i]->contextHook) continue;
    *answer = 0;
    return 0;
  }
  return context->grammars[0]->contextHook(context, argument, answer, options, block ? block[2] : 0);
}

extern "C" QxResult GrmCtxGetReserved(GrmCtxHandle*, uintptr_t, uintptr_t, uintptr_t, uintptr_t, uintptr_t,
                                      uintptr_t* out1, uintptr_t* out2) {
  if (out1) *out1 = 0;
  if (out2) *out2 = 0;
  return 0;
}
