// Queries on a grammar context's image: the image copied out with the
// states' names and values, the image itself, its header words and the
// text of a state.
#include <cstring>

#include "recognizer/engine/ctxdata/ctxdata.h"
#include "recognizer/grammar/context/grm_context.h"
#include "recognizer/grammar/context/grm_ctx_image_layout.h"

namespace {

const GrmWord* stateWord(const GrmCtxHandle* c, uint32_t state) {
  return reinterpret_cast<const GrmWord*>(c->nodes[state]->item);
}

// The item's text, or for an item without one the name of its role.
const char16_t* stateName(const GrmCtxHandle* c, uint32_t state) {
  const GrmWord* w = stateWord(c, state);
  if (w->text) return w->text;
  if (c->nodes[state] == c->startNode) return u".START";
  if (c->nodes[state] == c->endNode) return u".STOP";
  return u".S";
}

// Names one after another, each with its 16-bit terminator; a name is
// copied only when it fits whole within the capacity. Answers the total.
uint32_t copyNames(const GrmCtxHandle* c, char16_t* names, uint32_t capacity) {
  uint32_t total = 0;
  for (uint32_t i = 0; i < c->stateCount; ++i) {
    const char16_t* name = stateName(c, i);
    const uint32_t bytes = uint32_t((grm::wideLength(name) + 1) * sizeof(char16_t));
    if (names && total + bytes <= capacity) std::memcpy(reinterpret_cast<uint8_t*>(names) + total, name, bytes);
    total += bytes;
  }
  return total;
}

}  // namespace

extern "C" QxResult GrmCtxGetImage(GrmCtxHandle* context, uint32_t copyMode, void* image, char16_t* names,
                                   uint32_t* imageSize, uint32_t* namesSize, uint32_t* values,
                                   uint32_t* stateCount) {
  if (!context || !imageSize) return grm::kCtxNullPointer;
  if ((values && !stateCount) || (names && !namesSize)) return grm::kCtxNullPointer;
  const GrmCtxHandle* c = context;
  if (!c->image) return grm::kCtxNoImage;
  *imageSize = c->imageSize;
  if (image) {
    // The buffer holds the size the first call answered.
    if (copyMode == 1) std::memcpy(image, c->image, c->imageSize);
    else ctxdata_SwapImage(c->image, c->imageSize, image, c->imageSize);
  }
  if (!namesSize && !stateCount) return 0;
  if (stateCount) *stateCount = c->stateCount;
  if (values)
    for (uint32_t i = 0; i < c->stateCount; ++i) values[i] = stateWord(c, i)->value;
  if (namesSize) *namesSize = copyNames(c, names, names ? *namesSize : 0);
  return 0;
}

extern "C" QxResult GrmCtxGetImagePtr(GrmCtxHandle* context, void** image) {
  if (!context || !image) return grm::kCtxNullPointer;
  *image = context->image;
  return 0;
}

extern "C" QxResult GrmCtxGetSearchSettingA(GrmCtxHandle* context, uint32_t* value) {
  if (!context || !value) return grm::kCtxNullPointer;
  if (!context->image) return grm::kCtxNoImage;
  *value = grm::ctxImageWord(context->image, grm::kCtxImageSettingAOffset);
  return 0;
}

extern "C" QxResult GrmCtxGetStateText(GrmCtxHandle* context, uint32_t state, const char16_t** text) {
  if (!context || !text) return grm::kCtxNullPointer;
  *text = state < context->stateCount ? stateWord(context, state)->text : nullptr;
  return 0;
}

extern "C" QxResult GrmCtxGetInfo(GrmCtxHandle* context, uint32_t id, uint32_t* value) {
  if (!context || !value) return grm::kCtxNullPointer;
  if (!context->image) return grm::kCtxNoImage;
  switch (id) {
    case kGrmCtxInfoCounter: *value = context->counter; return 0;
    case kGrmCtxInfoStateCount: *value = context->stateCount; return 0;
    case kGrmCtxInfoSettingA:
    case kGrmCtxInfoSettingB:
    case kGrmCtxInfoSettingC:
    case kGrmCtxInfoSettingD:
      *value = grm::ctxImageWord(context->image, grm::kCtxImageSettingAOffset + 4 * (id - kGrmCtxInfoSettingA));
      return 0;
    default: return grm::kCtxUnknownInfo;
  }
}
