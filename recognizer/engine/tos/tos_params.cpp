// Parameter lookup in the system's two row tables. Each table keeps a cached
// row, the first row of the module looked up last, so that consecutive
// lookups of one module start at its rows.
#include "recognizer/engine/tos/tos_internal.h"

namespace {

template <typename Row>
const Row* findRow(const Row* table, uint8_t* cacheId, const Row** cacheRow, uint8_t module, uint16_t id) {
  if (!table) return nullptr;
  const Row* row = (*cacheRow && module >= *cacheId) ? *cacheRow : table;
  while (row->module != kTosEndOfTable && row->module < module) ++row;
  if (row->module != module || module == kTosEndOfTable) return nullptr;
  *cacheId = module;
  *cacheRow = row;
  for (; row->module == module; ++row)
    if (row->id == id) return row;
  return nullptr;
}

const TosParamRow* findIntRow(const TosContext* context, uint16_t id) {
  TosSystem* system = context->system;
  return findRow(system->params, &system->paramCacheId, &system->paramCacheRow, context->id, id);
}

}  // namespace

namespace tos {

bool findParam(const TosContext* context, uint16_t id, int32_t* value) {
  const TosParamRow* row = findIntRow(context, id);
  if (row) *value = row->value;
  return row != nullptr;
}

}  // namespace tos

extern "C" {

int32_t tos_GetParam(const TosContext* context, uint16_t id, int32_t defaultValue) {
  const TosParamRow* row = findIntRow(context, id);
  return row ? row->value : defaultValue;
}

const void* tos_GetParamPtr(const TosContext* context, uint16_t id, const void* defaultValue) {
  TosSystem* system = context->system;
  const TosPtrParamRow* row =
      findRow(system->ptrParams, &system->ptrParamCacheId, &system->ptrParamCacheRow, context->id, id);
  return row ? row->value : defaultValue;
}

}  // extern "C"
