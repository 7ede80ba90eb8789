// The buffer context's class in the CE 5 edition. Its Ctx table is
// CtxObject's with the blob writers, the engine context, the search setting
// and the image writers of the buffer context; the rule methods have no
// effect and report no failure, and there is no grammar context.
#include "recognizer/api/context/ctx_buf_object.h"
#include "recognizer/grammar/context/grm_ctx_image_layout.h"

extern "C" {

// Ctx entry 11, which this edition's recognizer server reads: the search
// setting A of the context's image (700 for the empty context's image); 0.
static QxResult CtxBufObject_GetSearchSettingA(void* object, uint32_t* value) {
  const CtxBufObject* s = ctxbuf::self(object);
  if (!value || !s->image || s->imageSize < grm::kCtxImageSettingAOffset + 4) return ctxbuf::kBadRecord;
  *value = grm::ctxImageWord(static_cast<const uint8_t*>(s->image), grm::kCtxImageSettingAOffset);
  return 0;
}

CtxBufObjectClass CtxBufObject_Class;

const ClassDescriptor* CtxBufObject_GetClass(void) { return &CtxBufObject_Class.ctx.asr.api.object; }

static void CtxBufObject_InitClass(void* object) {
  CtxBufObjectClass& c = CtxBufObject_Class;
  ooc5::beginSetup(&c, sizeof c, object, sizeof(CtxObjectClass), sizeof(CtxBufObject), "CtxBufObject",
                   CtxBufObject_Term);
  c.ctx.asr.api.api.getters[ooc5::kCtxBufPosition - 1] = ooc5::fieldAt<offsetof(CtxBufObject, ctxBufIface)>;
  c.ctx.asr.asr.base.IsKindOf = CtxBufObject_IsKindOf;
  CtxIface& t = c.ctx.own.ctx;
  t.ActivateAllRules = ctxbuf::noRuleSwitch;
  t.DeactivateAllRules = ctxbuf::noRuleSwitch;
  t.FreeActiveRules = ctxbuf::noRulesToFree;
  t.FreeBlob = CtxObject_FreeBlob;
  t.FreeBlobEx = CtxObject_FreeBlob;
  t.GetActiveRules = ctxbuf::noActiveRules;
  t.GetBlob = CtxObject_GetBlob;
  t.GetBlobEx = CtxObject_GetBlobEx;
  t.GetSearchSettingA = CtxBufObject_GetSearchSettingA;
  t.GetEngineContext = CtxBufObject_GetEngineContext;
  t.HasDataVersion = CtxBufObject_HasDataVersion;
  t.GetImageSizesEx = CtxBufObject_GetImageSizesEx;
  t.GetImageSizes = CtxBufObject_GetImageSizes;
  t.WriteImageEx = CtxBufObject_WriteImageEx;
  t.WriteImage = CtxBufObject_WriteImage;
  CtxBufIface& b = c.own.ctxBuf;
  ooc5::setOffset(b, offsetof(CtxBufObject, ctxBufIface));
  b.GetTexts = CtxBufObject_GetTexts;
  b.GetValues = CtxBufObject_GetValues;
  b.AddEntry = CtxBufObject_AddEntry;
  b.InsertItems = CtxBufObject_InsertItems;
  b.RemoveEntry = CtxBufObject_RemoveEntry;
  b.AddEntries = CtxBufObject_AddEntries;
  b.GetImage = CtxBufObject_GetImage;
  b.AddEntriesSkipping = CtxBufObject_AddEntriesSkipping;
  b.Reserved8 = CtxBufObject_Reserved8;
  b.Reserved9 = CtxBufObject_Reserved9;
}

}  // extern "C"

void ctxbuf::installCtxBufClass(CtxBufObject* s) {
  ooc5::installClass(s, &CtxBufObject_Class, CtxBufObject_InitClass);
  s->ctx.asr.baseIface = &CtxBufObject_Class.ctx.asr.asr.base;
  s->ctx.ctxIface = &CtxBufObject_Class.ctx.own.ctx;
  s->ctxBufIface = &CtxBufObject_Class.own.ctxBuf;
}
